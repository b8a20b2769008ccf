/*
 * Walks the generator tree from the whole map down to single cells and turns the finished plane
 * into output samples. Each of the three levels runs the same chain: TileLevel sizes the first
 * tile, PostLevel draws into it and then applies gamma and noise, and at the upper two levels
 * MixLevel draws two children and combines them. Children write to the top left corner of the
 * plane they are given, and tiling then spreads that corner over the area, so a tile must be
 * finished before it is copied.
 */
#include "tarle/FxGenPipeline.h"

#include "tarle/FxGenKinds.h"
#include "tarle/FxGenMath.h"
#include "tarle/FxGenNoise.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

// Sizes are worked out in 64 bits so that size times count cannot overflow. A side of 10 with
// count 3 gives tiles of 4 in 3 columns when bExact is set; otherwise it gives tiles of 3 in 4
// columns, the last one pixel wide.
FxTileGrid FxComputeTileGrid(int w, int h, const tagTILE_DATA& t)
{
    FxTileGrid g;
    if (t.nCountX <= 0 || t.nCountY <= 0 || w < 1 || h < 1)
        return g;
    const int64_t nx = t.nCountX, ny = t.nCountY;
    int64_t tw = std::max<int64_t>(w / nx, 2);
    int64_t th = std::max<int64_t>(h / ny, 2);
    int64_t columns, rows;
    if (t.bExact) {
        // Rounding up leaves room for the widest column of a fractional grid: 10 pixels in 3
        // columns split as 4, 3 and 3, so offset 3 must exist in the first tile.
        if (tw * nx < w)
            ++tw;
        if (th * ny < h)
            ++th;
        columns = nx;
        rows = ny;
        // The fractional grid needs a step of at least 1/65536 pixel per column and row.
        if (columns > static_cast<int64_t>(w) * 65536 || rows > static_cast<int64_t>(h) * 65536)
            return g;
    } else {
        columns = w / tw + (tw * nx < w ? 1 : 0);
        rows = h / th + (th * ny < h ? 1 : 0);
        if (columns == 0 || rows == 0)
            return g;
    }
    // The minimum tile of 2 x 2 would reach past an area only one pixel wide or high.
    g.tileW = static_cast<int>(std::min<int64_t>(tw, w));
    g.tileH = static_cast<int>(std::min<int64_t>(th, h));
    g.columns = static_cast<int>(columns);
    g.rows = static_cast<int>(rows);
    g.valid = true;
    return g;
}

namespace {

// Where a pixel of a tiled area takes its value from: its tile column and row, the tile
// class and the source pixel inside the first tile.
class TileMap {
public:
    TileMap(int w, int h, const tagTILE_DATA& t, const FxTileGrid& g) : m_tile(t), m_grid(g)
    {
        if (t.bExact) {
            // Pixels per column and row in 16.16 form. FxComputeTileGrid allows at most 65536
            // columns or rows per pixel, so a step is at least 1 and At can divide by it.
            m_stepX = static_cast<int64_t>(w) * 65536 / g.columns;
            m_stepY = static_cast<int64_t>(h) * 65536 / g.rows;
        }
    }

    struct Source {
        int column, row, tileClass, sx, sy;
    };

    // Finds the tile under a pixel and the offset inside it. With 3 exact columns over 10 pixels
    // the step is 218453, so x = 7 becomes 458752: column 2 with 21846 left over, which is offset
    // 0.
    Source At(int x, int y) const
    {
        Source s{};
        int ox, oy;
        if (m_tile.bExact) {
            const int64_t fx = static_cast<int64_t>(x) * 65536, fy = static_cast<int64_t>(y) * 65536;
            s.column = static_cast<int>(fx / m_stepX);
            ox = static_cast<int>((fx % m_stepX) / 65536);
            s.row = static_cast<int>(fy / m_stepY);
            oy = static_cast<int>((fy % m_stepY) / 65536);
        } else {
            s.column = x / m_grid.tileW;
            ox = x % m_grid.tileW;
            s.row = y / m_grid.tileH;
            oy = y % m_grid.tileH;
        }
        // Bit 0 marks an odd column and bit 1 an odd row, so column 3, row 2 is class 1.
        s.tileClass = (s.column & 1) + 2 * (s.row & 1);
        FlipInto(s, s.tileClass, ox, oy);
        return s;
    }

