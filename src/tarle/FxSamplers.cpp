// Bilinear samplers of the resampling kernels.
#include "tarle/FxKernels.h"

#include <algorithm>
#include <cstddef>

namespace {

// Cell and neighbour of one axis: the cell clamped into 0..last, the neighbour one further
// unless the cell is the last.
struct Cell {
    // Both indices stay within 0..last, which is what lets the samplers read the picture without
    // range checks of their own. last must be at least 0.
    int at, next;
    Cell(int cell, int last)
    {
        // With last = 639, cell -3 gives 0 and 1, while cell 639 or 700 gives 639 twice. In the
        // second case both samples are the same pixel, so the weight no longer matters.
        at = std::clamp(cell, 0, last);
        next = at < last ? at + 1 : last;
    }
};

template <class T>
const T* Row(const T* source, int pitch, int row)
{
    // The pitch counts elements of T, not bytes. The row is widened before the product so that row
    // times pitch is not computed in int.
    return source + static_cast<ptrdiff_t>(row) * pitch;
}

// Integer interpolation of one channel with weights of `bits` bits.
template <class Acc>
Acc Lerp(Acc a, Acc b, Acc f, int bits)
{
    // With a = 100, b = 200, f = 64 and bits = 8 this is (19200 + 12800) >> 8 = 125. The two
    // weights add up to 2^bits, so equal samples come back unchanged; the shift rounds down.
    return (a * ((Acc(1) << bits) - f) + b * f) >> bits;
}

// Packed pixels of four channels of `width` bits, interpolated channel by channel with
// 8-bit weights.
template <class Pixel, int width>
Pixel LerpPacked(Pixel a, Pixel b, Pixel c, Pixel d, uint32_t fx, uint32_t fy)
{
    constexpr Pixel mask = (Pixel(1) << width) - 1;
    Pixel result = 0;
    for (int k = 0; k < 4; ++k) {
        const int shift = k * width;
        // Each channel is moved down into a 32-bit word before it is weighted. Even a 16-bit
        // channel gives at most 65535 x 256 = 16776960, so nothing overflows or spills into the
        // next channel.
        const uint32_t top = Lerp<uint32_t>(static_cast<uint32_t>((a >> shift) & mask), static_cast<uint32_t>((b >> shift) & mask), fx, 8);
        const uint32_t bottom = Lerp<uint32_t>(static_cast<uint32_t>((c >> shift) & mask), static_cast<uint32_t>((d >> shift) & mask), fx, 8);
        result |= (static_cast<Pixel>(Lerp<uint32_t>(top, bottom, fy, 8)) & mask) << shift;
    }
    return result;
}

template <class Pixel, int width>
Pixel SamplePacked(Cell cx, Cell cy, uint32_t fx, uint32_t fy, const Pixel* source, int pitch)
{
    const Pixel* r0 = Row(source, pitch, cy.at);
    const Pixel* r1 = Row(source, pitch, cy.next);
    return LerpPacked<Pixel, width>(r0[cx.at], r0[cx.next], r1[cx.at], r1[cx.next], fx, fy);
}

// Acc must hold a sample times 65536. For 8-bit samples that is at most 16711680 and a signed word
// will do; for 16-bit ones it is 4294901760, which needs uint32_t.
template <class T, class Acc>
Acc SampleGrey16(Cell cx, Cell cy, int32_t x, int32_t y, const T* source, int pitch)
{
    const T* r0 = Row(source, pitch, cy.at);
    const T* r1 = Row(source, pitch, cy.next);
    // The mask leaves 0..65535 for negative positions too, so the weight never turns negative.
    const Acc fx = static_cast<Acc>(x & 0xFFFF), fy = static_cast<Acc>(y & 0xFFFF);
    const Acc top = Lerp<Acc>(r0[cx.at], r0[cx.next], fx, 16);
    const Acc bottom = Lerp<Acc>(r1[cx.at], r1[cx.next], fx, 16);
    return Lerp<Acc>(top, bottom, fy, 16);
}

}  // namespace

float get_grey_ivf_c(int lastX, int lastY, int32_t x, int32_t y, const float* source, int pitch)
{
    // Positions are 16.16 fixed point: 0x28000 is cell 2 with weight 0.5. The shift rounds down
    // where the x / 65536 of other samplers rounds towards zero, but after clamping both put a
    // negative position in cell 0, so they pick the same cell.
    const Cell cx(x >> 16, lastX), cy(y >> 16, lastY);
    // The weights come from the position even where the cell was clamped.
    const float wx = static_cast<float>(x & 0xFFFF) * (1.0f / 65536.0f);
    const float wy = static_cast<float>(y & 0xFFFF) * (1.0f / 65536.0f);
    const float* r0 = Row(source, pitch, cy.at);
    const float* r1 = Row(source, pitch, cy.next);
    const float top = r0[cx.at] * (1 - wx) + r0[cx.next] * wx;
    const float bottom = r1[cx.at] * (1 - wx) + r1[cx.next] * wx;
    return top * (1 - wy) + bottom * wy;
}

unsigned char get_grey_iv_c(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* source, int pitch)
{
    return static_cast<unsigned char>(
        SampleGrey16<unsigned char, int32_t>(Cell(x / 65536, lastX), Cell(y / 65536, lastY), x, y, source, pitch) & 0xFF);
}

uint16_t get_grey16_iv_c(int lastX, int lastY, int32_t x, int32_t y, const uint16_t* source, int pitch)
{
    return static_cast<uint16_t>(
        SampleGrey16<uint16_t, uint32_t>(Cell(x / 65536, lastX), Cell(y / 65536, lastY), x, y, source, pitch));
}

