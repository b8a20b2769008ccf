#pragma once
// The instance block ("EFX" block): the unit in which one effect instance's settings travel
// between the plug-in, the engine and preset files. A 256-byte header (tagFX_FILE_HEADER)
// names the effect and gives the sizes, then come the description text (raw or
// zlib-compressed) and, optionally, the effect's own source packed in source slots. Every
// number is a 32-bit little-endian word; headers and records are copied in and out of byte
// buffers with memcpy, never read through a cast pointer, as a block may sit at any
// alignment. These helpers build and take apart blocks the engine writes itself; blocks from
// outside go through FxReadBlock (FxBlockReader.h) first, which checks every size against
// the bytes held.
#include "foundation/FxFileHeader.h"
#include "foundation/FxString.h"

#include <cstddef>
#include <cstdint>
#include <string>

// ---- Layout ------------------------------------------------------------------------------

constexpr unsigned FX_BLOCK_HEADER_SIZE = sizeof(tagFX_FILE_HEADER);
constexpr unsigned FX_BLOCK_SHORT_HEADER_SIZE = 128;  // short form: words 0 to 60, name to 127
constexpr uint32_t FX_BLOCK_SHORT_HOST_VERSION = 2;   // highest host version of the short form
constexpr unsigned FX_EFFECT_NAME_MAX = 126;          // characters kept in the name field
// A short-form block without text carries a legacy parameter block (effect/FxData.h) as its
// payload: a header of this many bytes, then its parameter data.
constexpr int kFxLegacyHeaderSize = 20;

// Flags word.
constexpr uint32_t FX_BLOCK_HAS_PAYLOAD = 0x001;
constexpr uint32_t FX_BLOCK_HAS_SOURCE = 0x002;
constexpr uint32_t FX_BLOCK_SOURCE_PACKED = 0x004;  // informative only; no reader tests it
constexpr uint32_t FX_BLOCK_SOURCE_XOR = 0x008;     // short form: record bytes XOR-ed
constexpr uint32_t FX_BLOCK_TEXT = 0x010;
constexpr uint32_t FX_BLOCK_COMPRESSED = 0x020;
constexpr uint32_t FX_BLOCK_MULTI_FX = 0x200;

// Size rules of the block writer. A block that GetExtData writes stays below 64 KB.
constexpr unsigned FX_BLOCK_LIMIT = 0x10000;
constexpr unsigned FX_BLOCK_PAYLOAD_ROOM = FX_BLOCK_LIMIT - FX_BLOCK_HEADER_SIZE - 8;  // 65272
constexpr unsigned FX_BLOCK_COMPRESS_FROM = 0x6000;     // text length from which it is compressed
constexpr unsigned FX_BLOCK_SMALL_LIMIT = 16000;        // small-block hosts: header + text above it
constexpr unsigned FX_BLOCK_MAX_SOURCE_AREA = 0x80000;  // largest source area of a full block

// A source record; its stored bytes follow it.
struct tagFX_SOURCE_RECORD {
    uint32_t marker;            // 1
    uint32_t flags;             // FX_SLOT_ZLIB, FX_SLOT_LAST
    uint32_t slotBit;           // 1 << k for slot k
    uint32_t storedSize;        // bytes that follow
    uint32_t uncompressedSize;  // length of the source text
};
static_assert(sizeof(tagFX_SOURCE_RECORD) == 20);

constexpr unsigned FX_SOURCE_SLOTS = 5;
constexpr uint32_t FX_SOURCE_MARKER = 1;
constexpr uint32_t FX_SLOT_ZLIB = 0x1;
constexpr uint32_t FX_SLOT_LAST = 0x80000000;
constexpr unsigned FX_SLOT_STORE_LIMIT = 0x10000;  // a record's stored bytes stay below this

// ---- Name hash and checksum --------------------------------------------------------------

// Hash of the file name of an effect path: the text after the last backslash or '/' (a
// separator at index 0 stays part of the name), each byte taken as a signed char, h = h * 65599 + c
// with 32-bit wrap-around. Empty or null text, or a name ending in a backslash, give 0.
unsigned int GetFileNameHash(const char* path);

