#pragma once
// The preset side of the shell as the panel commands call it: the current settings as an
// instance block, and loading a preset file or a gradient map into the instance.
// FxPresetRoutes.cpp holds stand-ins (the resource effect's block stands for the current
// settings; a preset file is checked and not applied; a gradient map is remembered by path);
// the preset reading and applying files replace that one file.
#include "plugin/api/EffectApi.h"

#include <cstddef>

// Bytes of a settings buffer: a block stays below 64 KiB.
constexpr size_t FX_SETTINGS_BUFFER = 0x10000;

// Writes the instance block for one frame (the host's values at the current time) into
// `destination`, which holds FX_SETTINGS_BUFFER bytes; the block's total length, 0 on failure.
// `size` is the input's height << 16 | width from the render command, 0 from the smart render.
int GetTData(PF_InData* in_data, PF_OutData* out_data, void* destination, PF_ParamDef* params[], int size);
// Writes the instance block of the instance's current settings (values and keyframes) into
// `destination`, which holds at least FX_SETTINGS_BUFFER bytes; the block's total length, 0 on
// failure. `word` is 0 from the panel; `preview` asks for progress keys on an unkeyed progress
// slider.
int GetSData(PF_InData* in_data, PF_OutData* out_data, void* destination, PF_ParamDef* params[], int word,
    int preview);
// Loads the preset file at path into the instance's parameters; 1 when the file was a preset
// of this effect's kind that could be read.
int LoadPresetFile(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], const char* path);
// Makes the file at path the instance's gradient map (the reference kept in the sequence
// data); 1 when the reference was written.
int LoadTarleFile(PF_InData* in_data, void* unused1, void* unused2, const char* path);
