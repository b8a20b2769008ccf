/*
 * Checks the per-pixel arithmetic used to blend two pictures: colour mixing by an amount, grey and
 * video level conversion, lookup tables and the control value read for a pixel. The transition
 * functions fill tables from a progress value, and the apply functions map picture rows through
 * such tables, so the two groups are tested separately with small tables of known content.
 * Rounding is pinned by exact integers throughout. Row workers take a shared parameter structure
 * and a row range, and must give the same bytes however the rows are divided.
 */
#include "tarle/FxMixers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(FxMixers, MixersByAmount)
{
    struct Case {
        const char* name;
        // The mixers share one signature, so a single table can drive them all. The amount k runs
        // from 0 to 255 and is the weight of the first colour.
        uint32_t (*f)(uint32_t, uint32_t, unsigned);
        uint32_t a, b;
        unsigned k;
        uint32_t expected;
    };
    // Equal whites at amount 0 must stay white, which fails if the two weights add up to less than
    // one. mix_mw does not return the first colour unchanged even at 255: its zero channels rise
    // to 6 and its 0xFF falls to 0xF9.
    const Case cases[] = {
        {"mix first alone", mix, 0x12345678u, 0x9ABCDEF0u, 255, 0x12345678u},
        {"mix equal whites", mix, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFFu},
        {"mix half", mix, 0x000000FFu, 0x00000000u, 127, 0x0000007Fu},
        {"mix_mp equals mix", mix_mp, 0x80FF4020u, 0x10203040u, 100, mix(0x80FF4020u, 0x10203040u, 100)},
        {"mix_mb white stays", mix_mb, 0xFFFFFFFFu, 0x12345678u, 0, 0xFFFFFFFFu},
        {"mix_mb adds", mix_mb, 0x00000010u, 0x00000020u, 255, 0x00000010u},
        {"mix_mw whites", mix_mw, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFFu},
        {"mix_mw first weight 250", mix_mw, 0xFF000000u, 0x00000000u, 255, 0xF9060606u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.f(c.a, c.b, c.k), c.expected) << c.name;

    EXPECT_EQ(mix16(0xFFFF000012340000ull, 0x0000FFFF00000000ull, 65535), 0xFFFF000012340000ull);
    // The 16-bit mixers take amounts up to 65535, so 32767 is one half to within rounding and
    // gives the mean of 1000 and 3000.
    EXPECT_EQ(mixg16(1000, 3000, 32767), 2000);
    // Both amounts of a YUYV pair at 255 give the first pair; at 0 the second.
    EXPECT_EQ(mix_yuyv(0x80108020u, 0x10EB10F0u, 0xFFFF), 0x80108020u);
    EXPECT_EQ(mix_yuyv(0x80108020u, 0x10EB10F0u, 0x0000), 0x10EB10F0u);
}

TEST(FxMixers, GreyLevels)
{
    // The channel in bits 16 to 23 weighs a quarter and the one in bits 8 to 15 a half, truncated:
    // 255 / 4 = 63.75 gives 63.
    EXPECT_EQ(grs(0x00FF0000u), 63u);
    EXPECT_EQ(grs(0x0000FF00u), 127u);
    // The weighted channels must be summed before truncation. Truncating each one first would give
    // 63 + 127 + 63 = 253 for white.
    EXPECT_EQ(grs(0xFFFFFFFFu), 255u);
    // The top byte has no part in the grey level.
    EXPECT_EQ(grs(0xFF000000u), 0u);
    EXPECT_EQ(grs16(0x0000FFFF00000000ull), 16383u);
    EXPECT_EQ(grs16(0x00000000FFFF0000ull), 32767u);
}

TEST(FxMixers, VideoLevels)
{
    struct Case {
        uint32_t rgb, yuyv, limited;
    };
    // In yuyv the first luma sits in the lowest byte. The limited form squeezes 0..255 into
    // 16..235 and passes the top byte through, which the two cases show with 0xFF and 0x00.
    const Case cases[] = {
        {0xFF000000u, 0x80108010u, 0xFF101010u},  // black: Y 16, U 128, Y 16, V 128
        {0x00FFFFFFu, 0x80EB80EBu, 0x00EBEBEBu},  // white: Y 235, U 128, Y 235, V 128
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rgb_to_yuyv(c.rgb), c.yuyv) << std::hex << c.rgb;
        EXPECT_EQ(ccir_limit_rgb(c.rgb), c.limited) << std::hex << c.rgb;
    }
}

