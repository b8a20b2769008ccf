/*
 * Draws small maps and compares them with known levels, with golden values or with a second map
 * that must match or differ. The blocks come from DefaultBlock, where balances of 0 leave only the
 * first cell of the first half visible, so a change to two1.gen1 shows directly in the result.
 * Render8 and RenderPlane run the public entry points from block to converted pixels, while the
 * grid, finish, noise and level steps are also called alone where one rule is under test. Output
 * buffers start with a marker value, which makes pixels left unwritten stand out.
 */
#include "tarle/FxGenKinds.h"
#include "tarle/FxGenNoise.h"
#include "tarle/FxGenPipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Sets bFit after the defaults, because filling them clears it. Only the first cell of the first
// half is touched; the other three keep 0.
tagFULL_GEN_DATA DefaultBlock(bool fit = true)
{
    tagFULL_GEN_DATA block;
    fFullFillDefault(&block);
    block.two1.gen1.gen.data1.bFit = fit ? 1 : 0;
    return block;
}

// Pitch equals width here, so the result holds the rows one after another without gaps. Widening
// to int lets the tests compare against plain lists of levels.
std::vector<int> Render8(const tagFULL_GEN_DATA& block, int w, int h, double aspect = 1.0)
{
    std::vector<unsigned char> out(static_cast<size_t>(w) * h, 0xEE);
    GenTarle_8(w, h, w, &block, out.data(), aspect, 0);
    return std::vector<int>(out.begin(), out.end());
}

// The values carry float precision although they are returned as double. Two maps drawn this way
// may be compared exactly, but a number worked out in double needs a tolerance.
std::vector<double> RenderPlane(const tagFULL_GEN_DATA& block, int w, int h)
{
    std::vector<float> out(static_cast<size_t>(w) * h, -1.0f);
    GenTarle_32F(w, h, w, &block, out.data(), 1.0, 0);
    return std::vector<double>(out.begin(), out.end());
}

}  // namespace

TEST(FxGenPipeline, DefaultFittedRadialMapHasKnownLevels)
{
    // Both sizes are even, so the centre falls between pixels and the map is symmetric both ways:
    // each row reads the same backwards, and the lower rows repeat the upper ones in reverse
    // order.
    EXPECT_EQ(Render8(DefaultBlock(), 4, 2), (std::vector<int>{117, 73, 73, 117, 117, 73, 73, 117}));
    const std::vector<int> outer{174, 148, 127, 115, 115, 127, 148, 174};
    const std::vector<int> inner{137, 102, 68, 42, 42, 68, 102, 137};
    std::vector<int> expected;
    for (const auto* row : {&outer, &inner, &inner, &outer})
        expected.insert(expected.end(), row->begin(), row->end());
    EXPECT_EQ(Render8(DefaultBlock(), 8, 4), expected);
    // With bFit the pixel aspect does not change the picture.
    EXPECT_EQ(Render8(DefaultBlock(), 8, 4, 2.5), expected);
}

TEST(FxGenPipeline, TwoCallsGiveIdenticalMaps)
{
    // Noise is switched on in two places, with grain and relief in the cell and plain noise on the
    // whole map, so both have to be repeatable from call to call.
    tagFULL_GEN_DATA block = DefaultBlock();
    block.two1.gen1.post.noise.dAmount = 0.4;
    block.two1.gen1.post.noise.dGrainX = 0.2;
    block.two1.gen1.post.noise.dRelief = 0.3;
    block.post.noise.dAmount = 0.1;  // simple noise on top
    const std::vector<int> first = Render8(block, 37, 23);
    EXPECT_EQ(Render8(block, 37, 23), first);
    // Without this check the test would also pass if the noise settings had no effect at all.
    EXPECT_NE(Render8(DefaultBlock(), 37, 23), first);
}

