/*
 * Finds the pixels of a window on a map, pointing straight into the map where it can and otherwise
 * building an edge-extended copy in the caller's scratch buffer. A result with null pixels means
 * unusable arguments or a failed allocation.
 */
#include "engine/FxTarleWindow.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

FxMapWindow FxTarleWindow(const unsigned char* map, int mapWidth, int mapHeight, int pixelBytes, long long x,
    long long y, int width, int height, std::unique_ptr<unsigned char[]>& scratch)
{
    FxMapWindow window;
    if (!map || mapWidth < 1 || mapHeight < 1 || pixelBytes < 1 || width < 1 || height < 1)
        return window;
    // Beyond these, every pixel of the window is the same edge pixel: clamping first keeps
    // the sums below within range whatever position the host sent.
    x = std::clamp<long long>(x, -width, mapWidth);
    y = std::clamp<long long>(y, -height, mapHeight);
    const size_t mapPitch = size_t(mapWidth) * size_t(pixelBytes);
    // Here the result points into the map itself, so it lives as long as the map does, and scratch
    // is left alone.
    if (x >= 0 && y >= 0 && x + width <= mapWidth && y + height <= mapHeight) {
        window.pixels = map + size_t(y) * mapPitch + size_t(x) * size_t(pixelBytes);
        window.pitch = mapPitch;
        return window;
    }
    const size_t pitch = size_t(width) * size_t(pixelBytes);
    // Replaces any earlier buffer, so a window still pointing into the same scratch becomes
    // invalid.
    scratch.reset(new (std::nothrow) unsigned char[pitch * size_t(height)]);
    if (!scratch)
        return window;
    for (int r = 0; r < height; ++r) {
        const long long mapRow = std::clamp<long long>(y + r, 0, mapHeight - 1);
        const unsigned char* from = map + size_t(mapRow) * mapPitch;
        unsigned char* to = scratch.get() + size_t(r) * pitch;
        for (int c = 0; c < width; ++c) {
            // With x = -2, width 4 and a map 10 wide, the columns read are 0, 0, 0, 1.
            const long long mapColumn = std::clamp<long long>(x + c, 0, mapWidth - 1);
            std::memcpy(to + size_t(c) * size_t(pixelBytes), from + size_t(mapColumn) * size_t(pixelBytes),
                size_t(pixelBytes));
        }
    }
    window.pixels = scratch.get();
    window.pitch = pitch;
    return window;
}
