#include "pictures/FxToolPictures.h"

#include <png.h>

#include <algorithm>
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

bool FxReadPicture(const std::string& path, FxToolPicture& picture)
{
    int channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4);
    if (!pixels)
        return false;
    picture.rgba.assign(pixels, pixels + size_t(picture.width) * size_t(picture.height) * 4);
    stbi_image_free(pixels);
    return true;
}

bool FxReadPicture16(const std::string& path, int& width, int& height, std::vector<uint16_t>& rgba)
{
    int channels = 0;
    stbi_us* pixels = stbi_load_16(path.c_str(), &width, &height, &channels, 4);
    if (!pixels)
        return false;
    rgba.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    return true;
}

bool FxWritePng(const std::string& path, const FxToolPicture& picture)
{
    if (picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4)
        return false;
    return stbi_write_png(path.c_str(), picture.width, picture.height, 4, picture.rgba.data(), picture.width * 4) != 0;
}

bool FxWriteGreyPng16(const std::string& path, int width, int height, const std::vector<uint16_t>& levels)
{
    if (width < 1 || height < 1 || levels.size() != size_t(width) * size_t(height))
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports a failure by jumping back here; nothing below owns a resource of its own.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_swap(png);  // the levels are held in this machine's little-endian order
    for (int row = 0; row < height; ++row)
        png_write_row(png, reinterpret_cast<png_const_bytep>(levels.data() + size_t(row) * size_t(width)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file.get()) == 0 && !std::ferror(file.get());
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
        out[i] = static_cast<uint8_t>(std::lround(std::clamp(level, 0.0, 1.0) * 255.0));
    }
    return out;
}

std::vector<uint8_t> FxSwapRedBlue(std::vector<uint8_t> pixels)
{
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}
