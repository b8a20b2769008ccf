/*
 * Checks the length attribute, sizes an output buffer, turns letter pairs into bytes and inflates
 * them into that buffer. The caller's text is assigned only after every step has succeeded.
 */
#include "shader/PackedShaderText.h"

#include "foundation/FxZLib.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

bool FxUnpackShaderText(const std::string& letters, const std::string& sSrc, std::string& text)
{
    const char marker = sSrc.empty() ? 'S' : sSrc[0];
    if (marker != 'S' || sSrc.size() < 2)
        return false;
    // Parsing stops at the first non-digit, and no digits at all gives 0, which is rejected below.
    const long long declared = std::strtoll(sSrc.c_str() + 1, nullptr, 10);
    if (declared <= 0)
        return false;

    // The declared length comes from the file: bound it by what the packed bytes can expand
    // to (deflate never expands beyond about 1032:1) and by a fixed limit before allocating.
    const size_t packed = letters.size() / 2;
    if (packed > UINT_MAX)
        return false;
    const size_t expandable = packed * 1032 + 64;
    // The smallest limit wins: "S5000" with four letters has 2 packed bytes, so 2 * 1032 + 64 =
    // 2128 bytes are allocated.
    const size_t capacity =
        std::min({static_cast<size_t>(std::min<long long>(declared, FX_MAX_SHADER_TEXT)), expandable, FX_MAX_SHADER_TEXT});

    std::vector<unsigned char> bytes;
    std::vector<unsigned char> unpacked;
    try {
        bytes.resize(packed);
        unpacked.resize(capacity);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < packed; ++i) {
        // "BC" gives 1 + 16 * 2 = 33; an odd last letter is ignored.
        const unsigned low = static_cast<unsigned char>(letters[2 * i] - 'A');
        const unsigned high = static_cast<unsigned char>(letters[2 * i + 1] - 'A');
        bytes[i] = static_cast<unsigned char>(low + 16 * high);
    }
    unsigned int length = static_cast<unsigned int>(capacity);
    if (FxUncompress(unpacked.data(), &length, bytes.data(), static_cast<unsigned int>(packed)) != 0)
        return false;
    text.assign(reinterpret_cast<const char*>(unpacked.data()), length);
    return true;
}
