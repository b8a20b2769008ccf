#pragma once
// The wire contract between a render client and the render server program, and the view block
// a client hands the render library: the command header's words, the command words and what
// they name, the view header, the segment sizes and the pixel-format bits of a frame record.
// Both sides read them from here and nowhere else. The records themselves (the request buffer
// and the frame record, with every offset pinned) are in renderlink/FxAdapter.h.
//
// The segment starts with a 4096-byte command header of 32-bit little-endian words at the
// offsets below; the rest of it is the window a request crosses in chunks (or whole, when the
// request fits).
#include "renderlink/FxAdapter.h"

#include <chrono>
#include <cstdint>

// Command header: byte offsets of its words.
inline constexpr unsigned kHeaderInstance = 4;   // must equal the server's instance number
inline constexpr unsigned kHeaderCommand = 8;
inline constexpr unsigned kHeaderDataSize = 12;  // bytes of the request buffer
inline constexpr unsigned kHeaderChunkIndex = 16;
inline constexpr unsigned kHeaderTurn = 20;      // 1: the server's turn at the window
inline constexpr unsigned kHeaderRequest = 24;   // client sets, server clears
inline constexpr unsigned kHeaderDone = 28;      // client clears, server sets
// Words of the header's unused area that this client and server add. A peer that does not know
// them leaves them 0, and both sides then behave as without them.
// Set by the client before a ping: 1 when it reads only the record and the output plane of a
// result, so the server may leave the input planes out of its answers.
inline constexpr unsigned kHeaderReplyPlanes = 32;
// Set by the server before the done word of a render: the bytes it sends back (0: the whole
// request, as a server that does not know the word sends it).
inline constexpr unsigned kHeaderReplySize = 36;
// Set by the client when it makes the segment: its process id. The server leaves (and removes
// segment and semaphore) once its parent is no longer that process, also when the client died
// before the server could look at its parent.
inline constexpr unsigned kHeaderClient = 40;
inline constexpr unsigned kCommandHeaderSize = 4096;

// The segment sizes the server takes, and the smallest one a client makes (the one it uses
// when a larger one cannot be had).
inline constexpr unsigned long long kMinSegmentSize = 0x5000;
inline constexpr unsigned long long kMaxSegmentSize = 0x40000000;
inline constexpr uint32_t kServerSegmentSize = 0x41000;

// The longest a waiting side sleeps on a header word before it looks again by itself: a peer
// that hands the word over without waking it costs at most this much per hand-over.
inline constexpr std::chrono::microseconds kUnwokenSlice{200};

// Idle time after which a renderer gives back what only a frame needs: the server its request
// buffer and the engine's frame textures while it waits on, the plug-in its renderers' frame
// memory when its frames have stopped.
inline constexpr int kIdleReleaseMs = 2000;

// Command words. A render command carries in its low 4 bits the inputs (0 to 2) and in bits
// 4-7 the pixel size in units of 4 bytes.
inline constexpr uint32_t kCommandQuit = 0;
inline constexpr uint32_t kCommandPing = 1;
inline constexpr uint32_t kCommandRender = 0x01000000;

// The render command word for an input count and a pixel size (4, 8 or 16 bytes; any other
// size is sent as 4).
constexpr uint32_t FxRenderCommand(unsigned inputs, unsigned pixelSize)
{
    const uint32_t size = pixelSize == 16 ? 0x40 : pixelSize == 8 ? 0x20 : 0x10;
    return kCommandRender | size | (inputs & 0xF);
}
// The inputs a render command word names.
constexpr uint32_t FxCommandInputs(uint32_t command) { return command & 0xF; }
// The bytes of one pixel a render command word names (0 for a word that names none).
constexpr uint32_t FxCommandPixelSize(uint32_t command) { return ((command >> 4) & 0xF) * 4; }
// The planes of a render request: the output plane, then one plane for each input; with no
// input the output plane alone (it is its own input).
constexpr uint32_t FxCommandPlaneCount(uint32_t command)
{
    const uint32_t inputs = FxCommandInputs(command);
    return inputs == 0 ? 1 : inputs == 2 ? 3 : 2;
}

// The client header at the start of every view block; only library requests fill it. The
// request record (tagDSADAPTER64) follows at offset 32, the pixel planes at kViewPlanesOffset.
struct tagFX_VIEW_HEADER {
    uint32_t Magic;        // kViewMagic
    uint32_t Unused4;
    uint32_t Command;      // the render command word
    uint32_t ViewSize;     // allocated size of the view block
    uint8_t Unused16[16];
};
static_assert(sizeof(tagFX_VIEW_HEADER) == 32);

// "ISXF" read as bytes.
inline constexpr uint32_t kViewMagic = 0x46585349;
inline constexpr uint32_t kViewHeaderSize = sizeof(tagFX_VIEW_HEADER);
inline constexpr uint32_t kViewPlanesOffset = kViewHeaderSize + kRequestPlanesOffset;  // 131344
static_assert(kViewPlanesOffset == 131344);

// The pixel-format bits of a frame record (tagDSADAPTER::PixelFormat): bits 0-1 the field mode
// (3: a whole frame, else one field of Height / 2 rows), the pixel size, float pixels.
inline constexpr uint32_t kFormatFieldMode = 0x3;
inline constexpr uint32_t kFormatWholeFrame = 0x3;
inline constexpr uint32_t kFormatPixels8 = 0x100;
inline constexpr uint32_t kFormatPixels16 = 0x200;
inline constexpr uint32_t kFormatFloat = 0x800;
// Every bit that says how large and of what kind a pixel is.
inline constexpr uint32_t kFormatPixelBits = kFormatPixels8 | kFormatPixels16 | kFormatFloat;

// The bytes of one pixel a record's format bits name: 16, 8 or 4.
constexpr uint32_t FxFormatPixelSize(uint32_t pixelFormat)
{
    return (pixelFormat & kFormatPixels16) ? 16 : (pixelFormat & kFormatPixels8) ? 8 : 4;
}
// The rows a frame of `height` lines stores: all of them for a whole frame, half for a field.
constexpr int64_t FxFormatRows(uint32_t pixelFormat, int64_t height)
{
    return (pixelFormat & kFormatFieldMode) == kFormatWholeFrame ? height : height / 2;
}
// The format bits for pixels of this size (16-byte pixels are float): the inverse of
// FxFormatPixelSize.
constexpr uint32_t FxPixelSizeFormat(uint32_t pixelSize)
{
    return pixelSize == 8 ? kFormatPixels8 : pixelSize == 16 ? (kFormatPixels16 | kFormatFloat) : 0u;
}

// The record's filter-mode bit of a tile that carries a region (tagDSADAPTER::pRegion, and the
// request's Region).
inline constexpr uint32_t kFilterModeRegion = 0x200;
