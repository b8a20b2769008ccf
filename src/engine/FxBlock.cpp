/*
 * Builds and takes apart the byte blocks that store an effect: a fixed header, a payload of plain
 * or deflated text, then an optional area of source records. Writing has an order:
 * FxInitBlockHeader clears the header, FxStorePayload sets the stored size and the total, and
 * FxAppendSourceArea places the area by that size and adds to that total. FxPackSourceSlot
 * deflates one source text, and FxWriteSourceArea lays the packed slots out as records and puts
 * their sums in a header. FxReadSourceRecord and FxUnpackSourceRecord undo this one record at a
 * time.
 */
#include "engine/FxBlock.h"

#include "foundation/FxZLib.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>

unsigned int GetFileNameHash(const char* path)
{
    if (!path || !*path)
        return 0;
    const char* name = path;
    const char* slash = std::strrchr(path, '\\');
    // A path whose only backslash is its first character is hashed whole, backslash included.
    if (slash && slash != path)
        name = slash + 1;
    uint32_t hash = 0;
    for (const char* c = name; *c; ++c) {
        // The byte counts as a signed char: 0xE9 adds -23, kept for stored hashes.
        const int32_t value = static_cast<signed char>(*c);
        // Unsigned arithmetic wraps at 32 bits without undefined behaviour. The name "ab" gives 97
        // x 65599 + 98 = 6363201.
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
    // The weight is the byte's index, so order matters: bytes 1, 2, 3 give 0 + 2 + 6 = 8, while 3,
    // 2, 1 give 0 + 2 + 2 = 4.
    for (uint32_t i = 0; i < length; ++i)
        sum += i * uint32_t(b[i]);
    return sum;
}

void FxInitBlockHeader(void* header)
{
    std::memset(header, 0, FX_BLOCK_HEADER_SIZE);
    FxSetU32(header, FX_HDR_MAGIC, FX_BLOCK_MAGIC);
    FxSetU32(header, FX_HDR_TOTAL_SIZE, FX_BLOCK_HEADER_SIZE);
}

void FxSetEffectName(void* header, const char* folder, const char* effectPath)
{
    unsigned char* field = static_cast<unsigned char*>(header) + FX_HDR_EFFECT_NAME;
    // Clearing the whole field first keeps the tail of a longer old name from surviving behind a
    // shorter new one.
    std::memset(field, 0, FX_HDR_EFFECT_NAME_SIZE);
    std::string name = folder ? folder : "";
    // The backslash is added even when folder or path is missing. Folder "Glow" with path
    // "C:\fx\a.txt" gives "Glow\a.txt".
    name += '\\';
    if (effectPath) {
        const char* slash = std::strrchr(effectPath, '\\');
        name += slash ? slash + 1 : effectPath;
    }
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), FX_EFFECT_NAME_MAX));
}

CFxString FxGetEffectName(const void* header, bool shortForm)
{
    const char* field = static_cast<const char*>(header) + FX_HDR_EFFECT_NAME;
    const size_t size = shortForm ? FX_HDR_SHORT_EFFECT_NAME_SIZE : FX_HDR_EFFECT_NAME_SIZE;
    // strnlen stops at the field's end, so a name that fills the field without a terminating zero
    // is not read beyond it.
    return CFxString(std::string(field, strnlen(field, size)));
}

bool FxPayloadIsCompressed(size_t textLength, bool smallBlocks)
{
    return textLength >= FX_BLOCK_COMPRESS_FROM
        || (smallBlocks && textLength + FX_BLOCK_HEADER_SIZE > FX_BLOCK_SMALL_LIMIT);
}

