#include "StockMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>

namespace {

constexpr double kPi = 3.14159265358979323846;

double Frac(double t) { return t - std::floor(t); }
// 0 at whole numbers, 1 half-way between them.
double Triangle(double t) { return 1.0 - std::fabs(2.0 * Frac(t) - 1.0); }

// Angle of the point seen from the centre, 0 at twelve o'clock, growing clockwise, 0..1.
double ClockAngle(const StockPoint& p)
{
    const double a = std::atan2(p.x, -p.y) / (2.0 * kPi);
    return a < 0.0 ? a + 1.0 : a;
}

double Radius(const StockPoint& p) { return std::hypot(p.x, p.y); }

// A fixed pseudo-random value 0..1 for a lattice cell; the maps must come out the same on
// every build, so no library generator is involved.
double CellHash(int64_t i, int64_t j, uint32_t seed)
{
    uint64_t h = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(j) * 0xC2B2AE3D27D4EB4Full ^
                 seed * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<double>(h >> 11) / 9007199254740992.0;
}

// Value noise with a quintic fade, so its slope is continuous from cell to cell.
double ValueNoise(double x, double y, uint32_t seed)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const auto i = static_cast<int64_t>(fx), j = static_cast<int64_t>(fy);
    const double tx = x - fx, ty = y - fy;
    auto fade = [](double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); };
    const double sx = fade(tx), sy = fade(ty);
    const double a = CellHash(i, j, seed), b = CellHash(i + 1, j, seed);
    const double c = CellHash(i, j + 1, seed), d = CellHash(i + 1, j + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

double Fractal(double x, double y, int octaves, uint32_t seed)
{
    double sum = 0.0, weight = 1.0, total = 0.0;
    for (int k = 0; k < octaves; ++k) {
        sum += weight * ValueNoise(x, y, seed + static_cast<uint32_t>(k));
        total += weight;
        weight *= 0.5;
        x = x * 2.03 + 17.0;
        y = y * 1.97 - 11.0;
    }
    return sum / total;
}

// Distance to the nearest of a jittered grid of seeds (cell size 1 / density) and the cell
// that seed belongs to.
struct Nearest {
    double distance;
    int64_t i, j;
};
Nearest NearestSeed(double x, double y, double density, uint32_t seed)
{
    x *= density;
    y *= density;
    const auto ci = static_cast<int64_t>(std::floor(x)), cj = static_cast<int64_t>(std::floor(y));
    Nearest best{1e9, 0, 0};
    for (int64_t j = cj - 1; j <= cj + 1; ++j)
        for (int64_t i = ci - 1; i <= ci + 1; ++i) {
            const double sx = static_cast<double>(i) + 0.15 + 0.7 * CellHash(i, j, seed);
            const double sy = static_cast<double>(j) + 0.15 + 0.7 * CellHash(i, j, seed + 101);
            const double d = std::hypot(x - sx, y - sy);
            if (d < best.distance)
                best = {d, i, j};
        }
    best.distance /= density;
    return best;
}

// The scale at which a convex polygon with `sides` unit-distance sides, turned by `turn`
// (in turns), first covers the point: the largest projection on its side normals.
double PolygonLevel(const StockPoint& p, int sides, double turn)
{
    double level = -1e9;
    for (int k = 0; k < sides; ++k) {
        const double a = 2.0 * kPi * (turn + static_cast<double>(k) / sides);
        level = std::max(level, p.x * std::sin(a) - p.y * std::cos(a));
    }
    return level;
}

// The scale at which the heart curve (X^2 + Y^2 - 1)^3 = X^2 Y^3 reaches the point, found
// by bisection; the heart is star-shaped around its centre, so inside-ness grows with scale.
double HeartLevel(const StockPoint& p)
{
    const double px = p.x * 2.6, py = -p.y * 2.6 + 0.15;  // Y up, centred on the heart's body
    auto inside = [&](double s) {
        const double X = px / s, Y = py / s;
        const double q = X * X + Y * Y - 1.0;
        return q * q * q - X * X * Y * Y * Y <= 0.0;
    };
    double lo = 1e-4, hi = 16.0;
    for (int k = 0; k < 48; ++k) {
        const double mid = 0.5 * (lo + hi);
        (inside(mid) ? hi : lo) = mid;
    }
    return hi;
}

// Cells of a grid whose cell side is 1 / cells of the picture height.
struct Cell {
    int64_t i, j;
    double fu, fv;  // position inside the cell, 0..1
};
Cell GridCell(const StockPoint& p, double cells)
{
    const double gx = (p.x + 0.5 * p.aspect) * cells, gy = (p.y + 0.5) * cells;
    const double fx = std::floor(gx), fy = std::floor(gy);
    return {static_cast<int64_t>(fx), static_cast<int64_t>(fy), gx - fx, gy - fy};
}

const std::vector<StockMap> kMaps = {
    // Wipes: a straight or shaped edge crossing the picture.
    {"Wipes", "Wipe From Left", [](const StockPoint& p) { return p.u; }, false},
    {"Wipes", "Wipe From Top", [](const StockPoint& p) { return p.v; }, false},
    {"Wipes", "Wipe Diagonal", [](const StockPoint& p) { return p.x + p.y; }, false},
    {"Wipes", "Barn Doors", [](const StockPoint& p) { return std::fabs(p.x); }, false},
    {"Wipes", "Split Horizontal", [](const StockPoint& p) { return std::fabs(p.y); }, false},
    {"Wipes", "Wave Wipe", [](const StockPoint& p) { return p.x + 0.06 * std::sin(p.y * 6.0 * kPi); }, false},
    {"Wipes", "Zigzag Wipe", [](const StockPoint& p) { return p.x + 0.08 * Triangle(p.y * 7.0); }, false},
    {"Wipes", "Corner Box", [](const StockPoint& p) { return std::max(p.u, p.v); }, false},
    // Irises: shapes opening from a point.
    {"Irises", "Iris Circle", [](const StockPoint& p) { return Radius(p); }, false},
    {"Irises", "Iris Ellipse", [](const StockPoint& p) { return std::hypot(p.u - 0.5, p.v - 0.5); }, false},
    {"Irises", "Iris Box", [](const StockPoint& p) { return std::max(std::fabs(p.u - 0.5), std::fabs(p.v - 0.5)); },
     false},
    {"Irises", "Iris Diamond", [](const StockPoint& p) { return std::fabs(p.x) + std::fabs(p.y); }, false},
    {"Irises", "Iris From Corner", [](const StockPoint& p) { return std::hypot(p.x + 0.5 * p.aspect, p.y + 0.5); },
     false},
    {"Irises", "Iris Rings",
     [](const StockPoint& p) {
         // Rings open one after another, each sweeping the other way from its neighbour.
         const double w = Radius(p) * 7.0;
         const double k = std::floor(w), f = w - k;
         const double local = std::fmod(k, 2.0) == 0.0 ? f : 1.0 - f;
         return 0.9 * local + k;
     },
     true},
    // Shapes growing from the centre.
    {"Shapes", "Star",
     [](const StockPoint& p) {
         const double between = Triangle(ClockAngle(p) * 5.0);
         return Radius(p) / (1.0 - 0.55 * between);
     },
     false},
    {"Shapes", "Hexagon", [](const StockPoint& p) { return PolygonLevel(p, 6, 0.0); }, false},
    {"Shapes", "Triangle", [](const StockPoint& p) { return PolygonLevel(p, 3, 0.5); }, false},
    {"Shapes", "Heart", HeartLevel, false},
    {"Shapes", "Cross",
     [](const StockPoint& p) {
         const double ax = std::fabs(p.x), ay = std::fabs(p.y);
         return std::max(std::min(ax, ay) / 0.22, std::max(ax, ay));
     },
     false},
    {"Shapes", "Flower", [](const StockPoint& p) { return Radius(p) / (0.8 + 0.2 * std::cos(ClockAngle(p) * 12.0 * kPi)); },
     false},
    // Clocks: sweeps around the centre.
    {"Clocks", "Clock Sweep", ClockAngle, true},
    {"Clocks", "Clock Double", [](const StockPoint& p) { return Frac(ClockAngle(p) * 2.0); }, true},
    {"Clocks", "Fan Blades", [](const StockPoint& p) { return 0.8 * Frac(ClockAngle(p) * 8.0) + 0.2 * Radius(p); }, true},
    {"Clocks", "Radial Split", [](const StockPoint& p) { return std::fabs(std::atan2(p.x, -p.y)); }, false},
    {"Clocks", "Spiral",
     [](const StockPoint& p) {
         // An arm that winds outwards three times; the level follows the arm.
         const double a = ClockAngle(p);
         const double w = Radius(p) * 3.0 / (0.5 * std::hypot(p.aspect, 1.0));
         return std::floor(w - a) + a;
     },
     true},
    // Patterns: many small transitions at once.
    {"Patterns", "Blinds Horizontal", [](const StockPoint& p) { return 0.75 * Frac(p.v * 8.0) + 0.25 * p.v; }, true},
    {"Patterns", "Blinds Vertical", [](const StockPoint& p) { return 0.75 * Frac(p.u * 12.0) + 0.25 * p.u; }, true},
    {"Patterns", "Checkers",
     [](const StockPoint& p) {
         const Cell c = GridCell(p, 6.0);
         return 0.5 * static_cast<double>((c.i + c.j) & 1) + 0.5 * c.fu;
     },
     true},
    {"Patterns", "Random Blocks",
     [](const StockPoint& p) {
         const Cell c = GridCell(p, 9.0);
         return 0.8 * CellHash(c.i, c.j, 7) + 0.2 * 2.0 * std::max(std::fabs(c.fu - 0.5), std::fabs(c.fv - 0.5));
     },
     true},
    {"Patterns", "Dot Grid",
     [](const StockPoint& p) {
         const Cell c = GridCell(p, 7.0);
         const double order = static_cast<double>(c.i + c.j) / (7.0 * (p.aspect + 1.0));
         return 0.55 * order + 0.45 * std::hypot(c.fu - 0.5, c.fv - 0.5) / std::sqrt(0.5);
     },
     true},
    {"Patterns", "Diagonal Stripes",
     [](const StockPoint& p) { return 0.7 * Frac((p.x + p.y) * 5.0) + 0.3 * (p.x + p.y); }, true},
    // Textures: organic, many-centred transitions.
    {"Textures", "Clouds", [](const StockPoint& p) { return Fractal(p.x * 3.0, p.y * 3.0, 7, 11); }, false},
    {"Textures", "Marble",
     [](const StockPoint& p) {
         return 0.5 + 0.5 * std::sin((p.x * 3.0 + 2.5 * Fractal(p.x * 2.0, p.y * 2.0, 6, 23)) * kPi);
     },
     false},
    {"Textures", "Turbulence",
     [](const StockPoint& p) { return std::fabs(Fractal(p.x * 2.5, p.y * 2.5, 7, 37) - 0.5); }, false},
    {"Textures", "Cells Grow", [](const StockPoint& p) { return NearestSeed(p.x, p.y, 5.0, 53).distance; }, false},
    {"Textures", "Crystals",
     [](const StockPoint& p) {
         const Nearest n = NearestSeed(p.x, p.y, 6.0, 71);
         return 0.65 * CellHash(n.i, n.j, 5) + 0.35 * n.distance * 6.0;
     },
     true},
    {"Textures", "Plasma",
     [](const StockPoint& p) {
         return std::sin(p.x * 5.0) + std::sin(p.y * 7.0 + p.x * 2.0) + std::sin(Radius(p) * 9.0) +
                std::sin(std::hypot(p.x - 0.6, p.y + 0.3) * 6.0);
     },
     false},
};

}  // namespace

