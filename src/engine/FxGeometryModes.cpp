#include "engine/FxGeometryModes.h"

#include "foundation/FxRandom.h"
#include "tarle/FxTarle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

const int npconv[26] = { 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60,
    64 };

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSamples = 65;  // trajectory samples per quantity
constexpr int kDelays = 4096; // 12-bit delays, one table entry each
constexpr int kSmoothingPasses = 8;

// The quantities that follow the trajectory, one delay table each.
enum Quantity { kOffX, kOffY, kOffZ, kRotX, kRotY, kRotZ, kScaleX, kScaleY, kAttrG, kAttrB, kQuantities };

constexpr int kQuantityID[kQuantities] = { FxGeometryID::kOffsetX, FxGeometryID::kOffsetX + 0x10,
    FxGeometryID::kOffsetX + 0x20, FxGeometryID::kRotationX, FxGeometryID::kRotationX + 0x10,
    FxGeometryID::kRotationX + 0x20, FxGeometryID::kScaleX, FxGeometryID::kScaleX + 0x10, FxGeometryID::kAttributeG,
    FxGeometryID::kAttributeB };

// Parameter reads. The effect file decides each parameter's type, so the value is taken into a
// buffer that holds the largest value any parameter has, and only then narrowed: a control
// declared as a text block under one of these IDs cannot write past the variable. A parameter
// that the effect does not define keeps the start value.
class ValueReader {
public:
    explicit ValueReader(const FxValueSource& source) : m_source(source) {}

    double Number(int id, double t, double start = 0.0) const
    {
        double value = start;
        Read(id, t, &value, sizeof value);
        return value;
    }
    int Integer(int id, double t) const
    {
        int32_t value = 0;
        Read(id, t, &value, sizeof value);
        return value;
    }

private:
    void Read(int id, double t, void* value, size_t size) const
    {
        alignas(8) unsigned char buffer[kFxMaxValueSize];
        std::memcpy(buffer, value, size);
        if (m_source.call)
            m_source.call(m_source.context, id, t, buffer);
        std::memcpy(value, buffer, size);
    }
    const FxValueSource& m_source;
};

struct Vec3 {
    double x, y, z;
};

// A rotation angle by its cosine and sine, worked out once for all the points that share it.
struct Turn {
    double c = 1.0, s = 0.0;
    bool on = false; // an angle of exactly 0 turns nothing and is skipped
    static Turn Of(double angle) { return Turn { std::cos(angle), std::sin(angle), angle != 0.0 }; }
};

// Frame-wide values read at the frame time.
struct FrameValues {
    double progress, spread, randomness, easing, smoothing;
    bool flipX, flipY;
    Vec3 pivot1, pivot2, globalOffset, globalScale;
    Turn globalTurn[3];
    double v1;
};

double Clamp01(double s) { return s < 0.0 ? 0.0 : s > 1.0 ? 1.0 : s; }

// A double truncated toward zero into the low 16 bits; a value beyond any integer (or not a
// number, from a hostile randomness value) gives 0 rather than undefined conversion.
uint16_t TruncateTo16(double value)
{
    const double whole = std::trunc(value);
    if (!(std::fabs(whole) < 9.0e15))
        return 0;
    return static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(whole)) & 0xFFFFu);
}

// Rotations about an axis through -pivot (the pivot enters with a plus sign).
void RotateX(Vec3& p, const Turn& turn, const Vec3& pivot)
{
    const double y = p.y + pivot.y, z = p.z + pivot.z;
    p.y = y * turn.c - z * turn.s - pivot.y;
    p.z = y * turn.s + z * turn.c - pivot.z;
}
void RotateY(Vec3& p, const Turn& turn, const Vec3& pivot)
{
    const double x = p.x + pivot.x, z = p.z + pivot.z;
    p.x = x * turn.c - z * turn.s - pivot.x;
    p.z = x * turn.s + z * turn.c - pivot.z;
}
void RotateZ(Vec3& p, const Turn& turn, const Vec3& pivot)
{
    const double x = p.x + pivot.x, y = p.y + pivot.y;
    p.x = x * turn.c - y * turn.s - pivot.x;
    p.y = x * turn.s + y * turn.c - pivot.y;
}

// One smoothing step of a point between two neighbours.
void Blend(FX_POINT_3D& p, const FX_POINT_3D& a, const FX_POINT_3D& b, float k, float m)
{
    p.x = p.x * k + (a.x + b.x) * m;
    p.y = p.y * k + (a.y + b.y) * m;
    p.z = p.z * k + (a.z + b.z) * m;
}

