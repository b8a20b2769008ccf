/*
 * Decodes picture files into RGBA levels, encodes such levels as PNG, and converts BGRA channels
 * between depths. Reading loads the whole file, tests PNG check sums and the declared size, and
 * only then lets stb_image decode from memory, to four channels whatever the file holds. Writing
 * encodes into a string first, with stb_image_write for 8 bits and libpng for 16, and hands the
 * finished string to FxWriteOutputFile, so an encoding failure leaves the target untouched. The
 * depth converters work channel by channel and know nothing of pixels or rows.
 */
#include "pictures/FxToolPictures.h"
#include "pictures/FxOutputFile.h"
#include "tarle/FxImage.h"

#include <zlib.h>

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
// Pictures larger than this on a side are refused before they are decoded.
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

bool ReadFile(const std::string& path, std::string& bytes)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return false;
    bytes.clear();
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        bytes.append(chunk, got);
    // The loop ends alike at the end of the file and at a read error; only ferror tells them
    // apart.
    return !std::ferror(file.get());
}

uint32_t BigEndian32(const std::string& bytes, size_t at)
{
    // The cast to uint8_t comes first because a plain char may be signed, and a byte from 0x80 up
    // would then spread ones over the higher bits. Bytes 00 00 01 0D give 269. The caller makes
    // sure that four bytes follow `at`.
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16
        | uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

// A PNG file's chunks up to its end chunk must carry their check sums: the decoder below reads
// damaged pixels without a word otherwise. Files of other formats pass.
bool PngChecksumsHold(const std::string& bytes)
{
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    // A file shorter than the signature compares unequal too, and so passes on to the decoder.
    if (bytes.compare(0, 8, kSignature, 8) != 0)
        return true;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte check sum, so 12 bytes is
    // the least that can follow.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = BigEndian32(bytes, at);
        // The loop condition keeps this subtraction from wrapping, and comparing this way round
        // avoids a sum that a huge length could overflow.
        if (length > bytes.size() - at - 12)
            return false;
        const auto* type = reinterpret_cast<const Bytef*>(bytes.data() + at + 4);
        // The check sum covers type and data but not the length field, hence `length + 4` bytes
        // from the type on. For a chunk at 8 with 13 data bytes, it covers 12 to 28 and is stored
        // at 29.
        if (crc32(crc32(0, nullptr, 0), type, length + 4) != BigEndian32(bytes, at + 8 + length))
            return false;
        if (bytes.compare(at + 4, 4, "IEND") == 0)
            return true;
        at += size_t(length) + 12;
    }
    // Running out of bytes before an IEND chunk counts as damage, so a PNG cut off between two
    // chunks is refused as well.
    return false;
}

// The file's bytes when it is a picture whose check sums hold, with the reason otherwise.
bool ReadPictureFile(const std::string& path, std::string& bytes, std::string* error)
{
    if (!ReadFile(path, bytes)) {
        if (error)
            *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!PngChecksumsHold(bytes)) {
        if (error)
            *error = "cannot read " + path + ": a PNG chunk is damaged (its check sum does not match)";
        return false;
    }
    // The size the header declares, before any pixel is decoded: within the engine's largest
    // frame and in proportion to the file, as the engine's own reader takes pictures.
    int width = 0, height = 0, channels = 0;
    // A header stb_image cannot make out passes here, and the decoding that follows reports the
    // reason. The product is taken in 64 bits, since two int sides can exceed an int.
    if (stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &width, &height, &channels)
        && (width > kFxImageMaxPictureSide || height > kFxImageMaxPictureSide
            || int64_t{width} * height > int64_t(bytes.size()) * kFxImageMaxPixelsPerByte)) {
        if (error)
            *error = "cannot read " + path + ": it declares " + std::to_string(width) + "x" + std::to_string(height)
                + " pixels, beyond the " + std::to_string(kFxImageMaxPictureSide)
                + " a side the engine takes or out of proportion to its " + std::to_string(bytes.size()) + " bytes";
        return false;
    }
    return true;
}

bool Refused(const std::string& path, std::string* error)
{
    // stb_image keeps only its latest failure reason, so this must run before another call into
    // it.
    if (error)
        *error = "cannot read " + path + ": " + stbi_failure_reason();
    return false;
}

void AppendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

}  // namespace

