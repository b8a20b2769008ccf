#include "engine/FxTrm.h"

#include "effect/FxEffect.h"
#include "effect/FxParam.h"
#include "foundation/FxRandom.h"
#include "tarle/FxGenMath.h"
#include "tarle/FxMixers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

const tagFXTRM_PARAM g_FxTrmParams[FX_TRM_AMOUNTS + FX_TRM_WORDS] = {
    {0x8050, 8, FX_TRM_TIMES_255, 255},   // nSpeedJitter
    {0x8060, 7, FX_TRM_TIMES_255, 70},    // nSpeedRange
    {0x8070, 10, FX_TRM_TIMES_256, 127},  // nDirX
    {0x8071, 11, FX_TRM_TIMES_256, 127},  // nDirY
    {0x8080, 9, FX_TRM_TIMES_255, 127},   // nSpeedSplit
    {0x8090, 12, FX_TRM_TIMES_255, 36},   // nSpeedBase
    {0x80A0, 13, FX_TRM_TIMES_255, 69},   // nEase
    {0x80B0, 18, FX_TRM_TIMES_255, 70},   // nStartSpread
    {0x80C0, 19, FX_TRM_TIMES_255, 0},    // nStartJitter
    {0x80D0, 20, FX_TRM_TIMES_255, 255},  // nLifeBase
    {0x80E0, 21, FX_TRM_TIMES_255, 255},  // nLifeJitter
    {0x80F0, 16, FX_TRM_TIMES_255, 255},  // nGravityY
    {0x8100, 17, FX_TRM_TIMES_255, 128},  // nGravityX
    {0x8110, 22, FX_TRM_TIMES_1, 8},      // nBlockX
    {0x8120, 23, FX_TRM_TIMES_1, 8},      // nBlockY
    {0x8130, 5, FX_TRM_INTEGER, 0},       // nScanOrder
    {0x8140, 1, FX_TRM_INTEGER, 1},       // bBlockCounts (bit 0 kept)
    // srcMoveX: a 5 x 4 checkerboard of the constant source, flipped on odd repeats
    {0x8150, 24, FX_TRM_INTEGER, 14},
    {0x8160, 25, FX_TRM_INTEGER, 0},
    {0x8170, 26, FX_TRM_INTEGER, 5},
    {0x8180, 27, FX_TRM_INTEGER, 4},
    {0x8190, 28, FX_TRM_INTEGER, 1},
    {0x81A0, 29, FX_TRM_INTEGER, 1},
    // srcMoveY: channel 3 of the destination, inverted, repeated 5 x 4 with mirroring
    {0x81B0, 30, FX_TRM_INTEGER, 7},
    {0x81C0, 31, FX_TRM_INTEGER, 1},
    {0x81D0, 32, FX_TRM_INTEGER, 5},
    {0x81E0, 33, FX_TRM_INTEGER, 4},
    {0x81F0, 34, FX_TRM_INTEGER, 1},
    {0x8200, 35, FX_TRM_INTEGER, 1},
    // srcStart: an inverted vertical ramp
    {0x8210, 36, FX_TRM_INTEGER, 13},
    {0x8220, 37, FX_TRM_INTEGER, 1},
    {0x8230, 38, FX_TRM_INTEGER, 1},
    {0x8240, 39, FX_TRM_INTEGER, 1},
    {0x8250, 40, FX_TRM_INTEGER, 0},
    {0x8260, 41, FX_TRM_INTEGER, 0},
};

