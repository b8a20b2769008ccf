/*
 * Steps a 16.16 position across a source map and writes one interpolated sample for each
 * destination pixel. The public functions made by FX_ROTATING and FX_MOVING go to Rotate or Move,
 * which refuse unusable arguments and pack the rest into a record on their own stack. The worker
 * handed to DoFxMultiProcess turns that record into a start position and steps, then RenderRows
 * goes through the job's rows while a pixel policy samples, inverts and stores. Jobs share the
 * record and both buffers, so the record has to outlive the last job.
 */
#include "tarle/FxKernels.h"

#include "tarle/FxGenMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

// Bilinear samplers. They sit in this file so the kernels below can inline them.

namespace {

// Cell and neighbour of one axis: the cell clamped into 0..last, the neighbour one further
// unless the cell is the last.
struct Cell {
    int at, next;
    Cell(int cell, int last)
    {
        // last must not be negative, because std::clamp needs ordered bounds; Drawable ensures
        // that for the kernels by asking for sizes of at least 1. With last = 3, cell 5 gives at 3
        // and next 3, and cell -2 gives at 0 and next 1.
        at = std::clamp(cell, 0, last);
        next = at < last ? at + 1 : last;
    }
};

// pitch counts elements of T, not bytes. The row is widened before the multiplication so that a
// large map does not overflow int.
template <class T>
const T* Row(const T* source, int pitch, int row)
{
    return source + static_cast<ptrdiff_t>(row) * pitch;
}

// Integer interpolation of one channel with weights of `bits` bits.
template <class Acc>
Acc Lerp(Acc a, Acc b, Acc f, int bits)
{
    // The weights add up to 2^bits, so equal inputs come back unchanged, and b is approached but
    // not reached while f stays below 2^bits. The shift drops the remainder: 10 and 20 with f =
    // 128 and 8 bits give 3840 >> 8 = 15. Acc must be able to hold a full level times 2^bits.
    return (a * ((Acc(1) << bits) - f) + b * f) >> bits;
}

// Packed pixels of four channels of `width` bits, interpolated channel by channel with
// 8-bit weights.
template <class Pixel, int width>
Pixel LerpPacked(Pixel a, Pixel b, Pixel c, Pixel d, uint32_t fx, uint32_t fy)
{
    constexpr Pixel mask = (Pixel(1) << width) - 1;
    Pixel result = 0;
    for (int k = 0; k < 4; ++k) {
        const int shift = k * width;
        // Channels of 16 bits still fit uint32_t here, since 65535 * 256 stays below 2^24.
        const uint32_t top = Lerp<uint32_t>(static_cast<uint32_t>((a >> shift) & mask), static_cast<uint32_t>((b >> shift) & mask), fx, 8);
        const uint32_t bottom = Lerp<uint32_t>(static_cast<uint32_t>((c >> shift) & mask), static_cast<uint32_t>((d >> shift) & mask), fx, 8);
        result |= (static_cast<Pixel>(Lerp<uint32_t>(top, bottom, fy, 8)) & mask) << shift;
    }
    return result;
}

template <class Pixel, int width>
Pixel SamplePacked(Cell cx, Cell cy, uint32_t fx, uint32_t fy, const Pixel* source, int pitch)
{
    const Pixel* r0 = Row(source, pitch, cy.at);
    const Pixel* r1 = Row(source, pitch, cy.next);
    return LerpPacked<Pixel, width>(r0[cx.at], r0[cx.next], r1[cx.at], r1[cx.next], fx, fy);
}

// Acc is int32_t for bytes but uint32_t for 16-bit levels: 65535 * 65536 exceeds int32_t and still
// fits below 2^32. Masking a negative position yields its two's-complement fraction, so -1 gives
// 65535.
template <class T, class Acc>
Acc SampleGrey16(Cell cx, Cell cy, int32_t x, int32_t y, const T* source, int pitch)
{
    const T* r0 = Row(source, pitch, cy.at);
    const T* r1 = Row(source, pitch, cy.next);
    const Acc fx = static_cast<Acc>(x & 0xFFFF), fy = static_cast<Acc>(y & 0xFFFF);
    const Acc top = Lerp<Acc>(r0[cx.at], r0[cx.next], fx, 16);
    const Acc bottom = Lerp<Acc>(r1[cx.at], r1[cx.next], fx, 16);
    return Lerp<Acc>(top, bottom, fy, 16);
}

}  // namespace

