#pragma once
// The transition that runs on the processor instead of the graphics card (effect ID 0x50101).
// One source breaks into pixels or blocks that start at their own times, fly along parabolas
// and vanish over the other source; run backwards, the incoming source assembles. The engine's
// FxTrm reads the settings at the clip time (FxTrmClipTime, FxTrmReadValues) and hands them,
// with its three frames, to FxTrmDraw; FxTrmFillHeader turns the values into the settings
// record and EffectTrm moves the pixels, asking GetValue (tarle/FxMixers.h) for the per-pixel
// control values. Everything is rebuilt on every call, the random sequence
// included (FxSrand(1234)), so a frame renders the same every time; two transitions must not
// run at once on one thread.
#include "effect/FxFrame.h"
#include "foundation/FxResult.h"

#include <cstdint>

class CFxEffect;

constexpr uint32_t FX_TRM_EFFECT_ID = 0x50101;

// Where the control value of a pixel comes from: GetValue's kind (0..3 channels of the
// moving picture, 4..7 of the destination, 8..13 ramps, 14 a constant 0), its invert flag,
// repeat counts (below 1 count as 1) and mirror flags.
struct tagFXCONTROLSOURCE {
    int32_t nKind;
    int32_t bInvert;
    int32_t nRepeatX;
    int32_t nRepeatY;
    int32_t bMirrorX;
    int32_t bMirrorY;
};

// The settings record: 106 words, zero but for those named. Levels are 0..255 unless said.
struct tagFXINFOHEADER {
    int32_t nReserved0;
    int32_t bBlockCounts;  // 1: nBlockX/nBlockY count blocks across and down; 0: sizes in pixels
    int32_t nReserved2[3];
    int32_t nScanOrder;  // bit 0: rows last to first; bit 1: columns last to first
    int32_t nReserved6;
    int32_t nSpeedRange;  // span of the speed table
    int32_t nSpeedJitter;  // share of chance (against the control value) in a speed
    int32_t nSpeedSplit;  // weight of the vertical speed against the horizontal one
    int32_t nDirX;  // horizontal speed table centre, 0..256: index base 384 - v
    int32_t nDirY;  // vertical speed table centre, 0..256: index base v + 128
    int32_t nSpeedBase;  // smallest speed
    int32_t nEase;  // time curve exponent (127 - v) / 64
    int32_t nReserved14[2];
    int32_t nGravityY;  // vertical acceleration v / 8
    int32_t nGravityX;  // horizontal acceleration (128 - v) / 4
    int32_t nStartSpread;  // spread of the start times over the transition
    int32_t nStartJitter;  // share of chance (against the control value) in a start time
    int32_t nLifeBase;  // smallest flying time
    int32_t nLifeJitter;  // random part of the flying time
    int32_t nBlockX;  // block width or count across (at least 1 is used)
    int32_t nBlockY;  // block height or count down
    tagFXCONTROLSOURCE srcMoveX;
    tagFXCONTROLSOURCE srcMoveY;
    tagFXCONTROLSOURCE srcStart;
    int32_t nReserved42[64];
};
static_assert(sizeof(tagFXINFOHEADER) == 106 * 4);

// How a parameter's value becomes a record word: trunc(v x 255 + 0.1), trunc(v x 256 + 0.1),
// trunc(v + 0.1), or the integer as it is.
enum FX_TRM_STORE { FX_TRM_TIMES_255, FX_TRM_TIMES_256, FX_TRM_TIMES_1, FX_TRM_INTEGER };

struct tagFXTRM_PARAM {
    uint32_t id;  // the engine parameter
    int word;  // its word in tagFXINFOHEADER
    FX_TRM_STORE store;
    int32_t defaultWord;
};

// The record's parameters in ID order: 15 read as doubles (0x8050 ... 0x8120, with 0x8071
// between 0x8070 and 0x8080), then 20 read as integers (0x8130 ... 0x8260).
constexpr int FX_TRM_AMOUNTS = 15;
constexpr int FX_TRM_WORDS = 20;
extern const tagFXTRM_PARAM g_FxTrmParams[FX_TRM_AMOUNTS + FX_TRM_WORDS];

constexpr uint32_t FX_TRM_ID_COMPLETION = 0x8010;  // double
constexpr uint32_t FX_TRM_ID_DIRECTION = 0x8020;  // integer
constexpr uint32_t FX_TRM_ID_START = 0x8030;  // double
constexpr uint32_t FX_TRM_ID_END = 0x8040;  // double

// What FxTrm reads, each at the clip time: amounts[i] is the double of g_FxTrmParams[i],
// words[i] the integer of g_FxTrmParams[FX_TRM_AMOUNTS + i]. A fresh record holds values
// that store the record's defaults, so a parameter the effect does not define can simply be
// left unread.
struct tagFXTRM_VALUES {
    tagFXTRM_VALUES();

    double completion = 0;  // P
    int32_t direction = 0;  // 0: source 1 breaks up over source 2; others: source 2 assembles
    double start = 0;  // A
    double end = 1;  // B
    double amounts[FX_TRM_AMOUNTS];
    int32_t words[FX_TRM_WORDS];
};

// The time at which FxTrm reads its parameters: active frame / (duration - 1), or 0.5 for a
// clip shorter than 2 frames.
double FxTrmClipTime(int duration, int activeFrame);

// The values of the effect's parameters at normalised time t. A parameter the effect does not
// define keeps its default; one of another type than expected gives its first bytes, read
// through a buffer as large as any parameter value.
tagFXTRM_VALUES FxTrmReadValues(CFxEffect& effect, double t);

// The record: defaults, then every value stored by its conversion.
void FxTrmFillHeader(const tagFXTRM_VALUES& values, tagFXINFOHEADER* header);

// Draws the transition for one field (the selector FxTrm was given) into the destination.
// The pixel size follows the destination's flags: float with 16-byte pixels gives 16, else
// 16-bit channels give 8, else no format flag gives 4; float alone or 16 bytes alone is not
// drawn. The sources are read with the destination's pixel size and must be at least as
// large as the destination field. The virtual transition lasts N = trunc(duration / (B - A))
// frames (none when B equals A), of which the clip shows A x N to B x N.
// Returns 0 when it drew, FX_FAIL (as an int) with the destination untouched when a field is
// missing or empty, the format is not supported, the sources are smaller than the destination
// or a row size is not a whole number of 32-bit words wide enough for a row.
int FxTrmDraw(const CFxFrame& source1, const CFxFrame& source2, const CFxFrame& destination, int field,
    int duration, int activeFrame, const tagFXTRM_VALUES& values);

// Moves the pixels of `moving` over `destination`, which already holds the other picture.
// Pitches count 32-bit words and may be negative; pixels are 4, 8 or 16 bytes. `position`
// runs from 0 (nothing has started) to `count`, the transition's length in frames; without a
// length (count 0 or less) a later position shows the other picture alone. A time scale
// without a non-negative solution also leaves the other picture alone. The line factor goes
// to GetValue. Nothing is drawn for null pictures, an empty size or another pixel size.
void EffectTrm(const unsigned char* moving, int movingPitch, unsigned char* destination, int destinationPitch,
    int height, int width, const tagFXINFOHEADER* header, double position, double count, int lineFactor,
    unsigned pixelSize);

// The older form, for 4-byte pixels, whose time curve runs over position / (count - 1) when
// count is above 1. Nothing in the engine calls it.
void Effect1(const unsigned char* moving, int movingPitch, unsigned char* destination, int destinationPitch,
    int height, int width, const tagFXINFOHEADER* header, int position, int count, int lineFactor);