TEST(FxMixers, TransitionTables)
{
    std::vector<unsigned char> lut(256);
    // At progress 0 the edge f is 0 and the ramp lies at -0.15..-0.05, below every t, so the whole
    // table is 255. At progress 1 the edge is 1.2 and the ramp 1.05..1.15 lies above every t, so
    // the table is 0.
    fill_lut(0, 0.1, 0.2, lut.data());
    EXPECT_EQ(lut, std::vector<unsigned char>(256, 255));
    fill_lut(1, 0.1, 0.2, lut.data());
    EXPECT_EQ(lut, std::vector<unsigned char>(256, 0));
    // Without a ramp the table is a hard step at t = 0.5, where t = i / 255: entry 127 is at 0.498
    // and entry 128 at 0.502.
    fill_lut(0.5, 0, 0, lut.data());
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(lut[i], i <= 127 ? 0 : 255) << i;
    // Edge f = 0.5 x 1.2 = 0.6; the ramp, b = 0.1 wide, sits (c - b) / 2 = 0.05 before it: 0.45..0.55.
    fill_lut(0.5, 0.1, 0.2, lut.data());
    EXPECT_EQ(lut[0], 0);
    EXPECT_EQ(lut[100], 0);    // t = 0.392
    EXPECT_EQ(lut[115], 2);    // t = 0.45098: (t - 0.45) / 0.1 x 255
    EXPECT_EQ(lut[130], 152);  // t = 0.5098
    EXPECT_EQ(lut[141], 255);  // t = 0.553
    EXPECT_EQ(lut[255], 255);

    std::vector<uint16_t> lut12(4096);
    fill_lut12S(0, 0, 0, lut12.data());
    EXPECT_EQ(lut12, std::vector<uint16_t>(4096, 4095));

    std::vector<int16_t> wave(4096);
    // At progress 0 the wave table is flat at 2048, the middle of the 12-bit range.
    FillWLUT_12(0, 3, 0.2, 0.5, 1, 1, wave.data());
    EXPECT_EQ(wave, std::vector<int16_t>(4096, 2048));
    FillWLUT_12(0.5, 3.14159, 0.2, 0.5, 1, 1, wave.data());
    // Entry 0 is outside the band and keeps the middle level even while the wave is under way.
    EXPECT_EQ(wave[0], 2048);
    EXPECT_GT(wave[2048], 2048);  // t = 0.5 lies in the band 0.4..0.6
}

TEST(FxMixers, ApplyTables)
{
    // Two rows of three values with padded pitches.
    const unsigned char src8[] = {0, 1, 2, 99, 3, 4, 5, 99};
    std::vector<unsigned char> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(255 - i);
    std::vector<unsigned char> out(10, 0xEE);
    EXPECT_EQ(ApplyLUT(3, 2, 4, src8, 5, out.data(), table.data()), 0);
    // The destination pitch is 5 for a width of 3, and the two bytes after each row must keep
    // their fill value.
    EXPECT_EQ(out, (std::vector<unsigned char>{255, 254, 253, 0xEE, 0xEE, 252, 251, 250, 0xEE, 0xEE}));

    // Only the low 12 bits choose the table entry: 4097 reads entry 1. Used whole, it would index
    // past the 4096 entries.
    const uint16_t src16[] = {4096 + 1, 2, 4095, 0};
    std::vector<unsigned char> table12(4096, 0);
    table12[1] = 11;
    table12[2] = 22;
    table12[4095] = 33;
    std::vector<unsigned char> out12(4, 0xEE);
    // The source pitch is in bytes, so a row of two 16-bit values has a pitch of 4.
    EXPECT_EQ(ApplyLUT_12U(2, 2, 4, src16, 2, out12.data(), table12.data()), 0);
    EXPECT_EQ(out12, (std::vector<unsigned char>{11, 22, 33, 0}));

    std::vector<int16_t> identity(4096);
    for (int j = 0; j < 4096; ++j)
        identity[j] = static_cast<int16_t>(j);
    std::vector<int16_t> values, result(4096);
    for (int v = -2048; v < 2048; ++v)
        values.push_back(static_cast<int16_t>(v));
    // The offset 2048 is added before the lookup and taken off the result again, so an identity
    // table returns its input: -2048 reads entry 0 and comes back as -2048.
    EXPECT_EQ(ApplyLUT_16S(4096, 1, 8192, values.data(), 8192, result.data(), identity.data(), 4095, 2048), 0);
    EXPECT_EQ(result, values);
    EXPECT_EQ(ApplyLUT_16S(4096, 1, 8192, values.data(), 8192, result.data(), identity.data(), 4000, 2048), 1);
    EXPECT_EQ(ApplyLUT(3, 2, 4, src8, 5, out.data(), nullptr), 1);
}

