#pragma once
// Small arithmetic helpers of the gradient generator and the pixel kernels. Their results
// are part of what stored gradient files draw, so they pin down two processor behaviours the
// language leaves undefined: converting an out-of-range or NaN double to a 32-bit integer,
// and 32-bit two's-complement wrapping of fixed-point positions.
#include <cstdint>

// Truncation toward zero to a 32-bit integer. NaN and values outside the 32-bit range give
// INT32_MIN, the "integer indefinite" value the processor's conversion produces.
inline int32_t FxTrunc32(double v)
{
    if (v > -2147483649.0 && v < 2147483648.0)
        return static_cast<int32_t>(v);
    return INT32_MIN;
}

// frac(x) = x - trunc(x), with the 32-bit truncation above (so a huge value keeps a huge
// "fraction", exactly as the stored maps were drawn).
inline double FxFrac(double v) { return v - FxTrunc32(v); }

// 32-bit two's-complement arithmetic on 16.16 positions, wrapping instead of overflowing.
inline int32_t FxWrapAdd32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t FxWrapSub32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t FxWrapMul32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Clamps a generator result into 0..1 before it becomes an integer level; NaN becomes 0.
inline double FxClampUnit(double v)
{
    if (!(v > 0.0))
        return 0.0;
    return v < 1.0 ? v : 1.0;
}
