#pragma once
// The browser builds (a transitions browser and an effects browser) carry no effect of their
// own that the user edits: their panel is two buttons, "Presets" (grab preview frames, pick an
// installed product, browse its preset library) and "More" (the getting-started page). Any
// product's preset can be loaded, as the stored effect block carries its effect; the instance
// remembers the library it last loaded from in the library name of its sequence data. These
// are those builds' own pieces of the browser launch, the panel commands, the changed-parameter
// command and the render commands; the shell's functions hand over to them by the build's kind.
#include "foundation/FxString.h"
#include "renderlink/client/FxChildProcess.h"
#include "plugin/api/EffectApi.h"

#include <cstddef>
#include <string>

// Characters of a library name the panel commands keep.
constexpr size_t FX_LIBRARY_NAME_MAX = 31;

// DoDllUI command 3 of the browser builds: unless bit 24 of the command word is set, the menu
// helper's installed-products menu picks the product's library (none picked: 0, no browser);
// with Option held (read first) the library swaps to its Premiere counterpart ending " AP", or
// back, when that folder exists (a folder shorter than 4 characters: 0, no browser). The
// browser then runs on it without a settings hand-off; 1 with the chosen preset's path in the
// folder, else 0. No "preset.qivi" is left behind. The browser is waited for as `wait` says.
int FxBrowseProducts(CFxString& folder, unsigned command, unsigned effectType, int x, int y,
    const FxChildWait& wait);

// The library name of a preset loaded from below the root folder (the shared root of all
// product libraries, ending in '/'): the first component of the path after the root, at most
// FX_LIBRARY_NAME_MAX characters; "" when the path does not lie below the root.
std::string FxLibraryNameOf(const std::string& path, const std::string& root);

// The instance's library name ("" without sequence data or a library name field) and setting
// it (cut to FX_LIBRARY_NAME_MAX characters; nothing without a field).
std::string FxLibraryName(const PF_InData* in_data);
void FxSetLibraryName(const PF_InData* in_data, const std::string& name);

// The second-input rule of one frame of the transitions browser: the build's dupI2, or 1 when
// the library name contains "Fondelle" (case as written), whose transitions are made to take
// the first layer for a missing second one. `name` holds at most `size` characters.
int FxFrameDupI2(const char* name, size_t size, int buildDupI2);

// The second-input rule of the frame the render commands are drawing: the transitions browser
// takes it from the instance's library name; every other build uses its dupI2.
int FxFrameDupI2(const PF_InData* in_data);
// The transitions browser draws no frame of an instance without sequence data (the render
// commands then end without an error and leave the output alone); true in every other case.
bool FxBrowserFrameReady(const PF_InData* in_data);

// The changed-parameter command for the two buttons (index 1 "Presets", 2 "More"): 1 when the
// index was one of them and was handled (the host is asked to render again), 0 otherwise.
int FxBrowserButton(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], int index);
