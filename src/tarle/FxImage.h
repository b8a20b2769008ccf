#pragma once
// Image decoding for gradient maps: any format the image reader recognises by content, as
// 8-bit RGBA rows, top row first. Only regular files are opened, and pictures wider or higher
// than kFxImageMaxSide are refused before their pixels are decoded.
#include <cstdint>
#include <memory>

constexpr int kFxImageMaxSide = 16384;

struct FxImageDeleter {
    void operator()(unsigned char* pixels) const;
};
using FxImagePixels = std::unique_ptr<unsigned char, FxImageDeleter>;

// The decoded pixels (width x height x 4 bytes), or null when the file is not a regular
// file, cannot be decoded or is too large.
FxImagePixels FxDecodeImageRGBA(const char* path, int* width, int* height);
