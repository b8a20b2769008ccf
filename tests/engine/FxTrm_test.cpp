/*
 * Exercises a transition that breaks the moving picture into pieces and flies them over the other
 * one. The tests enter at three depths: FxTrmReadValues takes parameters from an effect,
 * FxTrmFillHeader turns those values into a record of 32-bit words, and EffectTrm or Effect1 draws
 * from that record. FxTrmDraw runs from values to pixels on whole frames, whereas the small
 * flights call the drawing functions directly to fix each piece's landing place. g_FxTrmParams
 * ties the stages together, giving each parameter its ID, its word in the record and its default.
 */
#include "engine/FxTrm.h"

#include "common/TemporaryRoot.h"
#include "foundation/FxRandom.h"
#include "foundation/FxXML.h"
#include "support/TestEffect.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A picture with its own pixels and a frame over them (a whole frame, top-down rows).
struct Picture {
    // rowSize has to stay declared before bytes, since members are initialised in declaration
    // order and the buffer is sized from it. The frame keeps the address of that buffer, so a
    // copied Picture would hold a frame over the original's pixels.
    Picture(int w, int h, unsigned pixelSize, int extraRowBytes = 0)
        : width(w)
        , height(h)
        , size(pixelSize)
        , rowSize(int(w * pixelSize) + extraRowBytes)
        , bytes(size_t(rowSize) * h)
    {
        // Sixteen-byte pixels need both the float flag and the size flag, as either alone is
        // refused by FxTrmDraw; four-byte pixels need no flag.
        const unsigned format = size == 16 ? FX_FRAME_FLOAT | FX_FRAME_16_BYTES
            : size == 8                    ? FX_FRAME_8_BYTES
                                           : 0;
        frame.Create(w, h, rowSize, bytes.data(), int(FX_FRAME_WHOLE | FX_FRAME_TOP_DOWN | format));
    }
    // Bytes that differ from pixel to pixel and from one seed to another.
    Picture& Fill(unsigned seed)
    {
        // i * 7 alone would repeat every 256 bytes, so the i >> 8 term shifts the pattern from one
        // run of 256 to the next. The seed adds 101 per step, which makes seeds 1, 2 and 3 differ
        // at every byte.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>((i * 7 + seed * 101 + (i >> 8) * 13) & 255);
        if (size == 16)  // finite floats in 0..1
            for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
                // Raw bytes could form NaNs or infinities, so this second pass overwrites them.
                // With seed 1 the first float is 11 / 255 and the second 48 / 255.
                const float v = float((i / 4 * 37 + seed * 11) % 256) / 255.0f;
                std::memcpy(&bytes[i], &v, 4);
            }
        return *this;
    }
    unsigned char* Row(int y) { return bytes.data() + size_t(y) * rowSize; }
    // The pixel rows without their padding.
    std::vector<unsigned char> Pixels() const
    {
        std::vector<unsigned char> out;
        for (int y = 0; y < height; ++y)
            out.insert(out.end(), bytes.begin() + size_t(y) * rowSize,
                bytes.begin() + size_t(y) * rowSize + width * size);
        return out;
    }

    int width, height;
    unsigned size;
    int rowSize;
    std::vector<unsigned char> bytes;
    CFxFrame frame;
};

tagFXTRM_VALUES Values(double completion, int direction)
{
    // The fields left alone keep the defaults of tagFXTRM_VALUES, which the tests rely on.
    tagFXTRM_VALUES v;
    v.completion = completion;
    v.direction = direction;
    return v;
}

// Index of a parameter in tagFXTRM_VALUES::amounts or ::words.
int Slot(uint32_t id)
{
    // The table lists the amounts first and the words after them, so a word's index is its
    // position less FX_TRM_AMOUNTS. The result doesn't say which array it belongs to; the caller
    // picks amounts or words. An unknown ID fails the test and yields 0, which keeps the caller's
    // indexing in range.
    for (int i = 0; i < FX_TRM_AMOUNTS + FX_TRM_WORDS; ++i)
        if (g_FxTrmParams[i].id == id)
            return i < FX_TRM_AMOUNTS ? i : i - FX_TRM_AMOUNTS;
    ADD_FAILURE() << "no parameter " << std::hex << id;
    return 0;
}

TEST(FxTrm, EdgeCompletionsGiveExactlyOneSource)
{
    // Completion 0 breaking up draws position 0, where nothing has started; completion 1
    // assembling draws position 0 of the incoming picture.
    const struct {
        double completion;
        int direction;
        bool firstSource;
    } cases[] = {{0, 0, true}, {1, 1, false}};
    for (unsigned size : {4u, 8u, 16u})
        for (const auto& c : cases) {
            Picture one(64, 48, size), two(64, 48, size), out(64, 48, size);
            one.Fill(1);
            two.Fill(2);
            // A third pattern beforehand means that a draw writing nothing, or too little, can't
            // pass.
            out.Fill(3);
            EXPECT_EQ(
                FxTrmDraw(one.frame, two.frame, out.frame, 3, 30, 12, Values(c.completion, c.direction)), 0);
            EXPECT_EQ(out.bytes, (c.firstSource ? one : two).bytes)
                << size << " bytes, completion " << c.completion << " direction " << c.direction;
        }
}