namespace {

double StoreScale(FX_TRM_STORE store)
{
    return store == FX_TRM_TIMES_255 ? 255.0 : store == FX_TRM_TIMES_256 ? 256.0 : 1.0;
}

void SetWord(tagFXINFOHEADER* header, int word, int32_t value)
{
    std::memcpy(reinterpret_cast<unsigned char*>(header) + sizeof(int32_t) * word, &value, sizeof value);
}

// Truncation toward zero into the 32-bit range, NaN giving 0: frame counts and positions
// built from hostile span values must stay integers that later arithmetic can hold.
int64_t TruncClamped(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int64_t>(std::trunc(std::clamp(v, -2147483648.0, 2147483647.0)));
}

// One root k >= 0 of a k^2 + b k + c = 0: (-b + sqrt(d)) / 2a, or (-b - sqrt(d)) / 2a when that
// is negative. A flat curve (a = 0) is solved as the straight line it is. False when no
// real, non-negative root exists.
bool SolveTimeScale(double a, double b, double c, double* k)
{
    if (a == 0) {
        if (b == 0)
            return false;
        *k = -c / b;
        return *k >= 0;
    }
    const double d = b * b - 4 * a * c;
    if (!(d >= 0))
        return false;
    const double root = std::sqrt(d);
    *k = (-b + root) / (2 * a);
    if (!(*k >= 0))
        *k = (-b - root) / (2 * a);
    return *k >= 0;
}

// The pictures of one pass. Pixel (x, y) of a picture lies y x pitch + x x (pixel size / 4)
// words from its row 0, all computed in 64 bits.
struct Pass {
    const uint32_t* moving;
    uint32_t* destination;
    int movingPitch, destinationPitch;
    int width, height, lineFactor;
    unsigned pixelSize;

