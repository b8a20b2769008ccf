#pragma once
// Plain records the system passes around: three- and four-float vectors (mesh vertices,
// shader uniforms and mesh colours), and a point and a size in 64-bit integers.
#include <cstdint>

// Default construction leaves the components unset, like the other plain vertex records.
struct D3DXVECTOR3 {
    float x, y, z;

    D3DXVECTOR3() = default;
    D3DXVECTOR3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};
static_assert(sizeof(D3DXVECTOR3) == 12);

struct D3DXVECTOR4 {
    float x, y, z, w;

    D3DXVECTOR4() = default;
    D3DXVECTOR4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    explicit D3DXVECTOR4(const float* values) : x(values[0]), y(values[1]), z(values[2]), w(values[3]) {}
    operator float*() { return &x; }
    operator const float*() const { return &x; }
};
static_assert(sizeof(D3DXVECTOR4) == 16);

struct CPoint {
    int64_t x = 0;
    int64_t y = 0;
    CPoint() = default;
    CPoint(int x_, int y_) : x(x_), y(y_) {}
};

struct CSize {
    int64_t cx = 0;
    int64_t cy = 0;
    CSize() = default;
    CSize(int cx_, int cy_) : cx(cx_), cy(cy_) {}
};

// A point in the host's user-interface coordinates, as the interface operations pass it.
struct tagPOINT {
    int32_t x = 0;
    int32_t y = 0;
};