    // The first tile's own pixels take class 0's mirroring.
    void FlipInto(Source& s, int tileClass, int ox, int oy) const
    {
        const tagTILE_MIRROR& m = m_tile.aMirror[tileClass];
        // Mirroring counts from the far edge of the first tile even in a narrower column: with
        // tileW 4, offsets 0 to 2 read pixels 3 to 1.
        s.sx = m.nFlipX ? m_grid.tileW - 1 - ox : ox;
        s.sy = m.nFlipY ? m_grid.tileH - 1 - oy : oy;
    }

private:
    // Both are references, so the record and the grid must outlive the map.
    const tagTILE_DATA& m_tile;
    const FxTileGrid& m_grid;
    int64_t m_stepX = 1, m_stepY = 1;
};

// Replication with a level per pixel: value = source x a + level(column, row, class) x b.
// The first pass fills everything outside the first tile from the first tile; the second
// rewrites the first tile itself from a copy of it, so mirrored pixels never read values the
// same pass already replaced.
template <class Level>
void ReplicateWithLevels(int w, int h, int pitch, const tagTILE_DATA& t, const FxTileGrid& g, double* plane,
                         double a, double b, Level level)
{
    const TileMap map(w, h, t, g);
    for (int y = 0; y < h; ++y) {
        double* row = plane + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < w; ++x) {
            // The first tile has to stay as drawn during this pass, since later pixels still read
            // it; scaling it now would apply a and b to them twice.
            if (x < g.tileW && y < g.tileH)
                continue;
            const TileMap::Source s = map.At(x, y);
            row[x] = plane[static_cast<size_t>(s.sy) * pitch + s.sx] * a + level(s.column, s.row, s.tileClass) * b;
        }
    }
    std::vector<double> first(static_cast<size_t>(g.tileW) * g.tileH);
    for (int y = 0; y < g.tileH; ++y)
        std::copy_n(plane + static_cast<size_t>(y) * pitch, g.tileW, first.begin() + static_cast<ptrdiff_t>(y) * g.tileW);
    const double firstLevel = level(0, 0, 0);
    for (int y = 0; y < g.tileH; ++y) {
        double* row = plane + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < g.tileW; ++x) {
            TileMap::Source s{};
            map.FlipInto(s, 0, x, y);
            row[x] = first[static_cast<size_t>(s.sy) * g.tileW + s.sx] * a + firstLevel * b;
        }
    }
}

