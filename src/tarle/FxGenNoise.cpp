/*
 * Mixes reproducible grain into a plane of gradient values. fNoise either blends random numbers
 * straight into the plane or, when grain size, contrast or relief is set, builds a byte image
 * first. That image passes through a contrast table, an enlargement and a smear along the plane's
 * slope, in that order, with two byte buffers swapping roles after the latter two. The finished
 * bytes become doubles, and fAdd merges them into the plane. The samplers above interpolate
 * between bytes at 16.16 positions.
 */
#include "tarle/FxGenNoise.h"

#include "foundation/FxRandom.h"
#include "tarle/FxGenMath.h"
#include "tarle/FxGenPipeline.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>

unsigned char g_get_grey_iv_nc(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* plane, int rowLength)
{
    // The unsigned cast sends negative positions to the far edge: -65536 becomes 65535 and is cut
    // to lastX.
    const int ix = std::min<int>(static_cast<uint16_t>(x >> 16), lastX);
    const int iy = std::min<int>(static_cast<uint16_t>(y >> 16), lastY);
    const int jx = ix < lastX ? ix + 1 : lastX;
    const int jy = iy < lastY ? iy + 1 : lastY;
    const double fx = x & 0xFFFF;
    const double fy = y & 0xFFFF;
    const unsigned char* r0 = plane + static_cast<size_t>(iy) * rowLength;
    const unsigned char* r1 = plane + static_cast<size_t>(jy) * rowLength;
    const double top = r0[ix] * (65536 - fx) / 65536 + r0[jx] * fx / 65536;
    const double bottom = r1[ix] * (65536 - fx) / 65536 + r1[jx] * fx / 65536;
    return static_cast<unsigned char>(FxTrunc32(top * (65536 - fy) / 65536 + bottom * fy / 65536));
}

unsigned char g_get_grey_iv_c(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* plane, int rowLength)
{
    // Negative positions stop at 0 here, the opposite edge from the other sampler.
    const int ix = std::clamp<int32_t>(x / 65536, 0, lastX);
    const int iy = std::clamp<int32_t>(y / 65536, 0, lastY);
    const int32_t fx = x & 0xFFFF;
    const int32_t fy = y & 0xFFFF;
    const int jx = ix < lastX ? ix + 1 : lastX;
    const int jy = iy < lastY ? iy + 1 : lastY;
    const unsigned char* r0 = plane + static_cast<size_t>(iy) * rowLength;
    const unsigned char* r1 = plane + static_cast<size_t>(jy) * rowLength;
    // The weights add up to 65536, so the largest sum is 255 * 65536, which fits 32 bits.
    const int32_t top = (r0[ix] * (65536 - fx) + r0[jx] * fx) >> 16;
    const int32_t bottom = (r1[ix] * (65536 - fx) + r1[jx] * fx) >> 16;
    return static_cast<unsigned char>(((top * (65536 - fy) + bottom * fy) >> 16) & 255);
}

// Difference between the right and left neighbours, not halved. At an edge the pixel itself stands
// in for the missing one, and a width of 1 gives 0. get_v_g_c does the same vertically.
double get_h_g_c(int lastX, int, int x, int y, const double* plane, int pitch)
{
    const double* row = plane + static_cast<size_t>(y) * pitch;
    return row[std::min(x + 1, lastX)] - row[std::max(x - 1, 0)];
}

double get_v_g_c(int, int lastY, int x, int y, const double* plane, int pitch)
{
    return plane[static_cast<size_t>(std::min(y + 1, lastY)) * pitch + x] -
           plane[static_cast<size_t>(std::max(y - 1, 0)) * pitch + x];
}

void FxNoiseContrastTable(double contrast, unsigned char table[256])
{
    // Larger values pull the bytes towards middle grey, while 0 and 255 stay put. With contrast
    // 1/32 the exponent is 2, and byte 51 (0.2) moves to 0.5 - 0.36 / 2 = 0.32, stored as 81.
    const double e = 1 + 32 * contrast;
    for (int k = 0; k < 256; ++k) {
        const double f = k / 255.0;
        const double g = f > 0.5 ? 0.5 + std::pow(2 * (f - 0.5), e) / 2 : 0.5 - std::pow(2 * (0.5 - f), e) / 2;
        table[k] = static_cast<unsigned char>(FxTrunc32(255 * g));
    }
}

