/*
 * Checks the kernels that shift, mirror and rotate a control map, using maps small enough for the
 * expected samples to be worked out by hand. The helpers build a float map, run one kernel into a
 * prefilled four-channel region and hand back channel 0, so that a test can compare plain vectors.
 * Other tests call the fixed-point samplers directly, drive the row workers over split row ranges
 * through job structures, and give the wrappers sizes and pointers they must refuse. A wrapper
 * returns 0 after drawing and 1 on refusal. The last test pins the rotating kernel to stored
 * numbers.
 */
#include "tarle/FxKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// A map whose values are linear in x and y, so bilinear samples are exact up to rounding.
std::vector<float> LinearMap(int W, int H, float a, float b)
{
    std::vector<float> map(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            map[y * W + x] = a * x + b * y;
    return map;
}

// Steps through the residues of 101, so the values lie in 0..1 and do not repeat within the first
// 101 pixels. The maps built here have at most 96 pixels (12 x 8), so a sample from the wrong
// pixel shows as a different value: pixel 1 holds 0.37, pixel 2 holds 0.74, pixel 3 holds 0.10.
std::vector<float> PatternMap(int W, int H)
{
    std::vector<float> map(static_cast<size_t>(W) * H);
    for (size_t n = 0; n < map.size(); ++n)
        map[n] = static_cast<float>((n * 37) % 101) / 100.0f;
    return map;
}

// First channel of every pixel of a four-channel float region.
std::vector<float> FirstChannel(const std::vector<float>& region)
{
    // The region size must be a multiple of four; the result then has one value per pixel, in row
    // order.
    std::vector<float> out;
    for (size_t n = 0; n < region.size(); n += 4)
        out.push_back(region[n]);
    return out;
}

// Runs the moving kernel with tightly packed rows. Pitches count pixels rather than bytes, which
// is why DW serves as both width and pitch although a destination pixel takes four floats.
std::vector<float> Moved(const std::vector<float>& map, int W, int H, int DW, int DH, float x, float y, int flags)
{
    // The test maps hold no negative values, so a pixel the kernel leaves unwritten stays at -1
    // and fails the comparison.
    std::vector<float> region(static_cast<size_t>(DW) * DH * 4, -1.0f);
    EXPECT_EQ(MoveCenterFF(W, H, W, map.data(), DW, DH, DW, region.data(), x, y, flags, 0), 0);
    return FirstChannel(region);
}

// The destination has the size of the map, and the vertical offset, flags and inversion stay 0, so
// only x, the angle and the cover mode vary.
std::vector<float> Rotated(const std::vector<float>& map, int W, int H, double x, double angle, int oversize)
{
    std::vector<float> region(static_cast<size_t>(W) * H * 4, -1.0f);
    EXPECT_EQ(MoveCenterRFF(W, H, W, map.data(), W, H, W, region.data(), x, 0.0, angle, oversize, 0, 0), 0);
    return FirstChannel(region);
}

}  // namespace

TEST(FxKernels, MovingKernelWithoutOffsetsReproducesTheMap)
{
    // Sides of different length expose swapped dimensions, and exact equality demands that every
    // sample lands on a pixel with no fraction left over.
    const std::vector<float> map = PatternMap(7, 5);
    EXPECT_EQ(Moved(map, 7, 5, 7, 5, 0, 0, 0), map);
}

