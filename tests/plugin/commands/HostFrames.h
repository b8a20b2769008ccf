#pragma once
// Both sides of a frame comparison: a picture of 8-bit levels handed to the simulated host in
// any of its pixel formats and to fxrender as raw BGRA at its depth, the engine's own frame
// of a resource or preset file through fxrender, and the largest difference between a host
// world and that frame.
#include "fxhost/FxHostWorld.h"

#include <cstdint>
#include <string>
#include <vector>

// Four 8-bit levels a pixel, blue, green, red, alpha, rows packed, top row first.
struct LevelPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

// A picture with gradients and a pattern that differs with the seed; opaque.
LevelPicture PatternPicture(int width, int height, uint32_t seed);
// The picture in a host world of the format: levels k become k / 255 in the format's range.
FxHostWorld HostPicture(const LevelPicture& picture, PF_PixelFormat format);
// Raw BGRA of the picture at 1, 2 or 4 (k / 255) bytes a channel, as the engine receives it
// from the host: After Effects' 16-bit levels (0..32768) scaled up to 0..65535, Premiere's
// full 16-bit levels as they are.
std::string RawPicture(const LevelPicture& picture, int depth, bool afterEffects = false);

// The engine's frame of a preset file through the build's fxrender (RenderWithTool).
std::vector<uint8_t> EngineFrame(const std::string& preset, const std::vector<std::string>& rawInputs, int width,
    int height, int depth, double completion, std::string& errors);

// The largest channel difference (0 to 1) between a host world and a raw BGRA frame at the
// depth; 16-bit frames in the host's own 16-bit levels.
double LargestDifference(const PF_EffectWorld& world, const std::vector<uint8_t>& frame, int depth);
// The same against a host world.
double LargestDifference(const PF_EffectWorld& world, const PF_EffectWorld& other);

// The format of a host kind at a depth of 8, 16 or 32 bits.
PF_PixelFormat HostFormat(bool premiere, int bits);
