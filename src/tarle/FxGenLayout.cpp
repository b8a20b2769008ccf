// Compile-time proof that the generator records keep their file layout.
#include "tarle/FxGenData.h"

// Stops the build when a field moves, naming type and field in the message. The field may be a
// nested path such as two1.gen1.gen, which offsetof accepts here.
#define FX_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

// The sums below rest on these two sizes.
static_assert(sizeof(double) == 8 && sizeof(int32_t) == 4);

// Reserved fields have no line of their own; their neighbours and the total size fix them. Here
// nGrainMode ends at 64, and 192 reserved bytes make 256.
static_assert(sizeof(tagPOST_DATA1) == 256);
FX_AT(tagPOST_DATA1, dAmount, 0);
FX_AT(tagPOST_DATA1, dGrainX, 8);
FX_AT(tagPOST_DATA1, dGrainY, 16);
FX_AT(tagPOST_DATA1, dContrast, 24);
FX_AT(tagPOST_DATA1, dRelief, 40);
FX_AT(tagPOST_DATA1, dReliefAngle, 48);
FX_AT(tagPOST_DATA1, nGrainMode, 60);

// 24 bytes of header fields plus the 256-byte noise record. The integers sit in pairs, so no
// double needs padding in front of it.
static_assert(sizeof(tagPOST_DATA) == 280);
FX_AT(tagPOST_DATA, bNoNoise, 0);
FX_AT(tagPOST_DATA, dGamma, 8);
FX_AT(tagPOST_DATA, nPostMode, 16);
FX_AT(tagPOST_DATA, noise, 24);

// The four mirror pairs take 72 to 104, two integers reach 112, and 16 reserved bytes complete
// 128.
static_assert(sizeof(tagTILE_DATA) == 128);
FX_AT(tagTILE_DATA, dRamp, 24);
FX_AT(tagTILE_DATA, nCountX, 64);
FX_AT(tagTILE_DATA, nCountY, 68);
FX_AT(tagTILE_DATA, aMirror, 72);
FX_AT(tagTILE_DATA, nMode, 104);
FX_AT(tagTILE_DATA, bExact, 108);

static_assert(sizeof(tagMIX_DATA) == 72);
FX_AT(tagMIX_DATA, nMode, 0);
FX_AT(tagMIX_DATA, dBalance, 8);
FX_AT(tagMIX_DATA, dRepeat, 16);
FX_AT(tagMIX_DATA, dPhase, 24);
FX_AT(tagMIX_DATA, bLevels, 32);

// The parameters at64 and at72 name the two doubles that differ between these kinds; the rest must
// coincide, because fGenFillDefault and the block checker reach every kind through data1.
#define FX_WAVE_KIND(type, at64, at72)   \
    static_assert(sizeof(type) == 256);  \
    FX_AT(type, dRatio, 0);              \
    FX_AT(type, dCenterX, 8);            \
    FX_AT(type, dCenterY, 16);           \
    FX_AT(type, nNorm, 32);              \
    FX_AT(type, dScale, 40);             \
    FX_AT(type, dOffset, 48);            \
    FX_AT(type, bMirror, 56);            \
    FX_AT(type, at64, 64);               \
    FX_AT(type, at72, 72);               \
    FX_AT(type, dAmp1, 80);              \
    FX_AT(type, dFreq1, 88);             \
    FX_AT(type, dPhase1, 96);            \
    FX_AT(type, dAmp2, 104);             \
    FX_AT(type, dFreq2, 112);            \
    FX_AT(type, dPhase2, 120);           \
    FX_AT(type, nWave, 128);             \
    FX_AT(type, bFit, 132)
FX_WAVE_KIND(tagGEN_DATA1, dGamma, dBase);
FX_WAVE_KIND(tagGEN_DATA2, dGamma, dTwist);
FX_WAVE_KIND(tagGEN_DATA3, dCurve, dAngle);

