/*
 * Pairs a pixel buffer with the record that describes it, and does the pixel work through the
 * record alone. A read turns a stored pixel of any handled format into a float colour and a write
 * turns it back, so copy and fill need no code for each pair of formats. Copy and fill check the
 * world and the rectangle before they touch memory; the single-pixel read and write check no
 * bounds, so their callers must pass coordinates inside the world.
 */
#include "fxhost/FxHostWorld.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

FxHostWorld::FxHostWorld(int width, int height, PF_PixelFormat format, bool premiere, int rowPadding)
{
    const int bytes = PF_PixelFormatBytes(format);
    // A width of 3 with 4-byte pixels and 8 bytes of padding gives rows of 20 bytes, of which the
    // first 12 hold pixels.
    const int rowbytes = width * bytes + rowPadding;
    // A negative height counts as no rows, which leaves the buffer empty and the data pointer
    // null.
    m_pixels.assign(static_cast<size_t>(rowbytes) * static_cast<size_t>(std::max(height, 0)), 0);
    FxHostInitWorld(m_world, m_pixels.empty() ? nullptr : m_pixels.data(), width, height, rowbytes, format, premiere);
}

FxHostWorld::FxHostWorld(const FxHostWorld& other) : m_pixels(other.m_pixels), m_world(other.m_world)
{
    // The copied record still holds the address of the other world's buffer until this call
    // redirects it.
    Point();
}

FxHostWorld& FxHostWorld::operator=(const FxHostWorld& other)
{
    m_pixels = other.m_pixels;
    m_world = other.m_world;
    Point();
    return *this;
}

FxHostWorld::FxHostWorld(FxHostWorld&& other) noexcept : m_pixels(std::move(other.m_pixels)), m_world(other.m_world)
{
    Point();
    // The moved-from vector is empty, so this nulls the other's data pointer; otherwise both
    // worlds would point at the same pixels. Its width and height stay as they were.
    other.Point();
}

FxHostWorld& FxHostWorld::operator=(FxHostWorld&& other) noexcept
{
    m_pixels = std::move(other.m_pixels);
    m_world = other.m_world;
    Point();
    // Move assignment of a vector promises no particular state for its source, so it is emptied
    // explicitly before Point() derives the null pointer from it.
    other.m_pixels.clear();
    other.Point();
    return *this;
}

// Must run after every change to m_pixels, since the vector's storage may have moved.
void FxHostWorld::Point()
{
    m_world.data = m_pixels.empty() ? nullptr : m_pixels.data();
}

void FxHostInitWorld(PF_EffectWorld& world, void* data, int width, int height, int rowbytes, PF_PixelFormat format,
                     bool premiere)
{
    world = PF_EffectWorld{};
    world.data = data;
    world.width = width;
    world.height = height;
    world.rowbytes = rowbytes;
    world.extent_hint = PF_LRect{0, 0, width, height};
    world.pix_aspect_ratio = PF_RationalScale{1, 1};
    world.host_format = format;
    world.reserved = premiere ? format : 0;
}

