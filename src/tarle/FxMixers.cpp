/*
 * Blends packed pixels, builds and applies lookup tables, and computes single pattern values
 * between 0 and 255. The mix functions work channel by channel on pixels passed by value. A table
 * filled by one of the fill functions is meant for an ApplyLUT function of the same index width;
 * Apply passes a record of the buffers to DoFxMultiProcess, and the workers send their rows
 * through EachRow. GetValue stands apart: it reads a picture channel or computes a ramp for one
 * coordinate, with repeats, mirrors and inversion.
 */
#include "tarle/FxMixers.h"

#include "tarle/FxGenMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Channel 0 is the lowest byte.
uint32_t Channel(uint32_t c, int i) { return (c >> (8 * i)) & 255u; }

// Applies f to the four channels of two 32-bit pixels.
template <class F>
uint32_t PerChannel(uint32_t a, uint32_t b, F f)
{
    uint32_t out = 0;
    // The mask keeps a result from spilling into the next channel, but it wraps rather than
    // limits: an f that can exceed 255 has to clamp by itself.
    for (int i = 0; i < 4; ++i)
        out |= (f(i, Channel(a, i), Channel(b, i)) & 255u) << (8 * i);
    return out;
}

}  // namespace

// The weights add up to 256, so white stays 255; the top byte has no part in it.
unsigned grs(uint32_t c) { return (64 * Channel(c, 0) + 128 * Channel(c, 1) + 64 * Channel(c, 2)) >> 8; }

unsigned grs16(uint64_t c)
{
    const auto ch = [&](int i) { return static_cast<unsigned>((c >> (16 * i)) & 0xFFFF); };
    // Each channel is shifted before the sum and loses its own remainder: full white gives 16383 +
    // 32767 + 16383 = 65533.
    return (ch(0) >> 2) + (ch(1) >> 1) + (ch(2) >> 2);
}

uint32_t mix(uint32_t a, uint32_t b, unsigned k)
{
    // The weights k + 1 and 255 - k add up to 256. k = 255 returns a exactly, while k = 0 leaves a
    // slight share of a: x = 0 over y = 255 gives 254. k is expected in 0 to 255.
    return PerChannel(a, b, [&](int, uint32_t x, uint32_t y) { return (x * (k + 1) + y * (255 - k)) >> 8; });
}

uint32_t mix_mp(uint32_t a, uint32_t b, unsigned k)
{
    return PerChannel(a, b, [&](int, uint32_t x, uint32_t y) {
        const uint32_t s = x * (k + 1) + y * (255 - k);
        // For k up to 255 the sum is at most 65280 and the result equals mix; the limit matters
        // for a larger k, where k = 300 with x = 255 and y = 0 would reach 76755.
        return s < 65536 ? s >> 8 : 255u;
    });
}

uint32_t mix_mb(uint32_t a, uint32_t b, unsigned k)
{
    // a keeps its full weight and b is added on top, hence the limit: 100 and 100 with k = 0 give
    // 199, and k = 255 returns a.
    return PerChannel(a, b, [&](int, uint32_t x, uint32_t y) { return std::min(255u, (x * 256 + y * (255 - k)) >> 8); });
}

uint32_t mix_mw(uint32_t a, uint32_t b, unsigned k)
{
    return PerChannel(a, b, [&](int i, uint32_t x, uint32_t y) {
        if (i == 3)
            return std::min(255u, (x * 250 + y * (255 - k)) >> 8);
        // The colour channels are added as distances from white, so the blend darkens: 200 and 200
        // with k = 0 give 255 - 108 = 147. The weight 250 instead of 256 leaves black over white
        // at 6. Channel 3 is added directly.
        return 255u - std::min(255u, ((255 - x) * 250 + (255 - y) * (255 - k)) >> 8);
    });
}

uint64_t mix16(uint64_t a, uint64_t b, unsigned k)
{
    uint64_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const uint64_t x = (a >> (16 * i)) & 0xFFFF, y = (b >> (16 * i)) & 0xFFFF;
        // k runs from 0 to 65535 here, and the weights add up to 65536; k = 65535 returns a.
        out |= (((x * (k + 1) + y * (65535 - k)) >> 16) & 0xFFFF) << (16 * i);
    }
    return out;
}

uint16_t mixg16(uint16_t a, uint16_t b, unsigned k)
{
    return static_cast<uint16_t>((uint64_t{a} * (k + 1) + uint64_t{b} * (65535 - k)) >> 16);
}