    const unsigned char* MovingAt(int64_t x, int64_t y) const
    {
        return reinterpret_cast<const unsigned char*>(moving + y * movingPitch + x * (pixelSize / 4));
    }
    unsigned char* DestinationAt(int64_t x, int64_t y) const
    {
        return reinterpret_cast<unsigned char*>(destination + y * destinationPitch + x * (pixelSize / 4));
    }
    // Pixels [x, x + n) of moving row y to destination row ty from column tx.
    void Copy(int64_t x, int64_t y, int64_t tx, int64_t ty, int64_t n) const
    {
        std::memmove(DestinationAt(tx, ty), MovingAt(x, y), static_cast<size_t>(n) * pixelSize);
    }
    double Control(const tagFXCONTROLSOURCE& source, int64_t x, int64_t y) const
    {
        // Block corners may lie past the picture; GetValue folds them back by its repeat rule.
        return GetValue(static_cast<int>(x), static_cast<int>(y), width, height, source.nKind,
            source.nRepeatX, source.nRepeatY, source.bMirrorX, source.bMirrorY, source.bInvert, moving,
            destination, movingPitch, destinationPitch, lineFactor, pixelSize);
    }
};

int NextRandom()
{
    return FxRand() & 255;
}

void Transition(const unsigned char* movingBytes, int movingPitch, unsigned char* destinationBytes,
    int destinationPitch, int h, int w, const tagFXINFOHEADER* r, double p, double K, double timeBase,
    int lineFactor, unsigned pixelSize)
{
    if (!movingBytes || !destinationBytes || !r || w < 1 || h < 1)
        return;
    if (pixelSize != 4 && pixelSize != 8 && pixelSize != 16)
        return;
    const Pass pass{reinterpret_cast<const uint32_t*>(movingBytes),
        reinterpret_cast<uint32_t*>(destinationBytes), movingPitch, destinationPitch, w, h, lineFactor,
        pixelSize};

    if (!(K > 0)) {
        // A transition without length: before it the moving picture stands, after it the
        // other one does.
        if (!(p > 0))
            for (int y = 0; y < h; ++y)
                pass.Copy(0, y, 0, y, w);
        return;
    }

    // Record words are read as doubles so that hostile values cannot overflow the sums.
    const double jr = r->nSpeedJitter / 255.0, jc = (255.0 - r->nSpeedJitter) / 255.0;
    const double sr = r->nStartJitter / 255.0, sc = (255.0 - r->nStartJitter) / 255.0;
    const double wy = r->nSpeedSplit / 255.0, wx = (255.0 - r->nSpeedSplit) / 255.0;
    const double gy = r->nGravityY / 8.0, gx = (128.0 - r->nGravityX) / 4.0;
    const double bx = 384.0 - r->nDirX, by = double(r->nDirY) + 128.0;

    const double s = K * r->nStartSpread / 255.0 * 0.9 / 255.0;
    const double l0 = r->nLifeBase * K / 256.0, l1 = r->nLifeJitter * K / 255.0;
    double T = p > 0 ? p * std::pow(p / timeBase, (127.0 - r->nEase) / 64.0) : 0.0;
    double L = K - 255 * s;
    if (L >= 1)
        L -= 1;
    const double span = l0 + l1 + 255 * s + 1;
    if (span < K)
        T /= std::min(span > 0 ? K / span : 8.0, 8.0);

    double V[512];
    const double amp = r->nSpeedRange;
    const double base = r->nSpeedRange == 0 && r->nSpeedBase == 0 ? 1.0 : double(r->nSpeedBase);
    for (int i = 0; i < 256; ++i) {
        V[256 + i] = (i + 1) * amp / 255 + base;
        V[255 - i] = -V[256 + i];
    }
    auto speed = [&V](double index) { return V[static_cast<uint32_t>(FxTrunc32(index)) & 511u]; };

    double ky = 0, kx = 0;
    if (gy != 0) {
        if (!SolveTimeScale(gy * L * L, wy * L * speed(std::trunc(by) - 128), -h, &ky))
            return;
    } else {
        ky = h / (V[256] * wy * L + 0.0001);
    }
    if (gx > 0) {
        if (!SolveTimeScale(gx * L * L, wx * L * speed(std::trunc(bx) - 128), -w, &kx))
            return;
    } else if (gx < 0) {
        if (!SolveTimeScale(gx * L * L, wx * L * speed(std::trunc(bx) + 127), w, &kx))
            return;
    } else {
        kx = w / (V[256] * wx * L + 0.0001);
    }
    const double k = std::min(ky, kx);

    FxSrand(1234);

    // Start time, flying time and, once started, the offset (dx, dy) of the piece at (x, y).
    // Every piece draws four random numbers.
    struct Flight {
        bool started, alive;
        double dx, dy;
    };
    auto fly = [&](int64_t x, int64_t y) {
        Flight f{};
        const double c = pass.Control(r->srcStart, x, y);
        const double ts = s * (c * sc + NextRandom() * sr);
        const double life = NextRandom() * l1 / 255 + l0;
        const double age = (T - ts) * k;
        f.started = ts < T;
        if (!f.started) {
            NextRandom();
            NextRandom();
            return f;
        }
        const double cy = pass.Control(r->srcMoveY, x, y);
        const double vy = speed((cy - 128) * jc + (NextRandom() - 128) * jr + by);
        f.dy = vy * wy * age + gy * age * age;
        const double cx = pass.Control(r->srcMoveX, x, y);
        const double vx = speed((cx - 128) * jc + (NextRandom() - 128) * jr + bx);
        f.dx = vx * wx * age + gx * age * age;
        f.alive = T - ts <= life;
        return f;
    };

    const int scan = r->nScanOrder;
    const int64_t blockX = std::max(r->nBlockX, 1), blockY = std::max(r->nBlockY, 1);
    const bool counts = r->bBlockCounts != 0;
    if ((!counts && blockX == 1 && blockY == 1) || (counts && blockX >= w / 2 && blockY >= h / 2)) {
        for (int yi = 0; yi < h; ++yi) {
            const int y = scan & 1 ? h - 1 - yi : yi;
            for (int xi = 0; xi < w; ++xi) {
                const int x = scan & 2 ? w - 1 - xi : xi;
                const Flight f = fly(x, y);
                if (!f.started) {
                    pass.Copy(x, y, x, y, 1);
                    continue;
                }
                // trunc(v) lies in 0..n-1 exactly when v lies in (-1, n); NaN never does.
                const double ny = y - f.dy, nx = x - f.dx;
                if (f.alive && ny > -1 && ny < h && nx > -1 && nx < w)
                    pass.Copy(x, y, static_cast<int64_t>(nx), static_cast<int64_t>(ny), 1);
            }
        }
        return;
    }

    int64_t bw = counts ? std::max<int64_t>(w / blockX, 1) : blockX;
    int64_t bh = counts ? std::max<int64_t>(h / blockY, 1) : blockY;
    int64_t columns = w / bw, rows = h / bh;
    if (columns * bw != w) {
        ++bw;
        ++columns;
    }
    if (rows * bh != h) {
        ++bh;
        ++rows;
    }
    for (int64_t ji = 0; ji < rows; ++ji) {
        const int64_t y0 = (scan & 1 ? rows - 1 - ji : ji) * bh;
        for (int64_t ii = 0; ii < columns; ++ii) {
            const int64_t x0 = (scan & 2 ? columns - 1 - ii : ii) * bw;
            const Flight f = fly(x0, y0);
            const int64_t inX = std::min<int64_t>(bw, w - x0), inY = std::min<int64_t>(bh, h - y0);
            if (!f.started) {
                for (int64_t v = 0; inX > 0 && v < inY; ++v)
                    pass.Copy(x0, y0 + v, x0, y0 + v, inX);
                continue;
            }
            // An offset beyond any frame size puts the whole block outside.
            if (!f.alive || !(std::fabs(f.dx) < 4294967296.0 && std::fabs(f.dy) < 4294967296.0))
                continue;
            const int64_t ny0 = y0 - static_cast<int64_t>(f.dy), nx0 = x0 - static_cast<int64_t>(f.dx);
            const int64_t u0 = std::max<int64_t>(0, -nx0), u1 = std::min(inX, w - nx0);
            if (u1 <= u0)
                continue;
            for (int64_t v = std::max<int64_t>(0, -ny0); v < inY && ny0 + v < h; ++v)
                pass.Copy(x0 + u0, y0 + v, nx0 + u0, ny0 + v, u1 - u0);
        }
    }
}

}  // namespace

