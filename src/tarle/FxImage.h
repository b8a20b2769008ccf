#pragma once
// Image decoding for gradient maps: any format the image reader recognises by content, as
// 8-bit RGBA rows, top row first, and pictures stored with 16 bits a channel also at their
// full precision. A picture file is read once, from one descriptor, and only when it is a
// regular file (FxReadImageFile); every check and the decoding then work on those bytes, so a
// file swapped for a pipe or another picture between them changes nothing. Pictures wider or
// higher than kFxImageMaxSide are refused before their pixels are decoded.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

constexpr int kFxImageMaxSide = 16384;
// Largest picture file read.
constexpr size_t kFxImageMaxFileBytes = size_t(512) << 20;

struct FxImageDeleter {
    void operator()(unsigned char* pixels) const;
    void operator()(uint16_t* pixels) const;
};
using FxImagePixels = std::unique_ptr<unsigned char, FxImageDeleter>;
using FxImagePixels16 = std::unique_ptr<uint16_t, FxImageDeleter>;

// A picture file's bytes: read once, never through a link, never waiting on a pipe; false
// (and no bytes) when the path names no regular file or one of more than kFxImageMaxFileBytes.
bool FxReadImageFile(const char* path, std::string& bytes);

// The decoded pixels (width x height x 4 bytes), or null when the bytes (or the file, read
// with FxReadImageFile) cannot be decoded or are too large. PNM pictures of 16 bits a channel are refused: the
// reader cannot decode them; so are PNG pictures whose first data chunk is empty and JPEG
// pictures with a Huffman table of more than 256 codes, which the reader mishandles.
FxImagePixels FxDecodeImageRGBA(const std::string& bytes, int* width, int* height);
FxImagePixels FxDecodeImageRGBA(const char* path, int* width, int* height);

// A picture stored with 16 bits a channel (PNG, PSD) as 16-bit RGBA (width x height x 4
// levels); null for every other picture, which FxDecodeImageRGBA reads, and for the files it
// refuses.
FxImagePixels16 FxDecodeImageRGBA16(const std::string& bytes, int* width, int* height);
FxImagePixels16 FxDecodeImageRGBA16(const char* path, int* width, int* height);
// The picture's size as its header states it, without decoding its pixels; false when the
// bytes are not a picture the reader knows.
bool FxImageSize(const std::string& bytes, int* width, int* height);
bool FxImageSize(const char* path, int* width, int* height);

// The largest frame the engine renders, a side: a picture wider or higher is never needed.
constexpr int kFxImageMaxPictureSide = 8192;
// Decoding costs time and memory with the size a header declares, whatever the file's size, and
// a few bytes of header can declare a picture of hundreds of megabytes. No compression packs
// real pixels this tightly (a flat 8-bit PNG packs about a thousand into a byte).
constexpr int64_t kFxImageMaxPixelsPerByte = 4096;
// Whether a picture may be decoded: its header can be read and declares a size within the
// largest frame and in proportion to the file's bytes.
bool FxImageFitsToDecode(const std::string& bytes);
bool FxImageFitsToDecode(const char* path);