uint32_t mix_yuyv(uint32_t a, uint32_t b, unsigned k)
{
    // k carries two weights, the low byte for the first luma sample and the next byte for the
    // second. The factor 258 stretches 255 to a full 256, so both ends of the blend are exact. The
    // two chroma bytes, shared by both samples, take the average.
    const uint32_t k0 = ((k & 255) * 258) >> 8;
    const uint32_t k1 = (((k >> 8) & 255) * 258) >> 8;
    const uint32_t kc = (k0 + k1) >> 1;
    const uint32_t weights[4] = {k0, kc, k1, kc};
    return PerChannel(a, b, [&](int i, uint32_t x, uint32_t y) {
        return (x * weights[i] + y * (256 - weights[i])) >> 8;
    });
}

uint32_t rgb_to_yuyv(uint32_t c)
{
    const float R = static_cast<float>(Channel(c, 2)), G = static_cast<float>(Channel(c, 1)),
                B = static_cast<float>(Channel(c, 0));
    // The added 16.5 and 128.5 include a half so that the later cast rounds to nearest. White
    // reaches about 235.5 and is held at 235.
    const float Y = std::clamp(0.257f * R + 0.504f * G + 0.098f * B + 16.5f, 16.0f, 235.0f);
    const float U = std::clamp(-0.148f * R - 0.291f * G + 0.439f * B + 128.5f, 16.0f, 240.0f);
    const float V = std::clamp(0.439f * R - 0.368f * G - 0.071f * B + 128.5f, 16.0f, 240.0f);
    const uint32_t y = static_cast<uint32_t>(Y), u = static_cast<uint32_t>(U), v = static_cast<uint32_t>(V);
    // One colour fills a whole pair: its luma goes into bytes 0 and 2, with U and V in bytes 1 and
    // 3, the order mix_yuyv expects.
    return y | (u << 8) | (y << 16) | (v << 24);
}

uint32_t ccir_limit_rgb(uint32_t c)
{
    uint32_t out = c & 0xFF000000u;
    // Scales 0..255 to 16..235, rounding by the extra half: 255 gives 235.5 and so 235. The top
    // byte passes unchanged.
    for (int i = 0; i < 3; ++i)
        out |= (static_cast<uint32_t>(Channel(c, i) * 0.8588235294117647 + 16.5) & 255u) << (8 * i);
    return out;
}

namespace {

// Builds a rising edge that travels up the table as p grows. Entries below the window from f - w
// to f are 0 and those above it are top; with b = c = 0.2 and p = 0.5 the window is 0.4 to 0.6 and
// its middle holds about half of top.
template <class Entry>
void FillTransitionTable(double p, double b, double c, Entry* table, int size, int top)
{
    const double e = std::clamp(p, 0.0, 1.0);
    const double w = b <= c ? c : b;
    // The factor 1 + w moves the window from wholly below the table at e = 0 to wholly above it at
    // e = 1.
    const double f = e * (1 + w);
    const double g = (c - b) / 2;
    for (int i = 0; i < size; ++i) {
        const double t = static_cast<double>(i) / (size - 1);
        int entry;
        // The ends are tested by e itself: with w = 0 and e = 0 the first entry would otherwise
        // satisfy t <= f - w and become 0 instead of top.
        if (t <= f - w || e == 1 || e == 0)
            entry = e == 0 ? top : 0;
        else if (t >= f)
            entry = top;
        else if (w > 0.001) {
            // When c is wider than b, g centres the ramp in the window. With b = 0 both limits
            // coincide, so one of these tests catches the entry before the division by b.
            if (t <= f - b - g)
                entry = 0;
            else if (t >= f - g)
                entry = top;
            else
                entry = FxTrunc32((t - (f - b - g)) / b * top);
        } else
            entry = 0;
        table[i] = static_cast<Entry>(entry);
    }
}

}  // namespace

// The table must have room for the entry count given here: 256, 4096 or 65536.
void fill_lut(double p, double b, double c, unsigned char* table) { FillTransitionTable(p, b, c, table, 256, 255); }
void fill_lut12(double p, double b, double c, unsigned char* table) { FillTransitionTable(p, b, c, table, 4096, 255); }
void fill_lut12S(double p, double b, double c, uint16_t* table) { FillTransitionTable(p, b, c, table, 4096, 4095); }
void fill_lut16(double p, double b, double c, unsigned char* table) { FillTransitionTable(p, b, c, table, 65536, 255); }

