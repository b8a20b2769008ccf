/*
 * Makes test pictures, lays them out for the host or the engine, and measures how far two frames
 * lie apart. A picture starts as packed 8-bit BGRA: HostPicture writes it into a host world pixel
 * by pixel, RawPicture turns it into bytes that EngineFrame can pass on as input. The comparisons
 * bring both sides to one channel order and scale and keep the largest channel difference, with
 * 1e9 as the answer for sizes that do not match.
 */
#include "HostFrames.h"

#include "support/RenderTool.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

LevelPicture PatternPicture(int width, int height, uint32_t seed)
{
    LevelPicture picture{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
    // Unsigned arithmetic wraps, so the sequence is defined for every seed and the same seed gives
    // the same picture again.
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            uint8_t* p = &picture.bgra[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // Squares are 64 pixels a side, so a 64 by 48 picture is one single square: seed 1
            // puts its blue in 185..200, seed 2 in 40..55. The top four bits of the state supply
            // the 0 to 15 of noise.
            const bool check = ((x / 64) + (y / 64) + int(seed)) % 2 == 0;
            p[0] = uint8_t(check ? 40 + (state >> 28) : 200 - (state >> 28));
            // Green runs from 0 in the top row to 255 in the bottom one; the max keeps a picture
            // one row high from dividing by zero.
            p[1] = uint8_t(y * 255 / std::max(1, height - 1));
            p[2] = uint8_t((seed & 1) ? x * 255 / std::max(1, width - 1) : 255 - x * 255 / std::max(1, width - 1));
            p[3] = 255;
        }
    }
    return picture;
}

FxHostWorld HostPicture(const LevelPicture& picture, PF_PixelFormat format)
{
    const bool premiere = !PF_PixelFormatIsARGB(format);
    FxHostWorld world(picture.width, picture.height, format, premiere, 32);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.bgra[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
            FxHostWritePixel(world.World(), x, y, FxHostColor{p[3] / 255.0f, p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f});
        }
    }
    return world;
}

std::string RawPicture(const LevelPicture& picture, int depth, bool afterEffects)
{
    // One picture byte becomes `depth` raw bytes, so index i counts channels and the offsets below
    // are i times the depth.
    std::string raw(picture.bgra.size() * size_t(depth), '\0');
    for (size_t i = 0; i < picture.bgra.size(); ++i) {
        if (depth == 1) {
            raw[i] = char(picture.bgra[i]);
        } else if (depth == 2) {
            // The host's levels reach the engine as the render front hands them over: After
            // Effects' 0..32768 scaled up (32768 onto 65535), Premiere's 0..65535 as they are.
            const float scale = float(afterEffects ? PF_MAX_CHAN16 : PrMaxChan16);
            const uint32_t host = uint32_t(std::lround(picture.bgra[i] / 255.0f * scale));
            // The product fits 32 bits for host levels up to 32768. Byte 255 becomes host level
            // 32768 and then 65535; byte 128 becomes 16448 and then 32895.
            const uint16_t level = afterEffects ? uint16_t((host * 131071u) >> 16) : uint16_t(host);
            std::memcpy(&raw[i * 2], &level, 2);
        } else {
            const float level = picture.bgra[i] / 255.0f;
            std::memcpy(&raw[i * 4], &level, 4);
        }
    }
    return raw;
}

std::vector<uint8_t> EngineFrame(const std::string& preset, const std::vector<std::string>& rawInputs, int width,
    int height, int depth, double completion, std::string& errors)
{
    return RenderWithTool(FXRENDER_PATH, preset, rawInputs, width, height, depth, completion, errors);
}

namespace {

FxHostColor EnginePixel(const std::vector<uint8_t>& frame, int width, int depth, int x, int y)
{
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
    float c[4];
    for (size_t i = 0; i < 4; ++i) {
        if (depth == 1) {
            c[i] = frame[at + i] / 255.0f;
        } else if (depth == 2) {
            uint16_t level;
            std::memcpy(&level, &frame[(at + i) * 2], 2);
            c[i] = level / 65535.0f;
        } else {
            std::memcpy(&c[i], &frame[(at + i) * 4], 4);
        }
    }
    // The frame holds blue first and FxHostColor takes alpha first, hence the reversed order.
    return FxHostColor{c[3], c[2], c[1], c[0]};
}

double Difference(const FxHostColor& a, const FxHostColor& b)
{
    return std::max({std::fabs(double(a.alpha) - b.alpha), std::fabs(double(a.red) - b.red),
        std::fabs(double(a.green) - b.green), std::fabs(double(a.blue) - b.blue)});
}

} // namespace

double LargestDifference(const PF_EffectWorld& world, const std::vector<uint8_t>& frame, int depth)
{
    // A frame cut short or empty is caught here, before the loops index into it by the world's
    // size.
    if (frame.size() != size_t(world.width) * size_t(world.height) * 4 * size_t(depth))
        return 1e9;
    double largest = 0;
    if (depth == 2) {
        // 16-bit levels as the render front hands them back: After Effects' 0..32768 from the
        // engine's 0..65535, Premiere's as they are. The difference as a share of the host's
        // full scale.
        const bool ae = PF_PixelFormatIsARGB(world.host_format);
        const double full = PF_PixelFormatMaxChan16(world.host_format);
        for (int y = 0; y < world.height; ++y) {
            const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(world.data) +
                                                                ptrdiff_t(y) * world.rowbytes);
            for (int x = 0; x < world.width; ++x) {
                for (int i = 0; i < 4; ++i) {
                    uint16_t engine;
                    // After Effects' channels run alpha to blue and the engine's blue to alpha, so
                    // host channel i pairs with engine channel 3 - i; Premiere's order already
                    // matches.
                    std::memcpy(&engine, &frame[((size_t(y) * size_t(world.width) + size_t(x)) * 4 + size_t(ae ? 3 - i : i)) * 2], 2);
                    // Undoes the scaling of RawPicture: engine level 32895 gives about 16447.75,
                    // rounded to 16448, the host level it came from.
                    const double expected = ae ? std::round(engine * double(PF_MAX_CHAN16) / 65535.0) : double(engine);
                    largest = std::max(largest, std::fabs(row[size_t(x) * 4 + size_t(i)] - expected) / full);
                }
            }
        }
        return largest;
    }
    // The other depths compare as floats, both sides read into FxHostColor.
    for (int y = 0; y < world.height; ++y)
        for (int x = 0; x < world.width; ++x)
            largest = std::max(largest,
                Difference(FxHostReadPixel(world, x, y), EnginePixel(frame, world.width, depth, x, y)));
    return largest;
}

double LargestDifference(const PF_EffectWorld& world, const PF_EffectWorld& other)
{
    if (world.width != other.width || world.height != other.height)
        return 1e9;
    double largest = 0;
    for (int y = 0; y < world.height; ++y)
        for (int x = 0; x < world.width; ++x)
            largest = std::max(largest, Difference(FxHostReadPixel(world, x, y), FxHostReadPixel(other, x, y)));
    return largest;
}

PF_PixelFormat HostFormat(bool premiere, int bits)
{
    if (premiere)
        return bits == 8 ? PrPixelFormat_BGRA_4444_8u : bits == 16 ? PrPixelFormat_BGRA_4444_16u : PrPixelFormat_BGRA_4444_32f;
    // Any depth other than 8 or 16 selects the 32-bit float format, here and for Premiere.
    return bits == 8 ? PF_PixelFormat_ARGB32 : bits == 16 ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB128;
}