TEST(FxMixers, ControlValues)
{
    struct Case {
        // The repeats tile the picture: with repeatX = 2, x = 60 becomes 60 x 2 mod 100 = 20 in
        // the second tile. Mirroring acts on odd tiles only. For kinds 0 and 12 it turns the value
        // over, for kind 9 it turns X itself.
        int x, y, kind, repeatX, repeatY, mirrorX, mirrorY, invert;
        double expected;
    };
    // 100 x 50 pictures; the moving picture's pixels hold x in channel 0 and y in channel 1,
    // the destination's hold 200 in channel 3.
    const Case cases[] = {
        {60, 0, 12, 2, 1, 1, 0, 0, 204},   // X = 20, odd repeat mirrored: 255 - 51
        {60, 0, 12, 2, 1, 1, 0, 1, 51},    // and inverted again
        {60, 0, 12, 2, 1, 0, 0, 0, 51},
        {30, 20, 13, 1, 1, 0, 0, 0, 102},  // 20 x 255 / 50
        {30, 20, 8, 1, 1, 0, 0, 0, 85},    // (30 + 20) x 255 / 150
        {30, 20, 10, 1, 1, 0, 0, 0, 153},  // (100 - 30 + 20) x 255 / 150
        {60, 0, 9, 2, 1, 1, 0, 0, 136},    // X = 100 - 20 = 80: 80 x 255 / 150
        {7, 3, 0, 1, 1, 0, 0, 0, 7},
        {7, 3, 1, 1, 1, 0, 0, 1, 255 - 3},
        {57, 3, 0, 2, 1, 1, 0, 0, 14 ^ 255},  // X = 14 in the mirrored second repeat
        {7, 3, 7, 1, 1, 0, 0, 0, 200},
        {7, 3, 14, 1, 1, 0, 0, 1, 255},
        {7, 3, 20, 1, 1, 0, 0, 1, 255},
    };
    std::vector<uint32_t> moving(100 * 50), destination(100 * 50, 200u << 24);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            moving[y * 100 + x] = static_cast<uint32_t>(x) | (static_cast<uint32_t>(y) << 8);
    // This shorter call passes no pitches, line factor or pixel size, so the pictures here are
    // packed top-down with four bytes per pixel.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(GetValue(c.x, c.y, 100, 50, c.kind, c.repeatX, c.repeatY, c.mirrorX, c.mirrorY, c.invert,
                                  moving.data(), destination.data()),
                         c.expected)
            << "kind " << c.kind << " at " << c.x << "," << c.y;
}

TEST(FxMixers, TableWorkersGiveTheSamePictureForAnySplit)
{
    const int W = 5, H = 6;
    std::vector<uint16_t> source(W * H);
    // The values reach 29 x 977 = 28333. That goes beyond 12 bits, so the 12-bit workers have to
    // cut their index, yet stays positive when read as signed.
    for (size_t n = 0; n < source.size(); ++n)
        source[n] = static_cast<uint16_t>(n * 977 % 65536);
    // A full 65536 entries, because the 16U worker may index with any 16-bit value.
    std::vector<unsigned char> table(65536);
    std::vector<int16_t> signedTable(4096);
    for (size_t n = 0; n < table.size(); ++n)
        table[n] = static_cast<unsigned char>(n * 7 / 3);
    for (size_t n = 0; n < signedTable.size(); ++n)
        signedTable[n] = static_cast<int16_t>(4095 - n);
    struct Worker {
        const char* name;
        FX_MP_WORKER worker;
        const void* table;
        // In bytes: the signed worker writes 16-bit results and needs twice the row length of the
        // others.
        int destinationPitch;
    };
    const Worker workers[] = {
        {"ApplyLUT", ApplyLUT_MP, table.data(), W},
        {"ApplyLUT_12U", ApplyLUT_12U_MP, table.data(), W},
        {"ApplyLUT_16U", ApplyLUT_16U_MP, table.data(), W},
        {"ApplyLUT_16S", ApplyLUT16S_MP, signedTable.data(), 2 * W},
    };
    for (const Worker& w : workers) {
        auto render = [&](std::vector<std::pair<int, int>> jobs) {
            std::vector<unsigned char> out(static_cast<size_t>(w.destinationPitch) * H, 0xCD);
            // One structure serves all four workers, with the table untyped. The source pitch is 2
            // x W bytes for each of them; ApplyLUT reads the same rows as bytes and so uses the
            // first five of every ten.
            tagAPPLY_LUT_DATA d{W, H, 2 * W, source.data(), w.destinationPitch, out.data(), w.table, 4095, 100};
            for (auto [first, end] : jobs) {
                tagFX_MP_RANGE job{&d, first, end, 0};
                w.worker(&job);
                EXPECT_EQ(job.done, 1) << w.name;
            }
            return out;
        };
        // The picture drawn in one range is the reference for each split.
        const std::vector<unsigned char> whole = render({{0, H}});
        for (int k : {1, 3, H - 1})
            EXPECT_EQ(render({{0, k}, {k, H}}), whole) << w.name << " split at " << k;
    }
}

