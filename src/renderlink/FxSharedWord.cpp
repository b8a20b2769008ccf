#include "renderlink/FxSharedWord.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <ctime>

namespace {

uint32_t* WordAt(const char* segment, unsigned offset)
{
    return reinterpret_cast<uint32_t*>(const_cast<char*>(segment) + offset);
}

}  // namespace

uint32_t FxLoadWord(const char* segment, unsigned offset)
{
    return std::atomic_ref<uint32_t>(*WordAt(segment, offset)).load(std::memory_order_acquire);
}

void FxStoreWord(char* segment, unsigned offset, uint32_t value)
{
    uint32_t* word = WordAt(segment, offset);
    std::atomic_ref<uint32_t>(*word).store(value, std::memory_order_release);
    // Shared between processes: not a private futex.
    syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void FxWaitWord(const char* segment, unsigned offset, uint32_t seen, std::chrono::microseconds slice)
{
    if (slice.count() <= 0)
        return;
    const timespec span{static_cast<time_t>(slice.count() / 1000000), static_cast<long>(slice.count() % 1000000) * 1000};
    // The kernel compares the word with `seen` before it sleeps, so a store and wake-up that
    // came between the caller's last look and this call is never missed.
    syscall(SYS_futex, WordAt(segment, offset), FUTEX_WAIT, seen, &span, nullptr, 0);
}
