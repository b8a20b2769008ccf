/*
 * Takes a block apart in two stages: FxReadBlock settles the magic, the version and the header
 * form, then one of two helpers works out where payload and source lie and checks both against the
 * held bytes. The helpers fill a scratch view that reaches the caller only on success, so a
 * refused block exposes no payload or source pointer. FxGetPayloadText works afterwards on such a
 * view and is the step that decodes text. Views point into the caller's bytes and own nothing, so
 * those bytes must outlive them.
 */
#include "foundation/FxBlockReader.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Bit 0 of the legacy parameter block's second word says a source record follows its data.
constexpr uint32_t LEGACY_SOURCE_FOLLOWS = 0x1;
// A short-form source record is looked for only behind a payload smaller than this.
constexpr uint32_t SHORT_RECORD_PAYLOAD_LIMIT = 0x8000;

FxBlockResult ReadShortForm(const unsigned char* block, size_t available, FxBlockView& view)
{
    const tagFX_FILE_HEADER& header = view.header;
    // Cannot wrap below zero, because FxReadBlock has already refused anything under 128 bytes.
    const size_t afterHeader = available - FX_BLOCK_SHORT_HEADER_SIZE;
    const unsigned char* payload = block + FX_BLOCK_SHORT_HEADER_SIZE;
    if (header.flags & FX_BLOCK_TEXT) {
        const uint32_t stored = header.payloadStoredSize;
        // Tested before the subtraction further down, which would otherwise wrap. With 200 bytes
        // held, 72 follow the header: a stored size of 72 passes and leaves 0 bytes for a record,
        // 73 is refused.
        if (stored > afterHeader)
            return FX_BLOCK_BAD_PAYLOAD;
        view.payloadSize = stored;
        if ((header.flags & FX_BLOCK_HAS_SOURCE) && stored < SHORT_RECORD_PAYLOAD_LIMIT) {
            view.sourceRecord = payload + stored;
            view.sourceRecordAvailable = afterHeader - stored;
        }
    } else {
        if (afterHeader < size_t(kFxLegacyHeaderSize))
            return FX_BLOCK_BAD_PAYLOAD;
        // The held length may need more than 32 bits; capping it keeps the cast from turning it
        // into a small number.
        view.payloadSize = static_cast<uint32_t>(std::min<size_t>(afterHeader, UINT32_MAX));
        const uint32_t word = FxHeaderWord(payload, 4);
        const size_t dataSize = FxHeaderWord(payload, 12);
        // A data size that fails these tests does not refuse the block; the view just gets no
        // source record. With 100 bytes after the header and 60 of data, the record starts at
        // offset 80 with 20 bytes left.
        if ((word & LEGACY_SOURCE_FOLLOWS) && dataSize < SHORT_RECORD_PAYLOAD_LIMIT
            && dataSize <= afterHeader - kFxLegacyHeaderSize) {
            view.sourceRecord = payload + kFxLegacyHeaderSize + dataSize;
            view.sourceRecordAvailable = afterHeader - kFxLegacyHeaderSize - dataSize;
        }
    }
    view.payload = payload;
    return FX_BLOCK_OK;
}

FxBlockResult ReadFullForm(const unsigned char* block, size_t available, FxBlockView& view)
{
    const tagFX_FILE_HEADER& header = view.header;
    const uint64_t total = header.totalSize;
    if (total < FX_BLOCK_HEADER_SIZE || total > available)
        return FX_BLOCK_BAD_SIZE;
    const uint64_t stored = header.payloadStoredSize;
    // Summed in 64 bits: in 32 bits a stored size of 0xFFFFFFFF plus 256 would wrap to 255 and
    // pass.
    if (FX_BLOCK_HEADER_SIZE + stored > total)
        return FX_BLOCK_BAD_PAYLOAD;
    const bool hasSource = header.flags & FX_BLOCK_HAS_SOURCE;
    if (hasSource && FX_BLOCK_HEADER_SIZE + stored + header.sourceAreaSize > total)
        return FX_BLOCK_BAD_SOURCE;

    view.payload = block + FX_BLOCK_HEADER_SIZE;
    view.payloadSize = header.payloadStoredSize;
    if (hasSource) {
        view.sourceArea = view.payload + stored;
        view.sourceAreaSize = header.sourceAreaSize;
    }
    return FX_BLOCK_OK;
}

} // namespace

FxBlockResult FxReadBlock(const void* data, size_t available, FxBlockView& view)
{
    view = FxBlockView();
    if (!data)
        return FX_BLOCK_NULL;
    const unsigned char* block = static_cast<const unsigned char*>(data);
    view.block = block;
    if (available < sizeof(uint32_t))
        return FX_BLOCK_TOO_SHORT;
    // Comes before the header length test, so 4 to 127 bytes of some other data report a bad
    // magic, not a short block.
    if (FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, magic)) != kFxFileMagic)
        return FX_BLOCK_BAD_MAGIC;
    if (available < FX_BLOCK_SHORT_HEADER_SIZE)
        return FX_BLOCK_TOO_SHORT;
    const uint32_t hostVersion = FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, hostVersion));
    view.header.hostVersion = hostVersion;
    if (hostVersion > kFxMaxHostVersion)
        return FX_BLOCK_BAD_VERSION;

    FxBlockView checked;
    checked.block = block;
    checked.shortForm = hostVersion <= FX_BLOCK_SHORT_HOST_VERSION;
    if (!checked.shortForm && available < FX_BLOCK_HEADER_SIZE)
        return FX_BLOCK_TOO_SHORT;
    std::memcpy(&checked.header, block, checked.shortForm ? FX_BLOCK_SHORT_HEADER_SIZE : FX_BLOCK_HEADER_SIZE);
    const FxBlockResult result = checked.shortForm ? ReadShortForm(block, available, checked)
                                                   : ReadFullForm(block, available, checked);
    if (result == FX_BLOCK_OK)
        view = checked;
    return result;
}

bool FxGetPayloadText(const FxBlockView& view, std::string& text)
{
    text.clear();
    if (!view.payload || !(view.header.flags & FX_BLOCK_TEXT) || view.payloadSize == 0)
        return false;
    const char* payload = reinterpret_cast<const char*>(view.payload);
    try {
        if (!(view.header.flags & FX_BLOCK_COMPRESSED)) {
            // The reader adds the terminating zero when the stored text lacks one.
            text.assign(payload, strnlen(payload, view.payloadSize));
            return true;
        }
        return FxUnpackText(view.payload, view.payloadSize, view.header.payloadTextLength, text);
    } catch (const std::exception&) {
        // Running out of memory counts as unreadable text, and no partial result is left behind.
        text.clear();
        return false;
    }
}
