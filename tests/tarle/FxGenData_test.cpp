/*
 * Checks the parameter block that the generator draws from: its defaults, the search for fields
 * unfit for drawing, and the size test for an output area. The defaults are compared byte for byte
 * with a string built from plain offsets, so a struct whose layout moved fails even if its fields
 * still read back correctly. The refusal cases then start from a default block, change a field or
 * two and expect both the status and the byte offset of the offending field.
 */
#include "tarle/FxGenData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// The default block built by hand from the field offsets, independent of the structs.
std::string ExpectedDefaultBlock()
{
    // Bytes not set below must be zero, padding included. The offsets follow a fixed stride: 672
    // bytes from one cell to the next (1656 to 2328) and 1824 from one half to the other (1656 to
    // 3480), so the halves begin at 760 and end at 760 + 2 * 1824 = 4408.
    std::string b(4408, '\0');
    auto putD = [&](size_t at, double v) { std::memcpy(&b[at], &v, 8); };
    auto putI = [&](size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    for (size_t gen : {1656u, 2328u, 3480u, 4152u}) {  // parameters of the four radial cells
        putD(gen + 0, 1.0);   // dRatio
        putD(gen + 40, 1.0);  // dScale
        putI(gen + 56, 1);    // bMirror
        putD(gen + 64, 1.0);  // dGamma
        putD(gen + 72, 1.0);  // dBase
        putD(gen + 88, 3.0);  // dFreq1
        putD(gen + 112, 6.0); // dFreq2
    }
    for (size_t tile : {280u, 760u, 1240u, 1912u, 2584u, 3064u, 3736u}) {
        putI(tile + 64, 1);   // nCountX
        putI(tile + 68, 1);   // nCountY
        putI(tile + 108, 1);  // bExact
    }
    for (size_t mix : {688u, 1168u, 2992u})
        putD(mix + 16, 1.0);  // dRepeat
    for (size_t post : {0u, 408u, 888u, 1368u, 2040u, 2712u, 3192u, 3864u})
        putD(post + 8, 1.0);  // dGamma
    return b;
}

}  // namespace

TEST(FxGenData, DefaultBlockMatchesOffsetTableWhateverTheStartingBytes)
{
    // A byte that the fill skipped would pass unnoticed over zeros, but keeps 0x5A or 0xFF in the
    // other rounds.
    for (unsigned char fill : {0x00, 0x5A, 0xFF}) {
        tagFULL_GEN_DATA block;
        std::memset(&block, fill, sizeof block);
        fFullFillDefault(&block);
        EXPECT_EQ(Bytes(&block, sizeof block), ExpectedDefaultBlock()) << int(fill);
    }
    // A null block must be accepted; getting past the call is the whole check.
    fFullFillDefault(nullptr);
}

TEST(FxGenData, GenDefaultsFollowTheKind)
{
    tagGEN_DATA gen;
    // The 0x77 bytes show afterwards what was written. nType has to be set before the call, as it
    // selects the parameter set: 1 fills data2 and 3 fills data4.
    std::memset(&gen, 0x77, sizeof gen);
    gen.nType = 1;
    fGenFillDefault(&gen);
    EXPECT_EQ(gen.data2.dTwist, 0.0);
    EXPECT_EQ(gen.data2.dGamma, 1.0);
    EXPECT_EQ(gen.data2.dFreq2, 6.0);
    EXPECT_EQ(gen.data2.bFit, 0x77777777);  // never written

    std::memset(&gen, 0x77, sizeof gen);
    gen.nType = 3;
    fGenFillDefault(&gen);
    EXPECT_EQ(gen.data4.nSides, 4);
    EXPECT_EQ(gen.data4.bAlternate, 1);
    EXPECT_EQ(gen.data4.dPinch, 0.0);
    const auto* params = reinterpret_cast<const unsigned char*>(&gen.data4);
    // The polygon defaults end before byte 84 of the parameters, and the rest must keep its fill.
    for (size_t at = 84; at < 256; ++at)
        ASSERT_EQ(params[at], 0x77) << at;

    // For a kind without a parameter set the call must change nothing, not even the kind.
    std::memset(&gen, 0x77, sizeof gen);
    gen.nType = 7;
    const std::string before = Bytes(&gen, sizeof gen);
    fGenFillDefault(&gen);
    EXPECT_EQ(Bytes(&gen, sizeof gen), before);
}

