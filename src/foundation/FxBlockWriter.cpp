/*
 * Builds a block from three parts: the template's header, the new text as payload, and the
 * template's source area moved to sit behind that payload. The header is copied whole and four of
 * its words are then overwritten, so the effect name and the remaining words carry over. Each step
 * that can fail comes before the first write to the output. The output must not overlap the
 * template, which is still read after the output has been partly written.
 */
#include "foundation/FxBlockWriter.h"

#include "foundation/FxZLib.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <zlib.h>

namespace {

void PutWord(unsigned char* block, size_t offset, uint32_t value)
{
    std::memcpy(block + offset, &value, sizeof value);
}

} // namespace

int UpdateData(void* blockOut, const void* templOut, CFxXML* doc, size_t templSize)
{
    if (!blockOut || !templOut || !doc || templSize < sizeof(tagFX_FILE_HEADER))
        return 0;
    auto* block = static_cast<unsigned char*>(blockOut);
    const auto* templ = static_cast<const unsigned char*>(templOut);
    if (FxHeaderWord(templ, offsetof(tagFX_FILE_HEADER, magic)) != kFxFileMagic)
        return 0;

    std::string text;
    try {
        if (doc->GetText(&text) == 0 || text.empty())
            return 0;
    } catch (const std::exception&) {
        return 0;
    }
    if (text.size() > UINT32_MAX - 1)
        return 0;
    const uint32_t length = static_cast<uint32_t>(text.size());
    const uint32_t templFlags = FxHeaderWord(templ, offsetof(tagFX_FILE_HEADER, flags));
    const size_t payloadAt = sizeof(tagFX_FILE_HEADER);

    uint32_t stored, textLength, flags;
    // Raw text counts its terminating zero in both sizes: 32767 characters give 32768 for each.
    // From 32768 characters on, the text is compressed and its length is stated without the zero.
    if (length < FX_RAW_TEXT_LIMIT) {
        std::memcpy(block, templ, sizeof(tagFX_FILE_HEADER));
        std::memcpy(block + payloadAt, text.c_str(), size_t(length) + 1);
        stored = textLength = length + 1;
        // The template's own payload may have been compressed, so that bit must go or a reader
        // would try to unpack raw text.
        flags = (templFlags & ~(FX_BLOCK_TEXT | FX_BLOCK_COMPRESSED)) | FX_BLOCK_TEXT;
    } else {
        // Compressed into a buffer of its own first: a text that does not fit leaves the
        // caller's block as it was.
        auto* packed = static_cast<unsigned char*>(std::malloc(FX_COMPRESSED_PAYLOAD_MAX));
        if (!packed)
            return 0;
        // Goes in as the room available and is read afterwards as the stream's length.
        unsigned int capacity = FX_COMPRESSED_PAYLOAD_MAX;
        if (FxCompress(packed, &capacity, reinterpret_cast<const unsigned char*>(text.data()), length) != Z_OK
            || capacity > FX_COMPRESSED_PAYLOAD_MAX) {
            std::free(packed);
            return 0;
        }
        std::memcpy(block, templ, sizeof(tagFX_FILE_HEADER));
        std::memcpy(block + payloadAt, packed, capacity);
        std::free(packed);
        stored = capacity;
        textLength = length;
        flags = templFlags | FX_BLOCK_TEXT | FX_BLOCK_COMPRESSED;
    }

    // The template's extra block lies behind its own payload; it is taken only from the
    // template bytes actually held, so a damaged resource block cannot make us read past them.
    const uint64_t extra = FxHeaderWord(templ, offsetof(tagFX_FILE_HEADER, sourceAreaSize));
    // Located by the template's payload size, not the new one. With a template payload of 1000 and
    // an extra block of 500, the bytes come from 1256; a new payload of 2000 puts them at 2256,
    // for a total of 2756.
    const uint64_t extraAt = payloadAt + uint64_t(FxHeaderWord(templ, offsetof(tagFX_FILE_HEADER, payloadStoredSize)));
    uint64_t total = payloadAt + uint64_t(stored);
    if ((templFlags & FX_BLOCK_HAS_SOURCE) && total + extra <= FX_WRITTEN_BLOCK_MAX && extraAt + extra <= templSize) {
        std::memcpy(block + total, templ + extraAt, size_t(extra));
        total += extra;
    } else {
        // With the flag clear, ReadFullForm ignores the source-area size still in the copied
        // header.
        flags &= ~FX_BLOCK_HAS_SOURCE;
    }

    // These words must follow the header copy, which would otherwise put the template's values
    // back.
    PutWord(block, offsetof(tagFX_FILE_HEADER, totalSize), uint32_t(total));
    PutWord(block, offsetof(tagFX_FILE_HEADER, flags), flags);
    PutWord(block, offsetof(tagFX_FILE_HEADER, payloadStoredSize), stored);
    PutWord(block, offsetof(tagFX_FILE_HEADER, payloadTextLength), textLength);
    return int(total);
}
