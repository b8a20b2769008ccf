/*
 * Assembles and takes apart effect blocks: a header, then a payload text, then an area of packed
 * source records. For writing, the header is initialised, FxStorePayload places the text, and
 * FxAppendSourceArea copies the source area behind it, finding the spot from the stored payload
 * size; that order is required. The area itself comes from slots filled by FxPackSourceSlot and
 * laid out by FxWriteSourceArea. Reading goes back through FxReadSourceRecord and
 * FxUnpackSourceRecord. Sizes found in a record are checked before its bytes are used.
 */
#include "foundation/FxBlock.h"

#include "foundation/FxZLib.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Works on a copy, so the block pointer needs no alignment; a caller that changes the header must
// copy it back.
tagFX_FILE_HEADER LoadHeader(const unsigned char* block)
{
    tagFX_FILE_HEADER header;
    std::memcpy(&header, block, sizeof header);
    return header;
}

// The first word of a stored source stream is kept XOR-ed with the stored size.
void XorFirstWord(unsigned char* bytes, uint32_t storedSize)
{
    // Needs at least four bytes, which the callers check. Applying it twice restores the word:
    // with size 0x10, 0x12345678 becomes 0x12345668 and then 0x12345678 again.
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    word ^= storedSize;
    std::memcpy(bytes, &word, sizeof word);
}

} // namespace

// The last path separator of a stored effect path. Stored paths use '\\'; paths handed over
// on this platform use '/', and both must name the same effect wherever it is installed.
static const char* LastSeparator(const char* path)
{
    const char* back = std::strrchr(path, '\\');
    const char* forward = std::strrchr(path, '/');
    // The later separator wins, so for a\b/c.fx the name starts at c.fx; without any separator the
    // result is null.
    return back > forward ? back : forward;
}

unsigned int GetFileNameHash(const char* path)
{
    if (!path || !*path)
        return 0;
    const char* name = path;
    const char* slash = LastSeparator(path);
    // A separator that is the very first character is not cut off: "/a" is hashed with its slash,
    // "/x/a" as "a".
    if (slash && slash != path)
        name = slash + 1;
    // Multiplies and adds modulo 2^32, so "ab" gives 97 x 65599 + 98 = 6363201. Upper and lower
    // case give different hashes.
    uint32_t hash = 0;
    for (const char* c = name; *c; ++c) {
        // The byte counts as a signed char: 0xE9 adds -23, kept for stored hashes.
        const int32_t value = static_cast<signed char>(*c);
        hash = hash * 65599u + static_cast<uint32_t>(value);
    }
    return hash;
}

unsigned int CalcEffectCheckSum(const void* bytes, unsigned int length)
{
    if (!bytes || length == 0)
        return 0;
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    uint32_t sum = 0;
    // Each byte is weighted by its position and the sum wraps at 32 bits: 5, 2, 3 gives 0 + 2 + 6
    // = 8. The first byte has weight 0 and never changes the result.
    for (uint32_t i = 0; i < length; ++i)
        sum += i * uint32_t(b[i]);
    return sum;
}

void FxInitBlockHeader(tagFX_FILE_HEADER* header)
{
    std::memset(header, 0, sizeof *header);
    header->magic = kFxFileMagic;
    // Counts the header alone; FxStorePayload sets the total anew and FxAppendSourceArea adds to
    // it.
    header->totalSize = FX_BLOCK_HEADER_SIZE;
}

void FxSetEffectName(tagFX_FILE_HEADER* header, const char* folder, const char* effectPath)
{
    // Clearing the field first keeps the tail of a longer earlier name from showing behind a
    // shorter one.
    std::memset(header->effectName, 0, sizeof header->effectName);
    std::string name = folder ? folder : "";
    name += '\\';
    if (effectPath) {
        const char* slash = LastSeparator(effectPath);
        name += slash ? slash + 1 : effectPath;
    }
    // A longer name is cut without notice. Folder "Blur" with path "/x/Soft.fx" gives
    // "Blur\Soft.fx"; a null folder leaves just the backslash before the name.
    std::memcpy(header->effectName, name.data(), std::min<size_t>(name.size(), FX_EFFECT_NAME_MAX));
}

CFxString FxGetEffectName(const tagFX_FILE_HEADER& header)
{
    // The length is bounded by the field, so a name that fills it without a terminating zero is
    // still read correctly.
    return CFxString(std::string(header.effectName, strnlen(header.effectName, sizeof header.effectName)));
}

bool FxPayloadIsCompressed(size_t textLength, bool smallBlocks)
{
    // Long text is compressed in either case; shorter text only when small blocks are wanted and
    // header plus text would pass their limit.
    return textLength >= FX_BLOCK_COMPRESS_FROM
        || (smallBlocks && textLength + FX_BLOCK_HEADER_SIZE > FX_BLOCK_SMALL_LIMIT);
}

