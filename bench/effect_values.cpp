// One frame of parameter evaluation: 128 animated doubles, each with 128 Bezier keys, read
// at one time, against a copy of the same data blocks as the baseline.
#include "effect/FxData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Both counts set the work of a frame: 128 parameters times 128 keys gives 16384 keys to scan when
// each scan runs to the last segment.
constexpr int kParams = 128;
constexpr int kKeys = 128;

std::unique_ptr<CFxData> NewFullSet()
{
    auto data = std::make_unique<CFxData>();
    for (int id = 1; id <= kParams; ++id) {
        CFxParam scratch;
        const double first = 0.0;
        scratch.Create(id, id, id, 1, "P", "P", 0, 0, 7, 0, &first, 8);
        auto* p = new CFxParam;
        p->Create(scratch.GetDataBlock(), scratch.GetUIRecord());
        // Starts at 1 because key 0 comes from the creation above; the times run evenly from 1/127
        // up to exactly 1.0.
        for (int k = 1; k < kKeys; ++k) {
            // Spreads the values over 0 to 100 so neighbouring keys differ: for id 1, key 1 gets
            // 38 and key 3 gets 112 % 101 = 11.
            double value = (k * 37 + id) % 101;
            p->InsertKey(k, static_cast<double>(k) / (kKeys - 1), &value, 0x60206020u + static_cast<unsigned>(k));
        }
        data->AddParam(p);
    }
    return data;
}

// The time lies in the middle of the last segment so every scan visits all keys.
constexpr double kTime = 1.0 - 0.5 / (kKeys - 1);

using Clock = std::chrono::steady_clock;

double EvaluateFrame(const CFxData& data)
{
    double sum = 0;
    for (int id = 1; id <= kParams; ++id) {
        double value;
        data.GetParamValue(id, kTime, &value);
        // The sum makes the result depend on each value read, so the caller can keep the whole
        // evaluation alive with one DoNotOptimize.
        sum += value;
    }
    return sum;
}

// The baseline: every parameter's data block looked up and copied once.
void CopyFrame(const CFxData& data, std::vector<unsigned char>& target)
{
    // Blocks are packed end to end, so the target must already hold the sum of all block sizes;
    // nothing here checks it.
    unsigned char* at = target.data();
    for (int id = 1; id <= kParams; ++id) {
        const CFxParam* p = data.GetParam(id);
        std::memcpy(at, p->GetDataBlock(), static_cast<size_t>(p->GetDataSize()));
        at += p->GetDataSize();
    }
    // Makes the copied bytes count as used; otherwise the compiler could drop the copies.
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
}

double CopyNanoseconds(const CFxData& data)
{
    std::vector<unsigned char> target(static_cast<size_t>(data.GetDataSize(nullptr, 0)));
    constexpr int kRounds = 4000;
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i)
        CopyFrame(data, target);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kRounds;
}

void EvaluateAllParameters(benchmark::State& state)
{
    const auto data = NewFullSet();
    // Measured before the clock below starts, so its 4000 rounds stay out of the frame time.
    const double baseline = CopyNanoseconds(*data);
    const auto start = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateFrame(*data));
    const double frame
        = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(state.iterations());
    state.counters["us_per_frame"] = frame / 1000.0;
    // Both figures are nanoseconds per pass: a frame of 50000 against a copy of 10000 gives 5.
    state.counters["x_block_copy"] = frame / baseline;
}
BENCHMARK(EvaluateAllParameters);

void BaselineCopyAllBlocks(benchmark::State& state)
{
    const auto data = NewFullSet();
    std::vector<unsigned char> target(static_cast<size_t>(data->GetDataSize(nullptr, 0)));
    for (auto _ : state)
        CopyFrame(*data, target);
}
BENCHMARK(BaselineCopyAllBlocks);

} // namespace