tagFXTRM_VALUES::tagFXTRM_VALUES()
{
    for (int i = 0; i < FX_TRM_AMOUNTS; ++i)
        amounts[i] = g_FxTrmParams[i].defaultWord / StoreScale(g_FxTrmParams[i].store);
    for (int i = 0; i < FX_TRM_WORDS; ++i)
        words[i] = g_FxTrmParams[FX_TRM_AMOUNTS + i].defaultWord;
}

double FxTrmClipTime(int duration, int activeFrame)
{
    return duration < 2 ? 0.5 : activeFrame / (duration - 1.0);
}

namespace {

template <class T>
void ReadValue(CFxEffect& effect, uint32_t id, double t, T* value)
{
    unsigned char bytes[kFxMaxValueSize] = {};
    if (effect.GetParamValue(static_cast<int>(id), t, bytes))
        std::memcpy(value, bytes, sizeof *value);
}

}  // namespace

tagFXTRM_VALUES FxTrmReadValues(CFxEffect& effect, double t)
{
    tagFXTRM_VALUES values;
    ReadValue(effect, FX_TRM_ID_COMPLETION, t, &values.completion);
    ReadValue(effect, FX_TRM_ID_DIRECTION, t, &values.direction);
    ReadValue(effect, FX_TRM_ID_START, t, &values.start);
    ReadValue(effect, FX_TRM_ID_END, t, &values.end);
    for (int i = 0; i < FX_TRM_AMOUNTS; ++i)
        ReadValue(effect, g_FxTrmParams[i].id, t, &values.amounts[i]);
    for (int i = 0; i < FX_TRM_WORDS; ++i)
        ReadValue(effect, g_FxTrmParams[FX_TRM_AMOUNTS + i].id, t, &values.words[i]);
    return values;
}

void FxTrmFillHeader(const tagFXTRM_VALUES& values, tagFXINFOHEADER* header)
{
    std::memset(header, 0, sizeof *header);
    for (const tagFXTRM_PARAM& p : g_FxTrmParams)
        SetWord(header, p.word, p.defaultWord);
    for (int i = 0; i < FX_TRM_AMOUNTS; ++i) {
        const tagFXTRM_PARAM& p = g_FxTrmParams[i];
        SetWord(header, p.word, FxTrunc32(values.amounts[i] * StoreScale(p.store) + 0.1));
    }
    for (int i = 0; i < FX_TRM_WORDS; ++i)
        SetWord(header, g_FxTrmParams[FX_TRM_AMOUNTS + i].word, values.words[i]);
    header->bBlockCounts &= 1;
}