namespace {

// The float sampler, forced inline into the kernels' pixel loops.
[[gnu::always_inline]] inline float SampleGreyF(int lastX, int lastY, int32_t x, int32_t y, const float* source,
                                                int pitch)
{
    const Cell cx(x >> 16, lastX), cy(y >> 16, lastY);
    // The weights come from the position even where the cell was clamped.
    const float wx = static_cast<float>(x & 0xFFFF) * (1.0f / 65536.0f);
    const float wy = static_cast<float>(y & 0xFFFF) * (1.0f / 65536.0f);
    const float* r0 = Row(source, pitch, cy.at);
    const float* r1 = Row(source, pitch, cy.next);
    // At the far edge both columns are the same pixel, so the edge level results whatever the
    // weight.
    const float top = r0[cx.at] * (1 - wx) + r0[cx.next] * wx;
    const float bottom = r1[cx.at] * (1 - wx) + r1[cx.next] * wx;
    return top * (1 - wy) + bottom * wy;
}

}  // namespace

float get_grey_ivf_c(int lastX, int lastY, int32_t x, int32_t y, const float* source, int pitch)
{
    return SampleGreyF(lastX, lastY, x, y, source, pitch);
}

// Division rounds toward zero where the shift in get_grey_iv_nc rounds down, yet both give the
// same sample: a negative position ends at cell 0 after clamping either way, and other positions
// have equal quotients.
unsigned char get_grey_iv_c(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* source, int pitch)
{
    return static_cast<unsigned char>(
        SampleGrey16<unsigned char, int32_t>(Cell(x / 65536, lastX), Cell(y / 65536, lastY), x, y, source, pitch) & 0xFF);
}

uint16_t get_grey16_iv_c(int lastX, int lastY, int32_t x, int32_t y, const uint16_t* source, int pitch)
{
    return static_cast<uint16_t>(
        SampleGrey16<uint16_t, uint32_t>(Cell(x / 65536, lastX), Cell(y / 65536, lastY), x, y, source, pitch));
}

unsigned char get_grey_iv_nc(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* source, int pitch)
{
    return static_cast<unsigned char>(
        SampleGrey16<unsigned char, int32_t>(Cell(x >> 16, lastX), Cell(y >> 16, lastY), x, y, source, pitch) & 0xFF);
}

uint16_t get_grey16_iv_nc(int lastX, int lastY, int32_t x, int32_t y, const uint16_t* source, int pitch)
{
    return static_cast<uint16_t>(
        SampleGrey16<uint16_t, uint32_t>(Cell(x / 65536, lastX), Cell(y / 65536, lastY), x, y, source, pitch));
}

// The weights are the upper eight of the 16 fraction bits: x = 0x18000 is column 1 with weight
// 128, halfway to column 2.
uint32_t get_color_iv_c(int lastX, int lastY, int32_t x, int32_t y, const uint32_t* source, int pitch)
{
    return SamplePacked<uint32_t, 8>(Cell(x / 65536, lastX), Cell(y / 65536, lastY), (x >> 8) & 255,
                                     (y >> 8) & 255, source, pitch);
}

uint64_t get_color16_iv_c(int lastX, int lastY, int32_t x, int32_t y, const uint64_t* source, int pitch)
{
    return SamplePacked<uint64_t, 16>(Cell(x / 65536, lastX), Cell(y / 65536, lastY), (x >> 8) & 255,
                                      (y >> 8) & 255, source, pitch);
}