namespace {

// Zoom factors of the grain, already turned into 1 - factor.
struct GrainZoom {
    // Source pixels advanced per target pixel: 1 copies, 0.5 doubles the grain, 0 repeats one
    // sample along the axis.
    double zx, zy;
    bool blocky;
};

GrainZoom ComputeZoom(const tagPOST_DATA1& q, int w, int h)
{
    // Ties grain to the area's diagonal: 320 x 240 gives a power of 1, so a grain of 0.5 yields a
    // step of 0.5.
    const double power = 400 / std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
    GrainZoom z{};
    if (q.nGrainMode == 1 || q.nGrainMode == 2) {
        // The lower bound keeps the divisions below away from zero.
        const double gx = std::max(q.dGrainX, 0.001);
        const double gy = std::max(q.dGrainY, 0.001);
        if (q.nGrainMode == 1) {
            z.zx = std::pow(0.5, 2.896 / (w * gx));
            z.zy = std::pow(0.5, 2.896 / (h * gy));
            z.blocky = true;
        } else {
            z.zx = std::pow(0.5, 1.448 / (w * gx));
            z.zy = std::pow(0.5, 1.448 / (h * gy));
            // Above one half the exponent shrinks, which enlarges the grain faster: 0.75 gives 0.5
            // / 1.5, a third.
            if (gx > 0.5)
                z.zx = std::pow(z.zx, 0.5 / (0.5 + (gx - 0.5) * 4));
            if (gy > 0.5)
                z.zy = std::pow(z.zy, 0.5 / (0.5 + (gy - 0.5) * 4));
            if (gx > 0.999)
                z.zx = std::pow(q.dGrainX, power);
            if (gy > 0.999)
                z.zy = std::pow(q.dGrainY, power);
        }
    } else {
        // A grain of 0 gives a factor of 0 and so a step of 1, leaving that axis unscaled.
        z.zx = std::pow(q.dGrainX, power);
        z.zy = std::pow(q.dGrainY, power);
    }
    z.zx = 1 - z.zx;
    z.zy = 1 - z.zy;
    return z;
}

void ZoomGrain(const GrainZoom& z, int w, int h, const unsigned char* from, unsigned char* to)
{
    // Centres the sampled window: width 100 with a step of 0.5 starts at 25.
    const int32_t x0 = FxTrunc32((w / 2.0 - w * z.zx / 2) * 65536);
    const int32_t y0 = FxTrunc32((h / 2.0 - h * z.zy / 2) * 65536);
    const int32_t dxs = FxTrunc32(65536 * z.zx);
    const int32_t dys = FxTrunc32(65536 * z.zy);
    // Clearing the fraction makes the sampler return single bytes, which gives hard-edged blocks;
    // -1 keeps every bit.
    const int32_t keep = z.blocky ? static_cast<int32_t>(0xFFFF0000u) : -1;
    for (int l = 0; l < h; ++l) {
        const int32_t py = FxWrapAdd32(y0, FxWrapMul32(l, dys));
        int32_t px = x0;
        unsigned char* row = to + static_cast<size_t>(l) * w;
        for (int m = 0; m < w; ++m) {
            // The step comes before the sample, so column 0 reads x0 + dxs while row 0 reads y0.
            // Swapping these lines would shift the grain.
            px = FxWrapAdd32(px, dxs);
            row[m] = g_get_grey_iv_nc(w - 1, h - 1, px & keep, py & keep, from, w);
        }
    }
}

// Averages the grain along the slope of values and writes it to a second buffer, as later pixels
// still need the unsmeared bytes. At 320 x 240 a relief of 1 makes each step 81920 in 16.16 units,
// or 1.25 pixels.
void Relief(const tagPOST_DATA1& q, int w, int h, int p, const double* values, double aspect,
            const unsigned char* from, unsigned char* to)
{
    // The smear length follows the area's width, not the row pitch of the buffer it lives in,
    // so one block gives the same relief whatever buffer the caller renders into.
    const double len = q.dRelief * w * 256 * (w / 320.0) * (h / 240.0);
    const double angle0 = 2 * std::numbers::pi * q.dReliefAngle / 360;
    int smallest = 255, largest = 0;
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const double gx = get_h_g_c(w - 1, h - 1, j, i, values, p);
            const double gy = get_v_g_c(w - 1, h - 1, j, i, values, p) * aspect;
            // With gx as first argument, sine belongs to x and cosine to y below. Where the plane
            // is flat the angle is angle0 alone.
            const double theta = std::atan2(gx, gy) + angle0;
            const int32_t ox = FxTrunc32(std::sin(theta) * len);
            const int32_t oy = FxTrunc32(std::cos(theta) * len * aspect);
            const int32_t cx = FxWrapMul32(j, 65536), cy = FxWrapMul32(i, 65536);
            int sum = 0;
            for (int32_t k = 1; k <= 4; ++k) {
                const int32_t sx = FxWrapMul32(k, ox), sy = FxWrapMul32(k, oy);
                sum += g_get_grey_iv_c(w - 1, h - 1, FxWrapAdd32(cx, sx), FxWrapAdd32(cy, sy), from, w);
                sum += g_get_grey_iv_c(w - 1, h - 1, FxWrapSub32(cx, sx), FxWrapSub32(cy, sy), from, w);
            }
            // Four samples on each side make eight; the pixel itself is not among them.
            const int d = sum >> 3;
            smallest = std::min(smallest, d);
            largest = std::max(largest, d);
            to[static_cast<size_t>(i) * w + j] = static_cast<unsigned char>(d);
        }
    }
    // Stretches the result to the full byte range; a uniform image is skipped, as its range of 0
    // would be a divisor. For 100 to 150 the scale is 1310, and 50 * 1310 >> 8 gives 255.
    if (smallest < largest) {
        const int scale = 65535 / (largest - smallest);
        const size_t count = static_cast<size_t>(w) * h;
        for (size_t n = 0; n < count; ++n)
            to[n] = static_cast<unsigned char>(((to[n] - smallest) * scale) >> 8);
    }
}

}  // namespace

