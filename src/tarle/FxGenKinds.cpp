/*
 * Computes the raw gradient value of each pixel for four pattern kinds. fGen picks the function by
 * nType; that function builds a Frame with centre, vertical scale and extents, prepares its
 * constants once, and passes a lambda to DrawArea. DrawArea calls it with the offset from pixel to
 * centre and sends the result through FxGenFinish before storing it. The first three kinds may add
 * two waves, for which a known wave shape must be checked beforehand.
 */
#include "tarle/FxGenKinds.h"

#include "tarle/FxGenMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Exponents within 0.005 of 1 count as 1, which spares a pow call per pixel.
bool OutsideUnitBand(double e) { return e < 0.995 || e > 1.005; }

// Centre, vertical scale and extents shared by every kind.
struct Frame {
    // Size as doubles, centre in pixel coordinates, factor for vertical distances, and the
    // farthest horizontal and scaled vertical reach from the centre.
    double W, H, cx, cy, s, ex, ey;

    template <class Data>
    Frame(int width, int height, const Data& d, double aspect)
    {
        W = std::max(width, 1);
        H = std::max(height, 1);
        // A centre of 0 is the middle of the area: for width 5, 0.5 * 5 - 0.5 gives pixel 2.
        cx = (d.dCenterX + 0.5) * W - 0.5;
        cy = (d.dCenterY + 0.5) * H - 0.5;
        // With bFit the shape follows the area: ratio 1 on 200 x 100 gives s = 2, so 50 rows weigh
        // as much as 100 columns. Otherwise the pixel aspect and the ratio decide.
        s = d.bFit ? d.dRatio * W / H : 1.0 / (aspect * d.dRatio);
        ex = std::max(cx, W - cx);
        ey = std::max(cy, H - cy) * s;
    }

    // Normaliser of the radial distance. Values of nNorm other than 1 and 2 use the
    // farthest corner, as 0 does.
    double RadialNorm(int nNorm) const
    {
        if (nNorm == 1)
            return 1.0 / ex;
        if (nNorm == 2)
            return 1.0 / ey;
        return 1.0 / std::sqrt(ex * ex + ey * ey);
    }
};

using WaveShape = double (*)(double);

WaveShape ShapeOf(int nWave)
{
    switch (nWave) {
    case 0:
        return [](double t) { return std::sin(t); };
    case 1:
        return sinp;
    case 2:
        return tri;
    case 3:
        return saw;
    case 4:
        return squ;
    }
    return nullptr;
}

// The two waves of the radial, angular and linear kinds; Add gives the modulation at the
// two wave arguments, or 0 when the shape is unknown.
struct Waves {
    // Amplitudes are stored in hundredths: 25 becomes 0.25.
    double a1, a2;
    WaveShape shape;

    template <class Data>
    explicit Waves(const Data& d) : a1(d.dAmp1 / 100), a2(d.dAmp2 / 100), shape(ShapeOf(d.nWave)) {}

    bool InUse() const { return a1 != 0.0 || a2 != 0.0; }
    // Calls shape without testing it, so callers must first make sure it is not null, as the
    // modulate flags do.
    double Modulation(double t1, double t2) const { return a1 * shape(t1) + a2 * shape(t2); }
};

// Calls value(dx, dy) for every pixel of the area and stores its finished result.
template <class Data, class Value>
void DrawArea(int width, int height, int pitch, const Frame& f, const Data& d, double* plane, Value value)
{
    for (int y = 0; y < height; ++y) {
        double* row = plane + static_cast<size_t>(y) * pitch;
        // Offsets run from the pixel to the centre, so they are positive to the left of and above
        // it. Only the vertical one is scaled.
        const double dy = (f.cy - y) * f.s;
        for (int x = 0; x < width; ++x)
            row[x] = FxGenFinish(value(f.cx - x, dy), d.dScale, d.dOffset, d.bMirror);
    }
}

}  // namespace

double sinp(double t) { return std::fabs(std::sin(t)); }