TEST(FxKernels, MovingKernelShowsHalvesForFullOffsets)
{
    // Nine pixels a side make the half-size window span a whole number of steps: 8 steps of 0.5
    // cover 4 map columns.
    const int W = 9, H = 9;
    const float a = 0.01f, b = 0.1f;
    const std::vector<float> map = LinearMap(W, H, a, b);
    struct Case {
        float x;
        double firstColumn;  // map column shown at destination column 0
    };
    // At x = 1 the window covers map columns 0 to 4, at x = -1 columns 4 to 8. With y = 0 it stays
    // centred vertically on rows 2 to 6.
    for (const Case& c : {Case{1.0f, 0.0}, Case{-1.0f, 4.0}}) {
        const std::vector<float> out = Moved(map, W, H, W, H, c.x, 0, 0);
        for (int r = 0; r < H; ++r)
            for (int col = 0; col < W; ++col) {
                // For x = 1, column 8 and row 0 this is 0.01 x 4 + 0.1 x 2 = 0.24.
                const double expected = a * (c.firstColumn + col * 0.5) + b * (2.0 + r * 0.5);
                ASSERT_NEAR(out[r * W + col], expected, 1e-5) << c.x << " " << col << "," << r;
            }
    }
}

TEST(FxKernels, MirrorFlagsFlipTheMap)
{
    const int W = 6, H = 4;
    const std::vector<float> map = PatternMap(W, H);
    // Bit 0 of the flags mirrors left to right and bit 1 top to bottom, so 3 does both. With W =
    // 6, destination column 0 must show map column 5.
    const std::vector<float> lr = Moved(map, W, H, W, H, 0, 0, 1);
    const std::vector<float> both = Moved(map, W, H, W, H, 0, 0, 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            EXPECT_EQ(lr[y * W + x], map[y * W + W - 1 - x]);
            EXPECT_EQ(both[y * W + x], map[(H - 1 - y) * W + W - 1 - x]);
        }
}

TEST(FxKernels, RotationIsPeriodicInThreeHundredSixtyDegrees)
{
    const int W = 12, H = 8;
    const std::vector<float> map = PatternMap(W, H);
    for (int oversize : {0, 1}) {
        for (double x : {0.0, 0.3}) {
            // The vectors are compared exactly, so angles a full turn apart have to end in
            // identical sample positions, not merely close ones.
            EXPECT_EQ(Rotated(map, W, H, x, 360, oversize), Rotated(map, W, H, x, 0, oversize)) << oversize;
            EXPECT_EQ(Rotated(map, W, H, x, -90, oversize), Rotated(map, W, H, x, 270, oversize)) << oversize;
            // Guards the two checks above, which a kernel that ignored the angle would also pass.
            EXPECT_NE(Rotated(map, W, H, x, 90, oversize), Rotated(map, W, H, x, 0, oversize)) << oversize;
        }
    }
}

TEST(FxKernels, RotationWithoutAngleOrOffsetKeepsTheMapUnderItsCoverZoom)
{
    // At angle 0 the cover zoom is 1, so the rotating kernel copies the map.
    const std::vector<float> map = PatternMap(10, 6);
    EXPECT_EQ(Rotated(map, 10, 6, 0, 0, 0), map);
}

TEST(FxKernels, OneColumnDestinationSamplesTheWindowStart)
{
    const int W = 5, H = 4;
    const std::vector<float> map = PatternMap(W, H);
    // A single column leaves no distance between a first and a last column to spread the window
    // over. The expected sample is the left edge, map column 0, and not the middle column 2.
    const std::vector<float> out = Moved(map, W, H, 1, H, 0, 0, 0);
    for (int r = 0; r < H; ++r)
        EXPECT_EQ(out[r], map[r * W]);
}

