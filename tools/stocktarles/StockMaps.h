#pragma once
// The stock gradient maps: greyscale pictures whose grey level says when a transition reaches
// each pixel (black first, white last). Each map is a level function over the picture; the
// drawing supersamples the maps that have hard seams so every edge is anti-aliased, then
// stretches the levels to the full 0..65535 range so a transition always runs to its end.
// Sixteen bits a level keep a soft edge free of steps even when a 4K frame stretches the map.
#include <cstdint>
#include <string>
#include <vector>

// A point of the picture: u, v from 0 to 1 across and down (v = 0 is the top row), and x, y
// the same point around the centre in units of the picture height, so circles stay round.
struct StockPoint {
    double u, v;
    double x, y;
    double aspect;  // width / height
};

struct StockMap {
    const char* folder;  // category folder, e.g. "Wipes"
    const char* name;    // file name without extension
    double (*level)(const StockPoint& p);
    bool seams;          // the level jumps somewhere: draw with 4 x 4 samples per pixel
};

const std::vector<StockMap>& StockMapTable();

// Draws a map as width x height 16-bit levels, top row first, stretched to 0..65535.
std::vector<uint16_t> DrawStockMap(const StockMap& map, int width, int height);
