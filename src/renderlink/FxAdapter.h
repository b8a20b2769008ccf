#pragma once
// The records a frame travels in between a client and the engine.
// tagDSADAPTER64 is the request buffer as it crosses the render server's shared memory (the
// pixel planes follow it); tagDSADAPTER is the 192-byte frame record that the frame entry reads,
// built by the server for every request and by the plug-in in library mode; tagDSREGION is the
// tile region both carry. A render front's caller hands it a frame in a tagDSADAPTER too, with
// its own buffers' row pitches in bytes. The layouts are fixed byte for byte (little-endian,
// 64-bit pointers): every offset is pinned below, so a compiler or a field edit cannot move one
// silently.
#include <cstddef>
#include <cstdint>

// Where a tile lies in the picture it belongs to; nine signed 32-bit integers.
struct tagDSREGION {
    int32_t FrameWidth;
    int32_t FrameHeight;
    int32_t FullWidth;    // size of the whole picture the tile belongs to
    int32_t FullHeight;
    int32_t TileX;        // the tile's position in that picture
    int32_t TileY;
    int32_t SpareX;       // passed on, not used further
    int32_t SpareY;
    int32_t Scale;        // 1 for an unscaled picture
};

// The frame record.
struct tagDSADAPTER {
    uint32_t FilterMode;      // handed to the engine; bit 0x200: a tile that carries a region
    int32_t FrameRate;        // frames per second
    int32_t Duration;         // clip length in frames
    int32_t Frame;            // frame to render, from 0
    uint32_t Unused16;
    uint32_t PixelFormat;     // bits 0-1 field mode; 0x100 8-byte, 0x200 16-byte pixels (0x800 float)
    uint8_t Unused24[12];
    int32_t TopDown;          // nonzero: the first stored row is the picture's top row
    uint8_t Unused40;
    uint8_t SetupValue;       // handed to the engine's Setup
    uint8_t Unused42[2];
    int32_t Width;            // pixels
    int32_t Height;           // frame lines; a one-field frame stores Height / 2 rows
    int32_t Input1Pitch;      // row distances, in pixels
    int32_t Input2Pitch;
    int32_t OutputPitch;
    int32_t HostVersion;
    int32_t Widescreen;
    uint8_t Unused72[8];
    double PixelAspect;
    void* pInput1;
    void* pInput2;
    void* pOutput;
    union {
        int32_t WizardID;     // carried, not read by the frame entry
        uint32_t ClearAlpha2; // in a render front's caller's record: clear input 2's alpha
    };
    uint32_t Padding116;
    void* pInstance;          // instance block or null
    tagDSREGION* pRegion;     // region of a tile, null for a whole frame
    void* pProgressContext;
    void* pProgress;          // progress call-back (handed to the engine untyped) or null
    uint8_t Zero152[40];
};

// Bytes of the request that hold the head of the frame record (record bytes 0 to 87).
inline constexpr size_t kFrameRecordHeadSize = 88;
// Size of an instance block slot.
inline constexpr size_t kInstanceBlockSize = 65536;

// The request buffer; the pixel planes start right behind it (offset 0x200F0):
// output plane, then input plane 1, then input plane 2, rows packed.
struct tagDSADAPTER64 {
    uint32_t Unused0;
    uint32_t HostCode;        // host code with its flag bits; the frame entry's host argument
    int32_t Width;            // plane width in pixels
    int32_t Height;           // plane height in rows
    int32_t WizardID;
    // The server's answer: 1 when the output plane it sends back holds the rendered frame. The
    // client sends 0; a request the server does not render goes back with 0.
    uint32_t Rendered;
    uint8_t FrameHead[kFrameRecordHeadSize];  // copied whole into the frame record
    uint8_t Unused112[8];
    tagDSREGION Region;       // used when the record's filter mode has bit 0x200
    uint8_t Unused156[20];
    char RendererName[64];    // written by the client, not read by the server
    uint8_t Instance[kInstanceBlockSize];
    uint8_t Unused65776[65536];
};

inline constexpr size_t kRequestPlanesOffset = 0x200F0;

