#pragma once
// Preset and gradient-map files loaded into the current instance on the host's interface
// thread: a preset (".qiva", ".qivt") is an instance block behind the settings signature whose
// description is applied to the host parameters (LoadPresetFile, LoadPreset); a gradient map
// (a ".qivs" reference file, a picture or a ".trg" gradient) becomes the instance's gradient-map
// reference, which the next frame hands to the engine (LoadTarleFile). Blocks go through the
// strict block reader before anything of them is used.
#include "plugin/params/FxParamRead.h"
#include "plugin/api/EffectApi.h"

#include <cstddef>

// Loads the preset file at path into the instance's parameters: its first 64 KiB after the
// signature (an extra block cut off there is dropped) handed to LoadPreset. 1 when the preset
// was applied; 0 for an empty path, a file that is not a regular file or cannot be read, a
// signature not beginning "Qivra", a block the reader refuses, and whatever LoadPreset refuses.
int LoadPresetFile(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], const char* path);

// Applies the instance block held in `size` bytes through UpdateUI. 1 when its description was
// applied; 0, with the instance unchanged, for a missing block, global or sequence data, a
// resource effect not loaded, a block the reader refuses, a block of another effect (its
// file-name hash differs from the resource block's), one without description text, a text
// that does not inflate or is 65536 bytes or longer, or a description that is not XML.
// The 3D and browser builds hand the block to their own loader, which stores it.
int LoadPreset(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], void* block, size_t size);

// Makes the file at path the instance's gradient map (the reference kept in the sequence
// data): a ".qivs" file names the reference in its first 512 bytes (up to its first NUL); a
// picture or ".trg" file that opens is referenced by its path. 1 when the reference was
// written; 0 with it unchanged for a path of no or more than 259 characters, another
// extension, or a file that cannot be read. The two pointers are not read.
int LoadTarleFile(PF_InData* in_data, void* unused1, void* unused2, const char* path);