TEST(FxTrm, DefaultFrameMovesIn80By60Blocks)
{
    // Every moving pixel carries its own place; the other picture is all 0xFF.
    const int W = 640, H = 480;
    Picture one(W, H, 4), two(W, H, 4), out(W, H, 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The code runs from 0 to 307199, so it never equals the 0xFFFFFFFF of the other
            // picture. Source column 100, row 70 gets 70 x 640 + 100 = 44900, and later 44900 %
            // 640 and 44900 / 640 give 100 and 70 back.
            const uint32_t code = uint32_t(y * W + x);
            std::memcpy(one.Row(y) + 4 * x, &code, 4);
        }
    std::fill(two.bytes.begin(), two.bytes.end(), 0xFF);
    ASSERT_EQ(FxTrmDraw(one.frame, two.frame, out.frame, 3, 40, 14, Values(0.35, 0)), 0);

    std::map<std::pair<int, int>, std::pair<int, int>> offsetOfBlock;
    std::set<std::pair<int, int>> offsets;
    int drawn = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t code;
            std::memcpy(&code, out.Row(y) + 4 * x, 4);
            if (code == 0xFFFFFFFFu)
                continue;
            ++drawn;
            const int sx = int(code % W), sy = int(code / W);
            const std::pair<int, int> offset{x - sx, y - sy};
            // emplace leaves an entry that is already there, so the first pixel seen of a block
            // sets its offset and the rest are held to it. The pixel at 100, 70 belongs to block
            // 1, 1.
            const auto [it, added] = offsetOfBlock.emplace(std::pair{sx / 80, sy / 60}, offset);
            ASSERT_EQ(it->second, offset) << "pixel " << sx << "," << sy << " left its block";
            offsets.insert(offset);
        }
    // Both bounds matter: some of the moving picture must be visible and the other picture must
    // show through somewhere, or the offset check above says little.
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, W * H);
    EXPECT_GT(offsets.size(), 4u) << "blocks move on their own";
}

TEST(FxTrm, RunsAreIdentical)
{
    tagFXTRM_VALUES pixels = Values(0.4, 0);
    // With block counts off, the two amounts are block sizes in pixels, so 1 and 1 give
    // single-pixel pieces and many more of them than the default.
    pixels.words[Slot(0x8140)] = 0;
    pixels.amounts[Slot(0x8110)] = 1;
    pixels.amounts[Slot(0x8120)] = 1;
    tagFXTRM_VALUES assemble = Values(0.6, 1);
    for (const tagFXTRM_VALUES& values : {Values(0.4, 0), pixels, assemble}) {
        Picture one(96, 64, 4), two(96, 64, 4), first(96, 64, 4), second(96, 64, 4);
        one.Fill(1);
        two.Fill(2);
        ASSERT_EQ(FxTrmDraw(one.frame, two.frame, first.frame, 3, 50, 20, values), 0);
        FxSrand(77);  // whatever state the generator was left in
        FxRand();
        ASSERT_EQ(FxTrmDraw(one.frame, two.frame, second.frame, 3, 50, 20, values), 0);
        EXPECT_EQ(first.bytes, second.bytes);
        // Equal runs would prove little if the output were just one of the sources, so both are
        // ruled out.
        EXPECT_NE(first.bytes, one.bytes);
        EXPECT_NE(first.bytes, two.bytes);
    }
}

// A 4 x 4 picture in single pixels where every piece starts at once with speed 1 and no
// acceleration: the split between vertical and horizontal speed picks the axis. At position 5
// of 11 the time scale is 4 / 10.0001, so every piece has moved 1.99998 pixels and
// trunc(i - 1.99998) puts both rows (or columns) 1 and 2 on row 0.
tagFXINFOHEADER StraightFlight(int split, int scan, int ease = 127)
{
    tagFXINFOHEADER header;
    // Starting from the defaults leaves only the fields named below different; the speed and start
    // jitters go to 0 so that the landing places can be worked out by hand.
    FxTrmFillHeader(tagFXTRM_VALUES(), &header);
    header.bBlockCounts = 0;
    header.nBlockX = header.nBlockY = 1;
    header.nSpeedJitter = header.nStartJitter = header.nStartSpread = 0;
    header.nSpeedRange = header.nSpeedBase = 0;  // every speed is +1 or -1
    header.nDirX = 0;  // both centres on speed +1
    header.nDirY = 256;
    header.nSpeedSplit = split;
    header.nScanOrder = scan;
    header.nEase = ease;
    // Zero in nGravityY and 128 in nGravityX both stand for no acceleration; the two levels have
    // different neutral points.
    header.nGravityY = 0;
    header.nGravityX = 128;
    header.nLifeBase = header.nLifeJitter = 255;
    for (tagFXCONTROLSOURCE* s : {&header.srcMoveX, &header.srcMoveY, &header.srcStart})
        *s = {14, 0, 1, 1, 0, 0};
    return header;
}

constexpr int O = 0;  // the other picture