void FillWLUT_12(double p, double frequency, double c, double d, double rise, double fall, int16_t* table)
{
    // A window of width c travels through the table with p; entries outside it hold the neutral
    // 2048.
    const double e = p * (1 + c);
    const double f = e - c;
    for (int i = 0; i < 4096; ++i) {
        const double t = i / 4095.0;
        int entry = 2048;
        if (!(t <= f || p == 1 || t >= e || p == 0) && c > 0.001) {
            const double g = (t - f) / c;
            double h = std::sin(g * frequency);
            // The envelope grows up to g = d and fades after it. Because g lies strictly between 0
            // and 1, neither division meets a zero, even for d = 0 or d = 1.
            if (d > g)
                h = h * std::pow(g / d, rise);
            if (d < g)
                h = h * std::pow((1 - g) / (1 - d), fall);
            entry = FxTrunc32(2048 + 2047 * h);
        }
        table[i] = static_cast<int16_t>(entry);
    }
}

namespace {

// Walks the rows of a job: f(source row, destination row) for every row in [first, end).
template <class Src, class Dst, class F>
unsigned EachRow(tagFX_MP_RANGE* job, F f)
{
    const auto& d = *static_cast<const tagAPPLY_LUT_DATA*>(job->data);
    const int first = std::max(job->first, 0), end = std::min(job->end, d.height);
    for (int r = first; r < end; ++r) {
        // Pitches count bytes in this file's tables code, hence the byte pointers. f receives the
        // record and one source value.
        const auto* src = reinterpret_cast<const Src*>(static_cast<const unsigned char*>(d.source) +
                                                        static_cast<ptrdiff_t>(r) * d.sourcePitch);
        auto* dst = reinterpret_cast<Dst*>(static_cast<unsigned char*>(d.destination) +
                                           static_cast<ptrdiff_t>(r) * d.destinationPitch);
        for (int x = 0; x < d.width; ++x)
            dst[x] = f(d, src[x]);
    }
    job->done = 1;
    return 0;
}

int Apply(FX_MP_WORKER worker, const tagAPPLY_LUT_DATA& d)
{
    if (!d.source || !d.destination || !d.table)
        return 1;
    // The workers read this copy, so DoFxMultiProcess must have finished them before it returns.
    tagAPPLY_LUT_DATA copy = d;
    return DoFxMultiProcess(d.height, worker, &copy);
}

template <class T>
const T* TableOf(const tagAPPLY_LUT_DATA& d)
{
    return static_cast<const T*>(d.table);
}

}  // namespace

unsigned ApplyLUT_MP(tagFX_MP_RANGE* job)
{
    return EachRow<unsigned char, unsigned char>(
        job, [](const tagAPPLY_LUT_DATA& d, unsigned char v) { return TableOf<unsigned char>(d)[v]; });
}

unsigned ApplyLUT_12U_MP(tagFX_MP_RANGE* job)
{
    // Dropping the upper four bits keeps the index within 4096 entries.
    return EachRow<uint16_t, unsigned char>(
        job, [](const tagAPPLY_LUT_DATA& d, uint16_t v) { return TableOf<unsigned char>(d)[v & 4095]; });
}

unsigned ApplyLUT_16U_MP(tagFX_MP_RANGE* job)
{
    return EachRow<uint16_t, unsigned char>(
        job, [](const tagAPPLY_LUT_DATA& d, uint16_t v) { return TableOf<unsigned char>(d)[v]; });
}

unsigned ApplyLUT16S_MP(tagFX_MP_RANGE* job)
{
    return EachRow<int16_t, int16_t>(job, [](const tagAPPLY_LUT_DATA& d, int16_t v) {
        // offset moves signed values into the index range and is taken off the entry again: v = -5
        // with offset 2048 and mask 4095 reads entry 2043.
        return static_cast<int16_t>(TableOf<int16_t>(d)[(v + d.offset) & d.mask] - d.offset);
    });
}

int ApplyLUT(int width, int height, int sourcePitch, const unsigned char* source, int destinationPitch,
             unsigned char* destination, const unsigned char* table)
{
    return Apply(ApplyLUT_MP, {width, height, sourcePitch, source, destinationPitch, destination, table, 0, 0});
}

int ApplyLUT_12U(int width, int height, int sourcePitch, const uint16_t* source, int destinationPitch,
                 unsigned char* destination, const unsigned char* table)
{
    return Apply(ApplyLUT_12U_MP, {width, height, sourcePitch, source, destinationPitch, destination, table, 0, 0});
}

int ApplyLUT_16U(int width, int height, int sourcePitch, const uint16_t* source, int destinationPitch,
                 unsigned char* destination, const unsigned char* table)
{
    return Apply(ApplyLUT_16U_MP, {width, height, sourcePitch, source, destinationPitch, destination, table, 0, 0});
}