// Sum of i * byte[i] over the buffer, modulo 2^32; 0 for a null buffer or length 0.
unsigned int CalcEffectCheckSum(const void* bytes, unsigned int length);

// ---- Header ------------------------------------------------------------------------------

// Zeroes the header and writes the magic, total size 256 and flags 0.
void FxInitBlockHeader(tagFX_FILE_HEADER* header);

// Writes the effect name: folder, one backslash, and the effect path after its last
// backslash or '/'; cut to 126 characters; the rest of the 128-byte field is zero.
void FxSetEffectName(tagFX_FILE_HEADER* header, const char* folder, const char* effectPath);

// The name field as text, read no further than the field.
CFxString FxGetEffectName(const tagFX_FILE_HEADER& header);

// ---- Payload -----------------------------------------------------------------------------

// Whether a description text of this many characters is stored compressed. Small-block
// hosts also compress when header and text would exceed 16000 bytes.
bool FxPayloadIsCompressed(size_t textLength, bool smallBlocks);

// Stores the description text (its characters, no terminating zero needed) as the payload
// of a block buffer that starts with its header and has room for 256 + 65272 bytes: raw
// with a zero byte, or as one zlib stream under the rule above. Sets flags 0x011 or 0x031,
// the stored size, the text length and total size = 256 + stored size. A text that does not
// fit, or a failed compression, leaves the block without payload (flags 0x031 clear, sizes
// 0, total 256). Returns the stored size, or -1 when zlib ran out of memory.
int FxStorePayload(unsigned char* block, const char* text, size_t textLength, bool smallBlocks);

// Whether a source area may still be appended to a payload of that stored size without
// the block reaching 64 KB.
bool FxSourceAreaFits(uint32_t payloadStoredSize, uint32_t sourceAreaSize);

// Copies the source area behind the payload (the buffer must have room for it), sets flag
// 0x002 and the source-area size, and adds the area to the total size.
void FxAppendSourceArea(unsigned char* block, const void* area, uint32_t areaSize);

// Unpacks a zlib stream whose text is stated to be `textLength` bytes long. The text ends
// at the length actually unpacked. A stated length no stream of that size can produce is
// refused before anything is allocated; a damaged stream or a longer text gives false.
bool FxUnpackText(const unsigned char* stream, uint32_t streamLength, uint32_t textLength,
    std::string& text);

// ---- Source slots ------------------------------------------------------------------------

// One source slot before it is written into a source area: the plain zlib stream of the
// text, the text's length and checksum. A slot with no stored bytes is absent.
struct FxSourceSlot {
    std::string stored;
    uint32_t uncompressedSize = 0;
    uint32_t checkSum = 0;
};

// Compresses the text into a slot. False (slot left empty) when compression fails or the
// stream would reach 64 KB.
bool FxPackSourceSlot(const void* text, unsigned int length, FxSourceSlot& slot);

// Bytes the present slots take in a source area: 20 + stored size each.
uint32_t FxSourceAreaSize(const FxSourceSlot (&slots)[FX_SOURCE_SLOTS]);

// Writes the present slots, slot 0 first, into the area (FxSourceAreaSize bytes): each record
// {1, 1, 1 << k, stored size, uncompressed size} and its stored bytes with the first word
// XOR-ed with the stored size; the last record gets bit 31 of its flags. Sets the header's
// source mask, source checksum, source size and source-area size from the slots.
void FxWriteSourceArea(const FxSourceSlot (&slots)[FX_SOURCE_SLOTS], void* area, tagFX_FILE_HEADER* header);

// A source record read from held bytes; `bytes` points at its storedSize stored bytes.
struct FxSourceRecord {
    tagFX_SOURCE_RECORD words{};
    const unsigned char* bytes = nullptr;
};

// Reads the record at `at` when the record and its stored bytes lie within `available`
// bytes, its marker is 1 and its stored size is below 64 KB; otherwise false.
bool FxReadSourceRecord(const void* at, size_t available, FxSourceRecord& record);

// The record's source text: the stored bytes themselves, or their zlib stream unpacked, with
// the first word's XOR undone first when `xorFirstWord` is set. False when the sizes cannot
// be genuine or the stream is damaged.
bool FxUnpackSourceRecord(const FxSourceRecord& record, bool xorFirstWord, std::string& text);
