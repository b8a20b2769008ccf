#pragma once
// The engine's own frame of a preset or resource file through fxrender, the project's
// command-line renderer: what a frame of the plug-in is compared with.
#include <cstdint>
#include <string>
#include <vector>

// fxrender's frame at the completion of its 1001-frame clip at 25 frames a second: the block
// file over raw BGRA inputs of the size at the depth (bytes a channel), the frame as raw BGRA
// at the depth; empty on failure, with fxrender's messages in `errors`. The rows are handed
// over as the plug-in hands the host's rows to the renderer: the frame record does not mark
// them top-down, so the first row in memory is the picture's bottom row for the engine.
std::vector<uint8_t> RenderWithTool(const std::string& fxrender, const std::string& block,
    const std::vector<std::string>& rawInputs, int width, int height, int depth, double completion,
    std::string& errors);