void fNoise(int w, int h, int p, const tagPOST_DATA1* q, double* plane, double aspect, int)
{
    const double A = q->dAmount;
    // Written as a negation so that a NaN amount also leaves here.
    if (!(A >= 0.005))
        return;
    // The fixed seed comes before either path draws numbers, so that a block repeats its grain.
    FxSrand(1234);
    // With all four effects off no buffers are needed, and the blend happens in place.
    if (q->dGrainX < 0.001 && q->dGrainY < 0.001 && q->dContrast < 0.005 && q->dRelief < 0.005) {
        const double unit = A / 2147483647;
        for (int y = 0; y < h; ++y) {
            double* row = plane + static_cast<size_t>(y) * p;
            for (int x = 0; x < w; ++x) {
                const double v = row[x] * (1 - A) + FxRand() * unit;
                row[x] = std::clamp(v, 0.0, 1.0);
            }
        }
        return;
    }

    const size_t count = static_cast<size_t>(w) * h;
    std::unique_ptr<double[]> noise(new (std::nothrow) double[count]);
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[2 * count]);
    // When memory runs out the plane stays without noise and the caller gets no signal.
    if (!noise || !bytes)
        return;
    unsigned char* current = bytes.get();
    unsigned char* other = bytes.get() + count;

    for (size_t n = 0; n < count; ++n)
        current[n] = static_cast<unsigned char>(FxRand() >> 7);

    if (q->dContrast > 0.005) {
        unsigned char table[256];
        FxNoiseContrastTable(q->dContrast, table);
        for (size_t n = 0; n < count; ++n)
            current[n] = table[current[n]];
    }

    // Each stage reads current and writes other, so the swap has to follow for the next stage to
    // see the result.
    if (q->dGrainX >= 0.001 || q->dGrainY >= 0.001) {
        ZoomGrain(ComputeZoom(*q, w, h), w, h, current, other);
        std::swap(current, other);
    }

    // Must run before fAdd, because it takes the slope from the plane while that is still free of
    // noise.
    if (q->dRelief >= 0.005) {
        Relief(*q, w, h, p, plane, aspect, current, other);
        std::swap(current, other);
    }

    for (size_t n = 0; n < count; ++n)
        noise[n] = current[n] * (1 / 255.0);
    // The plane has row pitch p, but the noise is packed at w. The value 1 - A is the share that
    // the direct path gives the old value.
    fAdd(w, h, p, w, plane, noise.get(), 1 - A);
}
