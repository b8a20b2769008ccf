/*
 * Copies a rectangle of four-channel pixels between two buffers, changing depth and channel order
 * in one pass. The public copy functions fix the order as a template argument; CopyInOrder then
 * screens the arguments, Locate turns coordinates into start addresses, CopyByDepth picks a
 * converter for the pair of pixel sizes, and CopyRows applies it through ConvertPixels. No state
 * is kept between calls. The clearing functions and the rectangle helpers at the end stand apart
 * from that path and share only the size check or the emptiness test.
 */
#include "renderlink/client/FxCopyPixels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

// Chosen at compile time, so the inner loops carry no branch on the order.
enum class Order { Premiere, OFX, AE };

// Integer channels from float ones: the product truncated toward zero, kept within the range.
template <unsigned Top>
struct FromFloat {
    template <class S>
    auto operator()(S value) const
    {
        using D = std::conditional_t<Top == 255, uint8_t, uint16_t>;
        // Written as two selections so that they become min and max instructions: a NaN
        // product fails the first test and gives 0.
        const float product = value * float(Top);
        // With Top 255, 0.5 gives 127.5 and is stored as 127; infinity passes this test and is cut
        // to 255 by the next. The clamp must come before the cast, since converting an
        // out-of-range float to an integer is undefined.
        const float low = product > 0.0f ? product : 0.0f;
        return D(low < float(Top) ? low : float(Top));
    }
};

// Float channels from integer ones.
template <unsigned Top>
struct ToFloat {
    template <class S>
    float operator()(S value) const
    {
        return float(value) * (1.0f / float(Top));
    }
};

// Integer channels scaled as (value x factor) >> shift in unsigned 32 bits.
template <class D, uint32_t Factor, int Shift>
struct Scale {
    template <class S>
    D operator()(S value) const
    {
        // The product must fit 32 bits. With factor 131071 the largest source that does is 32768
        // (4294934528); 32769 would wrap.
        return D((uint32_t(value) * Factor) >> Shift);
    }
};

// Keeps the high bits only: with a shift of 8, 65535 becomes 255 and 255 becomes 0.
template <class D, int Shift>
struct ShiftRight {
    template <class S>
    D operator()(S value) const
    {
        return D(uint32_t(value) >> Shift);
    }
};

// Leaves the low bits 0: with a shift of 8, 255 becomes 65280, which ShiftRight turns back into
// 255.
template <class D, int Shift>
struct ShiftLeft {
    template <class S>
    D operator()(S value) const
    {
        return D(uint32_t(value) << Shift);
    }
};

// CopyRows also tests for this type by name to recognise rows it can move whole, so another
// converter that changes nothing would miss that shortcut.
struct Keep {
    template <class S>
    S operator()(S value) const
    {
        return value;
    }
};

// Converts `count` pixels and puts their channels into the destination's order.
template <class D, class S, Order order, int count, class Convert>
inline void ConvertPixels(uint8_t* to, const uint8_t* from, Convert convert)
{
    // Going through local arrays lets the buffers have any alignment, and the whole block is read
    // before any of it is written, so a block may be converted onto itself when both depths are
    // equal.
    S in[4 * count];
    std::memcpy(in, from, sizeof in);
    D out[4 * count];
    for (int p = 0; p < 4 * count; p += 4) {
        if constexpr (order == Order::Premiere) {
            out[p + 0] = convert(in[p + 0]);
            out[p + 1] = convert(in[p + 1]);
            out[p + 2] = convert(in[p + 2]);
            out[p + 3] = convert(in[p + 3]);
        } else if constexpr (order == Order::OFX) {
            // Channels 0 and 2 change places; 1 and 3 stay.
            out[p + 0] = convert(in[p + 2]);
            out[p + 1] = convert(in[p + 1]);
            out[p + 2] = convert(in[p + 0]);
            out[p + 3] = convert(in[p + 3]);
        } else {
            // All four channels are reversed, which takes A, R, G, B to B, G, R, A and back.
            out[p + 0] = convert(in[p + 3]);
            out[p + 1] = convert(in[p + 2]);
            out[p + 2] = convert(in[p + 1]);
            out[p + 3] = convert(in[p + 0]);
        }
    }
    std::memcpy(to, out, sizeof out);
}