TEST(FxKernels, SamplersAtAndBeyondTheEdges)
{
    const float map[] = {0.0f, 1.0f, 0.5f, 0.25f};  // 4 x 1
    // The first two arguments are the last valid column and row, and positions are 16.16 fixed
    // point. At -0.5 the cell is clamped to column 0 but the fraction 0.5 is kept, giving (0 + 1)
    // / 2.
    EXPECT_FLOAT_EQ(get_grey_ivf_c(3, 0, -32768, 0, map, 4), 0.5f);  // blend of columns 0 and 1
    // Column 9 lies far past the last column, 3, whose value is returned unblended.
    EXPECT_FLOAT_EQ(get_grey_ivf_c(3, 0, 9 * 65536, 0, map, 4), 0.25f);
    EXPECT_FLOAT_EQ(get_grey_ivf_c(3, 0, 65536 + 32768, 0, map, 4), 0.75f);

    const unsigned char bytes[] = {0, 100, 200, 50, 10, 20, 30, 40};  // 4 x 2
    struct Case {
        int32_t x, y;
        int c, iv256cz;
    };
    // Positions are 16.16. The c column is the clamping samplers' result and iv256cz that of the
    // sampler which returns 0 outside the map; the two differ only in the last case, where
    // clamping reaches the 10 in row 1.
    const Case cases[] = {
        {0, 0, 0, 0},
        {32768, 0, 50, 50},                 // half-way between 0 and 100
        {3 * 65536, 65536, 40, 40},
        {-65536, 0, 0, 0},                  // clamped cell; the 20.12 "z" sampler gives 0 outside
        {0, 2 * 65536, 10, 0},              // past the last row
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_grey_iv_c(3, 1, c.x, c.y, bytes, 4), c.c) << c.x << "," << c.y;
        EXPECT_EQ(get_grey_iv_nc(3, 1, c.x, c.y, bytes, 4), c.c) << c.x << "," << c.y;
        // Dividing by 16 turns 16.16 into 20.12: 32768 becomes 2048, still one half. All positions
        // in the table are multiples of 16, so nothing is lost, even for the negative one.
        EXPECT_EQ(get_grey_iv256_cz(3, 1, c.x / 16, c.y / 16, bytes, 4), c.iv256cz) << c.x << "," << c.y;
    }
    EXPECT_EQ(get_grey_iv256_c(3, 1, -4096, 0, bytes, 4), 0);

    const uint32_t colors[] = {0x00FF0010u, 0xFF00FF30u};
    // Each byte is blended separately and truncated: 0 and 255 give 127 (0x7F), 0x10 and 0x30 give
    // 0x20, with no carry between channels.
    EXPECT_EQ(get_color_iv_c(1, 0, 32768, 0, colors, 2), 0x7F7F7F20u);
    const int16_t s16[] = {-1000, 1000};
    EXPECT_EQ(get_grey16s_iv_c(1, 0, 32768, 0, s16, 2), 0);
    const uint16_t u16[] = {0, 65535};
    // The exact mean is 32767.5, so this pins truncation for 16-bit values as well.
    EXPECT_EQ(get_grey16_iv_c(1, 0, 32768, 0, u16, 2), 32767);
}

