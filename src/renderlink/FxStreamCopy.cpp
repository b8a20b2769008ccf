#include "renderlink/FxStreamCopy.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void FxStreamCopy(void* to, const void* from, size_t bytes)
{
    auto* target = static_cast<uint8_t*>(to);
    const auto* source = static_cast<const uint8_t*>(from);
#if defined(__SSE2__)
    // Streaming stores need 16-byte aligned targets: the bytes up to the first such address,
    // and whatever is left after the last whole 64-byte block, go the ordinary way.
    const size_t lead = (16 - (reinterpret_cast<uintptr_t>(target) & 15)) & 15;
    if (bytes >= lead + 64) {
        std::memcpy(target, source, lead);
        target += lead;
        source += lead;
        bytes -= lead;
        for (size_t blocks = bytes / 64; blocks > 0; --blocks, target += 64, source += 64) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 48));
            _mm_stream_si128(reinterpret_cast<__m128i*>(target), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(target + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i*>(target + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(target + 48), d);
        }
        // Streamed stores are weakly ordered: they must be visible before anything the caller
        // writes next (the hand-shake word that hands the window back).
        _mm_sfence();
        bytes %= 64;
    }
#endif
    std::memcpy(target, source, bytes);
}

void FxWarmRead(const void* from, size_t bytes)
{
    const auto* line = static_cast<const volatile uint8_t*>(from);
    uint8_t seen = 0;
    for (size_t offset = 0; offset < bytes; offset += 64)
        seen ^= line[offset];
    // The reads are what counts; their sum is only kept from being thrown away.
    asm volatile("" : : "r"(seen));
}