// Eight passes, each along the rows then down the columns, in place: a point blends with a
// neighbour that this pass already moved. Edges move only along themselves; corners stay.
void Smooth(FX_POINT_3D* points, unsigned columns, unsigned rows, double strength)
{
    const float k = static_cast<float>(1.0 - 0.99 * strength);
    const float m = (1.0f - k) / 2.0f;
    for (int pass = 0; pass < kSmoothingPasses; ++pass) {
        for (unsigned r = 0; r < rows; ++r) {
            FX_POINT_3D* row = points + size_t(r) * columns;
            for (unsigned c = 1; c + 1 < columns; ++c)
                Blend(row[c], row[c + 1], row[c - 1], k, m);
        }
        for (unsigned r = 1; r + 1 < rows; ++r) {
            FX_POINT_3D* row = points + size_t(r) * columns;
            const FX_POINT_3D* below = row + columns;
            const FX_POINT_3D* above = row - columns;
            for (unsigned c = 0; c < columns; ++c)
                Blend(row[c], below[c], above[c], k, m);
        }
    }
}

class GridBuilder {
public:
    GridBuilder(const FxGeometryInputs& in, bool particles) : m_in(in), m_values(in.values), m_particles(particles) {}

    int Build()
    {
        double t = m_in.completion;
        if (m_values.Integer(FxGeometryID::kReverse, t)) {
            t = 1.0 - t;
            if (m_in.updateParams.call)
                m_in.updateParams.call(m_in.updateParams.context, t);
        }
        m_frameTime = t;
        ReadFrameValues(t);
        ChooseGrid(t);

        // Scratch: the points handed over (positions, then values), then one delay a point.
        const size_t n = size_t(m_columns) * m_rows;
        std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[n * (2 * sizeof(FX_POINT_3D) + 2)]);
        std::unique_ptr<double[]> tables(new (std::nothrow) double[size_t(kQuantities) * kDelays]);
        std::unique_ptr<Turn[]> turns(new (std::nothrow) Turn[3 * kDelays]);
        std::unique_ptr<bool[]> turnKnown(new (std::nothrow) bool[3 * kDelays]());
        if (!scratch || !tables || !turns || !turnKnown)
            return 1;
        m_turns = turns.get();
        m_turnKnown = turnKnown.get();
        FX_POINT_3D* points = reinterpret_cast<FX_POINT_3D*>(scratch.get());
        uint16_t* delays = reinterpret_cast<uint16_t*>(points + 2 * n);
        m_tables = tables.get();

        ReadDelays(delays, n);
        BuildTables();
        PlacePoints(points, delays);
        if (m_frame.smoothing != 0.0)
            Smooth(points, m_columns, m_rows, m_frame.smoothing);
        HandOver(points);
        return 1;
    }