namespace {

struct Field {
    int width = 0, height = 0, rowSize = 0;
    void* data = nullptr;
};

unsigned PixelSize(unsigned flags)
{
    if (flags & FX_FRAME_FLOAT)
        return flags & FX_FRAME_16_BYTES ? 16 : 0;
    if (flags & FX_FRAME_8_BYTES)
        return 8;
    return flags & FX_FRAME_16_BYTES ? 0 : 4;
}

unsigned char* RowOf(const Field& f, int row)
{
    return static_cast<unsigned char*>(f.data) + static_cast<std::ptrdiff_t>(row) * f.rowSize;
}

// A field that can be read as `height` rows of `width` pixels: its rows hold whole 32-bit
// words and are wide enough, so no read starts before the first row or runs past a row.
bool Usable(const Field& f, int width, int height, unsigned pixelSize)
{
    return f.data && f.width >= width && f.height >= height && f.rowSize % 4 == 0
        && std::llabs(static_cast<long long>(f.rowSize)) >= static_cast<long long>(width) * pixelSize;
}

}  // namespace

int FxTrmDraw(const CFxFrame& source1, const CFxFrame& source2, const CFxFrame& destination, int field,
    int duration, int activeFrame, const tagFXTRM_VALUES& values)
{
    Field one, two, out;
    if (!source1.GetField(field, one.width, one.height, one.rowSize, one.data)
        || !source2.GetField(field, two.width, two.height, two.rowSize, two.data)
        || !destination.GetField(field, out.width, out.height, out.rowSize, out.data))
        return static_cast<int>(FX_FAIL);
    const unsigned pixelSize = PixelSize(destination.GetFlags());
    const int w = out.width, h = out.height;
    if (pixelSize == 0 || w < 1 || h < 1 || !Usable(out, w, h, pixelSize) || !Usable(one, w, h, pixelSize)
        || !Usable(two, w, h, pixelSize))
        return static_cast<int>(FX_FAIL);

    tagFXINFOHEADER header;
    FxTrmFillHeader(values, &header);

    // B equal to A leaves no virtual length: the transition then happens at once.
    const double A = values.start, B = values.end;
    const int64_t N = B != A ? TruncClamped(duration / (B - A)) : 0;
    const bool breakUp = values.direction == 0;
    int64_t position;
    if (breakUp) {
        position = TruncClamped(N * A) + activeFrame;
        if (values.completion == 1)
            position = N;
        else if (values.completion == 0)
            position = 0;
    } else {
        position = std::max<int64_t>(TruncClamped(N * B) - activeFrame, 0);
        if (values.completion == 0)
            position = N;
        else if (values.completion == 1)
            position = 0;
    }

    const Field& moving = breakUp ? one : two;
    const Field& other = breakUp ? two : one;
    for (int y = 0; y < h; ++y)
        std::memmove(RowOf(out, y), RowOf(other, y), static_cast<size_t>(w) * pixelSize);
    // The pass counts rows from each frame's last row up.
    EffectTrm(RowOf(moving, h - 1), -(moving.rowSize / 4), RowOf(out, h - 1), -(out.rowSize / 4), h, w,
        &header, static_cast<double>(position), static_cast<double>(N), 1, pixelSize);
    return 0;
}

void EffectTrm(const unsigned char* moving, int movingPitch, unsigned char* destination, int destinationPitch,
    int height, int width, const tagFXINFOHEADER* header, double position, double count, int lineFactor,
    unsigned pixelSize)
{
    Transition(moving, movingPitch, destination, destinationPitch, height, width, header, position, count,
        count, lineFactor, pixelSize);
}

void Effect1(const unsigned char* moving, int movingPitch, unsigned char* destination, int destinationPitch,
    int height, int width, const tagFXINFOHEADER* header, int position, int count, int lineFactor)
{
    Transition(moving, movingPitch, destination, destinationPitch, height, width, header, position, count,
        count > 1 ? count - 1.0 : double(count), lineFactor, 4);
}
