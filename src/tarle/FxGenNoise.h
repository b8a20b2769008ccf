#pragma once
// The noise step of the gradient generator: plain uniform noise, or a grain picture built
// from random bytes, shaped by a tone curve, zoomed to a grain size and smeared along the
// map's own slopes, then blended into the values. It reseeds the engine's per-thread
// generator with 1234 on every call, so a block always draws the same grain.
#include "tarle/FxGenData.h"

#include <cstdint>

void fNoise(int width, int height, int pitch, const tagPOST_DATA1* noise, double* plane, double aspect, int flag);

// Bilinear sample of a byte plane at 16.16 position (x, y); lastX and lastY are the last
// column and row indices, rowLength the bytes per row. The "nc" form wraps the integer
// position to 16 bits and limits it to the plane; the "c" form clamps it to 0..last.
unsigned char g_get_grey_iv_nc(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* plane, int rowLength);
unsigned char g_get_grey_iv_c(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* plane, int rowLength);

// Horizontal and vertical central differences of a plane of doubles, clamped at the edges.
double get_h_g_c(int lastX, int lastY, int x, int y, const double* plane, int pitch);
double get_v_g_c(int lastX, int lastY, int x, int y, const double* plane, int pitch);

// The grain's tone curve for a contrast above 0.005: 256 byte levels pulled toward mid-grey.
void FxNoiseContrastTable(double contrast, unsigned char table[256]);
