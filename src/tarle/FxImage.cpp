#include "tarle/FxImage.h"

#include "tarle/FxTrgFile.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_MAX_DIMENSIONS kFxImageMaxSide
#include <stb/stb_image.h>

void FxImageDeleter::operator()(unsigned char* pixels) const { stbi_image_free(pixels); }

FxImagePixels FxDecodeImageRGBA(const char* path, int* width, int* height)
{
    *width = *height = 0;
    if (!FxIsRegularFile(path))
        return nullptr;
    int channels = 0;
    FxImagePixels pixels(stbi_load(path, width, height, &channels, 4));
    if (!pixels)
        *width = *height = 0;
    return pixels;
}
