#pragma once
// The part of a gradient map that one tile of a frame sees. A map made at the whole image's
// size is shared by all tiles; each tile's input starts at its own position inside it. The tile
// position and size come from the host, and an edge tile may reach past the image, so the
// window is checked against the map: a window inside it is read in place, one that reaches out
// of it is copied with the outside filled from the nearest edge pixel, never read past the map.
#include <cstddef>
#include <memory>

struct FxMapWindow {
    const unsigned char* pixels = nullptr; // null: nothing to show
    size_t pitch = 0;                      // bytes from one row to the next
};

// The width x height window at (x, y) of a map of mapWidth x mapHeight pixels of pixelBytes
// bytes each, rows packed. `scratch` receives the copy when the window does not fit; it must
// stay alive while the window is used.
FxMapWindow FxTarleWindow(const unsigned char* map, int mapWidth, int mapHeight, int pixelBytes, long long x,
    long long y, int width, int height, std::unique_ptr<unsigned char[]>& scratch);