// The 4 x 4 destination as 10 x row + column + 11 of the moving pixel it shows, or O.
std::vector<int> Fly(const tagFXINFOHEADER& header, bool older)
{
    uint32_t moving[16], destination[16];
    for (int i = 0; i < 16; ++i) {
        // Pixel 6 is row 1, column 2, and becomes 10 + 2 + 11 = 23. Numbers begin at 11, which
        // keeps them apart from O.
        moving[i] = uint32_t(10 * (i / 4) + i % 4 + 11);
        destination[i] = O;
    }
    auto* from = reinterpret_cast<unsigned char*>(moving);
    auto* to = reinterpret_cast<unsigned char*>(destination);
    // The destination starts as the other picture, and a pixel that no piece reaches keeps it.
    // Strides are counted in pixels here, not bytes: 4 for a row of four 4-byte pixels. Position 5
    // and count 11 are the ones StraightFlight was worked out for.
    if (older)
        Effect1(from, 4, to, 4, 4, 4, &header, 5, 11, 1);
    else
        EffectTrm(from, 4, to, 4, 4, 4, &header, 5, 11, 1, 4);
    return std::vector<int>(destination, destination + 16);
}

TEST(FxTrm, LaterPiecesCoverEarlierOnesAtTheSameTarget)
{
    // Rows ahead of columns; bit 0 reverses the rows, bit 1 the columns.
    const struct {
        const char* what;
        int split, scan;
        std::vector<int> expected;
    } cases[] = {
        {"rows in order", 255, 0, {31, 32, 33, 34, 41, 42, 43, 44, O, O, O, O, O, O, O, O}},
        {"rows reversed", 255, 1, {21, 22, 23, 24, 41, 42, 43, 44, O, O, O, O, O, O, O, O}},
        {"columns in order", 0, 0, {13, 14, O, O, 23, 24, O, O, 33, 34, O, O, 43, 44, O, O}},
        {"columns reversed", 0, 2, {12, 14, O, O, 22, 24, O, O, 32, 34, O, O, 42, 44, O, O}},
    };
    // Rows 0 to 3 go to trunc of -1.99998, -0.99998, 0.00002 and 1.00002, that is -1, 0, 0 and 1.
    // Row 0 leaves the picture, rows 1 and 2 meet on row 0, and whichever is drawn later stays:
    // row 2 (31 to 34) in order, row 1 (21 to 24) reversed. Columns behave alike with split 0.
    for (const auto& c : cases)
        EXPECT_EQ(Fly(StraightFlight(c.split, c.scan), false), c.expected) << c.what;
}

TEST(FxTrm, TimeScaleWithoutSolutionShowsTheOtherSource)
{
    // Upward gravity against the default downward speeds: the pieces never cover the height.
    tagFXTRM_VALUES values = Values(0.5, 0);
    values.amounts[Slot(0x80F0)] = -1;
    Picture one(64, 48, 4), two(64, 48, 4), out(64, 48, 4);
    one.Fill(1);
    two.Fill(2);
    // Having no solution isn't an error: the call still returns 0 and has to write the second
    // picture, since out starts as zeros.
    EXPECT_EQ(FxTrmDraw(one.frame, two.frame, out.frame, 3, 30, 12, values), 0);
    EXPECT_EQ(out.bytes, two.bytes);
}

TEST(FxTrm, RefusesFramesItCannotDraw)
{
    struct Case {
        const char* what;
        int field;
        int width, height, rowSize;
        unsigned flags;
        int sourceWidth, sourceHeight;
    };
    const Case cases[] = {
        {"float without 16-byte pixels", 3, 8, 4, 8 * 16, FX_FRAME_FLOAT, 8, 4},
        {"16-byte pixels without float", 3, 8, 4, 8 * 16, FX_FRAME_16_BYTES, 8, 4},
        {"a one-row frame has no second field", 1, 8, 1, 8 * 4, 0, 8, 1},
        {"source narrower than the destination", 3, 8, 4, 8 * 4, 0, 7, 4},
        {"source lower than the destination", 3, 8, 4, 8 * 4, 0, 8, 3},
        {"row size not in whole words", 3, 8, 4, 8 * 4 + 2, 0, 8, 4},
        {"row size shorter than a row", 3, 8, 4, 7 * 4, 0, 8, 4},
    };
    for (const Case& c : cases) {
        // 4096 bytes exceed the largest case, 4 rows of 128 bytes, and the destination holds 9
        // throughout so that a write made before the refusal would show.
        std::vector<unsigned char> a(4096, 1), b(4096, 2), d(4096, 9);
        CFxFrame one, two, out;
        const int flags = int(FX_FRAME_WHOLE | c.flags);
        // Sources and destination share one row size and one set of flags, which leaves the
        // dimensions as the sole mismatch in the two source cases.
        one.Create(c.sourceWidth, c.sourceHeight, c.rowSize, a.data(), flags);
        two.Create(c.sourceWidth, c.sourceHeight, c.rowSize, b.data(), flags);
        out.Create(c.width, c.height, c.rowSize, d.data(), flags);
        EXPECT_EQ(FxTrmDraw(one, two, out, c.field, 30, 5, Values(0.5, 0)), static_cast<int>(0x80004005u)) << c.what;
        EXPECT_EQ(d, std::vector<unsigned char>(4096, 9)) << c.what;
    }
}

