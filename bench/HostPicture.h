#pragma once
// A layer picture for the benchmarks that drive a plug-in through the simulated host: 8-bit,
// opaque, with a pattern that differs by seed so that no two layers are alike.
#include "fxhost/FxHost.h"

#include <cstddef>
#include <cstdint>

inline FxHostWorld HostPicture(int width, int height, uint32_t seed)
{
    FxHostWorld world(width, height, PF_PixelFormat_ARGB32, false);
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<uint8_t*>(world.World().data) + size_t(y) * size_t(world.World().rowbytes);
        for (int x = 0; x < width; ++x) {
            uint8_t* p = row + size_t(x) * 4;
            p[0] = 255;
            p[1] = uint8_t(x * seed);
            p[2] = uint8_t(y + seed);
            p[3] = uint8_t((x ^ y) * seed);
        }
    }
    return world;
}
