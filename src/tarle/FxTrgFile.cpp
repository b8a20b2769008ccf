/*
 * Loads a generator block in stages, raw bytes, signature, size and then content, stopping at the
 * first that fails, with the candidate kept in a local copy so that the caller's block changes
 * only on success.
 */
#include "tarle/FxTrgFile.h"

#include "foundation/FxFile.h"

#include <cstring>
#include <string>

const char sgGGHeader1[] = "TRG Gradient Generator C2.0";
const char sgGGHeader2[] = "Mirabellion Gradient 1.0";

// With their zero bytes the texts take 28 and 25 bytes, so both comparisons stay inside the
// 32-byte field.
static_assert(sizeof sgGGHeader1 <= kFxTrgSignatureSize && sizeof sgGGHeader2 <= kFxTrgSignatureSize);

bool FxTrgSignatureMatches(const unsigned char* field)
{
    // sizeof includes the terminating zero byte, which must be present in the field.
    return std::memcmp(field, sgGGHeader1, sizeof sgGGHeader1) == 0 ||
           std::memcmp(field, sgGGHeader2, sizeof sgGGHeader2) == 0;
}

int FxReadTrgFile(const char* path, tagFULL_GEN_DATA* block, FxGenBlockCheck* check)
{
    if (!path || !*path)
        return 1;
    // Read once, from one descriptor, and only from a regular file.
    std::string bytes;
    if (!FxReadRegularFile(path, kFxTrgSignatureSize + sizeof(tagFULL_GEN_DATA), bytes))
        return 2;
    const auto* signature = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < kFxTrgSignatureSize || !FxTrgSignatureMatches(signature))
        return 3;
    tagFULL_GEN_DATA read;
    if (bytes.size() != kFxTrgSignatureSize + sizeof read)
        return 3;
    std::memcpy(&read, bytes.data() + kFxTrgSignatureSize, sizeof read);
    const FxGenBlockCheck verdict = FxCheckGenBlock(read);
    // Handed out before the test below, so a refused block still reports its verdict; the earlier
    // returns leave *check untouched.
    if (check)
        *check = verdict;
    if (!verdict.ok())
        return 3;
    *block = read;
    return 0;
}