private:
    const double* Table(Quantity q) const { return m_tables + size_t(q) * kDelays; }

    void ReadFrameValues(double t)
    {
        using namespace FxGeometryID;
        const ValueReader& v = m_values;
        FrameValues& f = m_frame;
        f.progress = v.Number(kProgress, t);
        f.flipX = v.Integer(kFlipX, t) != 0;
        f.flipY = v.Integer(kFlipY, t) != 0;
        f.spread = v.Number(kSpread, t) * 10.0;
        f.randomness = m_particles ? v.Number(kDelayRandomness, t) : 0.0;
        f.easing = v.Number(kEasing, t);
        f.smoothing = v.Number(kSmoothing, t);
        f.v1 = v.Number(kRequestV1, t);
        auto triple = [&](int id, bool negateZ) {
            const double z = v.Number(id + 0x20, t);
            return Vec3 { v.Number(id, t), v.Number(id + 0x10, t), negateZ ? -z : z };
        };
        const Vec3 offset = triple(kOffsetX, true);
        f.pivot1 = triple(kPivot1X, true);
        f.globalOffset = triple(kGlobalOffsetX, true);
        f.pivot2 = triple(kPivot2X, true);
        f.globalScale = Vec3 { v.Number(kGlobalScaleX, t), v.Number(kGlobalScaleX + 0x10, t), 0.0 };
        for (int axis = 0; axis < 3; ++axis)
            f.globalTurn[axis] = Turn::Of(2.0 * kPi * v.Number(kGlobalRotationX + 0x10 * axis, t));

        // A relative pivot follows the grid: it is given from where the offsets put it.
        auto makeRelative = [&](Vec3& pivot) {
            pivot.x -= offset.x + f.globalOffset.x;
            pivot.y -= offset.y + f.globalOffset.y;
            pivot.z -= offset.z + f.globalOffset.z;
        };
        if (v.Integer(kPivot1Relative, t))
            makeRelative(f.pivot1);
        if (v.Integer(kPivot2Relative, t))
            makeRelative(f.pivot2);

        // Landscape sources widen the grid to their shape. A source one row high (or none)
        // has no shape to take: the grid stays square rather than infinitely wide.
        const int w = m_in.sourceWidth, h = m_in.sourceHeight;
        m_aspect = (w >= h && h >= 2) ? double(w - 1) / double(h - 1) : 1.0;
        f.pivot1.x *= m_aspect;
    }

    void ChooseGrid(double t)
    {
        if (!m_particles) {
            m_columns = kFxMeshColumns;
            m_rows = kFxMeshRows;
            return;
        }
        FxParticleGrid(m_values.Integer(FxGeometryID::kColumnChoice, t), m_values.Integer(FxGeometryID::kRowChoice, t),
            m_in.sourceWidth, m_in.sourceHeight, m_in.pixelAspect, m_columns, m_rows);
    }

    void ReadDelays(uint16_t* delays, size_t n) const
    {
        std::fill(delays, delays + n, uint16_t(0));
        if (m_in.delayMap)
            m_in.delayMap->GetDelay(delays, int(m_columns), int(m_rows), int(m_columns));
        const double r = m_frame.randomness;
        if (r == 0.0)
            return;
        // The same seed every frame: the random delays stay put while the clip plays. The
        // draw times 4095 needs more than 32 bits.
        FxSrand(1234);
        for (size_t i = 0; i < n; ++i) {
            const int64_t random = int64_t(FxRand()) * 4095 / FX_RAND_MAX;
            delays[i] = TruncateTo16(r * double(random) + (1.0 - r) * delays[i]);
        }
    }

    // Sixty-five samples along the trajectory, the earliest for the longest delay, spread
    // over 4096 entries by straight lines between neighbouring samples.
    void BuildTables()
    {
        const int quantities = m_particles ? kQuantities : kAttrG;
        const double k = m_particles ? 64.0 : 65.0;
        const FrameValues& f = m_frame;
        double samples[kQuantities][kSamples];
        for (int i = 0; i < kSamples; ++i) {
            double s = Clamp01(f.progress * (f.spread + 1.0) - (i / k) * f.spread);
            if (f.easing != 0.0)
                s = (1.0 - (0.5 * std::cos(kPi * s) + 0.5)) * f.easing + s * (1.0 - f.easing);
            for (int q = 0; q < quantities; ++q)
                samples[q][i] = m_values.Number(kQuantityID[q], s);
        }
        for (int q = 0; q < quantities; ++q) {
            double* table = m_tables + size_t(q) * kDelays;
            const double sign = q == kOffZ ? -1.0 : 1.0;
            for (int i = 0; i < 64; ++i)
                for (int j = 0; j < 64; ++j) {
                    const double w = j / 64.0;
                    table[i * 64 + j] = sign * (samples[q][i] * (1.0 - w) + samples[q][i + 1] * w);
                }
        }
    }

    // The turn of the trajectory rotation about one axis at delay d, taken in single
    // precision from the table, worked out the first time a point needs it.
    const Turn& TrajectoryTurn(int axis, int d) const
    {
        Turn& turn = m_turns[size_t(axis) * kDelays + size_t(d)];
        if (!m_turnKnown[size_t(axis) * kDelays + size_t(d)]) {
            m_turnKnown[size_t(axis) * kDelays + size_t(d)] = true;
            turn = Turn::Of(double(float(2.0 * kPi) * float(Table(Quantity(kRotX + axis))[d])));
        }
        return turn;
    }

    void PlacePoints(FX_POINT_3D* points, const uint16_t* delays) const
    {
        const FrameValues& f = m_frame;
        const size_t n = size_t(m_columns) * m_rows;
        FX_POINT_3D* values = points + n;
        const double a = m_aspect;
        const double fx = f.flipX ? -1.0 : 1.0;
        const double fy = f.flipY ? -1.0 : 1.0;
        const bool mirroredB = m_particles && m_values.Integer(FxGeometryID::kMirroredB, m_frameTime) != 0;
        const Vec3& p1 = f.pivot1;
        const Vec3& p2 = f.pivot2;
        for (unsigned r = 0; r < m_rows; ++r)
            for (unsigned c = 0; c < m_columns; ++c) {
                const int d = delays[size_t(r) * m_columns + c] & 0xFFF;
                double u, v;
                if (m_particles) {
                    u = a * (double(c) / m_columns - 0.5) + a * 0.5 / m_columns;
                    v = double(r) / m_rows - 0.5 + 0.5 / m_rows;
                } else {
                    u = a * (double(c) / (m_columns - 1) - 0.5);
                    v = double(r) / (m_rows - 1) - 0.5;
                }
                Vec3 p { u * Table(kScaleX)[d] * f.globalScale.x + a * (Table(kOffX)[d] + f.globalOffset.x),
                    v * Table(kScaleY)[d] * f.globalScale.y + Table(kOffY)[d] + f.globalOffset.y,
                    Table(kOffZ)[d] + f.globalOffset.z };
                void (*const rotate[3])(Vec3&, const Turn&, const Vec3&) = { RotateX, RotateY, RotateZ };
                for (int axis = 0; axis < 3; ++axis) {
                    const Turn& along = TrajectoryTurn(axis, d);
                    if (along.on)
                        rotate[axis](p, along, p1);
                    if (f.globalTurn[axis].on)
                        rotate[axis](p, f.globalTurn[axis], p2);
                }

                const unsigned outRow = f.flipY ? m_rows - 1 - r : r;
                const unsigned outColumn = f.flipX ? m_columns - 1 - c : c;
                const size_t index = size_t(outRow) * m_columns + outColumn;
                points[index] = FX_POINT_3D { float(p.x * fx), float(p.y * fy), float(p.z) };
                if (m_particles) {
                    values[index] = FX_POINT_3D { float(d / 4095.0), float(Table(kAttrG)[d]),
                        float(Table(kAttrB)[mirroredB ? 4095 - d : d]) };
                } else {
                    const double displacement = std::fabs(u * fx - p.x * fx) + std::fabs(v * fy - p.y * fy) + std::fabs(p.z);
                    values[index] = FX_POINT_3D { float(std::min(displacement, 1.0)), 0.0f, 0.0f };
                }
            }
    }

    void HandOver(const FX_POINT_3D* points) const
    {
        const double t = m_frameTime;
        if (!m_in.sink.call)
            return;
        SGeometry request;
        request.nColumns = m_columns;
        request.nRows = m_rows;
        request.fV1 = float(m_frame.v1);
        if (m_particles) {
            using namespace FxGeometryID;
            request.nKind = FX_GEOMETRY_PARTICLES;
            request.nI1 = unsigned(m_values.Integer(kRequestI1, t));
            request.nI2 = unsigned(m_values.Integer(kRequestI2, t));
            request.fV2 = float(m_values.Number(kRequestV2, t));
            request.fV3 = float(m_values.Number(kRequestV3, t, 1.0));
            request.fV4 = float(m_values.Number(kRequestV4, t));
        } else {
            request.nKind = FX_GEOMETRY_MESH;
            request.nVOrder = m_in.sourceTopDown ? 0 : 1;
        }
        m_in.sink.call(m_in.sink.context, request, points);
    }

    const FxGeometryInputs& m_in;
    ValueReader m_values;
    bool m_particles;
    FrameValues m_frame {};
    double m_frameTime = 0.0;
    double m_aspect = 1.0;
    unsigned m_columns = 0, m_rows = 0;
    double* m_tables = nullptr;
    Turn* m_turns = nullptr;
    bool* m_turnKnown = nullptr;
};

} // namespace

void FxParticleGrid(int columnChoice, int rowChoice, int sourceWidth, int sourceHeight, double pixelAspect,
    unsigned& columns, unsigned& rows)
{
    const int c = npconv[std::clamp(columnChoice, 0, 25)];
    double r;
    if (rowChoice != 0)
        r = npconv[std::clamp(rowChoice, 1, 26) - 1];
    else
        r = sourceWidth > 0 ? c * (sourceHeight * pixelAspect / sourceWidth) : 1.0;
    columns = unsigned(std::clamp(c, 1, int(kFxMeshColumns)));
    // Clamped before it becomes an integer: a source of width 0 gives no usable shape.
    rows = r >= 1.0 ? unsigned(std::min(r, double(kFxMeshRows))) : 1u;
}

int FxBuildMesh(const FxGeometryInputs& in) { return GridBuilder(in, false).Build(); }
int FxBuildParticles(const FxGeometryInputs& in) { return GridBuilder(in, true).Build(); }