void get_colorF_iv_c(int lastX, int lastY, int32_t x, int32_t y, const float* source, int pitch, float* result)
{
    const Cell cx(x / 65536, lastX), cy(y / 65536, lastY);
    // Dividing by 255 instead of 256 lets the largest fraction reach a weight of exactly 1, so the
    // next pixel can be taken in full; half a pixel becomes 128 / 255, about 0.502.
    const float wx = static_cast<float>((x & 0xFFFF) >> 8) / 255;
    const float wy = static_cast<float>((y & 0xFFFF) >> 8) / 255;
    // pitch and cells count pixels of four floats, hence the factor 4; result needs room for four
    // floats.
    const float* r0 = source + static_cast<ptrdiff_t>(cy.at) * pitch * 4;
    const float* r1 = source + static_cast<ptrdiff_t>(cy.next) * pitch * 4;
    for (int k = 0; k < 4; ++k) {
        const float top = r0[cx.at * 4 + k] * (1 - wx) + r0[cx.next * 4 + k] * wx;
        const float bottom = r1[cx.at * 4 + k] * (1 - wx) + r1[cx.next * 4 + k] * wx;
        result[k] = top * (1 - wy) + bottom * wy;
    }
}

int16_t get_grey16s_iv_c(int lastX, int lastY, int32_t x, int32_t y, const int16_t* source, int pitch)
{
    const Cell cx(x / 65536, lastX), cy(y / 65536, lastY);
    // Two fraction bits are given up because a signed 16-bit level times 2^16 can reach 2^31 in
    // size, more than int32_t holds. With 14-bit weights the products stay within 2^29.
    const int32_t fx = (x & 0xFFFF) >> 2, fy = (y & 0xFFFF) >> 2;
    const int16_t* r0 = Row(source, pitch, cy.at);
    const int16_t* r1 = Row(source, pitch, cy.next);
    const int32_t top = Lerp<int32_t>(r0[cx.at], r0[cx.next], fx, 14);
    const int32_t bottom = Lerp<int32_t>(r1[cx.at], r1[cx.next], fx, 14);
    return static_cast<int16_t>(Lerp<int32_t>(top, bottom, fy, 14));
}

unsigned char get_grey_iv256_c(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* source, int pitch)
{
    // Of the 12 fraction bits the upper eight become the weight: 0x1800 is cell 1 with weight 128.
    const Cell cx(std::max(x >> 12, 0), lastX), cy(std::max(y >> 12, 0), lastY);
    const int32_t fx = (x >> 4) & 255, fy = (y >> 4) & 255;
    const unsigned char* r0 = Row(source, pitch, cy.at);
    const unsigned char* r1 = Row(source, pitch, cy.next);
    const int32_t top = Lerp<int32_t>(r0[cx.at], r0[cx.next], fx, 8);
    const int32_t bottom = Lerp<int32_t>(r1[cx.at], r1[cx.next], fx, 8);
    return static_cast<unsigned char>(Lerp<int32_t>(top, bottom, fy, 8) & 0xFF);
}

// Positions off the map are answered with 0 before the clamping sampler could repeat the edge.
// With lastX = 3, 0x3FFF still samples column 3 and 0x4000 gives 0.
unsigned char get_grey_iv256_cz(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* source, int pitch)
{
    if (x < 0 || y < 0 || (x >> 12) > lastX || (y >> 12) > lastY)
        return 0;
    return get_grey_iv256_c(lastX, lastY, x, y, source, pitch);
}

uint32_t get_color_iv256_c(int lastX, int lastY, int32_t x, int32_t y, const uint32_t* source, int pitch)
{
    return SamplePacked<uint32_t, 8>(Cell(std::max(x >> 12, 0), lastX), Cell(std::max(y >> 12, 0), lastY),
                                     (x >> 4) & 255, (y >> 4) & 255, source, pitch);
}

