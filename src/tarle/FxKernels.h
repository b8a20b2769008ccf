#pragma once
// Resampling kernels: place a map into a destination picture, moving its centre, zooming it
// so it still covers the destination, rotating it about the centre of the sampled window,
// mirroring and inverting it, with bilinear samples at 16.16 fixed-point positions (upper 16
// bits the pixel, lower 16 the fraction; 0 is the centre of the first pixel; all position
// arithmetic wraps at 32 bits). The gradient-map class renders its regions and delay grids
// with the float-source members; the others form a small library with the same interfaces.
//
// Each kernel is a wrapper that packs its arguments into a record and hands its row worker
// ("_MP") to DoFxMultiProcess with the destination height as the row count; the worker draws
// the rows of its job from the record alone, so any split of the rows gives the same
// picture. Wrappers return 0 when drawn, 1 when refused (a null buffer, a size below 1, or a
// pitch below its width).
#include "foundation/FxMultiProcess.h"

#include <cstdint>

// Argument record of the rotating kernels, in the wrapper's order.
struct tagMOVE_CENTER_R_DATA {
    int W, H, P;
    const void* source;
    int DW, DH, DP;
    void* destination;
    double x, y, angle;
    int oversize, flags, invert;
};

// Argument record of the moving kernels, in the wrapper's order.
struct tagMOVE_CENTER_DATA {
    int W, H, P;
    const void* source;
    int DW, DH, DP;
    void* destination;
    float x, y;
    int flags, invert;
};

// Rotating kernels.
int MoveCenterRF8(int W, int H, int P, const float* source, int DW, int DH, int DP, unsigned char* destination,
                  double x, double y, double angle, int oversize, int flags, int invert);
int MoveCenterRF16(int W, int H, int P, const float* source, int DW, int DH, int DP, uint16_t* destination,
                   double x, double y, double angle, int oversize, int flags, int invert);
int MoveCenterRFF(int W, int H, int P, const float* source, int DW, int DH, int DP, float* destination,
                  double x, double y, double angle, int oversize, int flags, int invert);
int MoveCenterSRF16(int W, int H, int P, const float* source, int DW, int DH, int DP, uint16_t* destination,
                    double x, double y, double angle, int oversize, int flags, int invert);
int MoveCenterR(int W, int H, int P, const unsigned char* source, int DW, int DH, int DP, unsigned char* destination,
                double x, double y, double angle, int oversize, int flags, int invert);
int MoveCenterR16(int W, int H, int P, const uint16_t* source, int DW, int DH, int DP, uint16_t* destination,
                  double x, double y, double angle, int oversize, int flags, int invert);

// Moving kernels.
int MoveCenterF8(int W, int H, int P, const float* source, int DW, int DH, int DP, unsigned char* destination,
                 float x, float y, int flags, int invert);
int MoveCenterF16(int W, int H, int P, const float* source, int DW, int DH, int DP, uint16_t* destination,
                  float x, float y, int flags, int invert);
int MoveCenterFF(int W, int H, int P, const float* source, int DW, int DH, int DP, float* destination,
                 float x, float y, int flags, int invert);
int MoveCenterSF16(int W, int H, int P, const float* source, int DW, int DH, int DP, uint16_t* destination,
                   float x, float y, int flags, int invert);
int MoveCenter(int W, int H, int P, const unsigned char* source, int DW, int DH, int DP, unsigned char* destination,
               float x, float y, int flags, int invert);
int MoveCenter16(int W, int H, int P, const uint16_t* source, int DW, int DH, int DP, uint16_t* destination,
                 float x, float y, int flags, int invert);
int MoveCenterC(int W, int H, int P, const uint32_t* source, int DW, int DH, int DP, uint32_t* destination,
                float x, float y, int flags, int invert);
int MoveCenterFFC(int W, int H, int P, const float* source, int DW, int DH, int DP, float* destination,
                  float x, float y, int flags, int invert);

// Row workers.
unsigned MoveCenterRF8_MP(tagFX_MP_RANGE* job);
unsigned MoveCenterRF16_MP(tagFX_MP_RANGE* job);
unsigned MoveCenterRFF_MP(tagFX_MP_RANGE* job);
unsigned MoveCenterSRF16_MP(tagFX_MP_RANGE* job);
unsigned MoveCenterR_MP(tagFX_MP_RANGE* job);
unsigned MoveCenterR16_MP(tagFX_MP_RANGE* job);
unsigned MoveCenterF8_MP(tagFX_MP_RANGE* job);
unsigned MoveCenterF16_MP(tagFX_MP_RANGE* job);
unsigned MoveCenterFF_MP(tagFX_MP_RANGE* job);
unsigned MoveCenterSF16_MP(tagFX_MP_RANGE* job);
unsigned MoveCenter_MP(tagFX_MP_RANGE* job);
unsigned MoveCenter16_MP(tagFX_MP_RANGE* job);
unsigned MoveCenterC_MP(tagFX_MP_RANGE* job);
unsigned MoveCenterFFC_MP(tagFX_MP_RANGE* job);

// Bilinear samplers: (last column, last row, position x, position y, source, pitch).
// "_c" samplers clamp the cell at both ends; "_nc" samplers rely on the moving kernels'
// positions never passing the far end (they still hold the cell there, so a hostile
// position cannot read outside the map); "256" samplers take 20.12 positions.
float get_grey_ivf_c(int lastX, int lastY, int32_t x, int32_t y, const float* source, int pitch);
unsigned char get_grey_iv_c(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* source, int pitch);
uint16_t get_grey16_iv_c(int lastX, int lastY, int32_t x, int32_t y, const uint16_t* source, int pitch);
unsigned char get_grey_iv_nc(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* source, int pitch);
uint16_t get_grey16_iv_nc(int lastX, int lastY, int32_t x, int32_t y, const uint16_t* source, int pitch);
uint32_t get_color_iv_c(int lastX, int lastY, int32_t x, int32_t y, const uint32_t* source, int pitch);
void get_colorF_iv_c(int lastX, int lastY, int32_t x, int32_t y, const float* source, int pitch, float* result);
int16_t get_grey16s_iv_c(int lastX, int lastY, int32_t x, int32_t y, const int16_t* source, int pitch);
uint64_t get_color16_iv_c(int lastX, int lastY, int32_t x, int32_t y, const uint64_t* source, int pitch);
unsigned char get_grey_iv256_c(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* source, int pitch);
unsigned char get_grey_iv256_cz(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* source, int pitch);
uint32_t get_color_iv256_c(int lastX, int lastY, int32_t x, int32_t y, const uint32_t* source, int pitch);
