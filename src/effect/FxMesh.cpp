/*
 * Turns a grid of computed points into vertices, normals and triangle indices inside the buffer of
 * a geometry request. Mesh1 checks the request and then runs three passes whose order matters:
 * positions come first, because the normals and the choice of cell diagonal are worked out from
 * the written vertices. The exported vector functions wrap the by-value routines that the passes
 * use. The figure and depth-sort routines stand apart and work on arrays the caller supplies.
 */
#include "effect/FxMesh.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

namespace {

FX_POINT_3D PointOf(const D3DXVECTOR3& v)
{
    return FX_POINT_3D{v.x, v.y, v.z};
}

// The vector routines by value, so the per-vertex loop can inline them; the exported
// pointer forms below are wrappers around these.
FX_POINT_3D Offset(const FX_POINT_3D& first, const FX_POINT_3D& second)
{
    return FX_POINT_3D{first.x - second.x, first.y - second.y, first.z - second.z};
}

FX_POINT_3D Cross(const FX_POINT_3D& first, const FX_POINT_3D& second)
{
    return FX_POINT_3D{first.y * second.z - first.z * second.y, first.z * second.x - first.x * second.z,
                       first.x * second.y - first.y * second.x};
}

// False leaves result untouched, so the caller decides what a zero-length vector yields. The new
// point is complete before it is assigned, so result may be the same object as vector.
bool Normalize(const FX_POINT_3D& vector, FX_POINT_3D& result)
{
    const float length = std::sqrt(vector.x * vector.x + vector.y * vector.y + vector.z * vector.z);
    if (length == 0.0f)
        return false;
    result = FX_POINT_3D{vector.x / length, vector.y / length, vector.z / length};
    return true;
}

// Both edges start at b. For a (0,0,0), b (1,0,0) and c (0,1,0) they are (-1,1,0) and (-1,0,0),
// whose cross product is (0,0,1); swapping two corners flips the sign.
bool UnitFaceNormal(const FX_POINT_3D& a, const FX_POINT_3D& b, const FX_POINT_3D& c, FX_POINT_3D& normal)
{
    return Normalize(Cross(Offset(c, b), Offset(a, b)), normal);
}

// The face normal of the triangle, or the zero vector when the triangle is degenerate.
FX_POINT_3D FaceNormal(const FX_POINT_3D& a, const FX_POINT_3D& b, const FX_POINT_3D& c)
{
    FX_POINT_3D normal{0.0f, 0.0f, 0.0f};
    UnitFaceNormal(a, b, c, normal);
    return normal;
}

void Accumulate(FX_POINT_3D& sum, const FX_POINT_3D& add)
{
    sum.x += add.x;
    sum.y += add.y;
    sum.z += add.z;
}

void WriteVertices(const SGeometry& geometry)
{
    const size_t columns = geometry.nColumns;
    const size_t rows = geometry.nRows;
    const FX_POINT_3D* positions = GeometryPositions(geometry);
    const FX_POINT_3D* values = GeometryValues(geometry);
    FX_CUSTOMVERTEXL* vertices = GeometryVertices(geometry);
    for (size_t i = 0; i < rows; ++i) {
        // Five rows give 0, 0.25, 0.5, 0.75 and 1; a single row would divide by zero.
        const float v = float(i) / float(rows - 1);
        for (size_t j = 0; j < columns; ++j) {
            const float u = float(j) / float(columns - 1);
            const size_t k = i * columns + j;
            SetGridVertex(vertices[k], positions[k], u, v, geometry);
            // White, with the point's value as alpha.
            vertices[k].color = (GeometryColorByte(values[k].x) << 24) | 0xFFFFFFu;
        }
    }
}

// Every vertex gets the negated average of the unit normals of the faces around it that
// exist; the faces are formed from the vertex positions (z already turned).
void WriteNormals(const SGeometry& geometry)
{
    const size_t columns = geometry.nColumns;
    const size_t rows = geometry.nRows;
    FX_CUSTOMVERTEXL* vertices = GeometryVertices(geometry);
    for (size_t i = 0; i < rows; ++i) {
        for (size_t j = 0; j < columns; ++j) {
            const size_t k = i * columns + j;
            const bool firstRow = i == 0;
            const bool lastRow = i == rows - 1;
            const bool firstColumn = j == 0;
            const bool lastColumn = j == columns - 1;
            const FX_POINT_3D v = PointOf(vertices[k].position);
            // Beyond an edge the vertex replaces its neighbour, which keeps the reads inside the
            // grid; the conditions below keep such copies out of the faces.
            const FX_POINT_3D r = lastColumn ? v : PointOf(vertices[k + 1].position);
            const FX_POINT_3D l = firstColumn ? v : PointOf(vertices[k - 1].position);
            const FX_POINT_3D d = lastRow ? v : PointOf(vertices[k + columns].position);
            const FX_POINT_3D up = firstRow ? v : PointOf(vertices[k - columns].position);

            FX_POINT_3D sum{0.0f, 0.0f, 0.0f};
            float divisor = 1.0f;
            // The corner order turns the same way as in the branches below; otherwise this normal
            // would point to the other side.
            if (lastRow && firstColumn) {
                const FX_POINT_3D upRight = PointOf(vertices[k - columns + 1].position);
                Accumulate(sum, FaceNormal(up, upRight, v));
            } else if (lastRow && lastColumn) {
                Accumulate(sum, FaceNormal(up, v, l));
            } else {
                // Each face exists when the two neighbours it joins exist.
                const bool hasR = !lastColumn, hasL = !firstColumn, hasD = !lastRow, hasU = !firstRow;
                // With at least two rows and columns this ends as 4 inside the grid, 2 on an edge
                // and 1 at a first-row corner, never 0. A degenerate face adds nothing but still
                // counts.
                int faces = 0;
                if (hasR && hasD) {
                    Accumulate(sum, FaceNormal(v, r, d));
                    ++faces;
                }
                if (hasD && hasL) {
                    Accumulate(sum, FaceNormal(v, d, l));
                    ++faces;
                }
                if (hasL && hasU) {
                    Accumulate(sum, FaceNormal(v, l, up));
                    ++faces;
                }
                if (hasU && hasR) {
                    Accumulate(sum, FaceNormal(v, up, r));
                    ++faces;
                }
                divisor = float(faces);
            }
            // The sign change matches WriteIndices, which winds its triangles the opposite way.
            // The average is not brought back to unit length: two faces at right angles give about
            // 0.71.
            vertices[k].normal = D3DXVECTOR3(-sum.x / divisor, -sum.y / divisor, -sum.z / divisor);
        }
    }
}

// Two triangles per cell, split along the diagonal whose corners differ less in depth
// (a tie takes the a-d diagonal).
void WriteIndices(const SGeometry& geometry)
{
    const size_t columns = geometry.nColumns;
    const size_t rows = geometry.nRows;
    const FX_CUSTOMVERTEXL* vertices = GeometryVertices(geometry);
    int32_t* out = GeometryIndices(geometry);
    for (size_t i = 0; i + 1 < rows; ++i) {
        for (size_t j = 0; j + 1 < columns; ++j) {
            // With 4 columns, row 1 and column 2 give a = 6, b = 7, c = 10 and d = 11.
            const size_t a = i * columns + j;
            const size_t b = a + 1;
            const size_t c = a + columns;
            const size_t d = c + 1;
            const float depthAD = std::fabs(vertices[a].position.z - vertices[d].position.z);
            const float depthBC = std::fabs(vertices[b].position.z - vertices[c].position.z);
            // Both splits wind their triangles in the same direction, so the choice per cell does
            // not flip a face. If z is 0 at a, 0.2 at d, 0 at b and 1 at c, the depths are 0.2 and
            // 1 and the a-d split is used.
            const size_t triangles[2][6] = {{a, c, d, a, d, b}, {a, c, b, c, d, b}};
            for (size_t n : triangles[depthAD > depthBC ? 1 : 0])
                *out++ = int32_t(n);
        }
    }
}

float VertexDepth(const FX_CUSTOMVERTEXL* vertices, const int* indices, int at)
{
    return vertices[indices[at]].position.z;
}

} // namespace