bool FxReadPicture(const std::string& path, FxToolPicture& picture, std::string* error)
{
    std::string bytes;
    if (!ReadPictureFile(path, bytes, error))
        return false;
    int channels = 0;
    // The final 4 asks for RGBA whatever the file holds; `channels` receives the file's own count
    // and is not used.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()),
        &picture.width, &picture.height, &channels, 4);
    if (!pixels)
        return Refused(path, error);
    // The pixels are copied so that the picture owns them in a vector; stb_image's buffer then
    // goes back to its own free function.
    picture.rgba.assign(pixels, pixels + size_t(picture.width) * size_t(picture.height) * 4);
    stbi_image_free(pixels);
    return true;
}

void FxFreeDecodedPicture::operator()(uint16_t* pixels) const
{
    stbi_image_free(pixels);
}

FxDecodedPicture16 FxDecodePicture16(const std::string& path, int& width, int& height, std::string* error)
{
    std::string bytes;
    if (!ReadPictureFile(path, bytes, error))
        return nullptr;
    int channels = 0;
    // The smart pointer takes the buffer at once, and its deleter returns it through
    // stbi_image_free rather than delete[].
    FxDecodedPicture16 pixels(stbi_load_16_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
        int(bytes.size()), &width, &height, &channels, 4));
    if (!pixels)
        Refused(path, error);
    return pixels;
}

bool FxReadPicture16(const std::string& path, int& width, int& height, std::vector<uint16_t>& rgba, std::string* error)
{
    const FxDecodedPicture16 pixels = FxDecodePicture16(path, width, height, error);
    if (!pixels)
        return false;
    rgba.assign(pixels.get(), pixels.get() + size_t(width) * size_t(height) * 4);
    return true;
}

bool FxEncodePng(const FxToolPicture& picture, std::string& bytes)
{
    bytes.clear();
    // The size test comes before the encoder, which gets only a pointer and would read past a
    // vector too short for width x height x 4.
    return picture.width >= 1 && picture.height >= 1
        && picture.rgba.size() == size_t(picture.width) * size_t(picture.height) * 4
        && stbi_write_png_to_func(AppendBytes, &bytes, picture.width, picture.height, 4, picture.rgba.data(),
            picture.width * 4);
}

bool FxWritePng(const std::string& path, const FxToolPicture& picture, std::string* error)
{
    // The reason is collected locally because FxWriteOutputFile needs a string to write to, while
    // `error` may be null.
    std::string message;
    std::string bytes;
    if (!FxEncodePng(picture, bytes))
        message = "cannot write " + path + ": the picture cannot be encoded";
    else if (FxWriteOutputFile(path, bytes, message))
        return true;
    if (error)
        *error = message;
    return false;
}

