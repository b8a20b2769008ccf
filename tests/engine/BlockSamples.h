#pragma once
// Small instance blocks built byte by byte for the block tests, and the raw little-endian
// word reader the tests check them with (independent of the code under test).
#include "engine/FxBlock.h"

#include <cstdint>
#include <string>
#include <vector>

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

// A full-form block of an effect "Sample" carrying the text as its payload, cut to the
// block's total size.
inline std::vector<unsigned char> TextBlock(const std::string& text, uint32_t hostVersion = 100)
{
    std::vector<unsigned char> block(FX_BLOCK_LIMIT);
    FxInitBlockHeader(block.data());
    FxSetU32(block.data(), FX_HDR_HOST_VERSION, hostVersion);
    FxSetU32(block.data(), FX_HDR_NAME_HASH, GetFileNameHash("Sample"));
    FxSetEffectName(block.data(), "[sys]Tests", "fx\\Sample");
    FxStorePayload(block.data(), text.data(), text.size(), false);
    block.resize(WordAt(block, FX_HDR_TOTAL_SIZE));
    return block;
}
