#pragma once
// Short labels on a contact sheet (a completion and a depth: digits, '.', '-' and the letters
// of "input", "bit" and "float"), drawn in a 5 x 7 pixel font enlarged `scale` times. Any other
// character leaves a blank.
#include <cstdint>
#include <string>
#include <vector>

// The glyph height and advance of the font at scale 1.
constexpr int kFxSheetTextHeight = 7;
constexpr int kFxSheetTextAdvance = 6;

// The width the text takes at the scale.
int FxSheetTextWidth(const std::string& text, int scale);
// Draws the text in the grey level into opaque RGBA pixels of the width and height, its top
// left corner at (x, y); what falls outside is left out.
void FxDrawSheetText(std::vector<uint8_t>& rgba, int width, int height, int x, int y, const std::string& text, int scale,
    uint8_t level);