TEST(FxGenPipeline, ConversionsAtEachDepth)
{
    struct Case {
        double raw;
        int d8, d12, d16;
    };
    // Offset shifts the radial centre value (0) to the raw level; bMirror 0 wraps, so
    // 1.0 itself would wrap to 0: use a scale of 0 and the offset as the value.
    const Case cases[] = {{0.5, 127, 2047, 32767}, {0.25, 63, 1023, 16383}, {0.0, 0, 0, 0}};
    // Conversion scales by the top level and cuts the fraction off: 0.5 * 255 = 127.5 gives 127,
    // and 0.25 * 4095 = 1023.75 gives 1023. One pixel is enough, since a scale of 0 makes the
    // value independent of position.
    for (const Case& c : cases) {
        tagFULL_GEN_DATA block = DefaultBlock();
        block.two1.gen1.gen.data1.dScale = 0;
        block.two1.gen1.gen.data1.dOffset = c.raw;
        unsigned char b8 = 0;
        uint16_t b12 = 0, b16 = 0;
        GenTarle_8(1, 1, 1, &block, &b8, 1.0, 0);
        GenTarle_12(1, 1, 1, &block, &b12, 1.0, 0);
        GenTarle_16(1, 1, 1, &block, &b16, 1.0, 0);
        EXPECT_EQ(b8, c.d8) << c.raw;
        EXPECT_EQ(b12, c.d12) << c.raw;
        EXPECT_EQ(b16, c.d16) << c.raw;
    }
    // Exactly 1.0 (a fold of 1.0 keeps 1.0) gives the top level of every depth.
    tagFULL_GEN_DATA block = DefaultBlock();
    // bMirror keeps its default of 1 here, which is what lets 1.0 survive the finish. The float
    // output is not scaled, so it stays 1.0.
    block.two1.gen1.gen.data1.dScale = 0;
    block.two1.gen1.gen.data1.dOffset = 1.0;
    unsigned char b8 = 0;
    uint16_t b12 = 0, b16 = 0;
    float f = 0;
    GenTarle_8(1, 1, 1, &block, &b8, 1.0, 0);
    GenTarle_12(1, 1, 1, &block, &b12, 1.0, 0);
    GenTarle_16(1, 1, 1, &block, &b16, 1.0, 0);
    GenTarle_32F(1, 1, 1, &block, &f, 1.0, 0);
    EXPECT_EQ(b8, 255);
    EXPECT_EQ(b12, 4095);
    EXPECT_EQ(b16, 65535);
    EXPECT_EQ(f, 1.0f);
}

TEST(FxGenPipeline, BrightResultsClampInsteadOfWrappingToDark)
{
    tagFULL_GEN_DATA block = DefaultBlock();
    block.two1.gen1.gen.data1.dScale = 0;
    block.two1.gen1.gen.data1.dOffset = 0.5;
    // The gamma belongs to the whole map and is applied after the cell's own finish, so nothing
    // folds the 2 back into range before conversion. Unclamped it would become 2 * 255 = 510, more
    // than eight bits hold; the float output is limited to 1.0 as well.
    block.post.dGamma = -1;  // 0.5^-1 = 2
    unsigned char b8 = 0;
    uint16_t b16 = 0;
    float f = 0;
    GenTarle_8(1, 1, 1, &block, &b8, 1.0, 0);
    GenTarle_16(1, 1, 1, &block, &b16, 1.0, 0);
    GenTarle_32F(1, 1, 1, &block, &f, 1.0, 0);
    EXPECT_EQ(b8, 255);
    EXPECT_EQ(b16, 65535);
    EXPECT_EQ(f, 1.0f);
}

