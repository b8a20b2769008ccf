#include "engine/FxRandomSignal.h"

#include "foundation/FxRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// The C library's generator draws the same sequence as the engine's, so it serves as an
// independent account of the reseeding chain: seed, four reseeds from its own output, a draw.
double LibraryStepValue(uint32_t seed, uint32_t step)
{
    std::srand(static_cast<unsigned>((step + 77u) * seed));
    for (int i = 0; i < 4; ++i)
        std::srand(static_cast<unsigned>(std::rand()));
    return std::rand() / 2147483647.0 * 2.0 - 1.0;
}

TEST(FxRandomSignal, StepValueFollowsTheReseedingChainWithWrappedSeed)
{
    struct Case {
        uint32_t seed;
        uint32_t step;
    };
    const Case cases[] = {
        { kFxRandomSeeds[0], 0 },
        { kFxRandomSeeds[1] + 0x8010u, 12 },
        { kFxRandomSeeds[4] + 0xFF00u, 5000 },
        // (step + 77) x seed far beyond 32 bits, and a step that wraps when 77 is added.
        { 0xFFFFFFF0u, 0x7FFFFFFFu },
        { kFxRandomSeeds[2], 0xFFFFFFFFu },
    };
    for (const Case& c : cases) {
        const double v = FxRandomStepValue(c.seed, c.step);
        EXPECT_DOUBLE_EQ(v, LibraryStepValue(c.seed, c.step)) << c.seed << " " << c.step;
        EXPECT_GE(v, -1.0);
        EXPECT_LE(v, 1.0);
    }
}

TEST(FxRandomSignal, StepValueIgnoresEarlierDraws)
{
    const double first = FxRandomStepValue(kFxRandomSeeds[3], 41);
    FxSrand(99);
    for (int i = 0; i < 7; ++i)
        FxRand();
    EXPECT_EQ(FxRandomStepValue(kFxRandomSeeds[3], 41), first);
}

TEST(FxRandomSignal, ShapesByDensityBranch)
{
    struct Case {
        double value;
        double density;
        bool signedForm;
        double expected;
    };
    const Case cases[] = {
        // Unsigned: 0.5 is the plain mapping onto 0..1, the middle band raises to a power,
        // the lowest band cuts, the top band bends towards the extremes.
        { -0.5, 0.5, false, 0.25 },
        { 0.2, 0.375, false, 0.1296 },
        { 0.0, 0.25, false, 0.0078125 }, // lowest band, no cut at exactly 0.25
        { 0.0, 0.0, false, 0.0 }, // cut below zero
        { 1.0, 0.0, false, 1.0 }, // the cut is rescaled away at the top
        { 0.5, 1.0, false, 0.9829681638153687 },
        { -0.5, 1.0, false, 0.017031836184631333 },
        { 0.4, 0.75, false, 0.8392094169696093 },
        // Signed: the magnitude is shaped, the sign kept.
        { -0.5, 0.5, true, -0.5 },
        { -0.5, 0.375, true, -0.1767766952966369 },
        { 0.5, 0.25, true, 0.0625 },
        { 0.5, 0.0, true, 0.0 },
        { 1.0, 0.1, true, 1.0 },
        { 0.5, 1.0, true, 0.9330329913693377 },
        { -0.3, 0.75, true, -0.46964204220390343 },
        { 0.0, 1.0, true, 0.0 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FxShapeRandom(c.value, c.density, c.signedForm), c.expected, 1e-12)
            << c.value << " " << c.density << " " << c.signedForm;
}

TEST(FxRandomSignal, BlendsNeighbouringStepsByThePositionsFraction)
{
    const uint32_t seed = kFxRandomSeeds[0] + 0x8010u;
    auto step = [seed](uint32_t n) { return FxRandomStepValue(seed, n); };
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double position;
        double blended;
    };
    const Case cases[] = {
        { 3.0, step(3) },
        { 3.25, 0.75 * step(3) + 0.25 * step(4) },
        { 1003.5, 0.5 * step(1003) + 0.5 * step(1004) },
        // Truncation toward zero: a negative fraction reaches back past the step.
        { -0.5, 1.5 * step(0) - 0.5 * step(1) },
        { -1.5, 1.5 * step(0xFFFFFFFFu) - 0.5 * step(0) },
        // Steps keep their low 32 bits, exactly, however far the position runs.
        { 4294967296.0 * 1024.0 + 7.0, step(7) },
        { 1e300, step(0) },
        // A forged value that is no number reads as position 0.
        { inf, step(0) },
        { std::nan(""), step(0) },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FxRandomSignal(c.position, seed, 0.5, true), c.blended) << c.position;
    // The shape applies after the blend.
    EXPECT_DOUBLE_EQ(FxRandomSignal(3.25, seed, 0.5, false), 0.5 * (0.75 * step(3) + 0.25 * step(4)) + 0.5);
}

} // namespace
