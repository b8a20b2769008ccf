#pragma once
// The 256-byte header at the start of an effect instance block (the "EFX" block), the unit in
// which an effect instance's settings travel between plug-in, render engine and preset files.
// The header is stored byte for byte: every number is a 32-bit little-endian word, and the
// layout below is fixed for files already written, so each offset is pinned at compile time.
// A block may sit at any alignment inside a byte buffer: read single words with FxHeaderWord
// rather than through a cast pointer. The rest of the block format lies beside this header:
// the layout and its helpers (FxBlock.h), the strict reader (FxBlockReader.h) and the
// plug-in's writer (FxBlockWriter.h).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "instance blocks are read in place as little-endian words");

// The magic word: the bytes "EFX" followed by a zero byte.
constexpr uint32_t kFxFileMagic = 0x00584645;
// Every reader rejects a block whose host version is above this (the engine's own version).
constexpr uint32_t kFxMaxHostVersion = 0x40000000;

struct tagFX_FILE_HEADER {
    uint32_t magic;             // kFxFileMagic
    uint32_t totalSize;         // header + payload + source area
    uint32_t flags;
    uint32_t hostVersion;       // 2 or below: the legacy short form
    uint32_t effectType;        // 1 filter, 2 to 4 filter with that many inputs, 16 transition, 32 generator
    uint32_t mediaCaps;         // 1 video, 3 any
    uint32_t tilingCaps;        // 0 none, 1 any tiling, 128 tiles with overlap
    uint32_t sourceMask;        // bit k: source slot k present
    uint32_t sourceChecksum;
    uint32_t nameHash;          // hash of the effect file name
    uint32_t sourceSize;        // uncompressed size of the source slots
    uint32_t payloadStoredSize; // payload bytes that follow the header
    uint32_t payloadTextLength;
    uint32_t sourceAreaSize;
    uint32_t reserved0;
    uint32_t effectId;
    char effectName[128];       // zero-terminated; the last byte is always 0
    uint8_t reserved1[64];
};

static_assert(sizeof(tagFX_FILE_HEADER) == 256);
static_assert(offsetof(tagFX_FILE_HEADER, magic) == 0);
static_assert(offsetof(tagFX_FILE_HEADER, totalSize) == 4);
static_assert(offsetof(tagFX_FILE_HEADER, flags) == 8);
static_assert(offsetof(tagFX_FILE_HEADER, hostVersion) == 12);
static_assert(offsetof(tagFX_FILE_HEADER, effectType) == 16);
static_assert(offsetof(tagFX_FILE_HEADER, mediaCaps) == 20);
static_assert(offsetof(tagFX_FILE_HEADER, tilingCaps) == 24);
static_assert(offsetof(tagFX_FILE_HEADER, sourceMask) == 28);
static_assert(offsetof(tagFX_FILE_HEADER, sourceChecksum) == 32);
static_assert(offsetof(tagFX_FILE_HEADER, nameHash) == 36);
static_assert(offsetof(tagFX_FILE_HEADER, sourceSize) == 40);
static_assert(offsetof(tagFX_FILE_HEADER, payloadStoredSize) == 44);
static_assert(offsetof(tagFX_FILE_HEADER, payloadTextLength) == 48);
static_assert(offsetof(tagFX_FILE_HEADER, sourceAreaSize) == 52);
static_assert(offsetof(tagFX_FILE_HEADER, reserved0) == 56);
static_assert(offsetof(tagFX_FILE_HEADER, effectId) == 60);
static_assert(offsetof(tagFX_FILE_HEADER, effectName) == 64);
static_assert(offsetof(tagFX_FILE_HEADER, reserved1) == 192);

// One header word of a block at any alignment, by its field offset:
// FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, hostVersion)).
inline uint32_t FxHeaderWord(const void* block, size_t offset)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const unsigned char*>(block) + offset, sizeof word);
    return word;
}
