#pragma once
// Strict reading of instance blocks that come from outside: render requests, presets,
// settings and compiled-effect files. A block is a pointer plus the number of bytes actually
// held; FxReadBlock checks the magic, the host version and every size and offset in the
// header against those bytes before anything else looks at them, and hands back a view whose
// pointers all lie inside the held bytes. A forged or truncated block is refused whole.
#include "foundation/FxBlock.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum FxBlockResult {
    FX_BLOCK_OK = 0,
    FX_BLOCK_NULL,            // no block
    FX_BLOCK_TOO_SHORT,       // fewer bytes than the magic word or the header
    FX_BLOCK_BAD_MAGIC,       // not an "EFX" block
    FX_BLOCK_BAD_VERSION,     // host version above 0x40000000
    FX_BLOCK_BAD_SIZE,        // total size smaller than the header or larger than the bytes held
    FX_BLOCK_BAD_PAYLOAD,     // payload reaching past the block
    FX_BLOCK_BAD_SOURCE,      // source area reaching past the block
    FX_BLOCK_BAD_SIGNATURE,   // settings file whose signature field differs
};

struct FxBlockView {
    const unsigned char* block = nullptr;  // the block's first byte
    bool shortForm = false;                // host version 2 or lower: 128-byte header

    // A copy of the header. Short form: its 128 bytes followed by 128 zero bytes, as the
    // engine keeps it; its total-size word is not checked, as old blocks do not state their
    // length reliably. The text-length word is checked only when it is used (FxGetPayloadText).
    tagFX_FILE_HEADER header{};

    // Bytes after the header. Full form and short-form text: the stored payload. Short-form
    // binary parameter block: every byte held after the header, as that block states its
    // own data size.
    const unsigned char* payload = nullptr;
    uint32_t payloadSize = 0;

    // Full form with flag 0x002: the source area after the payload (taken over whole).
    const unsigned char* sourceArea = nullptr;
    uint32_t sourceAreaSize = 0;

    // Short form: where its one source record would start, and the bytes held from there;
    // null when the block says none follows. Read it with FxReadSourceRecord.
    const unsigned char* sourceRecord = nullptr;
    size_t sourceRecordAvailable = 0;
};

// Checks the block held in `available` bytes and fills the view; FX_BLOCK_OK or the first
// fault found. On a fault only `block` (and, past the magic, `header.hostVersion`) are set.
FxBlockResult FxReadBlock(const void* block, size_t available, FxBlockView& view);

// The description text of a block with flag 0x010: the raw payload up to its first zero
// byte, or the compressed payload unpacked into a buffer of the header's text length (a
// length no zlib stream of the stored size can produce is refused). False when the block
// carries no text or it cannot be unpacked.
bool FxGetPayloadText(const FxBlockView& view, std::string& text);
