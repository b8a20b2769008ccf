#pragma once
// One frame of the render commands on its way to the render front: what the host's pixel
// format means for the front (bytes per pixel, the record's format bits, the preview's channel
// order), the timing words of the frame record, and the hand-over of a filled record to the
// global render front. The render commands hold the render lock `crs` around FxSubmitFrame;
// the global front renders one frame at a time, and a frame that finds it busy goes through a
// temporary front of its own that lives for that frame.
#include "plugin/api/EffectApi.h"
#include "renderlink/FxAdapter.h"

#include <cstdint>

// What a host pixel format means for a frame. `known` is false for anything but the six
// formats the hosts hand over; such a frame is refused.
struct FxPixelFormatInfo {
    bool known = false;
    int bytesPerPixel = 4;
    uint32_t formatBits = 0;  // 0x100 16-bit channels, 0xA00 float channels
    int channelOrder = 0;     // preview capture: 1 alpha first (After Effects), 0 Premiere
};
FxPixelFormatInfo FxPixelFormatOf(PF_PixelFormat format);

// Filter modes of the frame record.
constexpr uint32_t FX_FILTER_ONE_INPUT = 0x10001;
constexpr uint32_t FX_FILTER_TWO_INPUTS = 0x10008;
// Field bits of the record's pixel format: the whole frame, or one field.
constexpr uint32_t FX_FIELD_WHOLE = 3;
constexpr uint32_t FX_FIELD_UPPER = 1;
constexpr uint32_t FX_FIELD_LOWER = 2;

// Whether an effect type takes a second input (transitions 16, two-input filters 2).
inline bool FxTwoInputs(uint32_t effectType) { return effectType == 16 || effectType == 2; }

// The buffer that serves as a frame's second input.
struct FxSecondInput {
    void* pixels = nullptr;
    int32_t rowbytes = 0;
    bool direct = false;      // the second layer's own pixels
    bool clearAlpha = false;  // input 1 stands in for a missing layer: its alpha is cleared
};

// The frame record of one frame, all other words 0 (no region: the front does its own tiling).
// `height` counts frame lines (twice the buffer's rows for one field); `outputPixels` is where
// the frame starts in the output buffer.
tagDSADAPTER FxFrameRecord(bool twoInputs, const FxPixelFormatInfo& format, uint32_t fieldBits, int32_t width,
    int32_t height, const PF_EffectWorld& input1, const FxSecondInput& second, const PF_EffectWorld& output,
    void* outputPixels, void* block);

// Frames a second: time scale / time step, a step or scale of 0 counted as 1, held in 3..120.
int32_t FxFrameRate(uint32_t timeScale, int32_t timeStep);
// Fills the timing words (rate, duration, current frame) and the pixel aspect of a record from
// the input data with the given time step (a step of 0 counts as 1).
void FxFillTiming(tagDSADAPTER& record, const PF_InData* in_data, int32_t timeStep);

// Hands the record to the global render front, or to a temporary one while the global one is
// busy. The caller holds `crs`. 1 when the output holds the rendered frame; 0 when the frame
// was not rendered (the front then leaves the output as it was).
int FxSubmitFrame(tagDSADAPTER& record, int hostKind, bool afterEffects);