double tri(double t)
{
    double u = std::fabs(t / kPi);
    // Reduces to 0..2 and folds the upper half: t = 1.5 pi gives 1.5, then 0.5.
    u = 2 * FxFrac(u / 2);
    if (u > 1)
        u = 2 - u;
    return u;
}

double saw(double t)
{
    double u = FxFrac(std::fabs(t / kPi));
    // Flipping negative arguments keeps the ramp rising through zero: t = -pi/4 gives 0.25, then
    // 0.75.
    if (t < 0)
        u = 1 - u;
    return u;
}

double squ(double t) { return std::sin(t) > 0 ? 1.0 : -1.0; }

double FxGenFinish(double v, double scale, double offset, int mirror)
{
    v = v * scale + offset;
    // Folding turns 1.25 into 0.75 and -0.25 into 0.25; wrapping turns them into 0.25 and 0.75.
    // FxFrac keeps the sign, hence the added 1 when wrapping.
    if (mirror) {
        v = std::fabs(v);
        v = 2 * FxFrac(v / 2);
        if (v > 1)
            v = 2 - v;
    } else {
        v = FxFrac(v);
        if (v < 0)
            v = v + 1;
    }
    return v;
}

void fGen1(int width, int height, int pitch, const tagGEN_DATA1* d, double* plane, double aspect, int)
{
    const Frame f(width, height, *d, aspect);
    const double n = f.RadialNorm(d->nNorm);
    const bool gamma = OutsideUnitBand(d->dGamma);
    const Waves waves(*d);
    const bool modulate = waves.InUse() && waves.shape;
    DrawArea(width, height, pitch, f, *d, plane, [&](double dx, double dy) {
        double v = std::sqrt(dx * dx + dy * dy) * n;
        if (gamma)
            v = std::pow(v, d->dGamma);
        if (modulate) {
            // The waves run around the centre, so a sine of frequency 3 makes three lobes. A
            // fractional frequency leaves a seam where atan2 jumps from pi to -pi. Scaling by
            // dBase + v makes the modulation vanish at the centre when dBase is 0.
            const double theta = std::atan2(dy, dx);
            v = v + waves.Modulation(d->dPhase1 + d->dFreq1 * theta, d->dPhase2 + d->dFreq2 * theta) * (d->dBase + v);
        }
        return v;
    });
}

void fGen2(int width, int height, int pitch, const tagGEN_DATA2* d, double* plane, double aspect, int)
{
    const Frame f(width, height, *d, aspect);
    const double n = f.RadialNorm(d->nNorm);
    const bool gamma = OutsideUnitBand(d->dGamma);
    const Waves waves(*d);
    // The distance matters just for twist, gamma or waves. A twist of 0.005 or less is dropped
    // unless one of the others turns this branch on.
    const bool distance = std::fabs(d->dTwist) > 0.005 || waves.InUse() || gamma;
    const bool modulate = waves.InUse() && waves.shape;
    DrawArea(width, height, pitch, f, *d, plane, [&](double dx, double dy) {
        double v = std::atan2(dy, dx) / kPi;
        if (distance) {
            double q = std::sqrt(dx * dx + dy * dy) * n;
            if (gamma)
                q = std::pow(q, d->dGamma);
            v = v + q * d->dTwist;
            // Here the waves run outward: a sine of frequency 2 completes one period as q goes
            // from 0 to 1.
            if (modulate)
                v = v + waves.Modulation(d->dPhase1 + d->dFreq1 * kPi * q, d->dPhase2 + d->dFreq2 * kPi * q);
        }
        return v;
    });
}