// Wrapping keeps the fractional part, so -0.25 becomes 0.75. Folding runs back and forth with a
// period of 2: 1.25 comes back down to 0.75, 2.0 reaches 0 again and -0.25 mirrors to 0.25. The
// 1.0 and 0.0 passed along leave the raw value unchanged.
TEST(FxGenPipeline, FinishWrapsOrFolds)
{
    struct Case {
        double raw;
        int mirror;
        double expected;
    };
    const Case cases[] = {{-0.25, 0, 0.75}, {-0.25, 1, 0.25}, {1.25, 0, 0.25}, {1.25, 1, 0.75}, {0.5, 0, 0.5}, {2.0, 1, 0.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FxGenFinish(c.raw, 1.0, 0.0, c.mirror), c.expected) << c.raw << " " << c.mirror;
}

TEST(FxGenPipeline, PolygonSidesAreClampedToTwoAndThirtyTwo)
{
    struct Case {
        int sides, drawnAs;
    };
    for (const Case& c : {Case{1, 2}, Case{-5, 2}, Case{40, 32}, Case{32, 32}}) {
        tagFULL_GEN_DATA block = DefaultBlock();
        block.two1.gen1.gen.nType = 3;
        // The kind has to be set first, because it decides which defaults are written. The copy is
        // taken afterwards, so the two blocks differ in nSides alone.
        fGenFillDefault(&block.two1.gen1.gen);
        tagFULL_GEN_DATA same = block;
        block.two1.gen1.gen.data4.nSides = c.sides;
        same.two1.gen1.gen.data4.nSides = c.drawnAs;
        EXPECT_EQ(RenderPlane(block, 16, 12), RenderPlane(same, 16, 12)) << c.sides;
    }
}

TEST(FxGenPipeline, UnknownWaveShapeAddsNothingToRadialAndLinear)
{
    for (uint32_t kind : {0u, 2u}) {
        tagFULL_GEN_DATA block = DefaultBlock();
        block.two1.gen1.gen.nType = kind;
        fGenFillDefault(&block.two1.gen1.gen);
        const std::vector<double> plain = RenderPlane(block, 12, 8);
        // The wave fields are written through data1 for the linear kind too, which relies on both
        // parameter sets having them at the same place.
        block.two1.gen1.gen.data1.nWave = 5;
        block.two1.gen1.gen.data1.dAmp1 = 40;
        EXPECT_EQ(RenderPlane(block, 12, 8), plain) << kind;
        // A known shape with the same amplitude must change the map. This shows that the amplitude
        // was live and that the unknown shape alone kept it out.
        block.two1.gen1.gen.data1.nWave = 2;
        EXPECT_NE(RenderPlane(block, 12, 8), plain) << kind;
    }
}

TEST(FxGenPipeline, UnknownKindLeavesTheAreaAsItWas)
{
    tagGEN_DATA gen{};
    // The kinds run from 0 to 3, so 4 is the first unknown one. The plane must keep its 0.3 and
    // not be cleared.
    gen.nType = 4;
    std::vector<double> plane(6, 0.3);
    fGen(3, 2, 3, &gen, plane.data(), 1.0, 0);
    EXPECT_EQ(plane, std::vector<double>(6, 0.3));
}

TEST(FxGenPipeline, TileGridOfThreeOverOneHundredPixels)
{
    tagTILE_DATA tile{};
    fTileFillDefault(&tile);
    tile.nCountX = 3;
    // With bExact the tile width is rounded up: 100 / 3 gives 34, and the third tile is cut to the
    // 32 pixels left after 68.
    FxTileGrid exact = FxComputeTileGrid(100, 10, tile);
    EXPECT_EQ(exact.tileW, 34);
    EXPECT_EQ(exact.columns, 3);
    // The minimum tile height of 2 stays inside a one-pixel-high area.
    EXPECT_EQ(FxComputeTileGrid(100, 1, tile).tileH, 1);
    tile.bExact = 0;
    // Without bExact the width is rounded down to 33. Three tiles cover 99 pixels, so a fourth
    // column is needed for the last one.
    FxTileGrid loose = FxComputeTileGrid(100, 10, tile);
    EXPECT_EQ(loose.tileW, 33);
    EXPECT_EQ(loose.columns, 4);
    EXPECT_FALSE(FxComputeTileGrid(100, 1, tile).valid);  // no whole row of tiles fits

    // Plain repetition without bExact: column 99 is the one-pixel fourth copy of column 0.
    tagFULL_GEN_DATA block = DefaultBlock();
    block.two1.gen1.gen.nType = 2;  // linear: values change across every column
    fGenFillDefault(&block.two1.gen1.gen);
    block.tile = tile;
    const std::vector<double> map = RenderPlane(block, 100, 3);
    // The tiles start at columns 0, 33, 66 and 99, so each of these pixels repeats one of the
    // first tile. The last check rules out a flat map, on which the others would pass as well.
    EXPECT_EQ(map[99], map[0]);
    EXPECT_EQ(map[33], map[0]);
    EXPECT_EQ(map[66 + 5], map[5]);
    EXPECT_NE(map[1], map[0]);
}

TEST(FxGenPipeline, RampAndLevelPatternsSplitTheRange)
{
    struct Case {
        int mode, columns;
        double firstLo, firstHi, lastLo, lastHi;
    };
    // nMode 1 (descending ramp) over four columns; nMode 7 alternates 0..0.5 and 0.5..1.
    const Case cases[] = {{1, 4, 0.75, 1.0, 0.0, 0.25}, {7, 4, 0.0, 0.5, 0.5, 1.0}};
    // Forty pixels over four columns make tiles 10 wide, so x from 0 to 9 is the first tile and
    // from 30 the last. In the descending ramp each column gets a quarter of the range, starting
    // from the top. In mode 7 the fourth column is an odd one and falls in the upper half.
    for (const Case& c : cases) {
        tagFULL_GEN_DATA block = DefaultBlock();
        block.tile.nCountX = c.columns;
        block.tile.nMode = c.mode;
        const int w = 40, h = 6;
        const std::vector<double> map = RenderPlane(block, w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < 10; ++x) {
                const double first = map[y * w + x], last = map[y * w + 30 + x];
                EXPECT_GE(first, c.firstLo) << c.mode;
                EXPECT_LE(first, c.firstHi) << c.mode;
                EXPECT_GE(last, c.lastLo) << c.mode;
                EXPECT_LE(last, c.lastHi) << c.mode;
            }
        }
    }
}