namespace {

constexpr double kPi = std::numbers::pi;

// Start position and steps of a job, all 16.16.
struct Steps {
    // Destination column c of row r samples x = u0 + c * cu - r * sv and y = v0 + c * su + r * cv.
    int32_t u0, v0;
    int32_t cu, su;  // per column: x += cu, y += su
    int32_t sv, cv;  // per row: x -= sv, y += cv
};

// Finds, in fractions of the map, a window of side s turned about its own centre, then converts
// its first corner and its two directions into fixed point. The result depends on the record
// alone, so all jobs of one picture compute the same steps.
Steps RotatingSteps(const tagMOVE_CENTER_R_DATA& d)
{
    const double W = d.W, H = d.H;
    double a = d.angle * 2 * kPi / 360;
    a = std::fmod(a, 2 * kPi);
    if (a < 0)
        a = a + 2 * kPi;

    // Zoom that makes the rotated map cover its own unrotated frame.
    const double thetaD = std::atan2(H / 2, W / 2);
    const double hd = std::sqrt(W * W + H * H) / 2;
    // phi folds the angle into the first quadrant: 120 degrees become 60, 200 become 20, 300
    // become 60. Angle 0 takes the last branch with phi = 2 pi, where the sine repeats and zr
    // comes out as 1, no zoom.
    double phi;
    if (a > 0 && a <= kPi / 2)
        phi = a;
    else if (a > kPi / 2 && a <= kPi)
        phi = kPi - a;
    else if (a > kPi && a < 3 * kPi / 2)
        phi = a - kPi;
    else
        phi = 2 * kPi - a;
    // The numerator is half the height of the box around the turned map. For 1920 x 1080 at 90
    // degrees it is 960, so zr = 960 / 540, about 1.78.
    const double zr = hd * std::sin(phi + thetaD) / (d.H / 2);

    const double ca = std::cos(a), sa = std::sin(a);
    // The offset is turned in pixels and then brought back to fractions; turning the fractions
    // themselves would skew it on a map that is not square.
    const double xr = (d.x * W * ca - d.y * H * sa) / W;
    const double yr = (d.x * W * sa + d.y * H * ca) / H;
    const double m = std::max(std::fabs(xr), std::fabs(yr));

    // Diagonal over short side does not depend on the angle, so with oversize this part of the
    // zoom stays constant during a turn (about 2.04 for 1920 x 1080).
    const double zo = d.oversize ? std::sqrt(W * W + H * H) / std::min(W, H) : zr;
    // K is the zoom beyond 1 and s the window's side: offset x = 0.25 without a turn gives K =
    // 0.25 and s = 0.8.
    const double K = m + (zo - 1);
    const double s = 1 / (1 + K);
    double wl = (1 - s) / 2, wt = (1 - s) / 2;
    // The offset shares out the margin 1 - s: an offset of 0 leaves the window centred, one as
    // large as K pushes it to the map's edge. In the example wl = 0.1 - 0.1 = 0 and wt = 0.1. With
    // K = 0 the window is the whole map, the margins are already 0 and the division must be
    // skipped.
    if (K != 0) {
        wl = (1 - s) / 2 - ((1 - s) / 2 * xr) / K;
        wt = (1 - s) / 2 - ((1 - s) / 2 * yr) / K;
    }
    // p and q lead from the window's centre to its top-left corner, in pixels. Turned, scaled back
    // to fractions and added to the centre, they give the position of the first destination pixel.
    const double p = (-s / 2) * W, q = (-s / 2) * H;
    double U = (p * ca - q * sa) / W + (wl + s / 2);
    double V = (p * sa + q * ca) / H + (wt + s / 2);

    double hs = s, vs = s;
    // A mirror reflects the start and reverses the step along its axis. The angle changes sign as
    // well, so that su = du * sinA keeps its value and x alone runs backwards; with both flags set
    // the angle returns to its first sign.
    if (d.flags & 1) {
        U = 1 - U;
        hs = -s;
        a = -a;
    }
    if (d.flags & 2) {
        V = 1 - V;
        vs = -s;
        a = -a;
    }
    // DW columns have DW - 1 gaps, which puts the first and last column on the window's ends: W =
    // 101, DW = 51 and s = 1 give 131072, two pixels a column. The sine and cosine are taken again
    // below because a mirror may have negated the angle.
    const double du = hs * (W - 1) * 65536 / (d.DW - 1);
    const double dv = vs * (H - 1) * 65536 / (d.DH - 1);
    const double cosA = std::cos(a), sinA = std::sin(a);
    Steps st;
    st.u0 = FxTrunc32(U * (W - 1) * 65536);
    st.v0 = FxTrunc32(V * (H - 1) * 65536);
    st.cu = FxTrunc32(du * cosA);
    st.cv = FxTrunc32(dv * cosA);
    st.su = FxTrunc32(du * sinA);
    st.sv = FxTrunc32(dv * sinA);
    return st;
}

Steps MovingSteps(const tagMOVE_CENTER_DATA& d)
{
    const double x = d.x, y = d.y;
    const double h = std::max(std::fabs(x), std::fabs(y));
    const double s = 1 / (1 + h);
    double wl = 0, wt = 0;
    if (h != 0) {
        wl = (1 - s) / 2 - ((1 - s) / 2) * x / h;
        wt = (1 - s) / 2 - ((1 - s) / 2) * y / h;
    }
    double hs = s, vs = s;
    // Mirrored, a window starting at wl = 0 is read from 1 back to 0.2 in that example.
    if (d.flags & 1) {
        wl = 1 - wl;
        hs = -s;
    }
    if (d.flags & 2) {
        wt = 1 - wt;
        vs = -s;
    }
    // su and sv stay 0 from the braces, so y is constant along a row and each column keeps its x
    // from row to row.
    Steps st{};
    st.u0 = FxTrunc32(wl * (d.W - 1) * 65536);
    st.v0 = FxTrunc32(wt * (d.H - 1) * 65536);
    st.cu = FxTrunc32(hs * (d.W - 1) * 65536 / (d.DW - 1));
    st.cv = FxTrunc32(vs * (d.H - 1) * 65536 / (d.DH - 1));
    return st;
}

// Pixel policies: what a kernel samples and how it stores one destination pixel.
template <class Dst>
void StoreFour(Dst* at, Dst value)
{
    at[0] = at[1] = at[2] = at[3] = value;
}

float Inverted(float v, int invert) { return invert ? 1 - v : v; }

struct FloatTo8x4 {
    using Src = float;
    using Dst = unsigned char;
    // Number of Dst elements in one destination pixel; RenderRows scales its row and column
    // offsets by it.
    static constexpr int channels = 4;
    static void Put(Dst* at, const Src* src, int lastX, int lastY, int32_t x, int32_t y, int P, int invert)
    {
        const float v = Inverted(SampleGreyF(lastX, lastY, x, y, src, P), invert);
        // Scaling by 255 takes 1.0 to the top level. Nothing clamps the value before the narrowing
        // cast, so the map is expected to hold 0 to 1.
        StoreFour(at, static_cast<Dst>(FxTrunc32(v * 255.0f)));
    }
};

template <int channelCount>
struct FloatTo16 {
    using Src = float;
    using Dst = uint16_t;
    static constexpr int channels = channelCount;
    static void Put(Dst* at, const Src* src, int lastX, int lastY, int32_t x, int32_t y, int P, int invert)
    {
        const float v = Inverted(SampleGreyF(lastX, lastY, x, y, src, P), invert);
        const Dst level = static_cast<Dst>(FxTrunc32(v * 65535.0f));
        if constexpr (channelCount == 4)
            StoreFour(at, level);
        else
            at[0] = level;
    }
};

struct FloatToFloatx4 {
    using Src = float;
    using Dst = float;
    static constexpr int channels = 4;
    static void Put(Dst* at, const Src* src, int lastX, int lastY, int32_t x, int32_t y, int P, int invert)
    {
        StoreFour(at, Inverted(SampleGreyF(lastX, lastY, x, y, src, P), invert));
    }
};

// Integer sources of one channel, inverted by XOR.
template <class T, T (*sample)(int, int, int32_t, int32_t, const T*, int)>
struct GreyToGrey {
    using Src = T;
    using Dst = T;
    static constexpr int channels = 1;
    static void Put(Dst* at, const Src* src, int lastX, int lastY, int32_t x, int32_t y, int P, int invert)
    {
        // For bytes a nonzero invert flips all eight bits. For 16-bit levels invert itself
        // supplies the mask, so a full inversion takes 0xFFFF, which turns 0x1234 into 0xEDCB.
        const T mask = sizeof(T) == 1 ? T(255) : static_cast<T>(invert & 0xFFFF);
        const T v = sample(lastX, lastY, x, y, src, P);
        at[0] = invert ? static_cast<T>(v ^ mask) : v;
    }
};

struct ColorToColor {
    using Src = uint32_t;
    using Dst = uint32_t;
    // A packed pixel is a single Dst element, although it carries four colour channels.
    static constexpr int channels = 1;
    static void Put(Dst* at, const Src* src, int lastX, int lastY, int32_t x, int32_t y, int P, int invert)
    {
        const uint32_t v = get_color_iv_c(lastX, lastY, x, y, src, P);
        at[0] = invert ? v ^ 255u : v;
    }
};

struct ColorFToColorF {
    using Src = float;
    using Dst = float;
    static constexpr int channels = 4;
    // The unnamed last parameter is invert: float colours are stored as sampled.
    static void Put(Dst* at, const Src* src, int lastX, int lastY, int32_t x, int32_t y, int P, int)
    {
        get_colorF_iv_c(lastX, lastY, x, y, src, P, at);
    }
};

// Renders rows [first, end) of the job.
template <class Policy, class Data>
unsigned RenderRows(tagFX_MP_RANGE* job, const Data& record, const Steps& st)
{
    const Data d = record;  // a local copy: destination writes cannot alias it
    using Src = typename Policy::Src;
    using Dst = typename Policy::Dst;
    const Src* src = static_cast<const Src*>(d.source);
    Dst* dst = static_cast<Dst*>(d.destination);
    // A job reaching beyond the picture is cut to its rows; an empty range draws nothing and still
    // counts as done.
    const int first = std::max(job->first, 0), end = std::min(job->end, d.DH);
    for (int r = first; r < end; ++r) {
        // The start of a row comes from its number, not from the row before, so a job may begin
        // anywhere. Within the row the steps are added as whole numbers, which builds up no
        // rounding error.
        int32_t x = FxWrapSub32(st.u0, FxWrapMul32(r, st.sv));
        int32_t y = FxWrapAdd32(st.v0, FxWrapMul32(r, st.cv));
        Dst* row = dst + static_cast<ptrdiff_t>(r) * d.DP * Policy::channels;
        for (int c = 0; c < d.DW; ++c) {
            Policy::Put(row + static_cast<ptrdiff_t>(c) * Policy::channels, src, d.W - 1, d.H - 1, x, y, d.P, d.invert);
            x = FxWrapAdd32(x, st.cu);
            y = FxWrapAdd32(y, st.su);
        }
    }
    job->done = 1;
    return 0;
}

template <class Policy>
unsigned RotatingWorker(tagFX_MP_RANGE* job)
{
    // The cast is unchecked: this worker may be paired with Rotate alone, as MovingWorker may with
    // Move, because the two records differ in layout.
    const auto& d = *static_cast<const tagMOVE_CENTER_R_DATA*>(job->data);
    return RenderRows<Policy>(job, d, RotatingSteps(d));
}

template <class Policy>
unsigned MovingWorker(tagFX_MP_RANGE* job)
{
    const auto& d = *static_cast<const tagMOVE_CENTER_DATA*>(job->data);
    return RenderRows<Policy>(job, d, MovingSteps(d));
}

bool Drawable(int W, int H, int P, const void* source, int DW, int DH, int DP, const void* destination)
{
    // Pitches are in pixels and must cover the width, which also rules out negative ones.
    return source && destination && W >= 1 && H >= 1 && P >= W && DW >= 1 && DH >= 1 && DP >= DW;
}

int Rotate(FX_MP_WORKER worker, int W, int H, int P, const void* source, int DW, int DH, int DP, void* destination,
           double x, double y, double angle, int oversize, int flags, int invert)
{
    if (!Drawable(W, H, P, source, DW, DH, DP, destination))
        return 1;
    // The braces fill the record by position, so the order here has to follow the struct's fields.
    tagMOVE_CENTER_R_DATA d{W, H, P, source, DW, DH, DP, destination, x, y, angle, oversize, flags, invert};
    return DoFxMultiProcess(DH, worker, &d);
}

int Move(FX_MP_WORKER worker, int W, int H, int P, const void* source, int DW, int DH, int DP, void* destination,
         float x, float y, int flags, int invert)
{
    if (!Drawable(W, H, P, source, DW, DH, DP, destination))
        return 1;
    tagMOVE_CENTER_DATA d{W, H, P, source, DW, DH, DP, destination, x, y, flags, invert};
    return DoFxMultiProcess(DH, worker, &d);
}

using Grey8 = GreyToGrey<unsigned char, get_grey_iv_c>;
using Grey16 = GreyToGrey<uint16_t, get_grey16_iv_c>;
using Grey8Near = GreyToGrey<unsigned char, get_grey_iv_nc>;
using Grey16Near = GreyToGrey<uint16_t, get_grey16_iv_nc>;

}  // namespace