TEST(FxKernels, EveryRowWorkerGivesTheSamePictureForAnySplit)
{
    const int W = 11, H = 7, DW = 9, DH = 13;
    const std::vector<float> fmap = PatternMap(W, H);
    std::vector<unsigned char> bmap(fmap.size());
    std::vector<uint16_t> wmap(fmap.size());
    std::vector<uint32_t> cmap(fmap.size());
    std::vector<float> cfmap(fmap.size() * 4);
    for (size_t n = 0; n < fmap.size(); ++n) {
        bmap[n] = static_cast<unsigned char>(fmap[n] * 255);
        wmap[n] = static_cast<uint16_t>(fmap[n] * 65535);
        // The multiplier gives the four bytes different multiples of the level, so that mixed-up
        // channels change the picture; carries between bytes do no harm here.
        cmap[n] = bmap[n] * 0x01020304u;
        for (int k = 0; k < 4; ++k)
            cfmap[n * 4 + k] = fmap[n] * (k + 1) / 4;
    }
    struct Worker {
        const char* name;
        FX_MP_WORKER worker;
        // Selects which of the two parameter structures the job points to; a worker handed the
        // other one would misread its fields.
        bool rotating;
        const void* source;
        size_t bytesPerRow;  // destination bytes per row
    };
    const Worker workers[] = {
        {"RF8", MoveCenterRF8_MP, true, fmap.data(), DW * 4u},
        {"RF16", MoveCenterRF16_MP, true, fmap.data(), DW * 8u},
        {"RFF", MoveCenterRFF_MP, true, fmap.data(), DW * 16u},
        {"SRF16", MoveCenterSRF16_MP, true, fmap.data(), DW * 2u},
        {"R", MoveCenterR_MP, true, bmap.data(), DW * 1u},
        {"R16", MoveCenterR16_MP, true, wmap.data(), DW * 2u},
        {"F8", MoveCenterF8_MP, false, fmap.data(), DW * 4u},
        {"F16", MoveCenterF16_MP, false, fmap.data(), DW * 8u},
        {"FF", MoveCenterFF_MP, false, fmap.data(), DW * 16u},
        {"SF16", MoveCenterSF16_MP, false, fmap.data(), DW * 2u},
        {"", MoveCenter_MP, false, bmap.data(), DW * 1u},
        {"16", MoveCenter16_MP, false, wmap.data(), DW * 2u},
        {"C", MoveCenterC_MP, false, cmap.data(), DW * 4u},
        {"FFC", MoveCenterFFC_MP, false, cfmap.data(), DW * 16u},
    };
    for (const Worker& w : workers) {
        // Draws one picture from consecutive row ranges, one after the other on the calling
        // thread. The parameters are built once per picture and shared by its jobs, as they would
        // be between threads.
        auto render = [&](std::vector<std::pair<int, int>> jobs) {
            std::vector<unsigned char> out(w.bytesPerRow * DH, 0xCD);
            tagMOVE_CENTER_R_DATA r{W, H, W, w.source, DW, DH, DW, out.data(), 0.3, -0.2, 33.0, 1, 1, 1};
            tagMOVE_CENTER_DATA m{W, H, W, w.source, DW, DH, DW, out.data(), 0.3f, -0.2f, 2, 1};
            for (auto [first, end] : jobs) {
                // A job covers rows from first up to but not including end, and its done field
                // starts at 0 for the worker to set.
                tagFX_MP_RANGE job{w.rotating ? static_cast<void*>(&r) : static_cast<void*>(&m), first, end, 0};
                w.worker(&job);
                EXPECT_EQ(job.done, 1) << w.name;
            }
            return out;
        };
        const std::vector<unsigned char> whole = render({{0, DH}});
        // Without this check a worker that wrote nothing would pass, because untouched buffers are
        // equal for any split.
        EXPECT_NE(whole, std::vector<unsigned char>(whole.size(), 0xCD)) << w.name;
        // The second range starts in mid-picture, so a worker has to derive its start position
        // from the row number. The splits include a first and a last range of a single row.
        for (int k : {1, 5, DH - 1})
            EXPECT_EQ(render({{0, k}, {k, DH}}), whole) << w.name << " split at " << k;
    }
}