const std::vector<StockMap>& StockMapTable() { return kMaps; }

std::vector<uint16_t> DrawStockMap(const StockMap& map, int width, int height)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<double> levels(count);
    const int samples = map.seams ? 4 : 1;
    const double aspect = static_cast<double>(width) / height;
    auto drawRows = [&](int first, int end) {
        for (int row = first; row < end; ++row)
            for (int col = 0; col < width; ++col) {
                double sum = 0.0;
                for (int sy = 0; sy < samples; ++sy)
                    for (int sx = 0; sx < samples; ++sx) {
                        StockPoint p;
                        p.u = (col + (sx + 0.5) / samples) / width;
                        p.v = (row + (sy + 0.5) / samples) / height;
                        p.x = (p.u - 0.5) * aspect;
                        p.y = p.v - 0.5;
                        p.aspect = aspect;
                        sum += map.level(p);
                    }
                levels[static_cast<size_t>(row) * width + col] = sum / (samples * samples);
            }
    };
    // Every level depends on its own pixel only, so bands of rows are drawn side by side.
    const int bands = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    std::vector<std::thread> workers;
    for (int band = 0; band < bands; ++band)
        workers.emplace_back(drawRows, height * band / bands, height * (band + 1) / bands);
    for (std::thread& worker : workers)
        worker.join();
    const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
    const double low = *lo, span = *hi > *lo ? *hi - *lo : 1.0;
    std::vector<uint16_t> out(count);
    for (size_t n = 0; n < count; ++n)
        out[n] = static_cast<uint16_t>(std::lround((levels[n] - low) / span * 65535.0));
    return out;
}