unsigned char get_grey_iv_nc(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* source, int pitch)
{
    return static_cast<unsigned char>(
        SampleGrey16<unsigned char, int32_t>(Cell(x >> 16, lastX), Cell(y >> 16, lastY), x, y, source, pitch) & 0xFF);
}

uint16_t get_grey16_iv_nc(int lastX, int lastY, int32_t x, int32_t y, const uint16_t* source, int pitch)
{
    return static_cast<uint16_t>(
        SampleGrey16<uint16_t, uint32_t>(Cell(x / 65536, lastX), Cell(y / 65536, lastY), x, y, source, pitch));
}

uint32_t get_color_iv_c(int lastX, int lastY, int32_t x, int32_t y, const uint32_t* source, int pitch)
{
    // Only the upper 8 of the 16 fraction bits become the weight: 0x18000 is cell 1 with weight
    // 128, halfway to cell 2.
    return SamplePacked<uint32_t, 8>(Cell(x / 65536, lastX), Cell(y / 65536, lastY), (x >> 8) & 255,
                                     (y >> 8) & 255, source, pitch);
}

uint64_t get_color16_iv_c(int lastX, int lastY, int32_t x, int32_t y, const uint64_t* source, int pitch)
{
    // The weights keep 8 bits although the channels have 16, so there are 256 positions between
    // two neighbouring pixels.
    return SamplePacked<uint64_t, 16>(Cell(x / 65536, lastX), Cell(y / 65536, lastY), (x >> 8) & 255,
                                      (y >> 8) & 255, source, pitch);
}

void get_colorF_iv_c(int lastX, int lastY, int32_t x, int32_t y, const float* source, int pitch, float* result)
{
    const Cell cx(x / 65536, lastX), cy(y / 65536, lastY);
    // Dividing by 255 lets the largest fraction reach weight 1, where the neighbour counts alone.
    const float wx = static_cast<float>((x & 0xFFFF) >> 8) / 255;
    const float wy = static_cast<float>((y & 0xFFFF) >> 8) / 255;
    // The pitch counts pixels of four floats, hence the factor 4 here and in the column index.
    const float* r0 = source + static_cast<ptrdiff_t>(cy.at) * pitch * 4;
    const float* r1 = source + static_cast<ptrdiff_t>(cy.next) * pitch * 4;
    for (int k = 0; k < 4; ++k) {
        const float top = r0[cx.at * 4 + k] * (1 - wx) + r0[cx.next * 4 + k] * wx;
        const float bottom = r1[cx.at * 4 + k] * (1 - wx) + r1[cx.next * 4 + k] * wx;
        result[k] = top * (1 - wy) + bottom * wy;
    }
}

int16_t get_grey16s_iv_c(int lastX, int lastY, int32_t x, int32_t y, const int16_t* source, int pitch)
{
    const Cell cx(x / 65536, lastX), cy(y / 65536, lastY);
    // Weights drop to 14 bits because the samples are signed: 32768 x 16384 is 2^29 and fits
    // int32_t, while 32768 x 65536 would be 2^31 and would not.
    const int32_t fx = (x & 0xFFFF) >> 2, fy = (y & 0xFFFF) >> 2;
    const int16_t* r0 = Row(source, pitch, cy.at);
    const int16_t* r1 = Row(source, pitch, cy.next);
    const int32_t top = Lerp<int32_t>(r0[cx.at], r0[cx.next], fx, 14);
    const int32_t bottom = Lerp<int32_t>(r1[cx.at], r1[cx.next], fx, 14);
    return static_cast<int16_t>(Lerp<int32_t>(top, bottom, fy, 14));
}

unsigned char get_grey_iv256_c(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* source, int pitch)
{
    // Positions carry 12 fraction bits here instead of 16, so a caller must not mix the two
    // formats.
    const Cell cx(std::max(x >> 12, 0), lastX), cy(std::max(y >> 12, 0), lastY);
    // The lowest 4 of the 12 fraction bits are dropped: 0x1800 is cell 1 with weight 128.
    const int32_t fx = (x >> 4) & 255, fy = (y >> 4) & 255;
    const unsigned char* r0 = Row(source, pitch, cy.at);
    const unsigned char* r1 = Row(source, pitch, cy.next);
    const int32_t top = Lerp<int32_t>(r0[cx.at], r0[cx.next], fx, 8);
    const int32_t bottom = Lerp<int32_t>(r1[cx.at], r1[cx.next], fx, 8);
    return static_cast<unsigned char>(Lerp<int32_t>(top, bottom, fy, 8) & 0xFF);
}

unsigned char get_grey_iv256_cz(int lastX, int lastY, int32_t x, int32_t y, const unsigned char* source, int pitch)
{
    // Outside the picture the result is 0 instead of the edge pixel. A position in the last cell
    // still counts as inside whatever its fraction, and is mixed there with itself.
    if (x < 0 || y < 0 || (x >> 12) > lastX || (y >> 12) > lastY)
        return 0;
    return get_grey_iv256_c(lastX, lastY, x, y, source, pitch);
}

uint32_t get_color_iv256_c(int lastX, int lastY, int32_t x, int32_t y, const uint32_t* source, int pitch)
{
    return SamplePacked<uint32_t, 8>(Cell(std::max(x >> 12, 0), lastX), Cell(std::max(y >> 12, 0), lastY),
                                     (x >> 4) & 255, (y >> 4) & 255, source, pitch);
}
