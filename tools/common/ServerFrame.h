#pragma once
// One frame of an instance block through the render server program, as a plug-in asks for
// it: the block, one or two source pictures and the completion in the request, the result read
// back from the output plane. Shared by the packaging tests and the gallery tool.
#include "common/RenderClient.h"

#include <cstdint>
#include <string>
#include <vector>

struct ServerFrame {
    int width = 0;
    int height = 0;
    int depth = 1;                          // bytes a channel: 1, 2 or 4 (float)
    double completion = 0.5;                // 0 to 1 in a clip of 1001 frames at 25 a second
    std::vector<const uint8_t*> sources;    // BGRA pictures at the depth, top row first
};

// The number of source pictures an instance block's effect takes: two for a transition or a
// two-input filter, else one.
int BlockInputs(const std::string& block);

// Renders the frame; false when the block is no instance block, the server did not answer or
// a size is wrong. `output` receives width x height BGRA pixels at the depth.
bool RenderThroughServer(RenderClient& client, const std::string& server, const std::string& block,
    const ServerFrame& frame, std::vector<uint8_t>& output);
