/*
 * Copies pixels one at a time between packed RGBA bytes and a host world. Both directions go
 * through an FxHostColor of floats, so the world's pixel format and channel order are left to
 * FxHostWritePixel and FxHostReadPixel.
 */
#include "fxhost/FxHostPictures.h"

#include <algorithm>
#include <cmath>

FxHostWorld FxHostWorldOf(const FxToolPicture& picture, PF_PixelFormat format, bool premiere)
{
    FxHostWorld world(picture.width, picture.height, format, premiere);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
            // FxHostColor takes alpha first while the bytes keep it last, so p[3] leads.
            FxHostWritePixel(world.World(), x, y, FxHostColor{p[3] / 255.0f, p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f});
        }
    }
    return world;
}

FxToolPicture FxPictureOf(const FxHostWorld& world)
{
    FxToolPicture picture;
    picture.width = world.World().width;
    picture.height = world.World().height;
    picture.rgba.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    auto level = [](float v) {
        // NaN is tested first because std::clamp would pass it on to lround; 0.5 becomes 127.5 and
        // rounds to 128.
        return static_cast<uint8_t>(std::lround(std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const FxHostColor c = FxHostReadPixel(world.World(), x, y);
            uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
            p[0] = level(c.red);
            p[1] = level(c.green);
            p[2] = level(c.blue);
            p[3] = level(c.alpha);
        }
    }
    return picture;
}
