#pragma once
// The engine's seeded pseudo-random generator: the srand/rand contract (seed, then draw
// values 0..FX_RAND_MAX), kept per thread so engines rendering on several threads each see
// the sequence their own seeds define. Noise, random parameters, particle delays, the
// generator's grain and the script built-ins all draw from it.
//
// The sequence is the classic additive-feedback one (x[i] = x[i-3] + x[i-31], a 31-bit
// result), so a given seed gives the same values as the C library's rand on this platform.
// A thread that never seeds starts as if seeded with 1.

constexpr int FX_RAND_MAX = 2147483647;

void FxSrand(unsigned int seed);
int FxRand();
