#pragma once
// Per-pixel routines for software transitions: grey conversion, mixing two pixels by an
// amount, transition look-up tables built from a position and edge widths and applied to
// whole pictures, RGB to studio-range YUV, and the control-value picker. Pixels pack channel i
// of a 32-bit pixel in bits 8i..8i+7 (of a 64-bit pixel in bits 16i..16i+15); where colours
// are named, channel 2 is red, 1 green and 0 blue. All integer arithmetic is unsigned.
#include "foundation/FxMultiProcess.h"

#include <cstdint>

unsigned grs(uint32_t c);
unsigned grs16(uint64_t c);

// Amounts: k 0..255 for 8-bit channels, 0..65535 for 16-bit ones; the top value means the
// first pixel alone.
uint32_t mix(uint32_t a, uint32_t b, unsigned k);
uint32_t mix_mp(uint32_t a, uint32_t b, unsigned k);
uint32_t mix_mb(uint32_t a, uint32_t b, unsigned k);
uint32_t mix_mw(uint32_t a, uint32_t b, unsigned k);
uint64_t mix16(uint64_t a, uint64_t b, unsigned k);
uint16_t mixg16(uint16_t a, uint16_t b, unsigned k);
// YUYV pairs (Y1, U, Y2, V from the lowest byte); k holds the first pixel's amount in bits
// 0..7 and the second's in bits 8..15.
uint32_t mix_yuyv(uint32_t a, uint32_t b, unsigned k);

uint32_t rgb_to_yuyv(uint32_t c);
uint32_t ccir_limit_rgb(uint32_t c);

// Transition tables: position p, ramp width b, band width c.
void fill_lut(double p, double b, double c, unsigned char* table);     // 256 bytes
void fill_lut12(double p, double b, double c, unsigned char* table);   // 4096 bytes
void fill_lut12S(double p, double b, double c, uint16_t* table);       // 4096 entries, 0..4095
void fill_lut16(double p, double b, double c, unsigned char* table);   // 65536 bytes
void FillWLUT_12(double p, double frequency, double c, double d, double rise, double fall, int16_t* table);

// Table appliers; pitches in bytes. They return DoFxMultiProcess's result, or 1 for a null
// buffer (and, for ApplyLUT_16S, a mask that is not 2^n - 1).
struct tagAPPLY_LUT_DATA {
    int width, height, sourcePitch;
    const void* source;
    int destinationPitch;
    void* destination;
    const void* table;
    int mask, offset;
};
int ApplyLUT(int width, int height, int sourcePitch, const unsigned char* source, int destinationPitch,
             unsigned char* destination, const unsigned char* table);
int ApplyLUT_12U(int width, int height, int sourcePitch, const uint16_t* source, int destinationPitch,
                 unsigned char* destination, const unsigned char* table);
int ApplyLUT_16U(int width, int height, int sourcePitch, const uint16_t* source, int destinationPitch,
                 unsigned char* destination, const unsigned char* table);
int ApplyLUT_16S(int width, int height, int sourcePitch, const int16_t* source, int destinationPitch,
                 int16_t* destination, const int16_t* table, int mask, int offset);
unsigned ApplyLUT_MP(tagFX_MP_RANGE* job);
unsigned ApplyLUT_12U_MP(tagFX_MP_RANGE* job);
unsigned ApplyLUT_16U_MP(tagFX_MP_RANGE* job);
unsigned ApplyLUT16S_MP(tagFX_MP_RANGE* job);

// Control value 0..255 of pixel (x, y) for software transitions. Kinds 0..3 read channels of
// the moving picture, 4..7 of the destination, 8..13 are ramps (diagonal, mirrored diagonal,
// anti-diagonal, mirrored anti-diagonal, horizontal, vertical), 14 and others give 0; repeat,
// mirror and invert flip the value per repeat. Pitches count 32-bit words and may be
// negative; pixels are 4, 8 or 16 bytes. Repeat counts and the line factor below 1 count as
// 1, so a reading never leaves the picture.
double GetValue(int x, int y, int width, int height, int kind, int repeatX, int repeatY, int mirrorX, int mirrorY,
                int invert, const uint32_t* moving, const uint32_t* destination, int movingPitch,
                int destinationPitch, int lineFactor, unsigned pixelSize);
// The same for 4-byte pixels, rows exactly width pixels long and a line factor of 1.
double GetValue(int x, int y, int width, int height, int kind, int repeatX, int repeatY, int mirrorX, int mirrorY,
                int invert, const uint32_t* moving, const uint32_t* destination);