// Indexed by mode - 5, then by tile class. The first six rows, modes 5 to 10, use levels 0 and 1;
// the other 24, modes 11 to 34, are the orders of 0 to 3.
constexpr unsigned char kLevelPatterns[30][4] = {
    {0, 0, 1, 1}, {1, 1, 0, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}, {0, 1, 1, 0}, {1, 0, 0, 1},
    {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {0, 3, 1, 2}, {0, 2, 3, 1}, {0, 3, 2, 1},
    {1, 0, 2, 3}, {1, 0, 3, 2}, {2, 0, 1, 3}, {3, 0, 1, 2}, {2, 0, 3, 1}, {3, 0, 2, 1},
    {1, 2, 0, 3}, {1, 3, 0, 2}, {2, 1, 0, 3}, {3, 1, 0, 2}, {2, 3, 0, 1}, {3, 2, 0, 1},
    {1, 2, 3, 0}, {1, 3, 2, 0}, {2, 1, 3, 0}, {3, 1, 2, 0}, {2, 3, 1, 0}, {3, 2, 1, 0},
};

// The level procedure shared by the three tree levels: tile grid, post procedure on the
// first tile (or the whole area), then replication.
template <class Post>
void TileLevel(int w, int h, int pitch, const tagTILE_DATA& t, double* plane, Post post)
{
    if (t.nCountX == 0 || t.nCountY == 0)
        return;
    // One tile covers the area without a grid or a copy, so the mirror flags have no effect here.
    if (t.nCountX == 1 && t.nCountY == 1) {
        post(w, h);
        return;
    }
    const FxTileGrid g = FxComputeTileGrid(w, h, t);
    if (!g.valid)
        return;
    // Gamma and noise run inside post, on the first tile alone, so the copies repeat its grain.
    post(g.tileW, g.tileH);
    const int mode = t.nMode;
    // With dRamp 1 the value scale is 1 and the level scale 0, so plain copying is enough. A ramp
    // along a side with a single tile also comes here, because fTileH and fTileV need at least
    // two.
    if (mode == 0 || t.dRamp == 1.0 || ((mode == 1 || mode == 2) && t.nCountX == 1) ||
        ((mode == 3 || mode == 4) && t.nCountY == 1))
        fTile(w, h, pitch, &t, plane);
    else if (mode == 1 || mode == 2)
        fTileH(w, h, pitch, &t, plane);
    else if (mode == 3 || mode == 4)
        fTileV(w, h, pitch, &t, plane);
    else if (mode >= 5)
        fTileT(w, h, pitch, &t, plane);
}

// The post procedure shared by the three tree levels.
template <class Draw>
void PostLevel(int w, int h, int pitch, const tagPOST_DATA& p, double* plane, double aspect, int flag, Draw draw)
{
    draw();
    // Exponents within 0.005 of 1 count as no change. Noise comes after gamma, so the curve does
    // not bend this level's grain.
    if (p.dGamma < 0.995 || p.dGamma > 1.005)
        fGamma(w, h, pitch, plane, p.dGamma);
    if (p.bNoNoise == 0)
        fNoise(w, h, pitch, &p.noise, plane, aspect, flag);
}

// The mix procedure of the whole map and of a half.
template <class DrawA, class DrawB>
void MixLevel(int w, int h, int pitch, const tagMIX_DATA& m, double* plane, DrawA drawA, DrawB drawB)
{
    // Balance runs from 0 for A to 1 for B; near either end the other child is not drawn and no
    // second plane is needed.
    const double b = m.dBalance;
    if (b < 0.005) {
        drawA(w, h, pitch, plane);
    } else if (b > 0.995) {
        drawB(w, h, pitch, plane);
    } else {
        // Zeroed because a child with a zero tile count writes nothing, yet the mix reads every
        // pixel. If the allocation fails, neither child is drawn and the steps after the mix are
        // skipped too.
        std::unique_ptr<double[]> other(new (std::nothrow) double[static_cast<size_t>(w) * h]());
        if (!other)
            return;
        drawA(w, h, pitch, plane);
        drawB(w, h, w, other.get());
        if (m.nMode == 0) {
            fAdd(w, h, pitch, w, plane, other.get(), 1 - b);
        } else if (b > 0.495 && b < 0.505) {
            fOpp(w, h, pitch, w, plane, other.get(), m.nMode);
        } else if (b < 0.5) {
            // Below the middle, A fades into the combination. fOpp overwrites its first plane, so
            // the planes are swapped to keep A for the blend; all four operations give the same
            // result either way round. Balance 0.25 gives 1 - 2 x 0.25 = 0.5, half A and half
            // combination.
            fOpp(w, h, w, pitch, other.get(), plane, m.nMode);
            fAdd(w, h, pitch, w, plane, other.get(), 1 - 2 * b);
        } else {
            // Above the middle the combination fades into B, which other still holds: balance 0.75
            // weights both by 0.5.
            fOpp(w, h, pitch, w, plane, other.get(), m.nMode);
            fAdd(w, h, pitch, w, plane, other.get(), 2 * (1 - b));
        }
    }
    if (m.bLevels)
        fLevels(w, h, pitch, plane);
    fCtm(w, h, pitch, plane, m.dRepeat, m.dPhase);
}

template <class Each>
void ForEach(int w, int h, int pitch, double* plane, Each each)
{
    for (int y = 0; y < h; ++y) {
        double* row = plane + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < w; ++x)
            row[x] = each(row[x]);
    }
}

