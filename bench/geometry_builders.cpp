// Building the largest mesh and particle grid (128 x 96 points), as the renderer does for
// every frame of a mesh or particle effect. The baseline copies the caller's points into the
// geometry buffer, which the renderer does before every build; compare the times against it.
#include "effect/FxMesh.h"
#include "effect/FxParticle.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned kColumns = 128, kRows = 96;

struct Grid {
    std::vector<unsigned char> buffer = std::vector<unsigned char>(size_t(GeometryBufferSize(kColumns, kRows)));
    std::vector<FX_POINT_3D> points = std::vector<FX_POINT_3D>(2 * size_t(kColumns) * kRows);
    SGeometry request;

    explicit Grid(unsigned kind)
    {
        request.nColumns = kColumns;
        request.nRows = kRows;
        request.nKind = kind;
        request.pBuffer = buffer.data();
        // A rippled surface, so the diagonal choice and the normals see real depth changes.
        for (unsigned i = 0; i < kRows; ++i) {
            for (unsigned j = 0; j < kColumns; ++j) {
                const size_t k = size_t(i) * kColumns + j;
                points[k] = {float(j), float(i), std::sin(float(j) * 0.3f) * std::cos(float(i) * 0.2f)};
                points[size_t(kColumns) * kRows + k] = {0.5f, 0.25f, 0.75f};
            }
        }
        std::memcpy(buffer.data(), points.data(), points.size() * sizeof(FX_POINT_3D));
    }
};

void BM_CopyPointsBaseline(benchmark::State& state)
{
    Grid grid(FX_GEOMETRY_MESH);
    for (auto _ : state) {
        std::memcpy(grid.buffer.data(), grid.points.data(), grid.points.size() * sizeof(FX_POINT_3D));
        benchmark::DoNotOptimize(grid.buffer.data());
        benchmark::ClobberMemory();
    }
}

void BM_Mesh1(benchmark::State& state)
{
    Grid grid(FX_GEOMETRY_MESH);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Mesh1(grid.request));
        benchmark::ClobberMemory();
    }
}

void BM_Particle1(benchmark::State& state)
{
    Grid grid(FX_GEOMETRY_PARTICLES);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Particle1(grid.request));
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_CopyPointsBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mesh1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Particle1)->Unit(benchmark::kMicrosecond);
