#include "script/ScriptStack.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace {

// What the deepest check must still leave: the frames of one more level, a native function
// and the C library's formatting. Frames of a sanitizer build are several times larger.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FX_SCRIPT_LARGE_FRAMES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FX_SCRIPT_LARGE_FRAMES 1
#endif
#if defined(FX_SCRIPT_LARGE_FRAMES)
constexpr uintptr_t kReserve = 192 * 1024;
#else
constexpr uintptr_t kReserve = 64 * 1024;
#endif

// The lowest address a frame may reach on this thread (the end of the stack plus the reserve),
// found once per thread; 0 when the thread's stack could not be asked for.
thread_local bool t_known = false;
thread_local uintptr_t t_floor = 0;

uintptr_t FindFloor()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* address = nullptr;
    size_t size = 0;
    size_t guard = 0;
    uintptr_t floor = 0;
    if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
        pthread_attr_getguardsize(&attributes, &guard);
        floor = reinterpret_cast<uintptr_t>(address) + guard + kReserve;
    }
    pthread_attr_destroy(&attributes);
    return floor;
}

} // namespace

bool ScriptStackShort()
{
    if (!t_known) {
        t_floor = FindFloor();
        t_known = true;
    }
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < t_floor;
}