template <class D, class S, Order order, class Convert>
void CopyRows(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source, ptrdiff_t sourcePitch,
              int width, int height, Convert convert)
{
    for (int y = 0; y < height; ++y) {
        // The pitch is signed, so a negative one walks the rows upward from the start address.
        const uint8_t* from = source + y * sourcePitch;
        uint8_t* to = destination + y * destinationPitch;
        if constexpr (order == Order::Premiere && std::is_same_v<D, S> && std::is_same_v<Convert, Keep>) {
            // Overlap is handled within one row only; a row written over a later source row
            // changes what that later row copies.
            std::memmove(to, from, size_t(width) * 4 * sizeof(S));
            continue;
        }
        // Blocks of four pixels give the compiler sixteen channels to convert side by side; a
        // reordering at the same depth is quickest pixel by pixel.
        constexpr int kBlock = std::is_same_v<D, S> ? 1 : 4;
        int x = 0;
        // A width of 10 with blocks of four converts pixels 0 to 7 here and leaves 8 and 9 to the
        // loop below; with blocks of one nothing is left over.
        for (; x + kBlock <= width; x += kBlock)
            ConvertPixels<D, S, order, kBlock>(to + size_t(x) * 4 * sizeof(D), from + size_t(x) * 4 * sizeof(S), convert);
        for (; x < width; ++x)
            ConvertPixels<D, S, order, 1>(to + size_t(x) * 4 * sizeof(D), from + size_t(x) * 4 * sizeof(S), convert);
    }
}

// Both pointers already stand at the rectangle's first pixel, so the code that uses them needs no
// coordinates. Pitches are in bytes.
struct Rectangle {
    uint8_t* destination;
    ptrdiff_t destinationPitch;
    const uint8_t* source;
    ptrdiff_t sourcePitch;
    int width;
    int height;
};

template <class D, class S, Order order, class Convert>
void Run(const Rectangle& r, Convert convert)
{
    CopyRows<D, S, order>(r.destination, r.destinationPitch, r.source, r.sourcePitch, r.width, r.height, convert);
}

// Expects sizes that passed IsPixelSize: there is no default case, and another size would copy
// nothing without a sign of it.
template <Order order>
void CopyByDepth(const Rectangle& r, int destinationSize, int sourceSize, int direction)
{
    constexpr bool ae = order == Order::AE;
    // Source sizes stay below 32, so each pair has its own key: 8 from 4 gives 260, 4 from 8 gives
    // 136.
    switch (destinationSize * 32 + sourceSize) {
    case 4 * 32 + 4:
        Run<uint8_t, uint8_t, order>(r, Keep());
        break;
    case 4 * 32 + 8:
        // The scaled form maps 32768 to 255 (255.5 cut down). A source above 32832 would pass 255
        // and wrap in the byte.
        if constexpr (ae)
            Run<uint8_t, uint16_t, order>(r, Scale<uint8_t, 511, 16>());
        else
            Run<uint8_t, uint16_t, order>(r, ShiftRight<uint8_t, 8>());
        break;
    case 4 * 32 + 16:
        Run<uint8_t, float, order>(r, FromFloat<255>());
        break;
    case 8 * 32 + 4:
        // 255 x 32897 >> 8 is 32768, so full byte range meets the top of the After Effects range
        // exactly.
        if constexpr (ae)
            Run<uint16_t, uint8_t, order>(r, Scale<uint16_t, 32897, 8>());
        else
            Run<uint16_t, uint8_t, order>(r, ShiftLeft<uint16_t, 8>());
        break;
    case 8 * 32 + 8:
        if constexpr (ae) {
            // Equal sizes don't tell which side has the 0 to 32768 range, so the direction
            // decides: 0 widens 32768 to 65535, any other value narrows 65535 to 32768.
            if (direction == 0)
                Run<uint16_t, uint16_t, order>(r, Scale<uint16_t, 131071, 16>());
            else
                Run<uint16_t, uint16_t, order>(r, Scale<uint16_t, 32769, 16>());
        } else {
            Run<uint16_t, uint16_t, order>(r, Keep());
        }
        break;
    case 8 * 32 + 16:
        Run<uint16_t, float, order>(r, FromFloat<65535>());
        break;
    case 16 * 32 + 4:
        Run<float, uint8_t, order>(r, ToFloat<255>());
        break;
    case 16 * 32 + 8:
        Run<float, uint16_t, order>(r, ToFloat<65535>());
        break;
    case 16 * 32 + 16:
        Run<float, float, order>(r, Keep());
        break;
    }
}

