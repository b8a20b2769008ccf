#pragma once
// Pixel buffers of the simulated host: worlds in the six pixel formats, the host's copy (with
// scaling and format conversion) and fill, and pixel access for tests and the fxhost program.
// A world knows its format through PF_EffectWorld::host_format (and `reserved` in Premiere),
// which is what the world and pixel-format suites answer.
#include "plugin/api/EffectWorld.h"

#include <cstdint>
#include <vector>

// A channel value in 0..1 (float formats may hold any value), alpha, red, green, blue.
struct FxHostColor {
    float alpha = 0;
    float red = 0;
    float green = 0;
    float blue = 0;
};

// A world that owns its pixels. Rows are padded by `rowPadding` bytes, so that code which
// assumes packed rows shows up in tests.
class FxHostWorld {
public:
    FxHostWorld() = default;
    FxHostWorld(int width, int height, PF_PixelFormat format, bool premiere, int rowPadding = 0);
    FxHostWorld(const FxHostWorld& other);
    FxHostWorld& operator=(const FxHostWorld& other);
    FxHostWorld(FxHostWorld&& other) noexcept;
    FxHostWorld& operator=(FxHostWorld&& other) noexcept;

    PF_EffectWorld& World() { return m_world; }
    const PF_EffectWorld& World() const { return m_world; }
    bool Empty() const { return m_world.data == nullptr; }

private:
    void Point();

    std::vector<uint8_t> m_pixels;
    PF_EffectWorld m_world{};
};

// Sets up a world record over a buffer the caller owns.
void FxHostInitWorld(PF_EffectWorld& world, void* data, int width, int height, int rowbytes, PF_PixelFormat format,
                     bool premiere);

FxHostColor FxHostReadPixel(const PF_EffectWorld& world, int x, int y);
void FxHostWritePixel(PF_EffectWorld& world, int x, int y, const FxHostColor& color);

// The host's copy callback: source rectangle into destination rectangle (whole worlds when
// null), nearest-pixel scaling, converting the pixel format. PF_Err_BAD_CALLBACK_PARAM for a
// world without pixels or of an unknown format, or a rectangle outside its world.
PF_Err FxHostCopyWorld(const PF_EffectWorld& source, PF_EffectWorld& destination, const PF_LRect* sourceRect,
                       const PF_LRect* destinationRect);
// The host's fill callback: a rectangle (whole world when null) with a colour (transparent
// black when null).
PF_Err FxHostFillWorld(PF_EffectWorld& world, const PF_Pixel* color, const PF_LRect* rect);