TEST(FxGenPipeline, RampSecondPassReadsTheFirstTileBeforeItChanged)
{
    // Class 0 mirrored left to right: the first tile must come out as its own mirror image,
    // scaled, not as a mirror of values the pass already rewrote.
    tagFULL_GEN_DATA block = DefaultBlock();
    block.two1.gen1.gen.nType = 2;
    fGenFillDefault(&block.two1.gen1.gen);
    // Wrapped, not folded: folding gives -0.25 and 0.25 the same level, so a mirrored line could
    // look just like the plain one and the flip would go unseen.
    block.two1.gen1.gen.data3.bMirror = 0;
    tagFULL_GEN_DATA untiled = block;
    const int w = 8, h = 2;  // two tiles of 4 x 2
    block.tile.nCountX = 2;
    block.tile.nMode = 2;  // ascending: first column level 0
    block.tile.aMirror[0].nFlipX = 1;
    const std::vector<double> tile = RenderPlane(untiled, 4, 2);
    const std::vector<double> map = RenderPlane(block, w, h);
    // The first of two ascending columns fills the lower half of the range, so its values are
    // halved. Pixel 0 must therefore be half of pixel 3 of the untiled tile, and pixel 3 half of
    // pixel 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_FLOAT_EQ(map[y * w + x], static_cast<float>(tile[y * 4 + 3 - x] * 0.5)) << x << "," << y;
}