// The policy decides the buffer layout: FloatTo16<4> repeats a level in four channels,
// FloatTo16<1> stores it once.
unsigned MoveCenterRF8_MP(tagFX_MP_RANGE* job) { return RotatingWorker<FloatTo8x4>(job); }
unsigned MoveCenterRF16_MP(tagFX_MP_RANGE* job) { return RotatingWorker<FloatTo16<4>>(job); }
unsigned MoveCenterRFF_MP(tagFX_MP_RANGE* job) { return RotatingWorker<FloatToFloatx4>(job); }
unsigned MoveCenterSRF16_MP(tagFX_MP_RANGE* job) { return RotatingWorker<FloatTo16<1>>(job); }
unsigned MoveCenterR_MP(tagFX_MP_RANGE* job) { return RotatingWorker<Grey8>(job); }
unsigned MoveCenterR16_MP(tagFX_MP_RANGE* job) { return RotatingWorker<Grey16>(job); }
unsigned MoveCenterF8_MP(tagFX_MP_RANGE* job) { return MovingWorker<FloatTo8x4>(job); }
unsigned MoveCenterF16_MP(tagFX_MP_RANGE* job) { return MovingWorker<FloatTo16<4>>(job); }
unsigned MoveCenterFF_MP(tagFX_MP_RANGE* job) { return MovingWorker<FloatToFloatx4>(job); }
unsigned MoveCenterSF16_MP(tagFX_MP_RANGE* job) { return MovingWorker<FloatTo16<1>>(job); }
unsigned MoveCenter_MP(tagFX_MP_RANGE* job) { return MovingWorker<Grey8Near>(job); }
unsigned MoveCenter16_MP(tagFX_MP_RANGE* job) { return MovingWorker<Grey16Near>(job); }
unsigned MoveCenterC_MP(tagFX_MP_RANGE* job) { return MovingWorker<ColorToColor>(job); }
unsigned MoveCenterFFC_MP(tagFX_MP_RANGE* job) { return MovingWorker<ColorFToColorF>(job); }

