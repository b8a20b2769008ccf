#pragma once
// Host parameter definitions and keyframes. The shell reads a parameter's definition at the
// current time (or averaged over the clip for an integrating slider), reads and writes a
// parameter's whole keyframe list (presets that carry animation) and puts the two-key progress
// animation on a layer. Keyframes exist in After Effects only, through the AEGP suites and the
// plug-in's AEGP id; in Premiere Pro only a parameter's current value is set. Every function
// acquires and releases its own suites and keeps nothing between calls; a failed host call
// stops the calls after it and leaves the host's animation as far as it got.
#include "plugin/api/EffectApi.h"

// A keyframe entry: the time as a fraction 0..1 of the layer (or of a range of it), then four
// value components (one-dimensional values use the first, points the first two, colours
// alpha, red, green, blue from 0 to 1).
typedef double FxKeyEntry[5];
// Keyframe lists hold at most 127 keys; a reader's buffer holds 128 entries (5,120 bytes).
constexpr int FX_MAX_KEYS = 127;
constexpr int FX_KEY_BUFFER_ENTRIES = 128;

// Set around a preset load by the command dispatch: fit the keys that GetParamKeys reads into
// the given range of the layer.
extern int autoscale;

// The definition of host parameter `index` at the current time: the array's entry when an
// array is given (index below in_data->num_params), else checked out and in again. 1 when
// filled; 0 for index 0, no in-data or a failed check-out.
int GetParamDef(int index, PF_InData* in_data, PF_ParamDef* def, PF_ParamDef* params[]);

// The mean of a float slider over the clip: its values at 0, L, 2L, ... below the current time
// (L the local time step; only time 0 when L is 0 or not below the current time), stored as
// def's value. Later samples copy their definition into def. Stops at the first failed check-out
// or check-in; a failed sample is not part of the mean. 1 with the mean; 0 with def untouched
// for index 0, no in-data, a negative current time, a time step <= 0 or no sample read.
int GetSliderIntegral(int index, PF_InData* in_data, PF_ParamDef* def);

// Premiere Pro: sets the parameter's current value (in the array) from entries[0] and marks it
// changed. After Effects (with an AEGP id): deletes the stream's keyframes, then puts one
// keyframe per entry at in point + duration x (start + f x span), f the entry's clamped time
// (entries last to first and 1 - f when reversed), or with no entries sets the static value
// from entries[0]. Does nothing for more than 127 entries, no entries, index 0 or no in-data.
// Always 0.
int SetParamKeys(int index, int count, const FxKeyEntry* entries, PF_InData* in_data, PF_ParamDef* params[],
    AEGP_PluginID aegpid, double start, double span, int reverse);

// Reads the stream's keyframes (After Effects) as entries of fractions of the layer, keys last
// to first and 1 - f when reversed. A first entry after the layer start is preceded by one at
// time 0 with its values. With autoscale on and a span neither 0 nor 1, the entries are
// fitted into the range [start, start + span]. Without keys entry 0 gets the value at time 0
// and the result is 0; otherwise the number of entries. 0 for a limit over 127, no output,
// index 0, no in-data or no AEGP id.
int GetParamKeys(int index, int limit, FxKeyEntry* entries, PF_InData* in_data, AEGP_PluginID aegpid,
    double start, double span, int reverse);

// Keyframe count of the parameter's stream; 0 on any failure.
int GetParamNumKeys(int index, PF_InData* in_data, AEGP_PluginID aegpid);

// Flags of SetProgressKeys: ease code in bits 0-3 (0..9).
constexpr uint32_t FX_PROGRESS_EASE = 0xF;
constexpr uint32_t FX_PROGRESS_WHOLE = 0x10000000;      // keys at the layer's start and end
constexpr uint32_t FX_PROGRESS_WHOLE_ALT = 0x20000000;  // bits 29-30 equal to 01: the same
constexpr uint32_t FX_PROGRESS_FIT = 0x40000000;        // fitted to the second layer
constexpr uint32_t FX_PROGRESS_OUT = 0x80000000;        // out-transition

// After Effects: replaces the progress slider's keyframes by a two-key run (in: 100 at 0.0,
// 0 at 0.1; out: 0 at 0.9, 100 at 1.0 of the layer), eased by the code. Does nothing in
// Premiere Pro, for index 0, no in-data, no AEGP id or an ease code above 9. Always 0.
int SetProgressKeys(int index, uint32_t flags, PF_InData* in_data, AEGP_PluginID aegpid);