// The block must already hold a header and have FX_BLOCK_PAYLOAD_ROOM bytes behind it. Returns the
// stored byte count, 0 when no payload was stored, or -1 when compression ran out of memory.
int FxStorePayload(unsigned char* block, const char* text, size_t textLength, bool smallBlocks)
{
    tagFX_FILE_HEADER header = LoadHeader(block);
    unsigned char* payload = block + FX_BLOCK_HEADER_SIZE;
    // Only the payload flags are reset, so a block used before cannot claim a payload it no longer
    // has; the other flags stay.
    header.flags &= ~(FX_BLOCK_HAS_PAYLOAD | FX_BLOCK_TEXT | FX_BLOCK_COMPRESSED);
    uint32_t stored = 0;
    uint32_t length = 0;
    int result = 0;
    if (text && textLength > 0 && textLength <= UINT32_MAX) {
        if (FxPayloadIsCompressed(textLength, smallBlocks)) {
            // Goes in as the room available and comes back as the compressed size.
            unsigned int capacity = FX_BLOCK_PAYLOAD_ROOM;
            const int packed = FxCompress(payload, &capacity, reinterpret_cast<const unsigned char*>(text),
                static_cast<unsigned int>(textLength));
            // Failures other than lack of memory are not reported as errors: the block simply ends
            // up without payload and the result is 0.
            if (packed == Z_OK) {
                header.flags |= FX_BLOCK_HAS_PAYLOAD | FX_BLOCK_TEXT | FX_BLOCK_COMPRESSED;
                stored = capacity;
                length = static_cast<uint32_t>(textLength);
            } else if (packed == Z_MEM_ERROR) {
                result = -1;
            }
        } else if (textLength < FX_BLOCK_PAYLOAD_ROOM) {
            std::memcpy(payload, text, textLength);
            payload[textLength] = 0;
            header.flags |= FX_BLOCK_HAS_PAYLOAD | FX_BLOCK_TEXT;
            // Plain text counts its terminating zero in both sizes, so 100 characters store 101;
            // the strict comparison above leaves room for it. A compressed payload records the
            // text length without a zero.
            stored = length = static_cast<uint32_t>(textLength + 1);
        }
    }
    // A block without payload says so: no stale sizes from the header it was copied from.
    header.payloadStoredSize = stored;
    header.payloadTextLength = length;
    // Covers header and payload only, which is why a source area has to be appended after this
    // call.
    header.totalSize = FX_BLOCK_HEADER_SIZE + stored;
    std::memcpy(block, &header, sizeof header);
    return result < 0 ? result : static_cast<int>(stored);
}

bool FxSourceAreaFits(uint32_t payloadStoredSize, uint32_t sourceAreaSize)
{
    // Added in 64 bits, because three 32-bit sizes could wrap and seem to fit. The sum must stay
    // below the limit with 8 bytes to spare.
    return uint64_t(FX_BLOCK_HEADER_SIZE) + payloadStoredSize + sourceAreaSize + 8 < FX_BLOCK_LIMIT;
}

// Copies without checking the room; FxSourceAreaFits answers that beforehand. An area of size 0
// may be null and still sets the source flag.
void FxAppendSourceArea(unsigned char* block, const void* area, uint32_t areaSize)
{
    tagFX_FILE_HEADER header = LoadHeader(block);
    if (areaSize > 0)
        std::memcpy(block + FX_BLOCK_HEADER_SIZE + header.payloadStoredSize, area, areaSize);
    header.flags |= FX_BLOCK_HAS_SOURCE;
    header.sourceAreaSize = areaSize;
    // Adds to the total, so this is meant to run once after each FxStorePayload; a second call
    // would write to the same place yet count its bytes again.
    header.totalSize += areaSize;
    std::memcpy(block, &header, sizeof header);
}

bool FxUnpackText(const unsigned char* stream, uint32_t streamLength, uint32_t textLength,
    std::string& text)
{
    text.clear();
    // Deflate cannot expand a byte of stream to more than 1032 bytes of text.
    if (!stream || uint64_t(textLength) > uint64_t(streamLength) * 1032)
        return false;
    try {
        text.assign(size_t(textLength) + 1, '\0');
    } catch (const std::exception&) {
        return false;
    }
    unsigned int capacity = textLength;
    if (FxUncompress(reinterpret_cast<unsigned char*>(text.data()), &capacity, stream, streamLength) != Z_OK) {
        text.clear();
        return false;
    }
    // Cuts the buffer to the bytes actually produced, which also drops the spare byte; a text
    // shorter than announced is accepted.
    text.resize(capacity);
    return true;
}

