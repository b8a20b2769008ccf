#pragma once
// Worlds: the host's pixel buffers (input layers, the output, worlds the plug-in asks the world
// suite for), and the six pixel formats they come in. After Effects hands alpha, red, green,
// blue pixels; Premiere blue, green, red, alpha. 16-bit channels run from 0 to 32768 in After
// Effects and over the full 16 bits (0 to 65535) in Premiere; float channels from 0 to 1.
#include "plugin/api/EffectTypes.h"

// A pixel format, named by four characters with the first in the lowest byte: the bytes of the
// value in memory spell the code.
typedef uint32_t PF_PixelFormat;

constexpr PF_PixelFormat PF_PixelFormatCode(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24);
}

// After Effects: alpha, red, green, blue.
constexpr PF_PixelFormat PF_PixelFormat_ARGB32 = PF_PixelFormatCode("argb");  // 8-bit, 4 bytes
constexpr PF_PixelFormat PF_PixelFormat_ARGB64 = PF_PixelFormatCode("ae16");  // 16-bit, 8 bytes
constexpr PF_PixelFormat PF_PixelFormat_ARGB128 = PF_PixelFormatCode("ae32"); // float, 16 bytes
// Premiere: blue, green, red, alpha.
constexpr PF_PixelFormat PrPixelFormat_BGRA_4444_8u = PF_PixelFormatCode("bgra");  // 4 bytes
constexpr PF_PixelFormat PrPixelFormat_BGRA_4444_16u = PF_PixelFormatCode("Bgra"); // 8 bytes
constexpr PF_PixelFormat PrPixelFormat_BGRA_4444_32f = PF_PixelFormatCode("BGra"); // 16 bytes
// What a format variable holds before the host has named one.
constexpr PF_PixelFormat PF_PixelFormat_INVALID = PF_PixelFormatCode("badf");

static_assert(PF_PixelFormat_ARGB32 == 0x62677261);
static_assert(PF_PixelFormat_ARGB64 == 0x36316561);
static_assert(PF_PixelFormat_ARGB128 == 0x32336561);
static_assert(PrPixelFormat_BGRA_4444_8u == 0x61726762);
static_assert(PrPixelFormat_BGRA_4444_16u == 0x61726742);
static_assert(PrPixelFormat_BGRA_4444_32f == 0x61724742);
static_assert(PF_PixelFormat_INVALID == 0x66646162);

// Bytes per pixel of a format; 0 for anything but the six above.
constexpr int PF_PixelFormatBytes(PF_PixelFormat format)
{
    switch (format) {
    case PF_PixelFormat_ARGB32:
    case PrPixelFormat_BGRA_4444_8u: return 4;
    case PF_PixelFormat_ARGB64:
    case PrPixelFormat_BGRA_4444_16u: return 8;
    case PF_PixelFormat_ARGB128:
    case PrPixelFormat_BGRA_4444_32f: return 16;
    default: return 0;
    }
}

// True for the three After Effects (alpha first) formats.
constexpr bool PF_PixelFormatIsARGB(PF_PixelFormat format)
{
    return format == PF_PixelFormat_ARGB32 || format == PF_PixelFormat_ARGB64 || format == PF_PixelFormat_ARGB128;
}

// Channel full scale of the After Effects and the Premiere 16-bit formats.
constexpr int PF_MAX_CHAN16 = 32768;
constexpr int PrMaxChan16 = 65535;

constexpr int PF_PixelFormatMaxChan16(PF_PixelFormat format)
{
    return format == PrPixelFormat_BGRA_4444_16u ? PrMaxChan16 : PF_MAX_CHAN16;
}

// One pixel of the After Effects formats, also the colour of colour parameters and of fills.
struct PF_Pixel {
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};
struct PF_Pixel16 {
    uint16_t alpha;
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};
struct PF_PixelFloat {
    float alpha;
    float red;
    float green;
    float blue;
};

// A world. Row r starts at data + r * rowbytes (rowbytes may exceed width * bytes per pixel).
// The pixel format is the host's to tell (world suite `PF_GetPixelFormat`, pixel format suite
// `GetPixelFormat`); Premiere also writes it into `reserved`.
struct PF_EffectWorld {
    void* data;            // null: the world has no pixels
    int32_t rowbytes;
    int32_t width;
    int32_t height;
    PF_LRect extent_hint;
    int32_t origin_x;      // position of the buffer's top-left pixel in the layer (smart render)
    int32_t origin_y;
    PF_RationalScale pix_aspect_ratio;
    uint32_t reserved;     // Premiere: the pixel format; 0 in After Effects
    PF_PixelFormat host_format; // the host's own record of the format: plug-ins ask the suites
};
typedef PF_EffectWorld PF_LayerDef;
