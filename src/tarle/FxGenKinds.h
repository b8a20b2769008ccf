#pragma once
// The four generator kinds that draw a cell of the gradient generator: radial, angular,
// linear and polygon, the first three optionally modulated by two waves. They write every
// value of a width x height area of a plane of doubles (pitch in elements) and leave it to
// the pipeline to tile, mix and convert. Each finishes with the shared scale, offset and
// wrap-or-fold step, so a raw value outside 0..1 repeats the pattern.
#include "tarle/FxGenData.h"

void fGen(int width, int height, int pitch, const tagGEN_DATA* gen, double* plane, double aspect, int flag);
void fGen1(int width, int height, int pitch, const tagGEN_DATA1* data, double* plane, double aspect, int flag);
void fGen2(int width, int height, int pitch, const tagGEN_DATA2* data, double* plane, double aspect, int flag);
void fGen3(int width, int height, int pitch, const tagGEN_DATA3* data, double* plane, double aspect, int flag);
void fGen4(int width, int height, int pitch, const tagGEN_DATA4* data, double* plane, double aspect, int flag);

// Wave shapes, one period over 2 pi (saw and tri rise from 0 at 0 to 1 at pi).
double sinp(double t);
double tri(double t);
double saw(double t);
double squ(double t);

// The common finish: v x scale + offset, then folded back (mirror) or wrapped into 0..1.
double FxGenFinish(double v, double scale, double offset, int mirror);
