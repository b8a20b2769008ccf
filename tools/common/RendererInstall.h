#pragma once
// The render front's surroundings for its tests and benchmarks: the project's own render
// server program and render library laid out below the root as the install lays them out,
// render settings written into the shared folder's machine store, a two-input test effect, and
// host frames with padded rows.
#include "renderlink/FxAdapter.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The install's renderer folder ("System/CR") below the root, with both bundles pointing at
// the built program and library.
std::string InstallRenderers();
// The shared System folder with an "lm.reg" holding these render settings (and nothing else).
std::string WriteRenderSettings(const std::map<std::string, uint32_t>& settings);

// A two-input transition that shows input 2 through: red from input 1, green, blue and alpha
// from input 2.
std::string ShowSecondSource();

// A host frame: inputs and output at the host's pixel size, rows padded beyond the picture.
struct HostFrame {
    HostFrame(int width, int height, int pixelSize, int inputs, uint32_t seed);
    tagDSADAPTER Record(const std::string& block);
    // The output's picture bytes, row after row, without the padding.
    std::vector<uint8_t> Picture() const;

    int width, height, pixelSize, inputs, pitch;
    std::vector<uint8_t> input1, input2, output;
};
