#pragma once
// A geometry request over a buffer of exactly the size the renderer allocates, so any
// write past it shows under the sanitizer. Positions default to x = column, y = row, z = 0.
#include "effect/FxGeometry.h"

#include <cstring>
#include <vector>

struct GeometryGrid {
    std::vector<unsigned char> buffer;
    SGeometry request;

    GeometryGrid(unsigned columns, unsigned rows, unsigned kind)
        : buffer(size_t(GeometryBufferSize(columns, rows)), 0xAB)
    {
        request.nColumns = columns;
        request.nRows = rows;
        request.nKind = kind;
        request.pBuffer = buffer.empty() ? nullptr : buffer.data();
        for (unsigned i = 0; i < rows; ++i)
            for (unsigned j = 0; j < columns; ++j)
                SetPoint(j, i, {float(j), float(i), 0.0f}, {1.0f, 1.0f, 1.0f});
    }

    size_t Index(unsigned column, unsigned row) const { return size_t(row) * request.nColumns + column; }
    void SetPoint(unsigned column, unsigned row, FX_POINT_3D position, FX_POINT_3D value)
    {
        GeometryPositions(request)[Index(column, row)] = position;
        GeometryValues(request)[Index(column, row)] = value;
    }
    const FX_CUSTOMVERTEXL& Vertex(unsigned column, unsigned row) const
    {
        return GeometryVertices(request)[Index(column, row)];
    }
    std::vector<int> Indices(size_t count) const
    {
        const int32_t* first = GeometryIndices(request);
        return std::vector<int>(first, first + count);
    }
};
