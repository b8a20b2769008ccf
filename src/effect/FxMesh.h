#pragma once
// Mesh geometry: turns the grid of points that the engine computes for a mesh effect into a
// lit triangle mesh in the request's buffer (one vertex per point with position, normal,
// colour and texture coordinates, two triangles per grid cell split along the flatter
// diagonal). The renderer calls Mesh1 after copying the points in; a refused request writes
// nothing, so the renderer draws whatever the buffer held before.
#include "effect/FxGeometry.h"

// Largest grid a mesh or particle request may use (12,288 vertices, 72,390 indices).
constexpr unsigned FX_GEOMETRY_MAX_COLUMNS = 128;
constexpr unsigned FX_GEOMETRY_MAX_ROWS = 96;

// Fills the vertices and indices; 1 on success, 0 when the request is refused (no buffer,
// kind other than mesh, fewer than 2 or more than 128 columns, fewer than 2 or more than 96 rows).
int Mesh1(SGeometry geometry);

// Unit normal of the triangle a, b, c: ((c - b) x (a - b)) / length. 0 without writing
// when the cross product has length 0, else 1.
int ComputeFaceNormal(FX_POINT_3D* a, FX_POINT_3D* b, FX_POINT_3D* c, FX_POINT_3D* normal);
// result = first - second.
void VectorOffset(FX_POINT_3D* first, FX_POINT_3D* second, FX_POINT_3D* result);
// result = first x second.
void VectorGetNormal(FX_POINT_3D* first, FX_POINT_3D* second, FX_POINT_3D* result);
// result = vector / length; 0 without writing when the length is 0, else 1.
int VectorNormalize(FX_POINT_3D* vector, FX_POINT_3D* result);

// Further routines of the module; no render path uses them.

// Divides x, y and z by sqrt(x^2 + y^2 + 1); returns 1.
int PointNormalize(D3DXVECTOR3* point);
// Writes a flat star-shaped fan: vertex 0 the centre, then the ring points (the last one
// closing the ring on the first). The request's kind picks the ring: 5 points for kinds 0
// and 1, 2 x (kind + 2) + 1 for kinds 2 to 10, 21 otherwise. Returns 1.
int CalcFigure(FX_CUSTOMVERTEXL* vertices, SGeometry* geometry, double factor);
// Number of vertices CalcFigure writes for a figure kind (centre included).
int CalcFigureVertexCount(unsigned kind);
// Bubble-sorts indices[first .. end-1] by their vertices' z, ascending.
void ZSort_Vert(FX_CUSTOMVERTEXL* vertices, int* indices, int first, int end);
// Partitions indices[first .. end-1] around the z of its middle entry, then finishes both
// parts with ZSort_Vert.
void BSort_Vert(FX_CUSTOMVERTEXL* vertices, int* indices, int first, int end);
// Within indices[first .. end-1], finds the first run of entries whose vertex z is 0 and
// rewrites each entry of that run to its own position.
void Sort_Eq(FX_CUSTOMVERTEXL* vertices, int* indices, int first, int end);