TEST(FxTrm, DegenerateSettingsDrawSafely)
{
    // Each case must draw without reading outside the pictures; where the result is pinned
    // down, it is the first source (the moving picture in place) or the second alone.
    enum Expect { Any, First, Second };
    struct Case {
        const char* what;
        int width, height, duration, activeFrame;
        double start, end;
        int blockCounts;
        double blocks;  // across and down
        Expect expect;
    };
    // An empty span, from B equal to A or from no duration, acts as a step: frame 0 shows the
    // first source and the later frames tried show the second. The block size 3e9 is beyond a
    // 32-bit int.
    const Case cases[] = {
        {"B equal to A, first frame", 32, 24, 30, 0, 0.4, 0.4, 1, 8, First},
        {"B equal to A, later frame", 32, 24, 30, 3, 0.4, 0.4, 1, 8, Second},
        {"no duration, first frame", 32, 24, 0, 0, 0, 1, 1, 8, First},
        {"no duration, later frame", 32, 24, 0, 2, 0, 1, 1, 8, Second},
        {"one-frame clip", 32, 24, 1, 0, 0, 1, 1, 8, Any},
        {"span of one part in a billion", 32, 24, 30, 7, 0, 1e-9, 1, 8, Any},
        {"one row", 32, 1, 30, 7, 0, 1, 1, 8, Any},
        {"one row in pixels", 32, 1, 30, 7, 0, 1, 0, 1, Any},
        {"one pixel", 1, 1, 30, 7, 0, 1, 1, 8, Any},
        {"blocks wider than any frame", 32, 24, 30, 7, 0, 1, 0, 3e9, Any},
        {"negative block sizes", 32, 24, 30, 7, 0, 1, 0, -5, Any},
    };
    // The lambda checks the return code itself, so a case marked Any still has to succeed. As an
    // answer from the lambda, Any means that the output equals neither source.
    auto draw = [](int width, int height, int duration, int activeFrame, const tagFXTRM_VALUES& values) {
        Picture one(width, height, 8), two(width, height, 8), out(width, height, 8);
        one.Fill(1);
        two.Fill(2);
        EXPECT_EQ(FxTrmDraw(one.frame, two.frame, out.frame, 3, duration, activeFrame, values), 0);
        return out.bytes == one.bytes ? First : out.bytes == two.bytes ? Second : Any;
    };
    for (const Case& c : cases) {
        tagFXTRM_VALUES values = Values(0.5, 0);
        values.start = c.start;
        values.end = c.end;
        values.words[Slot(0x8140)] = c.blockCounts;
        // Both block amounts get the same number; whether it means blocks across the picture or
        // pixels per block depends on the switch set just before.
        values.amounts[Slot(0x8110)] = values.amounts[Slot(0x8120)] = c.blocks;
        const Expect drawn = draw(c.width, c.height, c.duration, c.activeFrame, values);
        if (c.expect != Any) {
            EXPECT_EQ(drawn, c.expect) << c.what;
        }
    }

    // Out-of-range levels (trunc gives the integer indefinite), NaN, and sources of any kind,
    // repeat count and flag.
    tagFXTRM_VALUES levels = Values(0.5, 0);
    // The amounts alternate between -1e12 and 1e12, except the last two, which keep their
    // defaults. The pictures from this draw and the next are ignored, as neither is pinned down,
    // but the return code is still checked inside draw.
    for (int i = 0; i < FX_TRM_AMOUNTS - 2; ++i)
        levels.amounts[i] = i % 2 ? 1e12 : -1e12;
    levels.amounts[Slot(0x8090)] = NAN;
    draw(32, 24, 30, 7, levels);
    tagFXTRM_VALUES sources = Values(0.5, 0);
    // The first two words stay at their defaults. From there each index divisible by 3 gets
    // INT_MAX and the others INT_MIN, so word 3 is the largest int and words 2 and 4 the smallest.
    for (int i = 2; i < FX_TRM_WORDS; ++i)
        sources.words[i] = i % 3 ? INT_MIN : INT_MAX;
    draw(32, 24, 30, 7, sources);
}

TEST(FxTrm, RepeatCountsBelowOneCountAsOne)
{
    auto draw = [](int repeat) {
        tagFXTRM_VALUES values = Values(0.5, 0);
        // All six take the same value at once. The draw at 1 is the reference, and those at 0 and
        // -3 must match it byte for byte.
        for (uint32_t id : {0x8170u, 0x8180u, 0x81D0u, 0x81E0u, 0x8230u, 0x8240u})
            values.words[Slot(id)] = repeat;
        Picture one(48, 32, 4), two(48, 32, 4), out(48, 32, 4);
        one.Fill(1);
        two.Fill(2);
        EXPECT_EQ(FxTrmDraw(one.frame, two.frame, out.frame, 3, 30, 12, values), 0);
        return out.bytes;
    };
    const std::vector<unsigned char> once = draw(1);
    EXPECT_EQ(draw(0), once);
    EXPECT_EQ(draw(-3), once);
}