// The working plane uses the caller's pitch, so one index serves both buffers. Output elements
// beyond w in a row are not written.
template <class Out, class Convert>
void Generate(int w, int h, int pitch, const tagFULL_GEN_DATA* block, Out* out, double aspect, int flag, Convert convert)
{
    if (!out || !block || !FxGenAreaFits(w, h, pitch, sizeof(double)) || !FxCheckGenBlock(*block).ok())
        return;
    const size_t count = static_cast<size_t>(h) * static_cast<size_t>(pitch);
    // Zeroed, so parts that no level draws come out as 0.
    std::unique_ptr<double[]> plane(new (std::nothrow) double[count]());
    if (!plane)
        return;
    fTileMix4(w, h, pitch, block, plane.get(), aspect, flag);
    for (int y = 0; y < h; ++y) {
        const size_t at = static_cast<size_t>(y) * pitch;
        for (int x = 0; x < w; ++x)
            out[at + x] = convert(FxClampUnit(plane[at + x]));
    }
}

}  // namespace

// Copies the first tile with mirroring by class and no levels. The first tile itself is not
// written, so copying in place needs no buffer.
void fTile(int w, int h, int pitch, const tagTILE_DATA* t, double* plane)
{
    const FxTileGrid g = FxComputeTileGrid(w, h, *t);
    if (!g.valid)
        return;
    const TileMap map(w, h, *t, g);
    for (int y = 0; y < h; ++y) {
        double* row = plane + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < w; ++x) {
            if (x < g.tileW && y < g.tileH)
                continue;
            const TileMap::Source s = map.At(x, y);
            row[x] = plane[static_cast<size_t>(s.sy) * pitch + s.sx];
        }
    }
}

void fTileH(int w, int h, int pitch, const tagTILE_DATA* t, double* plane)
{
    const FxTileGrid g = FxComputeTileGrid(w, h, *t);
    if (!g.valid || g.columns < 2 || g.rows < 1)
        return;
    // a scales each tile and b is the step between columns, chosen so that a + b x (columns - 1) =
    // 1. Four columns with dRamp 0 give a = 0.25 and b = 0.25, so level 2 spans 0.5 to 0.75.
    const double a = 1.0 / g.columns + (1 - 1.0 / g.columns) * t->dRamp;
    const double b = (1 - a) / (g.columns - 1);
    // Odd modes count down: mode 1 has its highest level at the left, mode 2 at the right.
    const bool descending = t->nMode & 1;
    ReplicateWithLevels(w, h, pitch, *t, g, plane, a, b,
                        [&](int column, int, int) { return descending ? g.columns - 1 - column : column; });
}

void fTileV(int w, int h, int pitch, const tagTILE_DATA* t, double* plane)
{
    const FxTileGrid g = FxComputeTileGrid(w, h, *t);
    if (!g.valid || g.columns < 1 || g.rows < 2)
        return;
    const double a = 1.0 / g.rows + (1 - 1.0 / g.rows) * t->dRamp;
    const double b = (1 - a) / (g.rows - 1);
    const bool descending = t->nMode & 1;
    ReplicateWithLevels(w, h, pitch, *t, g, plane, a, b,
                        [&](int, int row, int) { return descending ? g.rows - 1 - row : row; });
}

