#pragma once
// A geometry request over a buffer of exactly the size the renderer allocates, so any
// write past it shows under the sanitizer. Positions default to x = column, y = row, z = 0.
#include "effect/FxGeometry.h"

#include <cstring>
#include <string>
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

// Runs a builder on a request of the given shape over a buffer big enough for a grid one
// larger each way; the builder must refuse (0) and leave every byte as it was. Returns the
// mismatches as text (empty when the builder behaved).
template <typename Builder>
std::string RefusalMismatch(Builder build, unsigned columns, unsigned rows, unsigned kind, bool withBuffer)
{
    GeometryGrid grid(columns + 1, rows + 1, kind);
    const std::vector<unsigned char> before = grid.buffer;
    SGeometry request = grid.request;
    request.nColumns = columns;
    request.nRows = rows;
    if (!withBuffer)
        request.pBuffer = nullptr;
    std::string mismatch;
    if (build(request) != 0)
        mismatch += "accepted ";
    if (grid.buffer != before)
        mismatch += "wrote ";
    return mismatch;
}