// The polygon record departs from the others at 36, where nSides replaces a reserved integer, and
// from 80 on, so bFit lies at 84 instead of 132.
static_assert(sizeof(tagGEN_DATA4) == 256);
FX_AT(tagGEN_DATA4, dRatio, 0);
FX_AT(tagGEN_DATA4, dCenterX, 8);
FX_AT(tagGEN_DATA4, dCenterY, 16);
FX_AT(tagGEN_DATA4, nNorm, 32);
FX_AT(tagGEN_DATA4, nSides, 36);
FX_AT(tagGEN_DATA4, dScale, 40);
FX_AT(tagGEN_DATA4, dOffset, 48);
FX_AT(tagGEN_DATA4, bMirror, 56);
FX_AT(tagGEN_DATA4, dPinch, 64);
FX_AT(tagGEN_DATA4, dRotation, 72);
FX_AT(tagGEN_DATA4, bAlternate, 80);
FX_AT(tagGEN_DATA4, bFit, 84);

// The union starts at 8, after nType and its reserved partner: 8 + 256 = 264.
static_assert(sizeof(tagGEN_DATA) == 264);
FX_AT(tagGEN_DATA, nType, 0);
FX_AT(tagGEN_DATA, data1, 8);
FX_AT(tagGEN_DATA, data4, 8);

// 128 + 280 + 264 = 672.
static_assert(sizeof(tagGENFX_DATA) == 672);
FX_AT(tagGENFX_DATA, tile, 0);
FX_AT(tagGENFX_DATA, post, 128);
FX_AT(tagGENFX_DATA, gen, 408);

// The cells start after 128 + 280 + 72 = 480 bytes, and each adds 672: 1152, then 1824.
static_assert(sizeof(tagTWO_GEN_DATA) == 1824);
FX_AT(tagTWO_GEN_DATA, tile, 0);
FX_AT(tagTWO_GEN_DATA, post, 128);
FX_AT(tagTWO_GEN_DATA, mix, 408);
FX_AT(tagTWO_GEN_DATA, gen1, 480);
FX_AT(tagTWO_GEN_DATA, gen2, 1152);

// The top records take 280 + 128 + 280 + 72 = 760 bytes, and each half adds 1824: 2584, then 4408.
static_assert(sizeof(tagFULL_GEN_DATA) == 4408);
FX_AT(tagFULL_GEN_DATA, extra, 0);
FX_AT(tagFULL_GEN_DATA, tile, 280);
FX_AT(tagFULL_GEN_DATA, post, 408);
FX_AT(tagFULL_GEN_DATA, mix, 688);
FX_AT(tagFULL_GEN_DATA, two1, 760);
FX_AT(tagFULL_GEN_DATA, two2, 2584);
// Absolute positions readers address directly.
FX_AT(tagFULL_GEN_DATA, two1.post, 888);
FX_AT(tagFULL_GEN_DATA, two1.mix, 1168);
FX_AT(tagFULL_GEN_DATA, two1.gen1.tile, 1240);
FX_AT(tagFULL_GEN_DATA, two1.gen1.post, 1368);
FX_AT(tagFULL_GEN_DATA, two1.gen1.gen, 1648);
FX_AT(tagFULL_GEN_DATA, two1.gen1.gen.data1, 1656);
// Start of the cell's data plus the field's own offset: 1656 + 132.
FX_AT(tagFULL_GEN_DATA, two1.gen1.gen.data1.bFit, 1788);
FX_AT(tagFULL_GEN_DATA, two1.gen2.tile, 1912);
FX_AT(tagFULL_GEN_DATA, two1.gen2.post, 2040);
FX_AT(tagFULL_GEN_DATA, two1.gen2.gen, 2320);
FX_AT(tagFULL_GEN_DATA, two2.post, 2712);
FX_AT(tagFULL_GEN_DATA, two2.mix, 2992);
FX_AT(tagFULL_GEN_DATA, two2.gen1.tile, 3064);
FX_AT(tagFULL_GEN_DATA, two2.gen1.post, 3192);
FX_AT(tagFULL_GEN_DATA, two2.gen1.gen, 3472);
FX_AT(tagFULL_GEN_DATA, two2.gen2.tile, 3736);
FX_AT(tagFULL_GEN_DATA, two2.gen2.post, 3864);
FX_AT(tagFULL_GEN_DATA, two2.gen2.gen, 4144);
// 4152 + 256 = 4408, so the last polygon record ends exactly with the block.
FX_AT(tagFULL_GEN_DATA, two2.gen2.gen.data4, 4152);