TEST(FxMixers, ControlValuesReadEveryPixelSize)
{
    // Two rows of three pixels stored bottom-up: row 0 is the second stored row and the pitch
    // is negative, as software transitions pass their frames. Channel c of pixel i (= 3y + x)
    // reads 16i + c in the moving picture and 16i + c + 8 in the destination; pixel 5 of the
    // float pictures holds 2.0 and -0.5 in channels 0 and 1.
    struct Case {
        unsigned size;
        int kind, x, y, lineFactor;
        double expected;
    };
    // Kinds 0 to 3 read channels 0 to 3 of the moving picture and kinds 4 to 7 those of the
    // destination. Kind 6 at (0, 1) is pixel 3, channel 2: 48 + 2 + 8 = 58. The float 2.0 scales
    // to 510, whose low 8 bits are 254.
    const Case cases[] = {
        {4, 0, 2, 1, 1, 80},
        {4, 3, 1, 0, 1, 19},
        {4, 6, 0, 1, 1, 58},
        {8, 1, 2, 0, 1, 33},
        {8, 7, 1, 1, 1, 75},
        {16, 2, 1, 1, 1, 66},
        {16, 4, 0, 0, 1, 8},
        {16, 0, 2, 1, 1, 254},
        {16, 1, 2, 1, 1, 129},    // trunc(-127.5) keeps its low 8 bits
        {4, 13, 0, 1, 2, 127.5},  // ramp row (1 x 2) mod 4 of 4
        {4, 0, 1, 1, 2, 64},      // the sampling row ignores the line factor
    };
    for (const Case& c : cases) {
        // Sizes are counted in 32-bit words: a 16-byte pixel takes 4 words and a row of three
        // takes 12.
        const int step = int(c.size / 4), words = 3 * step;  // one row
        std::vector<uint32_t> moving(2 * words), destination(2 * words);
        for (int i = 0; i < 6; ++i)
            for (int ch = 0; ch < 4; ++ch)
                for (int d = 0; d < 2; ++d) {
                    // Pixels 0 to 2 go to the second stored row and 3 to 5 to the first, which
                    // makes the storage bottom-up.
                    uint32_t* stored = (d ? destination : moving).data() + (1 - i / 3) * words + i % 3 * step;
                    unsigned char* pixel = reinterpret_cast<unsigned char*>(stored);
                    const int v = 16 * i + ch + 8 * d;
                    if (c.size == 4) {
                        pixel[ch] = static_cast<unsigned char>(v);
                    } else if (c.size == 8) {
                        // The level sits in the high byte; the 0x7F below it has to be dropped.
                        const uint16_t level = static_cast<uint16_t>(v << 8 | 0x7F);
                        std::memcpy(pixel + 2 * ch, &level, 2);
                    } else {
                        // The extra half makes f x 255 equal v + 0.5, so truncation gives v even
                        // if float rounding moves the product slightly.
                        const float f = i == 5 && ch < 2 ? (ch == 0 ? 2.0f : -0.5f) : (v + 0.5f) / 255.0f;
                        std::memcpy(pixel + 4 * ch, &f, 4);
                    }
                }
        // Both pointers address row 0, one row into the storage, and the negative pitch, in 32-bit
        // words, leads back to the start of the buffer for row 1.
        EXPECT_DOUBLE_EQ(GetValue(c.x, c.y, 3, 2, c.kind, 1, 1, 0, 0, 0, moving.data() + words,
                                  destination.data() + words, -words, -words, c.lineFactor, c.size),
                         c.expected)
            << c.size << " bytes, kind " << c.kind << " at " << c.x << "," << c.y;
    }
}