int Mesh1(SGeometry geometry)
{
    // One column or row is refused too: texture coordinates divide by columns - 1 and
    // rows - 1, and the edge normals need a neighbouring row and column.
    if (!geometry.pBuffer || geometry.nKind != FX_GEOMETRY_MESH)
        return 0;
    if (geometry.nColumns < 2 || geometry.nColumns > FX_GEOMETRY_MAX_COLUMNS)
        return 0;
    if (geometry.nRows < 2 || geometry.nRows > FX_GEOMETRY_MAX_ROWS)
        return 0;
    WriteVertices(geometry);
    WriteNormals(geometry);
    WriteIndices(geometry);
    return 1;
}

int ComputeFaceNormal(FX_POINT_3D* a, FX_POINT_3D* b, FX_POINT_3D* c, FX_POINT_3D* normal)
{
    return UnitFaceNormal(*a, *b, *c, *normal) ? 1 : 0;
}

// The difference is complete before it is stored, so result may be first or second.
void VectorOffset(FX_POINT_3D* first, FX_POINT_3D* second, FX_POINT_3D* result)
{
    *result = Offset(*first, *second);
}

void VectorGetNormal(FX_POINT_3D* first, FX_POINT_3D* second, FX_POINT_3D* result)
{
    *result = Cross(*first, *second);
}

