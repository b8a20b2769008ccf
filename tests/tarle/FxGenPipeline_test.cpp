#include "tarle/FxGenKinds.h"
#include "tarle/FxGenNoise.h"
#include "tarle/FxGenPipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

tagFULL_GEN_DATA DefaultBlock(bool fit = true)
{
    tagFULL_GEN_DATA block;
    fFullFillDefault(&block);
    block.two1.gen1.gen.data1.bFit = fit ? 1 : 0;
    return block;
}

std::vector<int> Render8(const tagFULL_GEN_DATA& block, int w, int h, double aspect = 1.0)
{
    std::vector<unsigned char> out(static_cast<size_t>(w) * h, 0xEE);
    GenTarle_8(w, h, w, &block, out.data(), aspect, 0);
    return std::vector<int>(out.begin(), out.end());
}

std::vector<double> RenderPlane(const tagFULL_GEN_DATA& block, int w, int h)
{
    std::vector<float> out(static_cast<size_t>(w) * h, -1.0f);
    GenTarle_32F(w, h, w, &block, out.data(), 1.0, 0);
    return std::vector<double>(out.begin(), out.end());
}

}  // namespace

TEST(FxGenPipeline, DefaultFittedRadialMapHasKnownLevels)
{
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
    tagFULL_GEN_DATA block = DefaultBlock();
    block.two1.gen1.post.noise.dAmount = 0.4;
    block.two1.gen1.post.noise.dGrainX = 0.2;
    block.two1.gen1.post.noise.dRelief = 0.3;
    block.post.noise.dAmount = 0.1;  // simple noise on top
    const std::vector<int> first = Render8(block, 37, 23);
    EXPECT_EQ(Render8(block, 37, 23), first);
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
        block.two1.gen1.gen.data1.nWave = 5;
        block.two1.gen1.gen.data1.dAmp1 = 40;
        EXPECT_EQ(RenderPlane(block, 12, 8), plain) << kind;
        block.two1.gen1.gen.data1.nWave = 2;
        EXPECT_NE(RenderPlane(block, 12, 8), plain) << kind;
    }
}

TEST(FxGenPipeline, UnknownKindLeavesTheAreaAsItWas)
{
    tagGEN_DATA gen{};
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
    FxTileGrid exact = FxComputeTileGrid(100, 10, tile);
    EXPECT_EQ(exact.tileW, 34);
    EXPECT_EQ(exact.columns, 3);
    // The minimum tile height of 2 stays inside a one-pixel-high area.
    EXPECT_EQ(FxComputeTileGrid(100, 1, tile).tileH, 1);
    tile.bExact = 0;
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
    block.two1.gen1.gen.data3.bMirror = 0;
    tagFULL_GEN_DATA untiled = block;
    const int w = 8, h = 2;  // two tiles of 4 x 2
    block.tile.nCountX = 2;
    block.tile.nMode = 2;  // ascending: first column level 0
    block.tile.aMirror[0].nFlipX = 1;
    const std::vector<double> tile = RenderPlane(untiled, 4, 2);
    const std::vector<double> map = RenderPlane(block, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_FLOAT_EQ(map[y * w + x], static_cast<float>(tile[y * 4 + 3 - x] * 0.5)) << x << "," << y;
}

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
    std::vector<unsigned char> out(16, 0xEE);
    GenTarle_8(4, 2, 3, &block, out.data(), 1.0, 0);   // pitch below width
    GenTarle_8(0, 2, 4, &block, out.data(), 1.0, 0);
    GenTarle_8(4, 2, 4, nullptr, out.data(), 1.0, 0);
    block.two1.gen1.tile.nCountX = -1;
    GenTarle_8(4, 2, 4, &block, out.data(), 1.0, 0);
    EXPECT_EQ(out, std::vector<unsigned char>(16, 0xEE));
}

TEST(FxGenNoise, ContrastTableOfFullContrast)
{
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
    EXPECT_EQ(g_get_grey_iv_nc(w - 1, 0, w * 65536, 0, bytes.data(), w), bytes[w - 1]);
    EXPECT_EQ(g_get_grey_iv_nc(w - 1, 0, 2 * 65536 + 32768, 0, bytes.data(), w), 75);
    EXPECT_EQ(g_get_grey_iv_c(w - 1, 0, -5 * 65536, 0, bytes.data(), w), bytes[0]);
    EXPECT_EQ(g_get_grey_iv_c(w - 1, 0, 2 * 65536 + 32768, 0, bytes.data(), w), 75);
}
