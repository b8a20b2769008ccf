#pragma once
// Result words: 32-bit values, 0 success, FX_FAIL failure, FX_BADARG a bad argument; a result
// fails exactly when its top bit is set. Functions that answer an int give the same words, the
// failure as static_cast<int>(FX_FAIL).
#include <cstdint>

constexpr uint32_t FX_OK = 0;
constexpr uint32_t FX_FAIL = 0x80004005u;
constexpr uint32_t FX_BADARG = 0x80070057u;

inline bool FxFailed(uint32_t result)
{
    return (result & 0x80000000u) != 0;
}