static_assert(sizeof(tagDSREGION) == 36);
static_assert(offsetof(tagDSREGION, FrameWidth) == 0);
static_assert(offsetof(tagDSREGION, FrameHeight) == 4);
static_assert(offsetof(tagDSREGION, FullWidth) == 8);
static_assert(offsetof(tagDSREGION, FullHeight) == 12);
static_assert(offsetof(tagDSREGION, TileX) == 16);
static_assert(offsetof(tagDSREGION, TileY) == 20);
static_assert(offsetof(tagDSREGION, SpareX) == 24);
static_assert(offsetof(tagDSREGION, SpareY) == 28);
static_assert(offsetof(tagDSREGION, Scale) == 32);

static_assert(sizeof(void*) == 8, "the frame record carries 64-bit pointers");
static_assert(sizeof(tagDSADAPTER) == 192);
static_assert(offsetof(tagDSADAPTER, FilterMode) == 0);
static_assert(offsetof(tagDSADAPTER, FrameRate) == 4);
static_assert(offsetof(tagDSADAPTER, Duration) == 8);
static_assert(offsetof(tagDSADAPTER, Frame) == 12);
static_assert(offsetof(tagDSADAPTER, Unused16) == 16);
static_assert(offsetof(tagDSADAPTER, PixelFormat) == 20);
static_assert(offsetof(tagDSADAPTER, Unused24) == 24);
static_assert(offsetof(tagDSADAPTER, TopDown) == 36);
static_assert(offsetof(tagDSADAPTER, Unused40) == 40);
static_assert(offsetof(tagDSADAPTER, SetupValue) == 41);
static_assert(offsetof(tagDSADAPTER, Unused42) == 42);
static_assert(offsetof(tagDSADAPTER, Width) == 44);
static_assert(offsetof(tagDSADAPTER, Height) == 48);
static_assert(offsetof(tagDSADAPTER, Input1Pitch) == 52);
static_assert(offsetof(tagDSADAPTER, Input2Pitch) == 56);
static_assert(offsetof(tagDSADAPTER, OutputPitch) == 60);
static_assert(offsetof(tagDSADAPTER, HostVersion) == 64);
static_assert(offsetof(tagDSADAPTER, Widescreen) == 68);
static_assert(offsetof(tagDSADAPTER, Unused72) == 72);
static_assert(offsetof(tagDSADAPTER, PixelAspect) == 80);
static_assert(offsetof(tagDSADAPTER, pInput1) == 88);
static_assert(offsetof(tagDSADAPTER, pInput2) == 96);
static_assert(offsetof(tagDSADAPTER, pOutput) == 104);
static_assert(offsetof(tagDSADAPTER, WizardID) == 112);
static_assert(offsetof(tagDSADAPTER, Padding116) == 116);
static_assert(offsetof(tagDSADAPTER, pInstance) == 120);
static_assert(offsetof(tagDSADAPTER, pRegion) == 128);
static_assert(offsetof(tagDSADAPTER, pProgressContext) == 136);
static_assert(offsetof(tagDSADAPTER, pProgress) == 144);
static_assert(offsetof(tagDSADAPTER, Zero152) == 152);

static_assert(sizeof(tagDSADAPTER64) == kRequestPlanesOffset);
static_assert(offsetof(tagDSADAPTER64, Unused0) == 0);
static_assert(offsetof(tagDSADAPTER64, HostCode) == 4);
static_assert(offsetof(tagDSADAPTER64, Width) == 8);
static_assert(offsetof(tagDSADAPTER64, Height) == 12);
static_assert(offsetof(tagDSADAPTER64, WizardID) == 16);
static_assert(offsetof(tagDSADAPTER64, Rendered) == 20);
static_assert(offsetof(tagDSADAPTER64, FrameHead) == 24);
static_assert(offsetof(tagDSADAPTER64, Unused112) == 112);
static_assert(offsetof(tagDSADAPTER64, Region) == 120);
static_assert(offsetof(tagDSADAPTER64, Unused156) == 156);
static_assert(offsetof(tagDSADAPTER64, RendererName) == 176);
static_assert(offsetof(tagDSADAPTER64, Instance) == 240);
static_assert(offsetof(tagDSADAPTER64, Unused65776) == 65776);
