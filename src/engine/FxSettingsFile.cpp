/*
 * Writes and checks the signature field at the head of a file, tests file names, and passes what
 * follows the field to FxReadBlock. The functions share no state.
 */
#include "engine/FxSettingsFile.h"

#include <cstring>

void FxWriteSignature(void* field, const char* signature)
{
    // Clearing first supplies both terminator and padding; a null signature leaves the field all
    // zero.
    std::memset(field, 0, FX_SIGNATURE_SIZE);
    if (signature)
        std::memcpy(field, signature, strnlen(signature, FX_SIGNATURE_SIZE - 1));
}

bool FxSignatureMatches(const void* field, const char* signature)
{
    if (!field || !signature)
        return false;
    const char* text = static_cast<const char*>(field);
    // The field may hold no zero byte, so the scan stops at 32.
    const size_t length = strnlen(text, FX_SIGNATURE_SIZE);
    return length == std::strlen(signature) && std::memcmp(text, signature, length) == 0;
}

bool FxHasSettingsExtension(const char* path)
{
    if (!path)
        return false;
    const size_t length = std::strlen(path);
    if (length < 5)
        return false;
    // "x.QIVT" passes, its last letter uncompared; "x.qiv" fails, as its tail starts at the x.
    const char* tail = path + length - 5;
    static const char extension[] = ".qiv";
    for (size_t i = 0; i < 4; ++i) {
        const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
        if (c != extension[i])
            return false;
    }
    return true;
}

FxBlockResult FxReadSettingsFile(const void* data, size_t length, const char* signature, FxBlockView& view)
{
    view = FxBlockView();
    if (!data)
        return FX_BLOCK_NULL;
    // Must precede the signature test, which may read 32 bytes, and keeps the subtraction below
    // from wrapping.
    if (length < FX_SIGNATURE_SIZE)
        return FX_BLOCK_TOO_SHORT;
    if (!FxSignatureMatches(data, signature))
        return FX_BLOCK_BAD_SIGNATURE;
    return FxReadBlock(static_cast<const unsigned char*>(data) + FX_SIGNATURE_SIZE, length - FX_SIGNATURE_SIZE, view);
}