// Settings close to neutral count as neutral, and the step is skipped: a gamma 0.004 away from 1
// changes nothing, 0.006 does. A phase near 2 is neutral as well, because the fold has a period of
// 2; 2.003 therefore leaves the map alone while 0.5 alters it.
TEST(FxGenPipeline, GammaAndFoldThresholds)
{
    struct Case {
        double gamma, repeat, phase;
        bool changes;
    };
    const Case cases[] = {{1.004, 1, 0, false}, {1.006, 1, 0, true}, {1, 1.004, 2.003, false}, {1, 1, 0.5, true}};
    const std::vector<double> plain = RenderPlane(DefaultBlock(), 9, 7);
    for (const Case& c : cases) {
        tagFULL_GEN_DATA block = DefaultBlock();
        block.two1.post.dGamma = c.gamma;
        block.two1.mix.dRepeat = c.repeat;
        block.two1.mix.dPhase = c.phase;
        EXPECT_EQ(RenderPlane(block, 9, 7) != plain, c.changes) << c.gamma << " " << c.repeat << " " << c.phase;
    }
}

// A balance of 0.004 is treated as 0. The second cell has an unknown kind and an extreme scale,
// and the comparison is exact, so even a share of 0.004 taken from it would show.
TEST(FxGenPipeline, BalanceNearAnEndDrawsOnlyThatChild)
{
    tagFULL_GEN_DATA block = DefaultBlock();
    block.two1.mix.dBalance = 0.004;
    block.two1.gen2.gen.nType = 0xFFFFFFFF;
    block.two1.gen2.gen.data1.dScale = 1e300;
    EXPECT_EQ(RenderPlane(block, 9, 7), RenderPlane(DefaultBlock(), 9, 7));
}

TEST(FxGenPipeline, RefusedInputsWriteNothing)
{
    tagFULL_GEN_DATA block = DefaultBlock();
    // Sixteen bytes are more than the 4 x 2 area needs, so a write beyond the area is noticed as
    // well.
    std::vector<unsigned char> out(16, 0xEE);
    GenTarle_8(4, 2, 3, &block, out.data(), 1.0, 0);   // pitch below width
    GenTarle_8(0, 2, 4, &block, out.data(), 1.0, 0);
    GenTarle_8(4, 2, 4, nullptr, out.data(), 1.0, 0);
    // Size, pitch and pointers are in order for this last call; only the tile count inside the
    // block is a reason to refuse it.
    block.two1.gen1.tile.nCountX = -1;
    GenTarle_8(4, 2, 4, &block, out.data(), 1.0, 0);
    EXPECT_EQ(out, std::vector<unsigned char>(16, 0xEE));
}

TEST(FxGenNoise, ContrastTableOfFullContrast)
{
    // The table has one entry for each byte value. At full contrast the wide middle, 20 to 235,
    // collapses to 127 and only values near the ends stay apart, while 0 and 255 keep their
    // places.
    unsigned char table[256];
    FxNoiseContrastTable(1.0, table);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 29);
    EXPECT_EQ(table[254], 225);
    EXPECT_EQ(table[255], 255);
    for (int k = 20; k <= 235; ++k)
        EXPECT_EQ(table[k], 127) << k;
}

TEST(FxGenNoise, SmallAmountLeavesValuesAndSimpleNoiseStaysInRange)
{
    tagPOST_DATA1 q{};
    // The plane holds both 0.0 and 1.0, so strong noise would leave the range at once if the
    // result were not limited. An amount of 0.004 counts as none and must not change a single
    // value.
    std::vector<double> plane{0.0, 0.5, 1.0, 0.999, 0.001, 0.25};
    const std::vector<double> before = plane;
    q.dAmount = 0.004;
    fNoise(3, 2, 3, &q, plane.data(), 1.0, 0);
    EXPECT_EQ(plane, before);
    q.dAmount = 0.9;
    fNoise(3, 2, 3, &q, plane.data(), 1.0, 0);
    EXPECT_NE(plane, before);
    for (double v : plane) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
}