namespace {

void AppendPngBytes(png_structp png, png_bytep data, png_size_t size)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

void FlushNothing(png_structp) {}

// The row filler over levels held whole: row y is `rowLevels` levels from y x rowLevels on.
std::function<void(int, uint16_t*)> RowsOf(const std::vector<uint16_t>& levels, size_t rowLevels)
{
    // `levels` is held by reference, so the filler must not outlive the vector. For RGBA rows 3
    // pixels wide, rowLevels is 12 and row 2 starts at level 24.
    return [&levels, rowLevels](int y, uint16_t* row) {
        std::memcpy(row, levels.data() + size_t(y) * rowLevels, rowLevels * sizeof(uint16_t));
    };
}

// 16-bit levels of one (grey) or four (RGBA) channels a pixel as a PNG file's bytes; `fill`
// writes row y's levels into the row buffer.
bool EncodePng16(int width, int height, int channels, const std::function<void(int, uint16_t*)>& fill,
    std::string& bytes)
{
    // Allocated ahead of the setjmp, so a jump back from libpng finds it intact and the return
    // frees it.
    std::vector<uint16_t> row(size_t(width) * size_t(channels));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        // Reached with `png` null or with only `info` missing; the destroy call accepts both.
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports a failure by jumping back here; nothing below owns a resource of its own.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Output is appended as it is produced, so after a failure `bytes` may hold part of a PNG and
    // callers must go by the result.
    png_set_write_fn(png, &bytes, AppendPngBytes, FlushNothing);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 16,
        channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores the high byte first, so 0x1234, in memory as 34 12, is written as 12 34. The swap
    // is requested after png_write_info, when libpng knows the depth is 16.
    png_set_swap(png);  // the levels are held in this machine's little-endian order
    for (int y = 0; y < height; ++y) {
        fill(y, row.data());
        png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool FxWriteGreyPng16(const std::string& path, int width, int height, const std::vector<uint16_t>& levels,
    std::string* error)
{
    std::string message;
    std::string bytes;
    // The size test must stay ahead of the encoder, because the row filler copies from `levels`
    // without checking bounds.
    if (width < 1 || height < 1 || levels.size() != size_t(width) * size_t(height)
        || !EncodePng16(width, height, 1, RowsOf(levels, width), bytes))
        message = "cannot write " + path + ": the picture cannot be encoded";
    else if (FxWriteOutputFile(path, bytes, message))
        return true;
    if (error)
        *error = message;
    return false;
}

bool FxEncodePng16(int width, int height, const std::vector<uint16_t>& rgba, std::string& bytes)
{
    bytes.clear();
    return width >= 1 && height >= 1 && rgba.size() == size_t(width) * size_t(height) * 4
        && EncodePng16(width, height, 4, RowsOf(rgba, size_t(width) * 4), bytes);
}

bool FxEncodePng16Rows(int width, int height, const std::function<void(int y, uint16_t* rgba)>& fill,
    std::string& bytes)
{
    bytes.clear();
    // An empty `fill` is refused here, as calling it would throw in the middle of the encoding.
    return width >= 1 && height >= 1 && fill && EncodePng16(width, height, 4, fill, bytes);
}

void FxBgraTo16Bit(const uint8_t* bgra, size_t channels, int depth, uint16_t* out)
{
    for (size_t i = 0; i < channels; ++i) {
        if (depth == 2) {
            // Copied bytewise because the byte buffer need not be aligned for wider types.
            std::memcpy(&out[i], &bgra[i * 2], 2);
        } else if (depth == 4) {
            float value;
            std::memcpy(&value, &bgra[i * 4], 4);
            // NaN is replaced first: clamp would let it through, and lround has no defined result
            // for it. Infinities clamp to 0 or 1, and 0.5 becomes 32768.
            const double level = std::isnan(value) ? 0.0 : std::clamp(double(value), 0.0, 1.0);
            out[i] = static_cast<uint16_t>(std::lround(level * 65535.0));
        } else {
            // 257 is 65535 / 255, so the ends meet exactly: 255 becomes 65535 and 128 becomes
            // 32896.
            out[i] = static_cast<uint16_t>(bgra[i] * 257);
        }
    }
}

std::vector<uint16_t> FxBgraTo16Bit(const std::vector<uint8_t>& bgra, int depth)
{
    // `depth` is the divisor, so it must not be zero; 16 bytes at depth 4 give 4 levels.
    std::vector<uint16_t> out(bgra.size() / size_t(depth));
    FxBgraTo16Bit(bgra.data(), out.size(), depth, out.data());
    return out;
}

std::vector<uint8_t> FxBgraAtDepth(const std::vector<uint8_t>& bgra8, int depth)
{
    std::vector<uint8_t> out(bgra8.size() * size_t(depth));
    for (size_t i = 0; i < bgra8.size(); ++i) {
        if (depth == 2) {
            const uint16_t level = static_cast<uint16_t>(bgra8[i] * 257);
            std::memcpy(&out[i * 2], &level, 2);
        } else if (depth == 4) {
            const float level = bgra8[i] / 255.0f;
            std::memcpy(&out[i * 4], &level, 4);
        } else {
            out[i] = bgra8[i];
        }
    }
    return out;
}

std::vector<uint8_t> FxBgraTo8Bit(const std::vector<uint8_t>& bgra, int depth)
{
    std::vector<uint8_t> out(bgra.size() / size_t(depth));
    for (size_t i = 0; i < out.size(); ++i) {
        double level = 0;
        if (depth == 2) {
            uint16_t value;
            std::memcpy(&value, &bgra[i * 2], 2);
            level = value / 65535.0;
        } else if (depth == 4) {
            float value;
            std::memcpy(&value, &bgra[i * 4], 4);
            level = std::isnan(value) ? 0.0 : value;
        } else {
            level = bgra[i] / 255.0;
        }
        // Rounding makes this the inverse of FxBgraAtDepth: 128 widened to 32896 comes back as
        // 128. The clamp matters only for float, since the other depths already lie within 0 to 1.
        out[i] = static_cast<uint8_t>(std::lround(std::clamp(level, 0.0, 1.0) * 255.0));
    }
    return out;
}

std::vector<uint8_t> FxSwapRedBlue(std::vector<uint8_t> pixels)
{
    // The bound leaves an incomplete pixel at the end as it is. Green and alpha keep their places,
    // so a second call restores the first order.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}
