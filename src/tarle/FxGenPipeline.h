#pragma once
// The gradient generator: draws a grey-level map from a tagFULL_GEN_DATA block by walking its
// tree (whole map -> two halves -> two cells each), every level drawing its children into its
// area, then tiling and post-processing the result, all in doubles on one working plane. The
// entry points convert the plane at the end and differ only in the output type. The noise
// step reseeds the calling thread's generator, so one thread generates one map at a time.
//
// Every stage takes (width, height, pitch, record, plane, aspect, flag); pitches count
// elements; the trailing flag is passed on and never read.
#include "tarle/FxGenData.h"

#include <cstdint>

// Entry points. They write nothing when the block or the output is null, when the area does
// not fit (width or height below 1, pitch below width, a size beyond size_t), when the block
// fails FxCheckGenBlock, or when the working plane cannot be allocated. Values are clamped to
// 0..1 before they are stored.
void GenTarle_8(int width, int height, int pitch, const tagFULL_GEN_DATA* block, unsigned char* out, double aspect, int flag);
void GenTarle_12(int width, int height, int pitch, const tagFULL_GEN_DATA* block, uint16_t* out, double aspect, int flag);
void GenTarle_16(int width, int height, int pitch, const tagFULL_GEN_DATA* block, uint16_t* out, double aspect, int flag);
void GenTarle_32F(int width, int height, int pitch, const tagFULL_GEN_DATA* block, float* out, double aspect, int flag);

// Tree stages.
void fTileMix4(int width, int height, int pitch, const tagFULL_GEN_DATA* block, double* plane, double aspect, int flag);
void fPost4(int width, int height, int pitch, const tagFULL_GEN_DATA* block, double* plane, double aspect, int flag);
void fMix4(int width, int height, int pitch, const tagFULL_GEN_DATA* block, double* plane, double aspect, int flag);
void fTileMix2(int width, int height, int pitch, const tagTWO_GEN_DATA* half, double* plane, double aspect, int flag);
void fPost2(int width, int height, int pitch, const tagTWO_GEN_DATA* half, double* plane, double aspect, int flag);
void fMix(int width, int height, int pitch, const tagTWO_GEN_DATA* half, double* plane, double aspect, int flag);
void fTileGen(int width, int height, int pitch, const tagGENFX_DATA* cell, double* plane, double aspect, int flag);
void fPostG(int width, int height, int pitch, const tagGENFX_DATA* cell, double* plane, double aspect, int flag);

// Steps on a plane.
void fTile(int width, int height, int pitch, const tagTILE_DATA* tile, double* plane);
void fTileH(int width, int height, int pitch, const tagTILE_DATA* tile, double* plane);
void fTileV(int width, int height, int pitch, const tagTILE_DATA* tile, double* plane);
void fTileT(int width, int height, int pitch, const tagTILE_DATA* tile, double* plane);
void fLevels(int width, int height, int pitch, double* plane);
void fGamma(int width, int height, int pitch, double* plane, double exponent);
void fCtm(int width, int height, int pitch, double* plane, double repeat, double phase);
// A = A x t + B x (1 - t).
void fAdd(int width, int height, int pitchA, int pitchB, double* a, const double* b, double t);
// A = op(A, B): 1 |A - B|, 2 A x B, 3 larger, 4 smaller; other modes leave A.
void fOpp(int width, int height, int pitchA, int pitchB, double* a, const double* b, int mode);

// The tile grid a tiling record lays over a width x height area.
struct FxTileGrid {
    int tileW = 0, tileH = 0;  // size of the first tile, never larger than the area
    int columns = 0, rows = 0;
    bool valid = false;  // false: the level draws nothing
};
FxTileGrid FxComputeTileGrid(int width, int height, const tagTILE_DATA& tile);
