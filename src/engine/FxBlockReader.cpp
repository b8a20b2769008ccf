/*
 * Turns raw bytes into a view of pointers and sizes that stay within the bytes available, copying
 * nothing. FxReadBlock tests the magic word and the host version, lets the version choose
 * ReadShortForm or ReadFullForm for the layout, and then adds the remaining header words. The view
 * points into the caller's data, which must outlive it. FxGetPayloadText takes such a view and
 * copies or inflates its text.
 */
#include "engine/FxBlockReader.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Size of the legacy binary parameter block's own header: {version, effect word, duration,
// data size, count}. Bit 0 of the effect word says a source record follows its data.
constexpr size_t LEGACY_HEADER_SIZE = 20;
constexpr uint32_t LEGACY_SOURCE_FOLLOWS = 0x1;
// A short-form source record is looked for only behind a payload smaller than this.
constexpr uint32_t SHORT_RECORD_PAYLOAD_LIMIT = 0x8000;

FxBlockResult ReadShortForm(const unsigned char* block, size_t available, FxBlockView& view)
{
    // Cannot wrap: FxReadBlock has already required the short header's size.
    const size_t afterHeader = available - FX_BLOCK_SHORT_HEADER_SIZE;
    const unsigned char* payload = block + FX_BLOCK_SHORT_HEADER_SIZE;
    const uint32_t stored = FxGetU32(block, FX_HDR_PAYLOAD_SIZE);
    const uint32_t flags = FxGetU32(block, FX_HDR_FLAGS);
    if (flags & FX_BLOCK_TEXT) {
        if (stored > afterHeader)
            return FX_BLOCK_BAD_PAYLOAD;
        view.payloadSize = stored;
        // The record is only located, not validated. No bytes may remain for it, in which case
        // FxReadSourceRecord refuses it.
        if ((flags & FX_BLOCK_HAS_SOURCE) && stored < SHORT_RECORD_PAYLOAD_LIMIT) {
            view.sourceRecord = payload + stored;
            view.sourceRecordAvailable = afterHeader - stored;
        }
    } else {
        if (afterHeader < LEGACY_HEADER_SIZE)
            return FX_BLOCK_BAD_PAYLOAD;
        // The header's stored size is not used here: the payload is everything behind the header,
        // a source record included.
        view.payloadSize = static_cast<uint32_t>(std::min<size_t>(afterHeader, UINT32_MAX));
        const uint32_t dataSize = FxGetU32(payload, 12);
        // With 100 bytes behind the header and a data size of 60, the record starts at 80 and 20
        // bytes remain. A data size above 80 leaves the record unset, but the block is still
        // accepted.
        if ((FxGetU32(payload, 4) & LEGACY_SOURCE_FOLLOWS) && dataSize < SHORT_RECORD_PAYLOAD_LIMIT
            && dataSize <= afterHeader - LEGACY_HEADER_SIZE) {
            view.sourceRecord = payload + LEGACY_HEADER_SIZE + dataSize;
            view.sourceRecordAvailable = afterHeader - LEGACY_HEADER_SIZE - dataSize;
        }
    }
    view.payload = payload;
    // In this form the total is the number of bytes given, not a header word.
    view.totalSize = static_cast<uint32_t>(std::min<size_t>(available, UINT32_MAX));
    return FX_BLOCK_OK;
}

FxBlockResult ReadFullForm(const unsigned char* block, size_t available, FxBlockView& view)
{
    if (available < FX_BLOCK_HEADER_SIZE)
        return FX_BLOCK_TOO_SHORT;
    // The sizes are widened to 64 bits so that the sums below cannot wrap and pass the tests.
    const uint64_t total = FxGetU32(block, FX_HDR_TOTAL_SIZE);
    if (total < FX_BLOCK_HEADER_SIZE || total > available)
        return FX_BLOCK_BAD_SIZE;
    const uint64_t stored = FxGetU32(block, FX_HDR_PAYLOAD_SIZE);
    if (FX_BLOCK_HEADER_SIZE + stored > total)
        return FX_BLOCK_BAD_PAYLOAD;
    const uint32_t flags = FxGetU32(block, FX_HDR_FLAGS);
    const uint64_t areaSize = FxGetU32(block, FX_HDR_SOURCE_AREA_SIZE);
    // Without the source flag the area size is ignored, whatever the header holds.
    if ((flags & FX_BLOCK_HAS_SOURCE) && FX_BLOCK_HEADER_SIZE + stored + areaSize > total)
        return FX_BLOCK_BAD_SOURCE;

    view.totalSize = static_cast<uint32_t>(total);
    view.payload = block + FX_BLOCK_HEADER_SIZE;
    view.payloadSize = static_cast<uint32_t>(stored);
    if (flags & FX_BLOCK_HAS_SOURCE) {
        view.sourceArea = view.payload + stored;
        view.sourceAreaSize = static_cast<uint32_t>(areaSize);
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
    view.header = block;
    // The magic word needs only 4 bytes, so short foreign data is reported as bad magic rather
    // than as too short.
    if (available < 4)
        return FX_BLOCK_TOO_SHORT;
    if (FxGetU32(block, FX_HDR_MAGIC) != FX_BLOCK_MAGIC)
        return FX_BLOCK_BAD_MAGIC;
    if (available < FX_BLOCK_SHORT_HEADER_SIZE)
        return FX_BLOCK_TOO_SHORT;
    view.hostVersion = FxGetU32(block, FX_HDR_HOST_VERSION);
    if (view.hostVersion > FX_BLOCK_MAX_HOST_VERSION)
        return FX_BLOCK_BAD_VERSION;

    // The layout is read into a second view, so after a layout error the caller's view holds just
    // the header pointer and the host version, never half-filled sizes.
    FxBlockView checked;
    checked.header = block;
    checked.hostVersion = view.hostVersion;
    checked.shortForm = view.hostVersion <= FX_BLOCK_SHORT_HOST_VERSION;
    const FxBlockResult result = checked.shortForm ? ReadShortForm(block, available, checked)
                                                   : ReadFullForm(block, available, checked);
    if (result != FX_BLOCK_OK)
        return result;
    checked.flags = FxGetU32(block, FX_HDR_FLAGS);
    checked.nameHash = FxGetU32(block, FX_HDR_NAME_HASH);
    checked.sourceCheckSum = FxGetU32(block, FX_HDR_SOURCE_CHECKSUM);
    checked.sourceSize = FxGetU32(block, FX_HDR_SOURCE_SIZE);
    checked.textLength = FxGetU32(block, FX_HDR_TEXT_LENGTH);
    view = checked;
    return FX_BLOCK_OK;
}

bool FxGetPayloadText(const FxBlockView& view, std::string& text)
{
    text.clear();
    if (!view.payload || !(view.flags & FX_BLOCK_TEXT) || view.payloadSize == 0)
        return false;
    const char* payload = reinterpret_cast<const char*>(view.payload);
    try {
        if (!(view.flags & FX_BLOCK_COMPRESSED)) {
            // The reader adds the terminating zero when the stored text lacks one.
            text.assign(payload, strnlen(payload, view.payloadSize));
            return true;
        }
        // textLength is the header's unchecked claim; FxUnpackText tests it against the stream's
        // length.
        return FxUnpackText(view.payload, view.payloadSize, view.textLength, text);
    } catch (const std::exception&) {
        text.clear();
        return false;
    }
}
