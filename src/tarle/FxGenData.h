#pragma once
// The parameter block of the procedural gradient generator, tagFULL_GEN_DATA (4408 bytes).
// It is the payload of ".trg" gradient files and is copied between file and memory byte for
// byte, so every offset below is a file format: the static_asserts pin each one. The block is
// a tree: the whole map mixes two halves, each half mixes two generator cells, and every level
// carries its own tiling and post-processing record. Reserved fields are written as zero and
// never read.
#include <cstddef>
#include <cstdint>

struct tagPOST_DATA1 {
    double dAmount;       // share of noise, 0..1; below 0.005 no noise
    double dGrainX;       // horizontal grain size
    double dGrainY;       // vertical grain size
    double dContrast;     // tone curve of the grain bytes
    double reserved0;
    double dRelief;       // strength of the smear along the map's slope
    double dReliefAngle;  // degrees added to the slope direction
    int32_t reserved1;
    int32_t nGrainMode;   // 0 smooth, 1 blocky, 2 smooth with the second law
    unsigned char reserved2[192];
};

struct tagPOST_DATA {
    int32_t bNoNoise;  // nonzero skips the noise step
    int32_t reserved0;
    double dGamma;     // exponent applied to every value
    int32_t nPostMode; // written 0, not read
    int32_t reserved1;
    tagPOST_DATA1 noise;
};

struct tagTILE_MIRROR {
    int32_t nFlipX;
    int32_t nFlipY;
};

struct tagTILE_DATA {
    double reserved0[3];
    double dRamp;  // 0 full tile levels .. 1 plain repetition
    unsigned char reserved1[32];
    int32_t nCountX;  // tiles across; 0 draws nothing
    int32_t nCountY;  // tiles down
    tagTILE_MIRROR aMirror[4];  // per tile class: column parity + 2 x row parity
    int32_t nMode;   // 0 plain, 1..4 ramps, 5..34 level patterns
    int32_t bExact;  // nonzero: exactly nCountX x nCountY copies on a fractional grid
    unsigned char reserved2[16];
};

struct tagMIX_DATA {
    int32_t nMode;  // 0 crossfade, 1 difference, 2 product, 3 lighter, 4 darker
    int32_t reserved0;
    double dBalance;  // 0 first source .. 1 second source
    double dRepeat;   // repeat factor of the final fold
    double dPhase;    // phase of the final fold
    int32_t bLevels;  // nonzero stretches the used range to 0..1
    unsigned char reserved1[36];
};

// Radial kind (nType 0).
struct tagGEN_DATA1 {
    double dRatio;
    double dCenterX;
    double dCenterY;
    double reserved0;
    int32_t nNorm;
    int32_t reserved1;
    double dScale;
    double dOffset;
    int32_t bMirror;
    int32_t reserved2;
    double dGamma;
    double dBase;
    double dAmp1;
    double dFreq1;
    double dPhase1;
    double dAmp2;
    double dFreq2;
    double dPhase2;
    int32_t nWave;
    int32_t bFit;
    unsigned char reserved3[120];
};

// Angular kind (nType 1): the radial layout with a spiral twist at 72.
struct tagGEN_DATA2 {
    double dRatio;
    double dCenterX;
    double dCenterY;
    double reserved0;
    int32_t nNorm;
    int32_t reserved1;
    double dScale;
    double dOffset;
    int32_t bMirror;
    int32_t reserved2;
    double dGamma;
    double dTwist;
    double dAmp1;
    double dFreq1;
    double dPhase1;
    double dAmp2;
    double dFreq2;
    double dPhase2;
    int32_t nWave;
    int32_t bFit;
    unsigned char reserved3[120];
};

// Linear kind (nType 2): profile curve at 64, direction in half-turns at 72.
struct tagGEN_DATA3 {
    double dRatio;
    double dCenterX;
    double dCenterY;
    double reserved0;
    int32_t nNorm;
    int32_t reserved1;
    double dScale;
    double dOffset;
    int32_t bMirror;
    int32_t reserved2;
    double dCurve;
    double dAngle;
    double dAmp1;
    double dFreq1;
    double dPhase1;
    double dAmp2;
    double dFreq2;
    double dPhase2;
    int32_t nWave;
    int32_t bFit;
    unsigned char reserved3[120];
};

// Polygon kind (nType 3).
struct tagGEN_DATA4 {
    double dRatio;
    double dCenterX;
    double dCenterY;
    double reserved0;
    int32_t nNorm;
    int32_t nSides;  // clamped to 2..32 by the generator
    double dScale;
    double dOffset;
    int32_t bMirror;
    int32_t reserved1;
    double dPinch;     // each side's normal turns by dPinch x 90 degrees
    double dRotation;  // turns; only the fractional part counts
    int32_t bAlternate;
    int32_t bFit;
    unsigned char reserved2[168];
};

struct tagGEN_DATA {
    uint32_t nType;  // 0 radial, 1 angular, 2 linear, 3 polygon; other values draw nothing
    int32_t reserved0;
    union {
        tagGEN_DATA1 data1;
        tagGEN_DATA2 data2;
        tagGEN_DATA3 data3;
        tagGEN_DATA4 data4;
    };
};

struct tagGENFX_DATA {
    tagTILE_DATA tile;
    tagPOST_DATA post;
    tagGEN_DATA gen;
};

struct tagTWO_GEN_DATA {
    tagTILE_DATA tile;
    tagPOST_DATA post;
    tagMIX_DATA mix;
    tagGENFX_DATA gen1;
    tagGENFX_DATA gen2;
};

struct tagFULL_GEN_DATA {
    tagPOST_DATA extra;  // receives post defaults; the generator never reads it
    tagTILE_DATA tile;
    tagPOST_DATA post;
    tagMIX_DATA mix;
    tagTWO_GEN_DATA two1;
    tagTWO_GEN_DATA two2;
};

// Default fillers. fFullFillDefault ignores a null block; the others take a valid record.
void fFullFillDefault(tagFULL_GEN_DATA* block);
void fGenFillDefault(tagGEN_DATA* gen);  // for the kind already in nType
void fTileFillDefault(tagTILE_DATA* tile);
void fMixFillDefault(tagMIX_DATA* mix);
void fPostFillDefault(tagPOST_DATA* post);

// Validation of a block that came from outside (a file). Only fields the generator would
// read for this block are looked at: reserved bytes, the "extra" record, parameters of cells
// with an unknown kind and sub-trees a balance excludes may hold anything, as they draw
// nothing. Refused: NaN or infinite numbers, negative tile counts or counts above
// kFxGenMaxTileCount, and a zero ellipse ratio (a division by zero).
constexpr int32_t kFxGenMaxTileCount = 4096;

enum class FxGenBlockStatus {
    Valid,
    NotFinite,
    BadTileCount,
    ZeroRatio,
};

struct FxGenBlockCheck {
    FxGenBlockStatus status = FxGenBlockStatus::Valid;
    size_t offset = 0;  // byte offset of the first refused field in the block
    bool ok() const { return status == FxGenBlockStatus::Valid; }
};

FxGenBlockCheck FxCheckGenBlock(const tagFULL_GEN_DATA& block);
const char* FxGenBlockStatusText(FxGenBlockStatus status);

// Pixel areas handed to the generator: width and height at least 1, the pitch (in elements)
// at least the width, and height x pitch elements of the given size addressable in size_t.
bool FxGenAreaFits(int width, int height, int pitch, size_t elementSize);