int ApplyLUT_16S(int width, int height, int sourcePitch, const int16_t* source, int destinationPitch,
                 int16_t* destination, const int16_t* table, int mask, int offset)
{
    // A mask of the form 2^n - 1 keeps every index inside the table of mask + 1 entries.
    if (mask < 0 || (static_cast<unsigned>(mask) & (static_cast<unsigned>(mask) + 1)) != 0)
        return 1;
    return Apply(ApplyLUT16S_MP, {width, height, sourcePitch, source, destinationPitch, destination, table, mask, offset});
}

namespace {

// Channel c of the pixel at word offset `at`, as a byte, by pixel size.
unsigned ReadChannel(const uint32_t* picture, ptrdiff_t at, int c, unsigned pixelSize)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(picture + at);
    if (pixelSize == 8) {
        // Copying the bytes avoids an access through a pointer of the wrong type; the upper byte
        // of the level is the result.
        uint16_t v;
        std::memcpy(&v, bytes + 2 * c, sizeof v);
        return v >> 8;
    }
    if (pixelSize == 16) {
        float v;
        std::memcpy(&v, bytes + 4 * c, sizeof v);
        return static_cast<unsigned>(FxTrunc32(255 * static_cast<double>(v))) & 255u;
    }
    return bytes[c];
}

}  // namespace

double GetValue(int x, int y, int w, int h, int kind, int repeatX, int repeatY, int mirrorX, int mirrorY, int invert,
                const uint32_t* moving, const uint32_t* destination, int movingPitch, int destinationPitch,
                int lineFactor, unsigned pixelSize)
{
    if (w < 1 || h < 1)
        return 0;
    // Factors below 1 count as 1, and 64-bit products keep large coordinates times repeats from
    // overflowing.
    const int64_t rx = std::max(repeatX, 1), ry = std::max(repeatY, 1), lf = std::max(lineFactor, 1);
    const int64_t H = h * lf;
    const int64_t sx = std::max(x, 0) * rx, sy = std::max(y, 0) * ry, ly = std::max(y, 0) * lf * ry;
    int64_t X = sx % w;
    const int64_t Ys = sy % h;
    int64_t Y = ly % H;
    // sx / w is the number of the repeated tile, and odd tiles are mirrored: w = 100, x = 60 and
    // repeatX = 2 give sx = 120, so X = 20 in tile 1.
    const bool flipX = mirrorX && ((sx / w) & 1);
    const bool flipY = mirrorY && ((ly / H) & 1);

    if (kind < 8 || kind > 14) {
        unsigned v = 0;
        if (kind >= 0 && kind <= 7) {
            // Kinds 0 to 3 name a channel of moving, 4 to 7 one of destination.
            const uint32_t* picture = kind < 4 ? moving : destination;
            const int pitch = kind < 4 ? movingPitch : destinationPitch;
            if (!picture)
                return 0;
            const unsigned size = pixelSize == 8 || pixelSize == 16 ? pixelSize : 4;
            // Pitches count 32-bit words, so a pixel takes 1, 2 or 4 of them.
            const ptrdiff_t at = static_cast<ptrdiff_t>(Ys) * pitch + static_cast<ptrdiff_t>(X) * (size / 4);
            v = ReadChannel(picture, at, kind & 3, size);
        }
        // Mirroring here inverts the value, not the position, so two mirrors cancel out.
        if (flipX)
            v ^= 255;
        if (flipY)
            v ^= 255;
        if (invert)
            v ^= 255;
        return v & 255;
    }

    // These two diagonal ramps mirror the position; the other ramps mirror the value further down.
    if (kind == 9 || kind == 11) {
        if (flipX)
            X = w - X;
        if (flipY)
            Y = H - Y;
    }
    double v = 0;
    switch (kind) {
    case 8:
    case 9:
        v = static_cast<double>((X + Y) * 255) / static_cast<double>(w + H);
        break;
    case 10:
    case 11:
        v = static_cast<double>((w - X + Y) * 255) / static_cast<double>(w + H);
        break;
    case 12:
        // X = 20 of w = 100 gives 51, or 204 in a mirrored tile.
        v = static_cast<double>(X * 255) / w;
        break;
    case 13:
        v = static_cast<double>(Y * 255) / static_cast<double>(H);
        break;
    default:
        break;
    }
    if (kind != 9 && kind != 11) {
        if (flipX)
            v = 255 - v;
        if (flipY)
            v = 255 - v;
    }
    if (invert)
        v = 255 - v;
    return v;
}

double GetValue(int x, int y, int w, int h, int kind, int repeatX, int repeatY, int mirrorX, int mirrorY, int invert,
                const uint32_t* moving, const uint32_t* destination)
{
    // Assumes tightly packed pictures of four bytes a pixel, with both pitches equal to the width.
    return GetValue(x, y, w, h, kind, repeatX, repeatY, mirrorX, mirrorY, invert, moving, destination, w, w, 1, 4);
}
