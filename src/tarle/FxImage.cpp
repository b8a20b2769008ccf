#include "tarle/FxImage.h"

#include "tarle/FxTrgFile.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_MAX_DIMENSIONS kFxImageMaxSide
#include <stb/stb_image.h>

#include <cstdio>
#include <memory>

namespace {

// The reader takes 16-bit PNM pictures for 16-bit but neither orders their bytes nor widens
// their channels correctly (it reads past its own buffer doing so): they are refused.
bool IsDeepPnm(const char* path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    char magic[2] = {};
    return file && std::fread(magic, 1, 2, file.get()) == 2 && magic[0] == 'P' && (magic[1] == '5' || magic[1] == '6') &&
           stbi_is_16_bit(path);
}

}  // namespace

void FxImageDeleter::operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
void FxImageDeleter::operator()(uint16_t* pixels) const { stbi_image_free(pixels); }

FxImagePixels FxDecodeImageRGBA(const char* path, int* width, int* height)
{
    *width = *height = 0;
    if (!FxIsRegularFile(path) || IsDeepPnm(path))
        return nullptr;
    int channels = 0;
    FxImagePixels pixels(stbi_load(path, width, height, &channels, 4));
    if (!pixels)
        *width = *height = 0;
    return pixels;
}

FxImagePixels16 FxDecodeImageRGBA16(const char* path, int* width, int* height)
{
    *width = *height = 0;
    if (!FxIsRegularFile(path) || !stbi_is_16_bit(path) || IsDeepPnm(path))
        return nullptr;
    int channels = 0;
    FxImagePixels16 pixels(stbi_load_16(path, width, height, &channels, 4));
    if (!pixels)
        *width = *height = 0;
    return pixels;
}

bool FxImageSize(const char* path, int* width, int* height)
{
    *width = *height = 0;
    int channels = 0;
    if (FxIsRegularFile(path) && stbi_info(path, width, height, &channels))
        return true;
    *width = *height = 0;
    return false;
}