TEST(FxGenData, CheckRefusesFieldsTheGeneratorWouldRead)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The lambdas capture nothing, so that they convert to plain function pointers; nan and inf
    // therefore reach them as arguments. The offset counts from the start of the block: dScale
    // lies 40 bytes into the parameters at 1656, so 1696 is expected. A valid block reports 0.
    struct Case {
        const char* what;
        void (*corrupt)(tagFULL_GEN_DATA&, double nan, double inf);
        FxGenBlockStatus status;
        size_t offset;
    };
    const Case cases[] = {
        {"NaN scale", [](tagFULL_GEN_DATA& b, double n, double) { b.two1.gen1.gen.data1.dScale = n; },
         FxGenBlockStatus::NotFinite, 1656 + 40},
        {"infinite centre", [](tagFULL_GEN_DATA& b, double, double i) { b.two1.gen1.gen.data1.dCenterY = -i; },
         FxGenBlockStatus::NotFinite, 1656 + 16},
        {"negative count", [](tagFULL_GEN_DATA& b, double, double) { b.tile.nCountX = -3; },
         FxGenBlockStatus::BadTileCount, 280 + 64},
        {"huge count", [](tagFULL_GEN_DATA& b, double, double) { b.two1.gen1.tile.nCountY = 0x7FFFFFFF; },
         FxGenBlockStatus::BadTileCount, 1240 + 68},
        {"zero ratio", [](tagFULL_GEN_DATA& b, double, double) { b.two1.gen1.gen.data1.dRatio = 0; },
         FxGenBlockStatus::ZeroRatio, 1656},
        {"NaN repeat", [](tagFULL_GEN_DATA& b, double n, double) { b.mix.dRepeat = n; },
         FxGenBlockStatus::NotFinite, 688 + 16},
        {"NaN balance", [](tagFULL_GEN_DATA& b, double n, double) { b.two1.mix.dBalance = n; },
         FxGenBlockStatus::NotFinite, 1168 + 8},
        {"NaN gamma", [](tagFULL_GEN_DATA& b, double n, double) { b.post.dGamma = n; },
         FxGenBlockStatus::NotFinite, 408 + 8},
        {"infinite grain with noise on",
         [](tagFULL_GEN_DATA& b, double, double i) {
             // Noise fields are checked only when the amount turns noise on, so it is raised
             // first. The last case leaves the amount at its default of 0, and there a NaN passes.
             b.two1.post.noise.dAmount = 0.5;
             b.two1.post.noise.dGrainX = i;
         },
         FxGenBlockStatus::NotFinite, 888 + 24 + 8},
        {"NaN polygon rotation",
         [](tagFULL_GEN_DATA& b, double n, double) {
             // The parameter sets share their bytes: dRotation lies at +72, where the radial set
             // has dBase.
             b.two1.gen1.gen.nType = 3;
             b.two1.gen1.gen.data4.dRotation = n;
         },
         FxGenBlockStatus::NotFinite, 1656 + 72},
        {"NaN wave phase with a wave on",
         [](tagFULL_GEN_DATA& b, double n, double) {
             // Only the second wave has an amplitude, yet the phase of the first is refused: one
             // active wave is enough to have both phases checked.
             b.two1.gen1.gen.data1.dAmp2 = 10;
             b.two1.gen1.gen.data1.dPhase1 = n;
         },
         FxGenBlockStatus::NotFinite, 1656 + 96},
        // Fields the generator never reads for this block are left alone.
        {"garbage in the extra record", [](tagFULL_GEN_DATA& b, double n, double) { b.extra.dGamma = n; },
         FxGenBlockStatus::Valid, 0},
        {"garbage in an excluded half", [](tagFULL_GEN_DATA& b, double n, double) { b.two2.gen1.gen.data1.dScale = n; },
         FxGenBlockStatus::Valid, 0},
        {"garbage under a zero count",
         [](tagFULL_GEN_DATA& b, double n, double) {
             // With no columns the cell draws no tile, so its NaN ratio is never read.
             b.two1.gen1.tile.nCountX = 0;
             b.two1.gen1.gen.data1.dRatio = n;
         },
         FxGenBlockStatus::Valid, 0},
        {"unknown kind", [](tagFULL_GEN_DATA& b, double n, double) {
             b.two1.gen1.gen.nType = 9;
             b.two1.gen1.gen.data1.dRatio = n;
         },
         FxGenBlockStatus::Valid, 0},
        {"noise fields with noise off", [](tagFULL_GEN_DATA& b, double n, double) { b.post.noise.dRelief = n; },
         FxGenBlockStatus::Valid, 0},
    };
    for (const Case& c : cases) {
        tagFULL_GEN_DATA block;
        // Each case gets a fresh default block, so one corruption cannot hide or cause the result
        // of another.
        fFullFillDefault(&block);
        c.corrupt(block, nan, inf);
        const FxGenBlockCheck check = FxCheckGenBlock(block);
        EXPECT_EQ(check.status, c.status) << c.what;
        EXPECT_EQ(check.offset, c.offset) << c.what;
    }
}

TEST(FxGenData, AreaFitsRefusesDegenerateAndOverflowingSizes)
{
    // The arguments are width, height, row pitch and bytes per value. The pitch may exceed the
    // width, as 9 does over 4, but not fall below it.
    EXPECT_TRUE(FxGenAreaFits(4, 2, 4, 8));
    EXPECT_TRUE(FxGenAreaFits(4, 2, 9, 8));
    EXPECT_FALSE(FxGenAreaFits(0, 2, 4, 8));
    EXPECT_FALSE(FxGenAreaFits(4, 0, 4, 8));
    EXPECT_FALSE(FxGenAreaFits(4, 2, 3, 8));
    EXPECT_FALSE(FxGenAreaFits(-1, 2, 4, 8));
    // (2^31 - 1)^2 is just under 2^62, so at one byte per value the size still fits 64 bits.
    EXPECT_TRUE(FxGenAreaFits(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 1));
    EXPECT_FALSE(FxGenAreaFits(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 8));  // 2^65 bytes
}