bool IsPixelSize(int size) { return size == 4 || size == 8 || size == 16; }

// The rectangle's corners in both buffers; false when nothing may be copied.
bool Locate(Rectangle& r, void* destination, int destinationPitch, int destinationSize, int destinationX,
            int destinationY, const void* source, int sourcePitch, int sourceSize, int sourceX, int sourceY, int width,
            int height)
{
    // Widened to ptrdiff_t before multiplying, so a large offset does not overflow int.
    // Coordinates and pitches may be negative as long as the address lands in the buffer.
    r.destination = static_cast<uint8_t*>(destination) + ptrdiff_t(destinationY) * destinationPitch +
                    ptrdiff_t(destinationX) * destinationSize;
    r.destinationPitch = destinationPitch;
    r.source = static_cast<const uint8_t*>(source) + ptrdiff_t(sourceY) * sourcePitch + ptrdiff_t(sourceX) * sourceSize;
    r.sourcePitch = sourcePitch;
    r.width = width;
    r.height = height;
    return width > 0 && height > 0;
}

template <Order order>
int CopyInOrder(void* destination, int destinationPitch, int destinationSize, int destinationX, int destinationY,
                const void* source, int sourcePitch, int sourceSize, int sourceX, int sourceY, int width, int height,
                int direction)
{
    // Only these tests give 0; an empty rectangle is a success that copies nothing.
    if (!destination || !source || !IsPixelSize(destinationSize) || !IsPixelSize(sourceSize))
        return 0;
    Rectangle r;
    if (Locate(r, destination, destinationPitch, destinationSize, destinationX, destinationY, source, sourcePitch,
               sourceSize, sourceX, sourceY, width, height))
        CopyByDepth<order>(r, destinationSize, sourceSize, direction);
    return 1;
}

}  // namespace

// The unnamed integers are ignored, so no buffer dimension passed there limits the copy. The final
// 0 is a filler: this order never reads the direction.
int CopyPixelsPPV(void* destination, int, int, int destinationPitch, int destinationPixelSize, int destinationX,
                  int destinationY, const void* source, int, int, int sourcePitch, int sourcePixelSize, int sourceX,
                  int sourceY, int width, int height)
{
    return CopyInOrder<Order::Premiere>(destination, destinationPitch, destinationPixelSize, destinationX, destinationY,
                                        source, sourcePitch, sourcePixelSize, sourceX, sourceY, width, height, 0);
}

int CopyPixelsOFX(void* destination, int, int, int destinationPitch, int destinationPixelSize, int destinationX,
                  int destinationY, const void* source, int, int, int sourcePitch, int sourcePixelSize, int sourceX,
                  int sourceY, int width, int height)
{
    return CopyInOrder<Order::OFX>(destination, destinationPitch, destinationPixelSize, destinationX, destinationY,
                                   source, sourcePitch, sourcePixelSize, sourceX, sourceY, width, height, 0);
}

int CopyPixelsAE(void* destination, int, int, int destinationPitch, int destinationPixelSize, int destinationX,
                 int destinationY, const void* source, int, int, int sourcePitch, int sourcePixelSize, int sourceX,
                 int sourceY, int width, int height, int direction)
{
    return CopyInOrder<Order::AE>(destination, destinationPitch, destinationPixelSize, destinationX, destinationY, source,
                                  sourcePitch, sourcePixelSize, sourceX, sourceY, width, height, direction);
}

