#pragma once
// The preset side of the shell as the panel commands call it: the current settings as an
// instance block, and loading a preset file or a gradient map into the instance.
// FxPresetRoutes.cpp holds stand-ins (the resource effect's block stands for the current
// settings; a preset file is checked and not applied; a gradient map is remembered by path);
// the preset reading and applying files replace that one file.
#include "plugin/FxParamRead.h"
#include "plugin/api/EffectApi.h"

#include <cstddef>

// Loads the preset file at path into the instance's parameters; 1 when the file was a preset
// of this effect's kind that could be read.
int LoadPresetFile(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], const char* path);
// Makes the file at path the instance's gradient map (the reference kept in the sequence
// data); 1 when the reference was written.
int LoadTarleFile(PF_InData* in_data, void* unused1, void* unused2, const char* path);