// Returns the stored byte count, 0 when nothing was stored, or -1 when zlib ran out of memory. The
// block must already hold a header, because its other flags are kept, and must have
// FX_BLOCK_PAYLOAD_ROOM bytes behind that header.
int FxStorePayload(void* block, const char* text, size_t textLength, bool smallBlocks)
{
    unsigned char* payload = static_cast<unsigned char*>(block) + FX_BLOCK_HEADER_SIZE;
    uint32_t flags = FxGetU32(block, FX_HDR_FLAGS) & ~(FX_BLOCK_HAS_PAYLOAD | FX_BLOCK_TEXT | FX_BLOCK_COMPRESSED);
    uint32_t stored = 0;
    uint32_t length = 0;
    int result = 0;
    if (text && textLength > 0 && textLength <= UINT32_MAX) {
        if (FxPayloadIsCompressed(textLength, smallBlocks)) {
            unsigned int capacity = FX_BLOCK_PAYLOAD_ROOM;
            const int packed = FxCompress(payload, &capacity, reinterpret_cast<const unsigned char*>(text),
                static_cast<unsigned int>(textLength));
            // Any other zlib failure, such as output that does not fit the room, leaves both sizes
            // at 0 and returns 0.
            if (packed == Z_OK) {
                flags |= FX_BLOCK_HAS_PAYLOAD | FX_BLOCK_TEXT | FX_BLOCK_COMPRESSED;
                stored = capacity;
                length = static_cast<uint32_t>(textLength);
            } else if (packed == Z_MEM_ERROR) {
                result = -1;
            }
        } else if (textLength < FX_BLOCK_PAYLOAD_ROOM) {
            std::memcpy(payload, text, textLength);
            payload[textLength] = 0;
            flags |= FX_BLOCK_HAS_PAYLOAD | FX_BLOCK_TEXT;
            // For plain text both sizes count the terminating zero, so "abc" records 4 and 4; the
            // strict room test above leaves space for it. Deflated text records its length without
            // a zero.
            stored = length = static_cast<uint32_t>(textLength + 1);
        }
    }
    // A block without payload says so: no stale sizes from the header it was copied from.
    FxSetU32(block, FX_HDR_FLAGS, flags);
    FxSetU32(block, FX_HDR_PAYLOAD_SIZE, stored);
    FxSetU32(block, FX_HDR_TEXT_LENGTH, length);
    FxSetU32(block, FX_HDR_TOTAL_SIZE, FX_BLOCK_HEADER_SIZE + stored);
    return result < 0 ? result : static_cast<int>(stored);
}

bool FxSourceAreaFits(uint32_t payloadStoredSize, uint32_t sourceAreaSize)
{
    // The sum runs in 64 bits, since two large 32-bit sizes could wrap and seem to fit.
    return uint64_t(FX_BLOCK_HEADER_SIZE) + payloadStoredSize + sourceAreaSize + 8 < FX_BLOCK_LIMIT;
}

// Room is not checked here, so ask FxSourceAreaFits first. Append once per stored payload: a
// second call would write over the first area, yet add to the total again.
void FxAppendSourceArea(void* block, const void* area, uint32_t areaSize)
{
    const uint32_t total = FxGetU32(block, FX_HDR_TOTAL_SIZE);
    const uint32_t end = FX_BLOCK_HEADER_SIZE + FxGetU32(block, FX_HDR_PAYLOAD_SIZE);
    // With size 0 the copy is skipped and area may be null, but the source flag is still set.
    if (areaSize > 0)
        std::memcpy(static_cast<unsigned char*>(block) + end, area, areaSize);
    FxSetU32(block, FX_HDR_FLAGS, FxGetU32(block, FX_HDR_FLAGS) | FX_BLOCK_HAS_SOURCE);
    FxSetU32(block, FX_HDR_SOURCE_AREA_SIZE, areaSize);
    FxSetU32(block, FX_HDR_TOTAL_SIZE, total + areaSize);
}

// The claimed length is tested before memory is requested: a 10-byte stream may claim at most
// 10320 bytes of text, so a false header cannot force a huge allocation. On failure text is left
// empty.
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
    // Drops the spare byte and whatever part of the claimed length the stream did not fill.
    text.resize(capacity);
    return true;
}