bool FxPackSourceSlot(const void* text, unsigned int length, FxSourceSlot& slot)
{
    // Every failure leaves the slot empty, and the area functions skip empty slots.
    slot = FxSourceSlot();
    if (!text || length == 0)
        return false;
    try {
        std::string stored(FX_SLOT_STORE_LIMIT, '\0');
        unsigned int capacity = FX_SLOT_STORE_LIMIT;
        // A result that reaches the limit is refused as well, since FxReadSourceRecord rejects
        // such a stored size.
        if (FxCompress(reinterpret_cast<unsigned char*>(stored.data()), &capacity,
                static_cast<const unsigned char*>(text), length)
                != Z_OK
            || capacity >= FX_SLOT_STORE_LIMIT)
            return false;
        stored.resize(capacity);
        slot.stored = std::move(stored);
    } catch (const std::exception&) {
        return false;
    }
    slot.uncompressedSize = length;
    // Taken over the plain text, not the packed bytes, so it does not depend on how the text was
    // compressed.
    slot.checkSum = CalcEffectCheckSum(text, length);
    return true;
}

// Must count exactly what FxWriteSourceArea writes, as that function fills the area without
// knowing its size.
uint32_t FxSourceAreaSize(const FxSourceSlot (&slots)[FX_SOURCE_SLOTS])
{
    uint32_t size = 0;
    for (const FxSourceSlot& slot : slots) {
        if (!slot.stored.empty())
            size += sizeof(tagFX_SOURCE_RECORD) + static_cast<uint32_t>(slot.stored.size());
    }
    return size;
}

void FxWriteSourceArea(const FxSourceSlot (&slots)[FX_SOURCE_SLOTS], void* area, tagFX_FILE_HEADER* header)
{
    unsigned char* at = static_cast<unsigned char*>(area);
    unsigned char* lastRecord = nullptr;
    tagFX_SOURCE_RECORD record{};
    // The fields below are sums and masks built up in the loop, so they have to start at 0;
    // without filled slots they stay 0 and nothing is written.
    header->sourceMask = header->sourceChecksum = header->sourceSize = header->sourceAreaSize = 0;
    for (unsigned k = 0; k < FX_SOURCE_SLOTS; ++k) {
        const FxSourceSlot& slot = slots[k];
        if (slot.stored.empty())
            continue;
        const uint32_t stored = static_cast<uint32_t>(slot.stored.size());
        // The slot's index becomes its variant bit: slot 4 gives 0x10, the bit for which GetSrvr
        // offers renderer 16.
        record = {FX_SOURCE_MARKER, FX_SLOT_ZLIB, 1u << k, stored, slot.uncompressedSize};
        std::memcpy(at, &record, sizeof record);
        unsigned char* bytes = at + sizeof record;
        std::memcpy(bytes, slot.stored.data(), stored);
        if (stored >= 4)
            XorFirstWord(bytes, stored);
        header->sourceMask |= 1u << k;
        header->sourceChecksum += slot.checkSum;
        header->sourceSize += slot.uncompressedSize;
        header->sourceAreaSize += sizeof record + stored;
        lastRecord = at;
        at = bytes + stored;
    }
    // Which record is last is known only after the loop. The variable still holds that record's
    // words, so it is written again with the flag added.
    if (lastRecord) {
        record.flags |= FX_SLOT_LAST;
        std::memcpy(lastRecord, &record, sizeof record);
    }
}

bool FxReadSourceRecord(const void* at, size_t available, FxSourceRecord& record)
{
    record = FxSourceRecord();
    if (!at || available < sizeof(tagFX_SOURCE_RECORD))
        return false;
    tagFX_SOURCE_RECORD words;
    std::memcpy(&words, at, sizeof words);
    // The size test above keeps the subtraction from going below zero. It must come first, or a
    // short buffer would pass as a huge one.
    if (words.marker != FX_SOURCE_MARKER || words.storedSize >= FX_SLOT_STORE_LIMIT
        || words.storedSize > available - sizeof words)
        return false;
    record.words = words;
    // Points into the caller's buffer, which has to outlive the record.
    record.bytes = static_cast<const unsigned char*>(at) + sizeof words;
    return true;
}

bool FxUnpackSourceRecord(const FxSourceRecord& record, bool xorFirstWord, std::string& text)
{
    text.clear();
    if (!record.bytes)
        return false;
    const tagFX_SOURCE_RECORD& words = record.words;
    try {
        // Uncompressed records are taken as they are, even when xorFirstWord is set; stored bytes
        // beyond the text size are ignored.
        if (!(words.flags & FX_SLOT_ZLIB)) {
            if (words.uncompressedSize > words.storedSize)
                return false;
            text.assign(reinterpret_cast<const char*>(record.bytes), words.uncompressedSize);
            return true;
        }
        // The XOR is undone on a copy, so the caller's block stays unchanged and can be read
        // again.
        std::string stream(reinterpret_cast<const char*>(record.bytes), words.storedSize);
        if (xorFirstWord) {
            if (words.storedSize < 4)
                return false;
            XorFirstWord(reinterpret_cast<unsigned char*>(stream.data()), words.storedSize);
        }
        return FxUnpackText(reinterpret_cast<const unsigned char*>(stream.data()), words.storedSize,
            words.uncompressedSize, text);
    } catch (const std::exception&) {
        text.clear();
        return false;
    }
}
