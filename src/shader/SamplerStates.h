#pragma once
// Turns the sampler state word of an effect sampler into GL texture parameters. The word
// packs four 3-bit codes: wrap across (bits 0-2), wrap down (4-6), minification (8-10) and
// magnification (12-14). Wrap codes: 1 "Wrap", 2 "Mirror", 3 "Clamp", 4 "Border", anything
// else clamps to the edge. Filter codes: 1 "None" (the texture keeps its filter), 2 "Point",
// 3 "Linear", 4 "Anisotropic"; a "MaxAnisotropy" above 1 adds 4 to both filter codes.
#include <cstdint>

// GL wrap mode for a 3-bit wrap code.
uint32_t FxSamplerWrapMode(uint32_t code);

struct SSamplerFilter {
    uint32_t filter;   // GL filter, or 0 to leave the texture's filter as it is
    bool anisotropic;  // filter with the driver's highest anisotropy
};
// GL filter for a 3-bit filter code.
SSamplerFilter FxSamplerFilter(uint32_t code);

// The anisotropy that samplers asking for it get on the current context: the driver's limit,
// or 0 where the driver has no anisotropic filtering worth using.
float FxSamplerMaxAnisotropy();

// Sets wrap, filters and anisotropy of the 2D texture bound to the active unit. maxAnisotropy
// is the driver's limit, or 0 when it offers no anisotropic filtering.
void FxApplySamplerState(uint32_t state, float maxAnisotropy);
