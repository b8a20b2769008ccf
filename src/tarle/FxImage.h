#pragma once
// Image decoding for gradient maps: any format the image reader recognises by content, as
// 8-bit RGBA rows, top row first, and pictures stored with 16 bits a channel also at their
// full precision. Only regular files are opened, and pictures wider or higher
// than kFxImageMaxSide are refused before their pixels are decoded.
#include <cstdint>
#include <memory>

constexpr int kFxImageMaxSide = 16384;

struct FxImageDeleter {
    void operator()(unsigned char* pixels) const;
    void operator()(uint16_t* pixels) const;
};
using FxImagePixels = std::unique_ptr<unsigned char, FxImageDeleter>;
using FxImagePixels16 = std::unique_ptr<uint16_t, FxImageDeleter>;

// The decoded pixels (width x height x 4 bytes), or null when the file is not a regular
// file, cannot be decoded or is too large. PNM pictures of 16 bits a channel are refused: the
// reader cannot decode them.
FxImagePixels FxDecodeImageRGBA(const char* path, int* width, int* height);

// A picture stored with 16 bits a channel (PNG, PSD) as 16-bit RGBA (width x height x 4
// levels); null for every other picture, which FxDecodeImageRGBA reads, and for the files it
// refuses.
FxImagePixels16 FxDecodeImageRGBA16(const char* path, int* width, int* height);
// The picture's size as its header states it, without decoding its pixels; false when the
// file is not a regular file or not a picture the reader knows.
bool FxImageSize(const char* path, int* width, int* height);
