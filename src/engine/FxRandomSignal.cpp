/*
 * Blends and shapes repeatable noise. FxRandomSignal splits the position into a step and a
 * fraction, gets the values of that step and the next from FxRandomStepValue, mixes them and hands
 * the mix to FxShapeRandom. The generator behind FxSrand and FxRand is the one state involved, and
 * it is reseeded for each step value.
 */
#include "engine/FxRandomSignal.h"

#include "foundation/FxRandom.h"

#include <cmath>

double FxRandomStepValue(uint32_t seed, uint32_t step)
{
    // (step + 77) x seed keeps its low 32 bits: the product is formed 64 bits wide and cut,
    // which is the wrap-around every stored signal was made with, without signed overflow.
    const uint64_t product = (static_cast<uint64_t>(step) + 77u) * seed;
    FxSrand(static_cast<uint32_t>(product));
    // Each draw becomes the next seed, so changing the number of rounds changes the signals.
    for (int i = 0; i < 4; ++i)
        FxSrand(static_cast<unsigned int>(FxRand()));
    return static_cast<double>(FxRand()) / FX_RAND_MAX * 2.0 - 1.0;
}

double FxShapeRandom(double value, double density, bool signedForm)
{
    const double d = density;
    if (!signedForm) {
        double v = value;
        if (d > 0.5) {
            const double q = 2.0 * (d - 0.5);
            v = (1.0 - q) * v + q * std::sin(1.5707963 * v);
            const double sign = v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
            // The power works on the magnitude because a negative base with a fractional exponent
            // gives NaN.
            v = sign * std::pow(std::fabs(v), 1.0 - 1.8 * (d - 0.5));
            return 0.5 * v + 0.5;
        }
        // The exponent runs from 1 at density 0.5 to 7 at 0.25, where the branch below takes over
        // with a cut of 0, so the curve has no jump.
        if (d > 0.25)
            return std::pow(0.5 * v + 0.5, 1.0 + 24.0 * (0.5 - d));
        const double cut = (0.25 - d) * 0.5;
        double w = std::pow(0.5 * v + 0.5, 7.0) - cut;
        if (w < 0.0)
            w = 0.0;
        return w / (1.0 - cut);
    }
    const double sign = value > 0.0 ? 1.0 : (value < 0.0 ? -1.0 : 0.0);
    double a = std::fabs(value);
    if (d > 0.5) {
        const double q = 2.0 * (d - 0.5);
        a = (1.0 - q) * a + q * (0.5 - 0.5 * std::cos(3.14159265 * a));
        a = std::pow(a, 1.0 - 1.8 * (d - 0.5));
    } else if (d > 0.25) {
        a = std::pow(a, 1.0 + 12.0 * (0.5 - d));
    } else {
        const double cut = (0.25 - d) * 0.5;
        a = std::pow(a, 4.0) - cut;
        if (a < 0.0)
            a = 0.0;
        // Dividing by what the cut leaves keeps the peak at 1: density 0 cuts 0.125, and 0.875 /
        // 0.875 = 1.
        a /= 1.0 - cut;
    }
    return sign * a;
}

double FxRandomSignal(double position, uint32_t seed, double density, bool signedForm)
{
    const double p = std::isfinite(position) ? position : 0.0;
    const double whole = std::trunc(p);
    const double fraction = p - whole;
    // The step's low 32 bits, exact for every finite double (no conversion out of range).
    constexpr double kWrap = 4294967296.0;
    double low = std::fmod(whole, kWrap);
    // fmod keeps the sign, so a whole part of -1 becomes 4294967295, and step + 1u then wraps to
    // 0.
    if (low < 0.0)
        low += kWrap;
    const uint32_t step = static_cast<uint32_t>(low);
    const double v = FxRandomStepValue(seed, step) * (1.0 - fraction) + FxRandomStepValue(seed, step + 1u) * fraction;
    return FxShapeRandom(v, density, signedForm);
}