TEST(FxGenNoise, ReliefDependsOnTheAreaNotTheRowPitch)
{
    tagPOST_DATA1 q{};
    q.dAmount = 0.5;
    q.dRelief = 0.4;
    q.dReliefAngle = 30;
    const int w = 24, h = 16;
    std::vector<double> narrow(static_cast<size_t>(w) * h, 0.5);
    // The wide plane has rows of 64 values, of which the first 24 belong to the area. Relief that
    // took its neighbours or its random numbers by pitch instead of width would differ between the
    // two planes.
    std::vector<double> wide(static_cast<size_t>(w + 40) * h, 0.5);
    fNoise(w, h, w, &q, narrow.data(), 1.0, 0);
    fNoise(w, h, w + 40, &q, wide.data(), 1.0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(narrow[y * w + x], wide[y * (w + 40) + x]) << x << "," << y;
}

TEST(FxGenNoise, ZoomWithFullHorizontalFactorSamplesTheLastColumn)
{
    // nGrainMode 0, dGrainX 0: the horizontal factor is 1 and the last column of the grain
    // equals the last column of the random bytes; a one-row image keeps it checkable.
    const int w = 7;
    std::vector<unsigned char> bytes(w);
    for (int m = 0; m < w; ++m)
        bytes[m] = static_cast<unsigned char>(m * 30);
    // Positions are in 1/65536 of a column. Column 7 is one past the end and must give the last
    // byte, 180; 2.5 lies halfway between 60 and 90 and gives 75; -5 is held at the first byte.
    // The two leading arguments are the last valid column and row.
    EXPECT_EQ(g_get_grey_iv_nc(w - 1, 0, w * 65536, 0, bytes.data(), w), bytes[w - 1]);
    EXPECT_EQ(g_get_grey_iv_nc(w - 1, 0, 2 * 65536 + 32768, 0, bytes.data(), w), 75);
    EXPECT_EQ(g_get_grey_iv_c(w - 1, 0, -5 * 65536, 0, bytes.data(), w), bytes[0]);
    EXPECT_EQ(g_get_grey_iv_c(w - 1, 0, 2 * 65536 + 32768, 0, bytes.data(), w), 75);
}

// Golden values of the tiling modes and the mixing branches, worked out from the level,
// replication and mix rules alone (tile grid, tile classes and their mirrors, ramp and level
// weights, the three balance branches of each operation, level stretch and fold) on maps
// drawn by one cell, whose values come from the generator's own formula.
namespace {

// Each mirror pair holds the horizontal and the vertical flip of one tile class. Classes follow
// the parity of the tile's position: 0 for even column and row, 1 for an odd column, 2 for an odd
// row, 3 for both odd.
struct TileCase {
    const char* what;
    int countX, countY, exact, mode;
    double ramp;
    int mirror[4][2];
    double expected[8];
};

// A balance below 0.5 blends the first source with the operation's result, one above 0.5 blends
// that result with the second source. The repeat then multiplies the value and the phase is added
// before the fold.
struct MixCase {
    const char* what;
    int mode;
    double balance, repeat, phase;
    int levels;
    double expected[6];
};

// Draws the block over a w x h plane through the whole map's level procedure and compares the
// values at the pixels with the expected ones.
template <size_t N>
void ExpectDrawn(const tagFULL_GEN_DATA& block, int w, int h, const std::pair<int, int> (&pixels)[N],
                 const double (&expected)[N], const char* what)
{
    // The level procedure is called directly because it delivers doubles. After a conversion to
    // float a tolerance of 1e-12 would be out of reach. The shared N makes a differing number of
    // pixels and expected values a compile error.
    std::vector<double> plane(static_cast<size_t>(w) * h, -1.0);
    fTileMix4(w, h, w, &block, plane.data(), 1.0, 0);
    for (size_t i = 0; i < N; ++i) {
        const auto [x, y] = pixels[i];
        EXPECT_NEAR(plane[static_cast<size_t>(y) * w + x], expected[i], 1e-12) << what << " at " << x << ", " << y;
    }
}

}  // namespace

TEST(FxGenPipeline, GoldenValuesOfEveryTilingMode)
{
    // Neither 11 nor 7 divides evenly by the tile counts used, so the cases also cover cut-off
    // tiles and the rounding of tile sizes.
    constexpr int kW = 11, kH = 7;
    const std::pair<int, int> pixels[] = {{0, 0}, {4, 1}, {10, 0}, {3, 4}, {7, 6}, {10, 6}, {5, 3}, {8, 2}};
    // clang-format off
    const TileCase cases[] = {
        {"plain, exact grid, mirrored classes", 3, 2, 1, 0, 0.0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {0.97729707730091964, 0.34090097423302679, 0.65909902576697321, 0.022702922699080363, 0.81819805153394642, 0.5, 0.18180194846605363, 0.65909902576697321}},
        {"plain, whole-pixel tiles and a partial column and row", 3, 2, 0, 0, 0.0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {0.92426406871192845, 0.5, 0.71213203435596428, 0.28786796564403572, 0.71213203435596428, 0.71213203435596428, 0.5, 0.075735931288071545}},
        {"horizontal ramp, descending", 4, 2, 1, 1, 0.25, {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
         {0.57576941257683589, 0.6401538825153672, 0.35796164754610155, 0.38826941257683595, 0.3598461174846328, 0.1723461174846328, 0.799230587423164, 0.26703835245389845}},
        {"horizontal ramp, ascending, whole-pixel tiles", 3, 2, 0, 2, 0.0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {0.23106601717798211, 0.375, 0.92803300858899107, 0.32196699141100893, 0.67803300858899107, 0.92803300858899107, 0.375, 0.51893398282201786}},
        {"vertical ramp, descending", 2, 3, 1, 3, 0.5, {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
         {0.91415404008195822, 0.56060064948868449, 0.63131132760733921, 0.46464466094067264, 0.43939935051131551, 0.22726731615535123, 0.39393398282201786, 0.63131132760733921}},
        {"vertical ramp, ascending", 2, 3, 1, 4, 0.0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {0.29041035337431242, 0.11363365807767559, 0.25505501431498512, 0.48232233047033635, 0.7803003247443423, 0.88636634192232444, 0.37625631329235421, 0.11363365807767559}},
        {"two-level pattern", 3, 2, 1, 7, 0.0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
         {0.48864853865045982, 0.90909902576697321, 0.32954951288348661, 0.24999999999999997, 0.59090097423302679, 0.17045048711651339, 0.67045048711651334, 0.32954951288348661}},
        {"four-level pattern", 4, 3, 0, 20, 0.3, {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {0.9136440744786245, 0.76249999999999996, 0.23749999999999999, 0.38864407447862453, 0.58750000000000002, 0.43635592552137548, 0.41249999999999998, 0.41249999999999998}},
        {"ramp weight 1 repeats plainly", 3, 2, 1, 1, 1.0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {0.97729707730091964, 0.34090097423302679, 0.65909902576697321, 0.022702922699080363, 0.81819805153394642, 0.5, 0.18180194846605363, 0.65909902576697321}},
    };
    // clang-format on
    for (const TileCase& c : cases) {
        // The first tile: a line turned by 45 degrees, as wide as the tile, wrapped.
        tagFULL_GEN_DATA block = DefaultBlock(false);
        // In the first case tiles are 4 x 4 and one pixel step along x or y changes the value by
        // 0.9 * 0.7071 / 4 = 0.159. Pixel (4, 1) is (0, 1) in the second tile, which is flipped to
        // (3, 1). That lies one step in total beyond the tile's centre, so the value is 0.5 -
        // 0.159 = 0.341.
        tagGEN_DATA& g = block.two1.gen1.gen;
        g.nType = 2;
        fGenFillDefault(&g);
        g.data3.dAngle = 0.25;
        g.data3.nNorm = 1;
        g.data3.bMirror = 0;
        g.data3.dScale = 0.9;
        g.data3.dOffset = 0.5;
        block.tile.nCountX = c.countX;
        block.tile.nCountY = c.countY;
        block.tile.bExact = c.exact;
        block.tile.nMode = c.mode;
        // dRamp blends the ramp back toward plain repetition. In the descending case with 0.25,
        // pixel (0, 0) has the tile value 0.0303, which the ramp moves to 0.75 + 0.0303 / 4 =
        // 0.7576. The result is 0.75 * 0.7576 + 0.25 * 0.0303 = 0.5758. At 1 the ramp disappears.
        block.tile.dRamp = c.ramp;
        for (int k = 0; k < 4; ++k)
            block.tile.aMirror[k] = {c.mirror[k][0], c.mirror[k][1]};
        ExpectDrawn(block, kW, kH, pixels, c.expected, c.what);
    }
}

TEST(FxGenPipeline, GoldenValuesOfEveryMixBranch)
{
    // An odd width and height put pixel (4, 3) exactly on the centre, where the radial source is 0
    // and the line is 0.5. The crossfade at 0.3 gives 0.3 * 0.5 = 0.15 there.
    constexpr int kW = 9, kH = 7;
    const std::pair<int, int> pixels[] = {{0, 0}, {4, 3}, {8, 1}, {2, 6}, {6, 5}, {1, 2}};
    // clang-format off
    const MixCase cases[] = {
        {"crossfade", 0, 0.3, 1.0, 0.0, 0,
         {0.81677749149733381, 0.14999999999999999, 0.53023360694695443, 0.59967181283375837, 0.40160720671258993, 0.55173008480797381}},
        {"difference at half balance", 1, 0.5, 1.0, 0.0, 0,
         {0.14026136597232197, 0.5, 0.44240162587937459, 0.020218876933135843, 0.17519817457500669, 0.32230288831879667}},
        {"product toward the first", 2, 0.3, 1.0, 0.0, 0,
         {0.73517104385011101, 0, 0.35291133527051094, 0.45509732531368685, 0.25768557439402279, 0.39424837406255009}},
        {"lighter toward the second", 3, 0.8, 1.0, 0.0, 0,
         {0.91496044767795914, 0.5, 0.39751311918314203, 0.59360614975381765, 0.34904775434008795, 0.77734210663113146}},
        {"darker toward the second, levels stretched", 4, 0.7, 1.0, 0.0, 1,
         {1, 0.15415122746275137, 0.18171016935748169, 0.67109567612261867, 0.26004059257903578, 0.66900624141889442}},
        {"difference toward the first, folded", 1, 0.2, 2.5, 0.3, 0,
         {0.39769001146922234, 0.80000000000000004, 0.26316723205447512, 0.77117490919631537, 0.84355183679735535, 0.69513828421270119}},
        {"unknown mode keeps the first source, folded back from a negative phase", 7, 0.6, 1.0, -0.4, 0,
         {0.4027513549001015, 0.30000000000000004, 0.17447376953489191, 0.20169370052707203, 0.019127024170090601, 0.11949979597609406}},
    };
    // clang-format on
    for (const MixCase& c : cases) {
        // First half: the fitted radial default; second half: a line turned by 18 degrees,
        // shifted by a half and wrapped.
        tagFULL_GEN_DATA block = DefaultBlock(true);
        tagGEN_DATA& g = block.two2.gen1.gen;
        g.nType = 2;
        fGenFillDefault(&g);
        g.data3.dAngle = 0.1;
        g.data3.bMirror = 0;
        g.data3.dOffset = 0.5;
        // These settings belong to the mix of the two halves; the mixes inside each half keep
        // their defaults. For the folded difference at balance 0.2 the operation weighs 2 * 0.2 =
        // 0.4, so the centre gives 0.4 * 0.5 = 0.2, and 0.2 * 2.5 + 0.3 = 0.8.
        block.mix.nMode = c.mode;
        block.mix.dBalance = c.balance;
        block.mix.dRepeat = c.repeat;
        block.mix.dPhase = c.phase;
        block.mix.bLevels = c.levels;
        ExpectDrawn(block, kW, kH, pixels, c.expected, c.what);
    }
}
