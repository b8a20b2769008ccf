#include "effect/FxBezier.h"
#include "effect/FxTimeState.h"

#include <cmath>

namespace {

double HandleByte(unsigned word, int byte)
{
    return static_cast<double>((word >> (8 * byte)) & 0xFF) / 255.0;
}

// A byte of a handle word from a fraction that the construction keeps in [0, 1]; the guard
// only keeps a rounding slip from wrapping into the neighbouring byte.
unsigned ToByte(double fraction)
{
    const double scaled = fraction * 255.0;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 255.0)
        return 255;
    return static_cast<unsigned>(scaled);
}

struct Controls {
    double x1, y1, x2, y2;
};

Controls SegmentControls(double y0, unsigned wordA, double y3, unsigned wordB)
{
    const double delta = y3 - y0;
    return { HandleByte(wordA, 2), y0 + delta * HandleByte(wordA, 3), 1.0 - HandleByte(wordB, 0),
        y0 + delta * (1.0 - HandleByte(wordB, 1)) };
}

} // namespace

double FxBezierParameter(double s, double x1, double x2)
{
    double u = 0.5;
    double step = 0.25;
    for (int i = 0; i < 33; ++i) {
        const double w = 1.0 - u;
        const double x = 3.0 * w * w * u * x1 + 3.0 * w * u * u * x2 + u * u * u;
        const double r = s - x;
        if (r >= -1e-9 && r <= 1e-9)
            break;
        if (r > 1e-9)
            u += step;
        else
            u -= step;
        step *= 0.5;
    }
    return u;
}

double FxInterpolateBezier(double s, double y0, unsigned wordA, double y3, unsigned wordB)
{
    s = FxClampTime(s);
    const double delta = y3 - y0;
    if (std::fabs(delta) < 1e-9 || s < 0.0001)
        return y0;
    if (s > 0.9999)
        return y3;
    const Controls c = SegmentControls(y0, wordA, y3, wordB);
    const double u = FxBezierParameter(s, c.x1, c.x2);
    const double w = 1.0 - u;
    return y0 * w * w * w + 3.0 * c.y1 * w * w * u + 3.0 * c.y2 * w * u * u + y3 * u * u * u;
}

unsigned FxInterpolateBezierPoints(double s, unsigned& wordA, unsigned& wordB)
{
    if (s <= 0.0 || s >= 1.0)
        return kFxStraightBezier;
    const double ax = HandleByte(wordA, 2);
    const double ay = HandleByte(wordA, 3);
    const double bx = 1.0 - HandleByte(wordB, 0);
    const double by = 1.0 - HandleByte(wordB, 1);
    const double u = FxBezierParameter(s, ax, bx);
    const double w = 1.0 - u;
    const double X = 3.0 * ax * w * w * u + 3.0 * bx * w * u * u + u * u * u;
    const double Y = 3.0 * ay * w * w * u + 3.0 * by * w * u * u + u * u * u;
    if (X <= 0.0 || X >= 1.0)
        return kFxStraightBezier;

    // Left half: its second control point, normalised to the half, is the new key's
    // incoming handle; the first one, shortened, becomes A's outgoing handle.
    const double px = std::fmin(2.0 * ax * w * u + bx * u * u, X) / X;
    const double py = std::fmin(2.0 * ay * w * u + by * u * u, Y) / Y;
    // Right half: its first control point is the new key's outgoing handle, its second one
    // B's new incoming handle. Both are kept at or beyond the split point.
    auto rightHalf = [](double q, double split) {
        q = FxClampTime(q);
        return q < split ? split : q;
    };
    const double qx = rightHalf(ax * w * w + 2.0 * bx * w * u + u * u, X);
    const double qy = rightHalf(ay * w * w + 2.0 * by * w * u + u * u, Y);
    const double rx = rightHalf(bx * w + u, X);
    const double ry = rightHalf(by * w + u, Y);

    const unsigned word = ToByte(1.0 - px) | ToByte(1.0 - py) << 8 | ToByte(1.0 - (1.0 - qx) / (1.0 - X)) << 16
        | ToByte(1.0 - (1.0 - qy) / (1.0 - Y)) << 24;
    wordA = (wordA & 0x0000FFFFu) | ToByte(std::fmin(ax * u, X) / X) << 16 | ToByte(std::fmin(ay * u, Y) / Y) << 24;
    wordB = (wordB & 0xFFFF0000u) | ToByte((1.0 - rx) / (1.0 - X)) | ToByte((1.0 - ry) / (1.0 - Y)) << 8;
    return word;
}

double FxIntegrateBezier(double s, double y0, unsigned wordA, double y3, unsigned wordB)
{
    s = FxClampTime(s);
    const Controls c = SegmentControls(y0, wordA, y3, wordB);
    const double u = FxBezierParameter(s, c.x1, c.x2);
    const double u2 = u * u;
    return u2 * u2 * (3.0 * c.y1 - y0 - 3.0 * c.y2 + y3) / 4.0 + u2 * u * (y0 - 2.0 * c.y1 + c.y2)
        + u2 * 1.5 * (c.y1 - y0) + u * y0;
}
