#pragma once
// The progress window of a preset: the span of the layer that the instance's own progress
// animation covers. Saving a preset (GetSData) reads keyframes relative to it and applying one
// (UpdateUI) puts the preset's keyframes into it, so a preset made on a short transition fits
// a long one. The window comes from the keyframes of the effect's own progress slider (when the
// description has one) or of the shell's "Progress" slider in its main-progress role. After
// Effects only: Premiere keeps no keyframes.
#include "plugin/params/FxGlobalData.h"
#include "plugin/params/FxParamKeys.h"
#include "plugin/api/EffectApi.h"

struct FxProgressWindow {
    double start = 0;   // fraction of the layer where the window begins
    double span = 1;    // its length as a fraction of the layer
    int reverse = 0;    // 1: keys are placed last to first (a falling progress)
};

// The window for the instance. Callers decide whether a window is wanted at all (After
// Effects, with the panel's auto-scale or reverse switch on); this reads:
// - with `rprogress` set: the first and last keyframe of the first float slider record marked
//   0x10, reversed when `iprogress` is set;
// - otherwise, with `autoscale` set: a ramp of the record marked 0x100 (the "Progress" slider)
//   from below 1 to above 99 (rising) or back (falling), between its last key at one end and
//   its first key at the other.
// Anything else, or fewer than 2 or more than 127 keys, gives the whole layer, not reversed
// (with `rprogress`, reversed as `iprogress` asks). `keys` holds FX_KEY_BUFFER_ENTRIES entries.
FxProgressWindow FxChooseProgressWindow(PF_InData* in_data, const my_global_data& global, FxKeyEntry* keys);