int CopyPixels(void* destination, int a, int b, int destinationPitch, int destinationPixelSize, int destinationX,
               int destinationY, const void* source, int c, int d, int sourcePitch, int sourcePixelSize, int sourceX,
               int sourceY, int width, int height, unsigned layout, int direction)
{
    // Zero is tested first, then the OFX bit, so 0x101 is OFX and 0x001 falls through to After
    // Effects.
    if (layout == 0)
        return CopyPixelsPPV(destination, a, b, destinationPitch, destinationPixelSize, destinationX, destinationY,
                             source, c, d, sourcePitch, sourcePixelSize, sourceX, sourceY, width, height);
    if (layout & kCopyLayoutOFX)
        return CopyPixelsOFX(destination, a, b, destinationPitch, destinationPixelSize, destinationX, destinationY,
                             source, c, d, sourcePitch, sourcePixelSize, sourceX, sourceY, width, height);
    return CopyPixelsAE(destination, a, b, destinationPitch, destinationPixelSize, destinationX, destinationY, source,
                        c, d, sourcePitch, sourcePixelSize, sourceX, sourceY, width, height, direction);
}

int ZAlpha(void* buffer, int width, int height, int pitch, int pixelSize, int x, int y)
{
    if (!buffer)
        return 0;
    if (!IsPixelSize(pixelSize) || height <= 0)
        return 1;
    // Bytes in one channel: 1, 2 or 4. For a pixel size of 8 the alpha is bytes 6 and 7. All-zero
    // bytes are also 0.0 in a float channel, so one memset serves every depth.
    const int channel = pixelSize / 4;
    uint8_t* first = static_cast<uint8_t*>(buffer) + ptrdiff_t(y) * pitch + ptrdiff_t(x) * pixelSize;
    for (int row = 0; row < height; ++row) {
        uint8_t* pixel = first + ptrdiff_t(row) * pitch;
        for (int column = 0; column < width; ++column, pixel += pixelSize)
            std::memset(pixel + 3 * channel, 0, size_t(channel));
    }
    return 1;
}

int ZAll(void* buffer, int width, int height, int pitch, int pixelSize, int x, int y)
{
    if (!buffer)
        return 0;
    // The width must be tested here, because a negative one would become a huge size_t in the
    // memset; ZAlpha's column loop simply does not run for it.
    if (!IsPixelSize(pixelSize) || height <= 0 || width <= 0)
        return 1;
    uint8_t* first = static_cast<uint8_t*>(buffer) + ptrdiff_t(y) * pitch + ptrdiff_t(x) * pixelSize;
    // Cleared row by row, so padding between the rectangle's end and the next row keeps its bytes.
    for (int row = 0; row < height; ++row)
        std::memset(first + ptrdiff_t(row) * pitch, 0, size_t(width) * size_t(pixelSize));
    return 1;
}

bool IsEmptyRect(const PF_LRect& rectangle)
{
    return rectangle.left >= rectangle.right || rectangle.top >= rectangle.bottom;
}

void UnionLRect(const PF_LRect* source, PF_LRect* destination)
{
    if (!source || !destination)
        return;
    // Starting from an empty destination, repeated calls gather a union. The emptiness tests
    // matter: the corners of an empty rectangle would otherwise stretch the result. Left 0, right
    // 10 joined with left 5, right 20 gives left 0, right 20.
    if (IsEmptyRect(*destination)) {
        *destination = *source;
    } else if (!IsEmptyRect(*source)) {
        destination->left = std::min(destination->left, source->left);
        destination->top = std::min(destination->top, source->top);
        destination->right = std::max(destination->right, source->right);
        destination->bottom = std::max(destination->bottom, source->bottom);
    }
}

// Here right and bottom belong to the rectangle, whereas IsEmptyRect treats them as one past the
// end. For bounds 0 to 10 both ways, (10, 5) is on the border and (5, 5) is not.
bool IsEdgePixel(const PF_LRect& rectangle, int x, int y)
{
    const bool onSide = (x == rectangle.left || x == rectangle.right) && y >= rectangle.top && y <= rectangle.bottom;
    const bool onTopOrBottom =
        (y == rectangle.top || y == rectangle.bottom) && x >= rectangle.left && x <= rectangle.right;
    return onSide || onTopOrBottom;
}