TEST(FxTrm, FieldsAndRowPaddingAreHonoured)
{
    // Field 2 of a whole top-down frame is its even lines; padding bytes are never written.
    Picture one(40, 30, 4, 12), two(40, 30, 4, 12), out(40, 30, 4, 12);
    one.Fill(1);
    two.Fill(2);
    out.Fill(3);
    const std::vector<unsigned char> before = out.bytes;
    ASSERT_EQ(FxTrmDraw(one.frame, two.frame, out.frame, 2, 30, 0, Values(0, 0)), 0);
    for (int y = 0; y < 30; ++y)
        for (int i = 0; i < out.rowSize; ++i) {
            const size_t at = size_t(y) * out.rowSize + i;
            const bool drawn = y % 2 == 0 && i < 40 * 4;
            EXPECT_EQ(out.bytes[at], drawn ? one.bytes[at] : before[at]) << "line " << y << " byte " << i;
        }
}

TEST(FxTrm, ReadsItsParametersAtTheClipTime)
{
    // The time is the active frame over duration - 1, so frame 5 of 11 is at 0.5 and frame 10 at
    // 1. With a duration of 1 or 0 there is no span to divide by, and the time is 0.5 for the
    // frames tried.
    const struct {
        int duration, activeFrame;
        double t;
    } times[] = {{11, 5, 0.5}, {11, 10, 1}, {2, 1, 1}, {1, 0, 0.5}, {0, 3, 0.5}};
    for (const auto& c : times)
        EXPECT_DOUBLE_EQ(FxTrmClipTime(c.duration, c.activeFrame), c.t) << c.duration << " " << c.activeFrame;

    TestEffect effect;
    const int32_t one = 1, nine = 9;
    const double wrongType = 3.0;
    char block[520] = "00000";
    // At time 0.25 the ramp from 0 to 1 reads 0.25 and the one from 0.2 to 0.6 reads 0.2 + 0.25 x
    // 0.4 = 0.3. Parameters that the effect lacks, start and end among them, must come back as
    // defaults.
    effect.Add(NewDoubleParam(0x8010, {{0, 0}, {1, 1}}));
    effect.Add(NewParam(0x8020, 5, 4, &one));
    effect.Add(NewDoubleParam(0x8060, {{0, 0.2}, {1, 0.6}}));
    effect.Add(NewParam(0x8150, 5, 4, &nine));
    effect.Add(NewParam(0x8130, 1, 8, &wrongType));  // a double where an integer is read
    effect.Add(NewParam(0x8090, 11, 520, block));    // a byte block where a double is read
    const tagFXTRM_VALUES v = FxTrmReadValues(effect, 0.25), defaults;
    EXPECT_NEAR(v.completion, 0.25, 1e-9);
    EXPECT_EQ(v.direction, 1);
    EXPECT_EQ(v.start, defaults.start);
    EXPECT_EQ(v.end, defaults.end);
    // 0x8090 holds the byte block and is left out here, because its value isn't pinned down; the
    // read only has to get past it.
    for (int i = 0; i < FX_TRM_AMOUNTS; ++i)
        if (g_FxTrmParams[i].id == 0x8060) {
            EXPECT_NEAR(v.amounts[i], 0.3, 1e-9);
        } else if (g_FxTrmParams[i].id != 0x8090) {
            EXPECT_EQ(v.amounts[i], defaults.amounts[i]) << std::hex << g_FxTrmParams[i].id;
        }
    for (int i = 0; i < FX_TRM_WORDS; ++i)
        if (g_FxTrmParams[FX_TRM_AMOUNTS + i].id == 0x8150) {
            EXPECT_EQ(v.words[i], 9);
        } else if (g_FxTrmParams[FX_TRM_AMOUNTS + i].id != 0x8130) {
            EXPECT_EQ(v.words[i], defaults.words[i]) << std::hex << g_FxTrmParams[FX_TRM_AMOUNTS + i].id;
        }
    // An integer read of the 8-byte double takes its first four bytes. Building the expectation
    // with memcpy from the same double avoids fixing a byte order in the test.
    int32_t firstBytes;
    std::memcpy(&firstBytes, &wrongType, 4);
    EXPECT_EQ(v.words[Slot(0x8130)], firstBytes);
}