void fGen3(int width, int height, int pitch, const tagGEN_DATA3* d, double* plane, double aspect, int)
{
    const Frame f(width, height, *d, aspect);
    double L;
    switch (d->nNorm) {
    case 0:
        L = std::sqrt((f.H * f.s) * (f.H * f.s) + f.W * f.W);
        break;
    case 1:
        L = f.W;
        break;
    case 2:
        L = f.H * f.s;
        break;
    default:
        // Unlike RadialNorm, an unknown nNorm has its own rule here: the longer side, without the
        // vertical scale.
        L = std::max(f.W, f.H);
        break;
    }
    const double alpha = kPi * d->dAngle;
    const double sa = std::sin(alpha), ca = std::cos(alpha);
    // Direction at right angles to the gradient, along which the waves travel.
    const double sw = std::sin(alpha + kPi / 2), cw = std::cos(alpha + kPi / 2);
    const double c = d->dCurve;
    const Waves waves(*d);
    const bool modulate = waves.InUse() && waves.shape;
    DrawArea(width, height, pitch, f, *d, plane, [&](double dx, double dy) {
        double v = (sa * dy + ca * dx) / L;
        // Both branches hold v = 0.5 at 0.5 and agree at c = 1, where v is unchanged. With c = 2,
        // v = 0.25 becomes (0.25 + 0.5) / 4 = 0.1875; with c = 0 the sine lifts it to about 0.354.
        // The negative side is mirrored, since pow of a negative base with a fractional exponent
        // is NaN.
        if (c >= 1) {
            if (v >= 0)
                v = (std::pow(2 * v, c) + 2 * v) / 4;
            else
                v = (2 * v - std::pow(-2 * v, c)) / 4;
        } else {
            v = (2 * v * c + (1 - c) * std::sin(kPi * v)) / 2;
        }
        if (modulate) {
            const double u = (sw * dy + cw * dx) / L;
            v = v + waves.Modulation(d->dPhase1 + 2 * kPi * d->dFreq1 * u, d->dPhase2 + 2 * kPi * d->dFreq2 * u);
        }
        return v;
    });
}

void fGen4(int width, int height, int pitch, const tagGEN_DATA4* d, double* plane, double aspect, int)
{
    const Frame f(width, height, *d, aspect);
    // The upper limit matches the tables below: 32 sides use indices 0 to 32, which is 33 entries.
    const int N = std::clamp(d->nSides, 2, 32);
    double L;
    if (d->nNorm == 1)
        L = f.W;
    else if (d->nNorm == 2)
        L = f.H * f.s;
    else
        L = std::sqrt((f.H * f.s) * (f.H * f.s) + f.W * f.W);
    L = L / 2;
    const double rotation = FxFrac(d->dRotation);
    double normalY[33], normalX[33];
    // One entry beyond the last side is filled because o = 1 yields index N.
    for (int i = 0; i <= N; ++i) {
        // Angle of the middle of side i: with four sides and no rotation, side 0 faces 45 degrees.
        double beta = 2 * kPi * i / N + kPi / N - 2 * kPi * rotation;
        if (d->bAlternate == 0 || (i & 1))
            beta = beta + (kPi / 2) * d->dPinch;
        else
            beta = beta - (kPi / 2) * d->dPinch;
        normalY[i] = std::sin(beta) / L;
        normalX[i] = std::cos(beta) / L;
    }
    DrawArea(width, height, pitch, f, *d, plane, [&](double dx, double dy) {
        // The added 33 keeps the sum positive, so FxFrac returns a share of a full turn. At 100
        // degrees with four sides, o is about 0.278 and k is 1.
        double o = FxFrac(33 + std::atan2(dy, dx) / (2 * kPi) + rotation);
        if (!(o > 0))  // also NaN, so the side index below stays inside the table
            o = 0;
        if (o > 1)
            o = 1;
        const int k = std::clamp(FxTrunc32(o * N), 0, N);
        // Projecting onto the side's normal gives equal values along lines parallel to that side,
        // which forms the polygon's rings.
        return normalY[k] * dy + normalX[k] * dx;
    });
}

void fGen(int width, int height, int pitch, const tagGEN_DATA* gen, double* plane, double aspect, int flag)
{
    switch (gen->nType) {
    case 0:
        fGen1(width, height, pitch, &gen->data1, plane, aspect, flag);
        break;
    case 1:
        fGen2(width, height, pitch, &gen->data2, plane, aspect, flag);
        break;
    case 2:
        fGen3(width, height, pitch, &gen->data3, plane, aspect, flag);
        break;
    case 3:
        fGen4(width, height, pitch, &gen->data4, plane, aspect, flag);
        break;
    // An unknown kind leaves the plane as the caller passed it.
    default:
        break;
    }
}
