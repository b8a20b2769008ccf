/*
 * Checks the choice FxTarleWindow makes between pointing into a map and copying out of it. A
 * window wholly inside the map is read in place with the map's own pitch; one that reaches outside
 * is built in the scratch buffer, with coordinates clamped to the nearest edge. Map builds the
 * picture and Read turns the result into text for comparing.
 */
#include "engine/FxTarleWindow.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// A 4 x 3 map of two-byte pixels; each pixel holds its own column and row.
std::vector<unsigned char> Map()
{
    std::vector<unsigned char> map;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            map.insert(map.end(), { static_cast<unsigned char>(c), static_cast<unsigned char>(r) });
    return map;
}

// The window's pixels as "cr" pairs, rows separated by '|'.
std::string Read(const FxMapWindow& window, int width, int height)
{
    std::string text;
    for (int r = 0; r < height; ++r) {
        if (r)
            text += '|';
        for (int c = 0; c < width; ++c) {
            // Stepping by the window's pitch lets the same code read both forms: 8 bytes a row in
            // the map, width x 2 in scratch.
            const unsigned char* p = window.pixels + r * window.pitch + c * 2;
            text += char('0' + p[0]);
            text += char('0' + p[1]);
        }
    }
    return text;
}

TEST(FxTarleWindow, ReadsInsideInPlaceAndFillsOutsideFromTheEdge)
{
    const std::vector<unsigned char> map = Map();
    // At x 2 and width 3 the columns are 2, 3 and 4; column 4 falls back to 3, giving 203030.
    // LLONG_MAX plus a width would overflow, so that position has to be clamped without such a
    // sum.
    struct Case {
        long long x, y;
        int width, height;
        bool inPlace;
        const char* pixels;
    } cases[] = {
        { 1, 1, 2, 2, true, "1121|1222" },
        { 0, 0, 4, 3, true, "00102030|01112131|02122232" },
        { 3, 2, 2, 2, false, "3232|3232" },          // edge tile reaching past the map
        { 2, 0, 3, 1, false, "203030" },
        { -1, 1, 2, 2, false, "0101|0202" },
        { LLONG_MAX, LLONG_MIN, 2, 1, false, "3030" }, // hostile position
    };
    for (const Case& k : cases) {
        // scratch owns the copied pixels, so it has to live as long as the window is read.
        std::unique_ptr<unsigned char[]> scratch;
        const FxMapWindow window = FxTarleWindow(map.data(), 4, 3, 2, k.x, k.y, k.width, k.height, scratch);
        ASSERT_NE(window.pixels, nullptr) << k.pixels;
        EXPECT_EQ(window.pixels >= map.data() && window.pixels < map.data() + map.size(), k.inPlace) << k.pixels;
        EXPECT_EQ(window.pitch, k.inPlace ? 8u : size_t(k.width) * 2) << k.pixels;
        EXPECT_EQ(Read(window, k.width, k.height), k.pixels);
    }
}

TEST(FxTarleWindow, RefusesMissingMapAndEmptySizes)
{
    const std::vector<unsigned char> map = Map();
    std::unique_ptr<unsigned char[]> scratch;
    // Each call spoils one argument: the map, its width, the pixel size, the window's width, then
    // its height. A refusal is reported by null pixels.
    EXPECT_EQ(FxTarleWindow(nullptr, 4, 3, 2, 0, 0, 1, 1, scratch).pixels, nullptr);
    EXPECT_EQ(FxTarleWindow(map.data(), 0, 3, 2, 0, 0, 1, 1, scratch).pixels, nullptr);
    EXPECT_EQ(FxTarleWindow(map.data(), 4, 3, 0, 0, 0, 1, 1, scratch).pixels, nullptr);
    EXPECT_EQ(FxTarleWindow(map.data(), 4, 3, 2, 0, 0, 0, 1, scratch).pixels, nullptr);
    EXPECT_EQ(FxTarleWindow(map.data(), 4, 3, 2, 0, 0, 1, -1, scratch).pixels, nullptr);
}

} // namespace
