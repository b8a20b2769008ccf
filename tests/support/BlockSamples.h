#pragma once
// Small instance blocks built byte by byte for the block tests, and the raw little-endian
// word reader the tests check them with (independent of the code under test).
#include "foundation/FxBlock.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Header word offsets as stored files have them.
enum HeaderOffset : size_t {
    TOTAL_SIZE = 4, FLAGS = 8, HOST_VERSION = 12, SOURCE_MASK = 28, SOURCE_CHECKSUM = 32,
    SOURCE_SIZE = 40, PAYLOAD_SIZE = 44, TEXT_LENGTH = 48, SOURCE_AREA_SIZE = 52,
};

inline uint32_t WordAt(const std::vector<unsigned char>& bytes, size_t offset)
{
    return uint32_t(bytes.at(offset)) | uint32_t(bytes.at(offset + 1)) << 8
        | uint32_t(bytes.at(offset + 2)) << 16 | uint32_t(bytes.at(offset + 3)) << 24;
}

inline void PutWord(std::vector<unsigned char>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<unsigned char>(value >> (8 * i));
}

// Text that does not repeat, so zlib cannot shrink it much.
inline std::string NoisyText(size_t length, uint32_t seed = 12345)
{
    std::string text(length, ' ');
    for (char& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(' ' + (seed >> 16) % 90);
    }
    return text;
}

inline tagFX_FILE_HEADER HeaderOf(const std::vector<unsigned char>& block)
{
    tagFX_FILE_HEADER header;
    std::memcpy(&header, block.data(), sizeof header);
    return header;
}

// A full-form block of an effect "Sample" carrying the text as its payload, cut to the
// block's total size.
inline std::vector<unsigned char> TextBlock(const std::string& text, uint32_t hostVersion = 100)
{
    tagFX_FILE_HEADER header;
    FxInitBlockHeader(&header);
    header.hostVersion = hostVersion;
    header.nameHash = GetFileNameHash("Sample");
    FxSetEffectName(&header, "[sys]Tests", "fx\\Sample");
    std::vector<unsigned char> block(FX_BLOCK_LIMIT);
    std::memcpy(block.data(), &header, sizeof header);
    FxStorePayload(block.data(), text.data(), text.size(), false);
    block.resize(WordAt(block, TOTAL_SIZE));
    return block;
}