int VectorNormalize(FX_POINT_3D* vector, FX_POINT_3D* result)
{
    return Normalize(*vector, *result) ? 1 : 0;
}

int PointNormalize(D3DXVECTOR3* point)
{
    // The root is at least 1, so it can be divided by. The result has unit length when z is 1 or
    // -1, as in CalcFigure: (2, 2, -1) is divided by 3.
    const float length = std::sqrt(point->x * point->x + point->y * point->y + 1.0f);
    point->x /= length;
    point->y /= length;
    point->z /= length;
    return 1;
}

int CalcFigureVertexCount(unsigned kind)
{
    // The ring size is odd in each case, so the first and last points both fall on an even step
    // and share a radius. Kind 3 gives 2 x 5 + 1 = 11 ring points, 12 with the centre.
    int ring = 21;
    if (kind <= 1)
        ring = 5;
    else if (kind <= 10)
        ring = 2 * (int(kind) + 2) + 1;
    return ring + 1;
}

// The array needs room for CalcFigureVertexCount(nKind) vertices.
int CalcFigure(FX_CUSTOMVERTEXL* vertices, SGeometry* geometry, double factor)
{
    const int ring = CalcFigureVertexCount(geometry->nKind) - 1;
    const double tipRadius = factor * 2.0 + 1.0;
    // The larger radius, made positive because a factor below -0.5 turns tipRadius negative.
    // Dividing by it keeps the texture coordinates within 0 to 1; factor 1 gives 3.
    const double extent = std::fmax(std::fabs(tipRadius), 1.0);

    FX_CUSTOMVERTEXL& centre = vertices[0];
    centre.position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    centre.normal = D3DXVECTOR3(0.0f, 0.0f, -1.0f);
    centre.color = 0xFFFFFFFFu;
    centre.tu = 0.5f;
    centre.tv = 0.5f;

    // Equal angle steps over the whole turn; the last point lands on the first.
    const double step = 2.0 * std::numbers::pi / double(ring - 1);
    for (int k = 0; k < ring; ++k) {
        const double radius = (k % 2 == 0) ? tipRadius : 1.0;
        const double sine = std::sin(step * k);
        const double cosine = std::cos(step * k);
        FX_CUSTOMVERTEXL& vertex = vertices[1 + k];
        vertex.position = D3DXVECTOR3(float(radius * sine), float(radius * cosine), 0.0f);
        // Tilted outwards: the farther the point, the flatter its normal.
        vertex.normal = D3DXVECTOR3(float(10.0 * radius * sine), float(10.0 * radius * cosine), -1.0f);
        PointNormalize(&vertex.normal);
        vertex.color = 0xFFFFFFFFu;
        vertex.tu = float(0.5 + 0.5 * radius * sine / extent);
        vertex.tv = float(0.5 + 0.5 * radius * cosine / extent);
    }
    return 1;
}

// Each pass carries the greatest remaining depth to its end. The strict comparison leaves entries
// of equal depth in their order.
void ZSort_Vert(FX_CUSTOMVERTEXL* vertices, int* indices, int first, int end)
{
    for (int pass = end - 1; pass > first; --pass) {
        for (int k = first; k < pass; ++k) {
            if (VertexDepth(vertices, indices, k) > VertexDepth(vertices, indices, k + 1))
                std::swap(indices[k], indices[k + 1]);
        }
    }
}

void BSort_Vert(FX_CUSTOMVERTEXL* vertices, int* indices, int first, int end)
{
    if (end - first < 2)
        return;
    // Taken before the swaps, as the middle entry may move. Depths 5, 1, 3, 2, 4 give pivot 3 and
    // split into 1, 2 and 3, 5, 4.
    const float pivot = VertexDepth(vertices, indices, first + (end - first) / 2);
    int split = first;
    for (int k = first; k < end; ++k) {
        if (VertexDepth(vertices, indices, k) < pivot)
            std::swap(indices[k], indices[split++]);
    }
    ZSort_Vert(vertices, indices, first, split);
    ZSort_Vert(vertices, indices, split, end);
}

void Sort_Eq(FX_CUSTOMVERTEXL* vertices, int* indices, int first, int end)
{
    int k = first;
    while (k < end && VertexDepth(vertices, indices, k) != 0.0f)
        ++k;
    // The depth is looked up through the old entry before that entry is overwritten.
    while (k < end && VertexDepth(vertices, indices, k) == 0.0f) {
        indices[k] = k;
        ++k;
    }
}