void fTileT(int w, int h, int pitch, const tagTILE_DATA* t, double* plane)
{
    const FxTileGrid g = FxComputeTileGrid(w, h, *t);
    // The mode limits keep mode - 5 inside the 30 patterns.
    if (!g.valid || g.columns < 2 || g.rows < 1 || t->nMode < 5 || t->nMode > 34)
        return;
    double a, b;
    // Two levels split the range in halves, four in quarters: with dRamp 0, mode 5 puts odd rows
    // in 0.5 to 1 and mode 11 puts class 3 in 0.75 to 1.
    if (t->nMode <= 10) {
        a = 0.5 + 0.5 * t->dRamp;
        b = 1 - a;
    } else {
        a = 0.25 + 0.75 * t->dRamp;
        b = (1 - a) / 3;
    }
    const unsigned char* levels = kLevelPatterns[t->nMode - 5];
    ReplicateWithLevels(w, h, pitch, *t, g, plane, a, b, [&](int, int, int tileClass) { return levels[tileClass]; });
}

// Stretches the plane's range to 0..1: with values from 0.2 to 0.7, 0.45 becomes 0.5. A flat plane
// is left alone, as its range would divide by zero.
void fLevels(int w, int h, int pitch, double* plane)
{
    double lo = 1, hi = 0;
    for (int y = 0; y < h; ++y) {
        const double* row = plane + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < w; ++x) {
            lo = std::min(lo, row[x]);
            hi = std::max(hi, row[x]);
        }
    }
    lo = std::max(lo, 0.0);
    hi = std::min(hi, 1.0);
    if (hi > lo && (lo > 0.01 || hi < 0.99))
        ForEach(w, h, pitch, plane, [&](double v) { return (v - lo) / (hi - lo); });
}

void fGamma(int w, int h, int pitch, double* plane, double exponent)
{
    ForEach(w, h, pitch, plane, [&](double v) { return std::pow(v, exponent); });
}

void fCtm(int w, int h, int pitch, double* plane, double repeat, double phase)
{
    const double rest = std::fmod(phase, 1.0);
    if (repeat >= 0.995 && repeat <= 1.005 && rest > -0.005 && rest < 0.005)
        return;
    ForEach(w, h, pitch, plane, [&](double v) {
        // Folds the scaled value back and forth instead of jumping from 1 to 0: with repeat 2 and
        // phase 0, 0.4 gives 0.8, while 0.8 gives 1.6, folded to 0.4.
        double t = std::fabs(v * repeat + phase);
        t = 2 * FxFrac(t / 2);
        if (t > 1)
            t = 2 - t;
        return t;
    });
}

// Each plane steps by its own pitch, since MixLevel pairs the caller's plane with one packed to w.
void fAdd(int w, int h, int pitchA, int pitchB, double* a, const double* b, double t)
{
    for (int y = 0; y < h; ++y) {
        double* ra = a + static_cast<size_t>(y) * pitchA;
        const double* rb = b + static_cast<size_t>(y) * pitchB;
        for (int x = 0; x < w; ++x)
            ra[x] = ra[x] * t + rb[x] * (1 - t);
    }
}

void fOpp(int w, int h, int pitchA, int pitchB, double* a, const double* b, int mode)
{
    if (mode < 1 || mode > 4)
        return;
    for (int y = 0; y < h; ++y) {
        double* ra = a + static_cast<size_t>(y) * pitchA;
        const double* rb = b + static_cast<size_t>(y) * pitchB;
        for (int x = 0; x < w; ++x) {
            const double A = ra[x], B = rb[x];
            switch (mode) {
            case 1:
                ra[x] = std::fabs(A - B);
                break;
            case 2:
                ra[x] = A * B;
                break;
            case 3:
                ra[x] = A > B ? A : B;
                break;
            default:
                ra[x] = A > B ? B : A;
                break;
            }
        }
    }
}

// The cell gets the tile's size but the plane's full pitch, so it is drawn straight into the top
// left corner. aspect goes down unchanged whatever the tile's shape.
void fTileGen(int w, int h, int pitch, const tagGENFX_DATA* cell, double* plane, double aspect, int flag)
{
    TileLevel(w, h, pitch, cell->tile, plane, [&](int tw, int th) { fPostG(tw, th, pitch, cell, plane, aspect, flag); });
}

