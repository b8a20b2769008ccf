#pragma once
// A real plug-in build as a reopened project meets it, for the reopened-project harness and its
// seeds: the Tessaro build from the build tree, loaded by the simulated host as After Effects,
// with the project's render server installed below the scratch root and chosen by the render
// settings, and two small layers, so the frames it draws are really rendered.
#include "fxhost/FxHost.h"

#include <cstdint>
#include <vector>

struct FuzzProject {
    FxHost host{FxHostKind::AfterEffects};
    FxHostInstance* like = nullptr;  // the set-up instance whose parameters a reopened one takes
};

// The process's project, set up on first use (global, parameter and sequence set-up of one
// instance); null when the build cannot be loaded or set up.
FuzzProject* FuzzOpenProject();

// Opens the flattened record as a saved project does (sequence re-set-up), refreshes the
// parameter panel, changes a parameter, renders one frame and lets the instance go.
void FuzzReopen(FuzzProject& project, const std::vector<uint8_t>& record);

// Records the plug-in itself flattened: as set up, after a panel refresh, and with a gradient
// map chosen and a preset item remembered.
std::vector<std::vector<uint8_t>> FuzzProjectRecords(FuzzProject& project);
