#pragma once
// The geometry request of mesh and particle effects and the records its buffer holds.
// The renderer fills an SGeometry from the engine's per-frame points, owns its buffer
// (malloc/free) and hands the request by value to Mesh1 or Particle1, which turn the points
// into FX_CUSTOMVERTEXL vertices (and, for meshes, triangle indices) in the same buffer.
// The request itself never frees anything: copies of it share the one buffer.
//
// Buffer layout for a grid of N = columns x rows points, arrays one after another:
//   N FX_POINT_3D grid positions, N FX_POINT_3D per-point values,
//   N FX_CUSTOMVERTEXL vertices, then up to 6N int32 triangle indices; N x 92 bytes in all.
#include "foundation/FxTypes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

struct FX_POINT_3D {
    float x, y, z;
};
static_assert(sizeof(FX_POINT_3D) == 12);

// The lit vertex drawn by the mesh and particle passes, uploaded unchanged as a GL vertex
// buffer. The colour word holds the bytes R, G, B, A from the lowest up (alpha on top).
struct FX_CUSTOMVERTEXL {
    D3DXVECTOR3 position;
    float reserved0;  // not read by drawing
    D3DXVECTOR3 normal;
    float reserved1;  // not read by drawing
    uint32_t color;
    float tu;
    float tv;
};
static_assert(sizeof(FX_CUSTOMVERTEXL) == 44);
static_assert(offsetof(FX_CUSTOMVERTEXL, position) == 0);
static_assert(offsetof(FX_CUSTOMVERTEXL, normal) == 16);
static_assert(offsetof(FX_CUSTOMVERTEXL, color) == 32);
static_assert(offsetof(FX_CUSTOMVERTEXL, tu) == 36);
static_assert(offsetof(FX_CUSTOMVERTEXL, tv) == 40);

// Kinds of geometry request (the effect file's "auto_mesh1" and "auto_particle1").
constexpr unsigned FX_GEOMETRY_MESH = 1;
constexpr unsigned FX_GEOMETRY_PARTICLES = 2;

struct SGeometry {
    unsigned nColumns = 0;
    unsigned nRows = 0;
    unsigned nKind = 0;
    unsigned nUFlip = 0;   // nonzero: texture u runs from 1 at the first column to 0 at the last
    unsigned nVOrder = 0;  // nonzero: texture v grows with the row index; zero: it falls
    // Carried for the caller; the builders never read them.
    float fV1 = 0.5f;
    unsigned nI1 = 0;
    unsigned nI2 = 0;
    float fV2 = 0.0f;
    float fV3 = 0.0f;
    float fV4 = 0.0f;
    void* pBuffer = nullptr;  // owned by whoever keeps the request (malloc/free)
};

// Bytes per grid point in the buffer: two points, one vertex and six indices.
constexpr size_t FX_GEOMETRY_BYTES_PER_POINT = 2 * sizeof(FX_POINT_3D) + sizeof(FX_CUSTOMVERTEXL) + 6 * sizeof(int32_t);
static_assert(FX_GEOMETRY_BYTES_PER_POINT == 92);

// Size of the buffer for a grid, in 64 bits so no grid size can wrap it.
inline uint64_t GeometryBufferSize(unsigned columns, unsigned rows)
{
    return uint64_t(columns) * rows * FX_GEOMETRY_BYTES_PER_POINT;
}

// The arrays of a request's buffer (null when it holds none).
inline FX_POINT_3D* GeometryPositions(const SGeometry& geometry)
{
    return static_cast<FX_POINT_3D*>(geometry.pBuffer);
}
inline FX_POINT_3D* GeometryValues(const SGeometry& geometry)
{
    if (!geometry.pBuffer)
        return nullptr;
    return GeometryPositions(geometry) + size_t(geometry.nColumns) * geometry.nRows;
}
inline FX_CUSTOMVERTEXL* GeometryVertices(const SGeometry& geometry)
{
    if (!geometry.pBuffer)
        return nullptr;
    return reinterpret_cast<FX_CUSTOMVERTEXL*>(GeometryValues(geometry) + size_t(geometry.nColumns) * geometry.nRows);
}
inline int32_t* GeometryIndices(const SGeometry& geometry)
{
    if (!geometry.pBuffer)
        return nullptr;
    return reinterpret_cast<int32_t*>(GeometryVertices(geometry) + size_t(geometry.nColumns) * geometry.nRows);
}

// One colour byte from a value of 0 to 1: the low 8 bits of value x 255, truncated toward
// zero (1.0 gives 255, 0.5 gives 127). Values the engine computes outside 0..1 keep that
// rule; one too large for any integer (or not a number) gives 0 rather than undefined
// conversion.
inline uint32_t GeometryColorByte(float value)
{
    const double scaled = std::trunc(double(value) * 255.0);
    if (!(std::fabs(scaled) < 9.0e15))
        return 0;
    return uint32_t(int64_t(scaled)) & 0xFFu;
}

// What mesh and particle vertices share: the grid point's position with z turned (the grid
// is computed with z pointing into the picture), and the texture coordinates u and v (each
// 0..1 over the grid) turned by the request's flip flags.
inline void SetGridVertex(FX_CUSTOMVERTEXL& vertex, const FX_POINT_3D& point, float u, float v, const SGeometry& geometry)
{
    vertex.position = D3DXVECTOR3(point.x, point.y, -point.z);
    vertex.tu = geometry.nUFlip ? 1.0f - u : u;
    vertex.tv = geometry.nVOrder ? v : 1.0f - v;
}