namespace {

uint8_t* PixelAddress(const PF_EffectWorld& world, int x, int y)
{
    // The offset is computed in a signed pointer-sized type, so a negative rowbytes steps
    // backwards through memory and large worlds don't overflow int. With 20-byte rows and 4-byte
    // pixels, x = 2, y = 1 lies at 20 + 8 = 28.
    return static_cast<uint8_t*>(world.data) + static_cast<ptrdiff_t>(y) * world.rowbytes +
           static_cast<ptrdiff_t>(x) * PF_PixelFormatBytes(world.host_format);
}

float Clamp01(float v)
{
    // NaN needs its own test: clamp would hand it back unchanged, and rounding it to an integer
    // has no defined value.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

template <typename T>
void Store(uint8_t* at, int channel, T value)
{
    // Copied bytewise because odd row padding can leave a channel misaligned for T.
    std::memcpy(at + channel * sizeof(T), &value, sizeof(T));
}

template <typename T>
T Load(const uint8_t* at, int channel)
{
    T value;
    std::memcpy(&value, at + channel * sizeof(T), sizeof(T));
    return value;
}

}  // namespace

FxHostColor FxHostReadPixel(const PF_EffectWorld& world, int x, int y)
{
    const uint8_t* at = PixelAddress(world, x, y);
    float c[4] = {};  // in memory order
    switch (world.host_format) {
    case PF_PixelFormat_ARGB32:
    case PrPixelFormat_BGRA_4444_8u:
        for (int i = 0; i < 4; ++i)
            c[i] = at[i] / 255.0f;
        break;
    case PF_PixelFormat_ARGB64:
    case PrPixelFormat_BGRA_4444_16u:
        // Full scale is asked for by format, so the ARGB and BGRA 16-bit layouts may differ in it.
        for (int i = 0; i < 4; ++i)
            c[i] = Load<uint16_t>(at, i) / static_cast<float>(PF_PixelFormatMaxChan16(world.host_format));
        break;
    case PF_PixelFormat_ARGB128:
    case PrPixelFormat_BGRA_4444_32f:
        for (int i = 0; i < 4; ++i)
            c[i] = Load<float>(at, i);
        break;
    default: return FxHostColor{};
    }
    if (PF_PixelFormatIsARGB(world.host_format))
        return FxHostColor{c[0], c[1], c[2], c[3]};
    // Formats that aren't ARGB are stored blue first, so the four channels are taken in reverse.
    return FxHostColor{c[3], c[2], c[1], c[0]};
}

void FxHostWritePixel(PF_EffectWorld& world, int x, int y, const FxHostColor& color)
{
    uint8_t* at = PixelAddress(world, x, y);
    const bool argb = PF_PixelFormatIsARGB(world.host_format);
    const float c[4] = {argb ? color.alpha : color.blue, argb ? color.red : color.green,
                        argb ? color.green : color.red, argb ? color.blue : color.alpha};
    for (int i = 0; i < 4; ++i) {
        switch (world.host_format) {
        case PF_PixelFormat_ARGB32:
        // Rounding, not truncation, keeps 8-bit values stable through a read and a write, even if
        // the float product lands just below the whole number.
        case PrPixelFormat_BGRA_4444_8u: at[i] = static_cast<uint8_t>(std::lround(Clamp01(c[i]) * 255.0f)); break;
        case PF_PixelFormat_ARGB64:
        case PrPixelFormat_BGRA_4444_16u:
            Store<uint16_t>(at, i,
                static_cast<uint16_t>(std::lround(Clamp01(c[i]) * PF_PixelFormatMaxChan16(world.host_format))));
            break;
        case PF_PixelFormat_ARGB128:
        // Float channels are stored unclamped, so values outside 0..1 survive.
        case PrPixelFormat_BGRA_4444_32f: Store<float>(at, i, c[i]); break;
        default: return;
        }
    }
}

namespace {

bool Usable(const PF_EffectWorld& world)
{
    // The absolute value admits rows stored in descending address order, while still requiring
    // each row to hold its pixels.
    return world.data && world.width > 0 && world.height > 0 && PF_PixelFormatBytes(world.host_format) > 0 &&
           std::abs(world.rowbytes) >= world.width * PF_PixelFormatBytes(world.host_format);
}

bool RectInside(const PF_LRect& rect, const PF_EffectWorld& world)
{
    // Empty and inverted rectangles are refused too, so the copy never divides by a zero width or
    // height.
    return rect.left >= 0 && rect.top >= 0 && rect.right <= world.width && rect.bottom <= world.height &&
           rect.left < rect.right && rect.top < rect.bottom;
}

}  // namespace

PF_Err FxHostCopyWorld(const PF_EffectWorld& source, PF_EffectWorld& destination, const PF_LRect* sourceRect,
                       const PF_LRect* destinationRect)
{
    if (!Usable(source) || !Usable(destination))
        return PF_Err_BAD_CALLBACK_PARAM;
    const PF_LRect from = sourceRect ? *sourceRect : PF_LRect{0, 0, source.width, source.height};
    const PF_LRect to = destinationRect ? *destinationRect : PF_LRect{0, 0, destination.width, destination.height};
    if (!RectInside(from, source) || !RectInside(to, destination))
        return PF_Err_BAD_CALLBACK_PARAM;
    const int64_t fromWidth = from.right - from.left, fromHeight = from.bottom - from.top;
    const int64_t toWidth = to.right - to.left, toHeight = to.bottom - to.top;
    // Equal sizes in one format between two worlds: the rows as they are.
    if (fromWidth == toWidth && fromHeight == toHeight && source.host_format == destination.host_format &&
        source.data != destination.data) {
        // Rows go one at a time because the two worlds may have different rowbytes; padding in the
        // destination stays untouched.
        const int bytes = PF_PixelFormatBytes(source.host_format);
        for (int64_t y = 0; y < fromHeight; ++y)
            std::memmove(PixelAddress(destination, int(to.left), int(to.top + y)),
                         PixelAddress(source, int(from.left), int(from.top + y)), size_t(fromWidth) * size_t(bytes));
        return PF_Err_NONE;
    }
    // Copying a world onto itself with the same rectangle changes nothing; overlapping copies
    // go through a snapshot of the source pixels.
    std::vector<FxHostColor> snapshot(static_cast<size_t>(fromWidth * fromHeight));
    // The whole source rectangle is read before the first write, so a scaled copy within one
    // buffer never reads its own output.
    for (int64_t y = 0; y < fromHeight; ++y)
        for (int64_t x = 0; x < fromWidth; ++x)
            snapshot[static_cast<size_t>(y * fromWidth + x)] =
                FxHostReadPixel(source, static_cast<int>(from.left + x), static_cast<int>(from.top + y));
    for (int64_t y = 0; y < toHeight; ++y) {
        // Nearest source pixel to the destination pixel's centre.
        const int64_t sy = std::min<int64_t>((2 * y + 1) * fromHeight / (2 * toHeight), fromHeight - 1);
        for (int64_t x = 0; x < toWidth; ++x) {
            // Doubling both terms puts the sample at the pixel centre in whole numbers. Shrinking
            // 4 pixels to 2 picks sources 1 and 3; enlarging 2 to 4 picks 0, 0, 1, 1.
            const int64_t sx = std::min<int64_t>((2 * x + 1) * fromWidth / (2 * toWidth), fromWidth - 1);
            FxHostWritePixel(destination, static_cast<int>(to.left + x), static_cast<int>(to.top + y),
                             snapshot[static_cast<size_t>(sy * fromWidth + sx)]);
        }
    }
    return PF_Err_NONE;
}

PF_Err FxHostFillWorld(PF_EffectWorld& world, const PF_Pixel* color, const PF_LRect* rect)
{
    if (!Usable(world))
        return PF_Err_BAD_CALLBACK_PARAM;
    const PF_LRect area = rect ? *rect : PF_LRect{0, 0, world.width, world.height};
    if (!RectInside(area, world))
        return PF_Err_BAD_CALLBACK_PARAM;
    // The 8-bit colour is scaled to 0..1 so that one value suits every format: 255 becomes 1.0,
    // which a 16-bit world stores as its full scale.
    FxHostColor value;
    if (color)
        value = FxHostColor{color->alpha / 255.0f, color->red / 255.0f, color->green / 255.0f, color->blue / 255.0f};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            FxHostWritePixel(world, x, y, value);
    return PF_Err_NONE;
}
