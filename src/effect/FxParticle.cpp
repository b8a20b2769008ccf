/*
 * Checks the whole geometry request before the first write, then walks the grid row by row. One
 * running index k addresses the positions, the values and the vertices, so the three arrays must
 * share the same row-major order.
 */
#include "effect/FxParticle.h"

#include "effect/FxMesh.h"

#include <cstddef>

int Particle1(SGeometry geometry)
{
    if (!geometry.pBuffer)
        return 0;
    if (geometry.nKind != FX_GEOMETRY_MESH && geometry.nKind != FX_GEOMETRY_PARTICLES)
        return 0;
    if (geometry.nColumns == 0 || geometry.nColumns > FX_GEOMETRY_MAX_COLUMNS)
        return 0;
    if (geometry.nRows == 0 || geometry.nRows > FX_GEOMETRY_MAX_ROWS)
        return 0;

    const size_t columns = geometry.nColumns;
    const size_t rows = geometry.nRows;
    const FX_POINT_3D* positions = GeometryPositions(geometry);
    const FX_POINT_3D* colours = GeometryValues(geometry);
    FX_CUSTOMVERTEXL* vertices = GeometryVertices(geometry);
    for (size_t i = 0; i < rows; ++i) {
        // The half-cell offset moves the sample to the cell's centre: with 4 rows, row 0 gives
        // 0.125 and row 3 gives 0.875, so v stays off the texture's edges.
        const float v = float(i) / float(rows) + 0.5f / float(rows);
        for (size_t j = 0; j < columns; ++j) {
            const float u = float(j) / float(columns) + 0.5f / float(columns);
            const size_t k = i * columns + j;
            SetGridVertex(vertices[k], positions[k], u, v, geometry);
            // Red, green and blue from the point's value; alpha stays 0. The normal is
            // left as it was.
            vertices[k].color = GeometryColorByte(colours[k].x) | (GeometryColorByte(colours[k].y) << 8) |
                                (GeometryColorByte(colours[k].z) << 16);
        }
    }
    return 1;
}

int Particle2(SGeometry geometry)
{
    return Mesh1(geometry);
}