void fPostG(int w, int h, int pitch, const tagGENFX_DATA* cell, double* plane, double aspect, int flag)
{
    PostLevel(w, h, pitch, cell->post, plane, aspect, flag, [&] { fGen(w, h, pitch, &cell->gen, plane, aspect, flag); });
}

// The lambdas take plane and pitch as arguments because in a real mix the second cell goes to
// MixLevel's own plane, whose pitch is its width.
void fMix(int w, int h, int pitch, const tagTWO_GEN_DATA* half, double* plane, double aspect, int flag)
{
    MixLevel(
        w, h, pitch, half->mix, plane,
        [&](int aw, int ah, int ap, double* p) { fTileGen(aw, ah, ap, &half->gen1, p, aspect, flag); },
        [&](int aw, int ah, int ap, double* p) { fTileGen(aw, ah, ap, &half->gen2, p, aspect, flag); });
}

void fPost2(int w, int h, int pitch, const tagTWO_GEN_DATA* half, double* plane, double aspect, int flag)
{
    PostLevel(w, h, pitch, half->post, plane, aspect, flag, [&] { fMix(w, h, pitch, half, plane, aspect, flag); });
}

void fTileMix2(int w, int h, int pitch, const tagTWO_GEN_DATA* half, double* plane, double aspect, int flag)
{
    TileLevel(w, h, pitch, half->tile, plane, [&](int tw, int th) { fPost2(tw, th, pitch, half, plane, aspect, flag); });
}

// A half may allocate its own mix plane while this one is held, so with the plane in Generate up
// to three can be live at once.
void fMix4(int w, int h, int pitch, const tagFULL_GEN_DATA* block, double* plane, double aspect, int flag)
{
    MixLevel(
        w, h, pitch, block->mix, plane,
        [&](int aw, int ah, int ap, double* p) { fTileMix2(aw, ah, ap, &block->two1, p, aspect, flag); },
        [&](int aw, int ah, int ap, double* p) { fTileMix2(aw, ah, ap, &block->two2, p, aspect, flag); });
}

void fPost4(int w, int h, int pitch, const tagFULL_GEN_DATA* block, double* plane, double aspect, int flag)
{
    PostLevel(w, h, pitch, block->post, plane, aspect, flag, [&] { fMix4(w, h, pitch, block, plane, aspect, flag); });
}

void fTileMix4(int w, int h, int pitch, const tagFULL_GEN_DATA* block, double* plane, double aspect, int flag)
{
    TileLevel(w, h, pitch, block->tile, plane, [&](int tw, int th) { fPost4(tw, th, pitch, block, plane, aspect, flag); });
}

void GenTarle_8(int w, int h, int pitch, const tagFULL_GEN_DATA* block, unsigned char* out, double aspect, int flag)
{
    Generate(w, h, pitch, block, out, aspect, flag,
             [](double v) { return static_cast<unsigned char>(FxTrunc32(v * 255)); });
}

// Twelve-bit values sit unshifted in 16-bit elements, so 1.0 is scaled to 4095.
void GenTarle_12(int w, int h, int pitch, const tagFULL_GEN_DATA* block, uint16_t* out, double aspect, int flag)
{
    Generate(w, h, pitch, block, out, aspect, flag, [](double v) { return static_cast<uint16_t>(FxTrunc32(v * 4095)); });
}

void GenTarle_16(int w, int h, int pitch, const tagFULL_GEN_DATA* block, uint16_t* out, double aspect, int flag)
{
    Generate(w, h, pitch, block, out, aspect, flag, [](double v) { return static_cast<uint16_t>(FxTrunc32(v * 65535)); });
}

void GenTarle_32F(int w, int h, int pitch, const tagFULL_GEN_DATA* block, float* out, double aspect, int flag)
{
    Generate(w, h, pitch, block, out, aspect, flag, [](double v) { return static_cast<float>(v); });
}