TEST(FxTrm, HeaderStoresEachValueByItsConversion)
{
    tagFXINFOHEADER header;
    FxTrmFillHeader(tagFXTRM_VALUES(), &header);
    // The record is examined as a run of 32-bit words because p.word is an index into it, not a
    // byte offset.
    const int32_t* words = reinterpret_cast<const int32_t*>(&header);
    std::set<int> named;
    for (const tagFXTRM_PARAM& p : g_FxTrmParams) {
        EXPECT_EQ(words[p.word], p.defaultWord) << std::hex << p.id;
        named.insert(p.word);
    }
    // Words that no parameter names must be 0, so FxTrmFillHeader has to clear them rather than
    // leave what the local record held.
    for (int i = 0; i < 106; ++i)
        if (!named.count(i)) {
            EXPECT_EQ(words[i], 0) << "word " << i;
        }

    // Several conversions are in play: 0.5 becomes 127 for 0x8050 but 128 for 0x8071. For 0x8060 a
    // scaled 69.95 gives 70 while 69.85 gives 69, so the step up lies between those two fractions
    // and not at one half.
    const struct {
        uint32_t id;
        double value;
        int32_t stored;
    } amounts[] = {
        {0x8050, 0.5, 127},
        {0x8060, 69.95 / 255, 70},
        {0x8060, 69.85 / 255, 69},
        {0x8071, 0.5, 128},
        {0x8100, -1, -254},  // toward zero        {0x8110, 7.95, 8},
        {0x8120, 7.85, 7},
    };
    for (const auto& a : amounts) {
        tagFXTRM_VALUES values;
        values.amounts[Slot(a.id)] = a.value;
        FxTrmFillHeader(values, &header);
        // Slot gives an index into amounts, which also serves for g_FxTrmParams because the
        // amounts stand first there; a word's slot would need FX_TRM_AMOUNTS added.
        EXPECT_EQ(words[g_FxTrmParams[Slot(a.id)].word], a.stored) << std::hex << a.id << " " << a.value;
    }
    // Only bit 0 of the block-count switch is kept.
    tagFXTRM_VALUES values;
    values.words[Slot(0x8140)] = 2;
    FxTrmFillHeader(values, &header);
    EXPECT_EQ(header.bBlockCounts, 0);
    values.words[Slot(0x8140)] = 3;
    FxTrmFillHeader(values, &header);
    EXPECT_EQ(header.bBlockCounts, 1);
}

TEST(FxTrm, OlderFormEasesOverOneFrameLess)
{
    // Without easing both forms agree. With exponent -1 (ease 191) the older form's time is
    // 5 x (5 / 10)^-1 = 10, a flight of 3.99996 rows that leaves row 3 on row 0; the current
    // form's 5 x (5 / 11)^-1 = 11 carries every piece out.
    EXPECT_EQ(Fly(StraightFlight(255, 0), true), Fly(StraightFlight(255, 0), false));
    // Row 3 goes to trunc(3 - 3.99996) = 0, while rows 0 to 2 come to -3, -2 and -1 and are gone.
    EXPECT_EQ(Fly(StraightFlight(255, 0, 191), true),
        (std::vector<int>{41, 42, 43, 44, O, O, O, O, O, O, O, O, O, O, O, O}));
    // At time 11 the flight is 11 x 4 / 10.0001, about 4.4 rows, so even row 3 ends at -1 and
    // nothing of the moving picture remains.
    EXPECT_EQ(Fly(StraightFlight(255, 0, 191), false), std::vector<int>(16, O));
}

TEST(FxTrm, EffectFileDeclaresEveryParameterWithItsDefault)
{
    const std::string text = ReadWholeFile(std::string(FX_EFFECTS_DIR) + "/Scatter.pqiv");
    ASSERT_FALSE(text.empty());
    CFxXML document;
    ASSERT_EQ(document.Load(text.c_str()), 1u);
    std::string effectId;
    ASSERT_EQ(document.GetGlobalValue("EffectID", &effectId), 1u);
    EXPECT_EQ(std::atoi(effectId.c_str()), int(FX_TRM_EFFECT_ID));

    // Each value as the engine sees it: a float slider's default widened from 32 bits, an
    // int menu's or option's default as it is. A vector's components take the IDs after it.
    struct Declared {
        std::string type;
        double value;
    };
    std::map<uint32_t, Declared> declared;
    for (unsigned i = 0; i < document.GetParametersNum(); ++i) {
        void* parameter = document.GetParameterByIndex(int(i));
        std::string id, type, columns;
        ASSERT_EQ(document.GetElementValue(document.GetChildElement(parameter, "ID"), &id), 1u);
        document.GetElementVariable(parameter, "Type", &type);
        document.GetElementVariable(parameter, "Columns", &columns);
        // A parameter without Columns is a single value. Otherwise that many values are read into
        // defaults, whose four places set the limit on Columns.
        const int count = columns.empty() ? 1 : std::atoi(columns.c_str());
        std::string defaults[4];
        document.GetElementValues(document.GetChildElement(parameter, "Default"), defaults, count);
        for (int c = 0; c < count; ++c) {
            const double value = type == "float" ? double(float(std::atof(defaults[c].c_str())))
                                                 : double(std::atoi(defaults[c].c_str()));
            // A component's ID is the parameter's ID plus its index, so a vector can collide with
            // a parameter declared on its own; emplace then reports false and the test fails.
            EXPECT_TRUE(declared.emplace(uint32_t(std::atoi(id.c_str())) + c, Declared{type, value}).second)
                << "ID " << id << " twice";
        }
    }

    tagFXTRM_VALUES read;
    const struct {
        uint32_t id;
        const char* type;
        double expected;
    } fixed[] = {{FX_TRM_ID_COMPLETION, "float", 0}, {FX_TRM_ID_DIRECTION, "int", 0},
        {FX_TRM_ID_START, "float", 0}, {FX_TRM_ID_END, "float", 1}};
    // These four stand outside g_FxTrmParams, so they are checked on their own and enter the final
    // count as the 4.
    for (const auto& f : fixed) {
        ASSERT_TRUE(declared.count(f.id)) << std::hex << f.id;
        EXPECT_EQ(declared[f.id].type, f.type) << std::hex << f.id;
        EXPECT_EQ(declared[f.id].value, f.expected) << std::hex << f.id;
    }
    for (int i = 0; i < FX_TRM_AMOUNTS + FX_TRM_WORDS; ++i) {
        const tagFXTRM_PARAM& p = g_FxTrmParams[i];
        ASSERT_TRUE(declared.count(p.id)) << std::hex << p.id;
        const Declared& d = declared[p.id];
        EXPECT_EQ(d.type, p.store == FX_TRM_INTEGER ? "int" : "float") << std::hex << p.id;
        // The same split as in Slot: table positions from FX_TRM_AMOUNTS on belong to words,
        // counted again from 0.
        if (i < FX_TRM_AMOUNTS)
            read.amounts[i] = d.value;
        else
            read.words[i - FX_TRM_AMOUNTS] = int32_t(d.value);
    }
    // The loop above shows that each table entry is declared; the size shows the converse, that
    // the file declares nothing else.
    EXPECT_EQ(declared.size(), size_t(4 + FX_TRM_AMOUNTS + FX_TRM_WORDS)) << "no other parameters";

    // Read through the stored conversions, the file's defaults give the default record.
    tagFXINFOHEADER fromFile, defaults;
    FxTrmFillHeader(read, &fromFile);
    FxTrmFillHeader(tagFXTRM_VALUES(), &defaults);
    for (const tagFXTRM_PARAM& p : g_FxTrmParams)
        EXPECT_EQ(reinterpret_cast<const int32_t*>(&fromFile)[p.word], p.defaultWord) << std::hex << p.id;
    // The byte comparison also covers the words that no parameter names.
    EXPECT_EQ(std::memcmp(&fromFile, &defaults, sizeof defaults), 0);
}

}  // namespace