// Src and Dst must match the policy of the worker called name_MP. Rotate takes void pointers, so
// the compiler would not notice a mismatch.
#define FX_ROTATING(name, Src, Dst)                                                                             \
    int name(int W, int H, int P, const Src* source, int DW, int DH, int DP, Dst* destination, double x,       \
             double y, double angle, int oversize, int flags, int invert)                                       \
    {                                                                                                           \
        return Rotate(name##_MP, W, H, P, source, DW, DH, DP, destination, x, y, angle, oversize, flags, invert); \
    }
#define FX_MOVING(name, Src, Dst)                                                                               \
    int name(int W, int H, int P, const Src* source, int DW, int DH, int DP, Dst* destination, float x, float y, \
             int flags, int invert)                                                                             \
    {                                                                                                           \
        return Move(name##_MP, W, H, P, source, DW, DH, DP, destination, x, y, flags, invert);                  \
    }

// DP counts pixels, so a four-channel destination needs four elements for each: MoveCenterRF8 with
// DP = 640 advances 2560 bytes a row.
FX_ROTATING(MoveCenterRF8, float, unsigned char)
FX_ROTATING(MoveCenterRF16, float, uint16_t)
FX_ROTATING(MoveCenterRFF, float, float)
FX_ROTATING(MoveCenterSRF16, float, uint16_t)
FX_ROTATING(MoveCenterR, unsigned char, unsigned char)
FX_ROTATING(MoveCenterR16, uint16_t, uint16_t)
FX_MOVING(MoveCenterF8, float, unsigned char)
FX_MOVING(MoveCenterF16, float, uint16_t)
FX_MOVING(MoveCenterFF, float, float)
FX_MOVING(MoveCenterSF16, float, uint16_t)
FX_MOVING(MoveCenter, unsigned char, unsigned char)
FX_MOVING(MoveCenter16, uint16_t, uint16_t)
FX_MOVING(MoveCenterC, uint32_t, uint32_t)
FX_MOVING(MoveCenterFFC, float, float)