TEST(FxKernels, WrappersRefuseUnusableBuffers)
{
    const std::vector<float> map = PatternMap(4, 4);
    std::vector<unsigned char> out(4 * 4 * 4);
    EXPECT_EQ(MoveCenterF8(4, 4, 4, map.data(), 4, 4, 4, out.data(), 0, 0, 0, 0), 0);
    // A source pitch of 3 is shorter than the width of 4, so rows would overlap.
    EXPECT_EQ(MoveCenterF8(4, 4, 3, map.data(), 4, 4, 4, out.data(), 0, 0, 0, 0), 1);
    EXPECT_EQ(MoveCenterF8(4, 4, 4, nullptr, 4, 4, 4, out.data(), 0, 0, 0, 0), 1);
    EXPECT_EQ(MoveCenterRF8(4, 4, 4, map.data(), 0, 4, 4, out.data(), 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(MoveCenterRF8(4, 4, 4, map.data(), 4, 4, 4, nullptr, 0, 0, 0, 0, 0, 0), 1);
}

// Golden values of the rotating kernel, worked out from its written steps alone (angle fold,
// cover zoom, turned offsets, window, start position, mirrors, 16.16 steps, rows and columns)
// and the bilinear sampler, on a map whose every value tells where it was sampled: value
// (x + 9y) / 62 at pixel (x, y). A row step turned into a shear, a sine of the wrong sign or a
// mirror that does not turn the angle back changes these values.
namespace {

struct RotationCase {
    const char* what;
    double x, y, angle;
    int oversize, flags, invert;
    // One value for each entry of the pixels array in the test below, in the same order.
    float expected[6];
};

}  // namespace

TEST(MoveCenterRFF, GoldenValuesAtEveryKindOfAngle)
{
    // Map and destination differ in size and in both proportions, so a mix-up of width with height
    // or of source with destination alters the samples.
    constexpr int kW = 9, kH = 7, kDW = 6, kDH = 5;
    std::vector<float> map(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            map[static_cast<size_t>(y) * kW + x] = static_cast<float>((x + 9 * y) / 62.0);
    // The four corners catch errors that grow along a row or column; the two inner pixels check
    // the steps between them.
    const std::pair<int, int> pixels[] = {{0, 0}, {5, 0}, {2, 2}, {0, 4}, {5, 4}, {3, 1}};
    // clang-format off
    const RotationCase cases[] = {
        {"30 degrees", 0.0, 0.0, 30.0, 0, 0, 0,
         {0.109239385f, 0.502550721f, 0.46705848f, 0.510228574f, 0.903539777f, 0.445473433f}},
        {"90 degrees, oversize", 0.0, 0.0, 90.0, 1, 0, 0,
         {0.18705675f, 0.900016308f, 0.442534149f, 0.127643943f, 0.840603471f, 0.599979281f}},
        {"200 degrees, moved", 0.3, -0.2, 200.0, 0, 0, 0,
         {0.829864979f, 0.563253343f, 0.521276593f, 0.425977677f, 0.159365982f, 0.568926215f}},
        {"-45 degrees, moved, inverted", -0.5, 0.25, -45.0, 0, 0, 1,
         {0.600965679f, 0.890961409f, 0.581027865f, 0.329093456f, 0.619089186f, 0.70699507f}},
        {"oversize at 0 degrees, mirrored across", 0.1, 0.1, 0.0, 1, 1, 0,
         {0.263961554f, 0.189326376f, 0.486000061f, 0.767746687f, 0.693111539f, 0.345126718f}},
        {"120 degrees, mirrored down", 0.0, 0.4, 120.0, 0, 2, 0,
         {0.626940131f, 0.129584774f, 0.509713709f, 0.790371597f, 0.293016255f, 0.369384766f}},
        {"300 degrees, mirrored both ways", -0.2, 0.0, 300.0, 1, 3, 0,
         {0.445497841f, 0.938048363f, 0.508597851f, 0.165037334f, 0.67336303f, 0.680378079f}},
    };
    // clang-format on
    for (const RotationCase& c : cases) {
        std::vector<float> region(static_cast<size_t>(kDW) * kDH * 4, -1.0f);
        // A refused call leaves the region at -1, so the test stops here instead of reporting six
        // misleading differences.
        ASSERT_EQ(MoveCenterRFF(kW, kH, kW, map.data(), kDW, kDH, kDW, region.data(), c.x, c.y, c.angle, c.oversize,
                                c.flags, c.invert),
                  0);
        for (size_t i = 0; i < std::size(pixels); ++i) {
            const auto [x, y] = pixels[i];
            // The factor 4 picks channel 0: pixel (5, 4) is element (4 x 6 + 5) x 4 = 116 of 120.
            // With a full-precision blend, one 16.16 unit of vertical error moves a value by 9 /
            // 62 / 65536, about 2.2e-6, which exceeds the tolerance.
            EXPECT_NEAR(region[(static_cast<size_t>(y) * kDW + x) * 4], c.expected[i], 1e-6f)
                << c.what << " at " << x << ", " << y;
        }
    }
}