// Golden flights of the pieces, worked out from the written motion rules alone (speed table,
// time scale from the quadratic, eased and stretched time, start times from the control
// values, parabolic offsets, life, scan order and block layout) with every share of chance
// set to 0, so that no random number changes where a piece lands. Each moving pixel carries
// 10 x row + column + 11 in its first channel and a level for the speed sources in its last.
namespace {

// One flight: where it stands in time, how its record departs from the shared settings, and the 12
// x 9 picture expected, row by row. set is a plain function pointer, so the lambdas given to it
// can't capture anything.
struct FlightCase {
    const char* what;
    double position, count;
    void (*set)(tagFXINFOHEADER& h);
    int expected[12 * 9];
};

}  // namespace

TEST(FxTrm, GoldenFlightsOfPixelsAndBlocks)
{
    constexpr int kW = 12, kH = 9;
    std::vector<uint32_t> moving(kW * kH);
    // The number peaks at 80 + 11 + 11 = 102 and fits the lowest byte; the level goes to the
    // highest. Row 1, column 2 carries 23 and (74 + 53) % 256 = 127. Columns 10 and 11 share
    // numbers with columns 0 and 1 of the next row: 21 is row 0, column 10 and also row 1, column
    // 0.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            moving[y * kW + x] = uint32_t(10 * y + x + 11) | uint32_t((x * 37 + y * 53) % 256) << 24;
    // Read a table as landing places. In the first one, row 5, column 2 shows 73, the pixel of row
    // 6, column 2, so it has moved up one row; 0 means that no piece is there. With blocks of 3 x
    // 2 the ninth row makes a last band one pixel high, which is why 100, 101 and 102 land as a
    // single row. Four counted blocks across 12 columns and three down 9 rows are 3 x 3 pixels
    // each.
    const FlightCase cases[] = {
        // clang-format off
        {"falling pixels, rows in order", 6, 20,
         [](tagFXINFOHEADER& h) { h.srcMoveY = {3, 0, 1, 1, 0, 0}; },
         { 11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,
           21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,
           31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,
           41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,
           51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,
           61,  62,  73,  92,  93,  76,  67,  68,  69,  80,  99, 100,
           71,  72,  91,   0,   0,   0,  77,  78,  97,  98,   0,   0,
            0,  81,   0,   0,   0,   0,   0,  87,  88,   0,   0,   0,
            0,   0,   0,   0,   0,  85,  86,   0,   0,   0,   0,   0}},
        {"pixels thrown sideways and up, last pixel first", 2, 20,
         [](tagFXINFOHEADER& h) { h.nScanOrder = 3; h.nSpeedSplit = 60; h.nDirX = 60; h.nDirY = 200; h.nEase = 127; h.nGravityY = 0; h.nGravityX = 200; h.srcMoveX = {8, 0, 1, 1, 0, 0}; h.srcMoveY = {12, 0, 2, 1, 1, 0}; h.srcStart = {12, 0, 1, 1, 0, 0}; },
         {  0,   0,   0,  25,  14,  13,  17,  18,  19,  20,  21,  22,
            0,  34,   0,  35,  33,  12,  11,  28,  29,  30,  31,  32,
           43,  44,   0,  45,   0,  22,  21,  38,  39,  40,  41,  42,
           53,  54,   0,  55,   0,  31,  47,  48,  49,  50,  51,  52,
           63,  64,   0,  65,  42,  41,  57,  58,  59,  60,  61,  62,
           73,   0,  75,   0,  51,  66,  67,  68,  69,  70,  71,  72,
           84,   0,  85,   0,   0,  76,  77,  78,  79,  80,  81,  82,
           94,   0,  95,   0,   0,  86,  87,  88,  89,  90,  91,  92,
            0,   0,   0,   0,   0,  96,  97,  98,  99, 100, 101, 102}},
        {"pixels drifting left with a short life", 11, 20,
         [](tagFXINFOHEADER& h) { h.nSpeedSplit = 200; h.nGravityY = 30; h.nGravityX = 40; h.nLifeBase = 60; h.srcMoveX = {10, 1, 1, 1, 0, 0}; h.srcMoveY = {11, 0, 1, 2, 0, 1}; h.srcStart = {9, 0, 2, 1, 1, 0}; },
         {  0,  81,  72,  54,  45,   0,   0,   0,   0,   0,   0,   0,
            0,   0,   0,  64,  55,  27,   0,  60,   0,   0,   0,   0,
            0,   0,  82,   0,  46,  37,  48,  59,   0,   0,   0,   0,
            0,  91,   0,  16,  65,  56,  58,   0,  70,   0,   0,   0,
            0,   0,  92,  74,   0,   0,  57,  69,   0,   0,   0,   0,
           14,   0,   0,   0,  75,  66,  67,  68,   0,   0,   0,   0,
            0,   0,  93,  84,   0,  76,  77,  79,   0,   0,   0,   0,
            0,   0,   0,  94,  85,  86,  87,  88,  89,   0,   0,   0,
            0,   0,   0,   0,  95,  96,  97,  98,  99, 100,   0,   0}},
        {"blocks of 3 x 2 pixels", 8, 20,
         [](tagFXINFOHEADER& h) { h.nBlockX = 3; h.nBlockY = 2; h.nGravityX = 90; h.srcMoveX = {12, 0, 1, 1, 0, 0}; h.srcMoveY = {3, 0, 1, 1, 0, 0}; },
         { 11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,
           21,  22,  23,  24,  25,  26,  27,  74,  75,  76,  31,  32,
           31,  32,  33,  34,  35,  80,  81,  82,  85,  86,  41,  42,
           41,  42,  43,  44,  45,  90,  91,  92,  95,  96,  51,  52,
           51,  52,  53,  54,  55, 100, 101, 102,  59,  60,  61,  62,
           61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,
            0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
            0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
            0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0}},
        {"four blocks across and three down, counted", 7, 20,
         [](tagFXINFOHEADER& h) { h.bBlockCounts = 1; h.nBlockX = 4; h.nBlockY = 3; h.nScanOrder = 1; h.nGravityX = 170; h.srcStart = {8, 0, 1, 1, 0, 0}; },
         {  0,   0,   0,   0,   0,   0,   0,  54,  55,  56,   0,  30,
            0,   0,   0,   0,   0,   0,   0,  64,  65,  66,   0,  40,
            0,   0,   0,   0,  71,  72,  73,   0,  47,  48,  49,   0,
            0,   0,   0,   0,  81,  82,  83,   0,  57,  50,  51,  52,
            0,   0,   0,   0,  91,  92,  93,   0,  67,  60,  61,  62,
            0,   0,   0,   0,   0,   0,   0,   0,   0,  70,  14,  15,
            0,   0,   0,   0,   0,   0,  77,  78,  79,  80,  24,  25,
            0,   0,   0,   0,   0,  74,  87,  88,  89,  90,  34,  35,
            0,   0,   0,   0,   0,  84,  97,  41,  42,  43, 101, 102}},
        // clang-format on
    };
    for (const FlightCase& c : cases) {
        tagFXINFOHEADER header;
        FxTrmFillHeader(tagFXTRM_VALUES(), &header);
        header.bBlockCounts = 0;
        header.nBlockX = header.nBlockY = 1;
        header.nSpeedJitter = header.nStartJitter = header.nLifeJitter = 0;
        header.srcMoveX = {14, 0, 1, 1, 0, 0};
        header.srcMoveY = {7, 1, 5, 4, 1, 1};
        header.srcStart = {13, 1, 1, 1, 0, 0};
        // The case's own changes come last so that they can replace the shared settings: the
        // counted case turns bBlockCounts back on after it was cleared above.
        c.set(header);
        std::vector<uint32_t> destination(kW * kH, 0);
        // Both strides are 12 pixels, and the height, 9, comes before the width, 12. Swapping the
        // last two would go unnoticed in the square 4 x 4 flights but not here.
        EffectTrm(reinterpret_cast<const unsigned char*>(moving.data()), kW,
            reinterpret_cast<unsigned char*>(destination.data()), kW, kH, kW, &header, c.position, c.count, 1, 4);
        std::vector<int> landed(destination.size());
        // Masking with 255 drops the level in the highest byte and leaves the pixel's number.
        for (size_t i = 0; i < destination.size(); ++i)
            landed[i] = int(destination[i] & 255);
        EXPECT_EQ(landed, std::vector<int>(std::begin(c.expected), std::end(c.expected))) << c.what;
    }
}
