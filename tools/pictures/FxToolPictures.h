#pragma once
// Pictures as the command-line tools and their tests handle them: PNG files read and written as
// 8-bit RGBA (and written as 16-bit grey), and BGRA pixels at the engine's depths (1 byte a channel, 2 bytes for 16-bit,
// 4 bytes for float), rows top first.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FxToolPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // 8-bit, top row first
};

// Reads a PNG (or any picture stb_image reads); false, with "cannot read PATH: REASON" in
// `error` when given, when it cannot be read or decoded, declares a size beyond the engine's
// picture limits (checked before decoding), or is a PNG with a chunk whose check sum does not
// match.
bool FxReadPicture(const std::string& path, FxToolPicture& picture, std::string* error = nullptr);
// The same at 16 bits a channel: 16-bit files as they are, 8-bit files widened (level × 257).
bool FxReadPicture16(const std::string& path, int& width, int& height, std::vector<uint16_t>& rgba,
    std::string* error = nullptr);
// The same levels in the decoder's own buffer, handed over without a copy (null when the
// picture cannot be read, as above).
struct FxFreeDecodedPicture {
    void operator()(uint16_t* pixels) const;
};
using FxDecodedPicture16 = std::unique_ptr<uint16_t[], FxFreeDecodedPicture>;
FxDecodedPicture16 FxDecodePicture16(const std::string& path, int& width, int& height, std::string* error = nullptr);
// Writes the picture as a PNG file through FxWriteOutputFile (no partial file on failure);
// false, with "cannot write PATH: REASON" in `error` when given.
bool FxWritePng(const std::string& path, const FxToolPicture& picture, std::string* error = nullptr);
// The bytes of a PNG file of the picture (8-bit RGBA); false when it cannot be encoded.
bool FxEncodePng(const FxToolPicture& picture, std::string& bytes);
// The same for width x height pixels of 16-bit RGBA levels, top row first, as a 16-bit PNG.
bool FxEncodePng16(int width, int height, const std::vector<uint16_t>& rgba, std::string& bytes);
// The same with the rows filled one at a time (`fill` writes row y's width x 4 levels), so
// that no 16-bit copy of the whole picture is made.
bool FxEncodePng16Rows(int width, int height, const std::function<void(int y, uint16_t* rgba)>& fill,
    std::string& bytes);
// Writes width x height 16-bit grey levels, top row first, as a one-channel 16-bit PNG, in the
// same way; false when the levels do not match the size or the file cannot be written.
bool FxWriteGreyPng16(const std::string& path, int width, int height, const std::vector<uint16_t>& levels,
    std::string* error = nullptr);

// 8-bit BGRA channels at a depth: 16-bit levels 257 times the 8-bit level, float level / 255.
std::vector<uint8_t> FxBgraAtDepth(const std::vector<uint8_t>& bgra8, int depth);
// BGRA channels at a depth back to 8 bits, rounded; float outside 0 to 1 clamped, NaN as 0.
std::vector<uint8_t> FxBgraTo8Bit(const std::vector<uint8_t>& bgra, int depth);
// BGRA channels at a depth as 16-bit levels: 8-bit widened (level × 257), float outside 0 to 1
// clamped, NaN as 0.
std::vector<uint16_t> FxBgraTo16Bit(const std::vector<uint8_t>& bgra, int depth);
// The same for `channels` channels from `bgra` into `levels`.
void FxBgraTo16Bit(const uint8_t* bgra, size_t channels, int depth, uint16_t* levels);
// Swaps the first and third channel of every pixel: RGBA to BGRA and back.
std::vector<uint8_t> FxSwapRedBlue(std::vector<uint8_t> pixels);