bool FxPackSourceSlot(const void* text, unsigned int length, FxSourceSlot& slot)
{
    // Resetting first means that a failure leaves the slot empty, and the area functions skip
    // empty slots.
    slot = FxSourceSlot();
    if (!text || length == 0)
        return false;
    try {
        std::string stored(FX_SLOT_STORE_LIMIT, '\0');
        unsigned int capacity = FX_SLOT_STORE_LIMIT;
        // Output that reaches the limit exactly is refused too, because FxReadSourceRecord accepts
        // only stored sizes below it.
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
    // The sum covers the plain text, not the deflated bytes.
    slot.checkSum = CalcEffectCheckSum(text, length);
    return true;
}

// Gives the bytes that FxWriteSourceArea needs for the same slots. The two must skip the same
// slots and count the same record size, or the area would be overrun.
uint32_t FxSourceAreaSize(const FxSourceSlot (&slots)[FX_SOURCE_SLOTS])
{
    uint32_t size = 0;
    for (const FxSourceSlot& slot : slots) {
        if (!slot.stored.empty())
            size += FX_SOURCE_RECORD_SIZE + static_cast<uint32_t>(slot.stored.size());
    }
    return size;
}

void FxWriteSourceArea(const FxSourceSlot (&slots)[FX_SOURCE_SLOTS], void* area, void* header)
{
    unsigned char* at = static_cast<unsigned char*>(area);
    unsigned char* lastRecord = nullptr;
    uint32_t mask = 0, checkSum = 0, sourceSize = 0, areaSize = 0;
    for (unsigned k = 0; k < FX_SOURCE_SLOTS; ++k) {
        const FxSourceSlot& slot = slots[k];
        if (slot.stored.empty())
            continue;
        const uint32_t stored = static_cast<uint32_t>(slot.stored.size());
        FxSetU32(at, 0, FX_SOURCE_MARKER);
        FxSetU32(at, 4, FX_SLOT_ZLIB);
        // The slot number is stored as a bit, slot 0 as 1 and slot 1 as 2, because skipped slots
        // make a record's position say nothing about its slot.
        FxSetU32(at, 8, 1u << k);
        FxSetU32(at, 12, stored);
        FxSetU32(at, 16, slot.uncompressedSize);
        unsigned char* bytes = at + FX_SOURCE_RECORD_SIZE;
        std::memcpy(bytes, slot.stored.data(), stored);
        // The first word of the stream is stored XOR-ed with the stored size.
        if (stored >= 4)
            FxSetU32(bytes, 0, FxGetU32(bytes) ^ stored);
        mask |= 1u << k;
        checkSum += slot.checkSum;
        sourceSize += slot.uncompressedSize;
        areaSize += FX_SOURCE_RECORD_SIZE + stored;
        lastRecord = at;
        at = bytes + stored;
    }
    // The last record is known only after the loop, as later slots may be empty. With no filled
    // slot nothing is written to the area and the header words become 0.
    if (lastRecord)
        FxSetU32(lastRecord, 4, FxGetU32(lastRecord, 4) | FX_SLOT_LAST);
    FxSetU32(header, FX_HDR_SOURCE_MASK, mask);
    FxSetU32(header, FX_HDR_SOURCE_CHECKSUM, checkSum);
    FxSetU32(header, FX_HDR_SOURCE_SIZE, sourceSize);
    FxSetU32(header, FX_HDR_SOURCE_AREA_SIZE, areaSize);
}

bool FxReadSourceRecord(const void* at, size_t available, FxSourceRecord& record)
{
    record = FxSourceRecord();
    if (!at || available < FX_SOURCE_RECORD_SIZE)
        return false;
    const uint32_t stored = FxGetU32(at, 12);
    // The subtraction cannot wrap, because available was just found to be at least one record
    // header.
    if (FxGetU32(at, 0) != FX_SOURCE_MARKER || stored >= FX_SLOT_STORE_LIMIT
        || stored > available - FX_SOURCE_RECORD_SIZE)
        return false;
    record.flags = FxGetU32(at, 4);
    record.slotBit = FxGetU32(at, 8);
    record.storedSize = stored;
    record.uncompressedSize = FxGetU32(at, 16);
    // Points into the caller's block, which must outlive the record.
    record.bytes = static_cast<const unsigned char*>(at) + FX_SOURCE_RECORD_SIZE;
    return true;
}

bool FxUnpackSourceRecord(const FxSourceRecord& record, bool xorFirstWord, std::string& text)
{
    text.clear();
    if (!record.bytes)
        return false;
    try {
        if (!(record.flags & FX_SLOT_ZLIB)) {
            // Plain text must lie within the stored bytes, or the copy would read past them.
            if (record.uncompressedSize > record.storedSize)
                return false;
            text.assign(reinterpret_cast<const char*>(record.bytes), record.uncompressedSize);
            return true;
        }
        // Works on a copy, so the first word can be restored without changing the caller's block.
        std::string stream(reinterpret_cast<const char*>(record.bytes), record.storedSize);
        if (xorFirstWord) {
            // No valid stream is lost here: zlib's header and check value alone take 6 bytes.
            if (record.storedSize < 4)
                return false;
            // XOR is its own inverse, so the size that masked the word on writing restores it.
            FxSetU32(stream.data(), 0, FxGetU32(stream.data()) ^ record.storedSize);
        }
        return FxUnpackText(reinterpret_cast<const unsigned char*>(stream.data()), record.storedSize,
            record.uncompressedSize, text);
    } catch (const std::exception&) {
        text.clear();
        return false;
    }
}
