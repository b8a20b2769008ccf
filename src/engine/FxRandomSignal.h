#pragma once
// Smooth pseudo-random signals behind the "random" and "auto_random" parameter controls. A
// signal is a row of random values at whole steps, blended linearly between neighbouring
// steps, then shaped by a density: low densities hold the signal near its rest value with rare
// peaks, 0.5 leaves the blend as it is, high densities push it towards the extremes.
//
// Every step value reseeds the calling thread's generator from the step and the seed, so a
// signal depends on nothing but its arguments: frames come out alike in any order, on any
// thread and in every tile. The generator's state is left changed for whatever draws next.
#include <cstdint>

// Seed words of components 0 to 3 of a random signal and of the fifth component that the
// automatic kind uses as an envelope. An entry adds its parameter ID to them.
inline constexpr uint32_t kFxRandomSeeds[5] = { 0x036269B2, 0x035BCCA4, 0x03586056, 0x0358715A, 0x03527A6F };

// The random value, -1 to 1, at one whole step of the signal with this seed.
double FxRandomStepValue(uint32_t seed, uint32_t step);

// Shapes a blended value by density. The unsigned form maps -1..1 onto 0..1; the signed form
// shapes the magnitude and keeps the sign.
double FxShapeRandom(double value, double density, bool signedForm);

// The shaped signal at a position on the step scale: its whole part picks the step (modulo
// 2^32, as the seed arithmetic wraps), its fraction blends towards the next step. A position
// that is not a finite number (a forged parameter value) reads as 0.
double FxRandomSignal(double position, uint32_t seed, double density, bool signedForm);
