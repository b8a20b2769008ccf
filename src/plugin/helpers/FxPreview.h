#pragma once
// Preview frames for the preset browser: before the browser opens, the frames the effect sees
// now (its input layer and, for a transition, the second layer) are reduced to preview size
// and written as "hp1.bmp" and "hp2.bmp" (mode 0600) in the user's own folder below the shared
// System folder (FxUserExchangeFolder), where the browser reads them, so the browser previews
// presets on the user's own footage.
//
// File form: a 54-byte header ("BM", pixel offset 54, info header 40, width and height in
// their low 16 bits, height positive for bottom-up rows, 1 plane, 32 bits, no compression,
// every other field 0) followed by width x height 4-byte pixels, bottom row first. A pixel is
// the source pixel's four 8-bit channels in the source's memory order, reversed as a whole
// when the swap flag is set. The reduction is pure decimation: an aspect step of 2 for frames
// at least 2.34 times as wide as high, then the smallest step that brings the width under the
// target.
#include "plugin/api/EffectApi.h"

#include <cstdint>
#include <string>

constexpr int FX_PREVIEW_WIDTH = 959;
constexpr unsigned FX_BMP_HEADER_SIZE = 54;

// The 54-byte header of a preview file of that size.
std::string FxPreviewHeader(int width, int height);

// Captures the current frames of the instance (forwards to UpdatePreviewP).
int UpdatePreview(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);
// The host error met, 0 also when there is no global data or no input pixels; 512 for a pixel
// format outside the six the hosts use.
PF_Err UpdatePreviewP(PF_InData* in_data, PF_OutData* out_data);
// 0 when the first frame is missing or has no pixels, else GetPreviewF's result.
int GetPreview(int targetWidth, int bytesPerPixel, const PF_EffectWorld* first, const PF_EffectWorld* second,
    int swap);
// Writes both files: 1 when "hp1.bmp" was processed, 0 for an unusable frame or short memory.
int GetPreviewF(int targetWidth, int bytesPerPixel, const PF_EffectWorld* first, const PF_EffectWorld* second,
    int swap);
