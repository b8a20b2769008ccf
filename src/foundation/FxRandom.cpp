#include "foundation/FxRandom.h"

#include <cstdint>

namespace {

struct AdditiveFeedbackGenerator {
    int32_t ring[31];
    int front = 3;   // the entry that receives the sum
    int rear = 0;    // the entry 31 steps back

    explicit AdditiveFeedbackGenerator(unsigned int seed) { Seed(seed); }

    void Seed(unsigned int seed)
    {
        // The seed expands through the minimal-standard multiplier (16807 mod 2^31-1),
        // computed with Schrage's method so no intermediate overflows.
        int32_t word = static_cast<int32_t>(seed == 0 ? 1u : seed);
        ring[0] = word;
        for (int i = 1; i < 31; ++i) {
            const int32_t hi = word / 127773;
            const int32_t lo = word % 127773;
            word = 16807 * lo - 2836 * hi;
            if (word < 0)
                word += 2147483647;
            ring[i] = word;
        }
        front = 3;
        rear = 0;
        for (int i = 0; i < 310; ++i)
            Next();
    }

    int Next()
    {
        // Unsigned wrap-around is the intended arithmetic here.
        const uint32_t sum = static_cast<uint32_t>(ring[front]) + static_cast<uint32_t>(ring[rear]);
        ring[front] = static_cast<int32_t>(sum);
        const int result = static_cast<int>(sum >> 1);
        if (++front == 31)
            front = 0;
        if (++rear == 31)
            rear = 0;
        return result;
    }
};

AdditiveFeedbackGenerator& ThreadGenerator()
{
    thread_local AdditiveFeedbackGenerator generator(1);
    return generator;
}

} // namespace

void FxSrand(unsigned int seed)
{
    ThreadGenerator().Seed(seed);
}

int FxRand()
{
    return ThreadGenerator().Next();
}
