#pragma once
// The container of preset, settings and compiled-effect files: a 32-byte signature field
// (the signature text, a zero byte, zero bytes up to 32) followed by one instance block.
// Only the text up to the field's first zero byte is compared, so the padding is never
// trusted. The extension test admits ".qiva", ".qivt", ".qivs" and any other ".qiv?" name.
#include "foundation/FxBlockReader.h"

#include <cstddef>

constexpr unsigned FX_SIGNATURE_SIZE = 32;
constexpr char FX_SETTINGS_SIGNATURE[] = "Qivra Setings V1.0";

// Writes the signature (cut to 31 characters) and zero bytes up to 32.
void FxWriteSignature(void* field, const char* signature);

// Whether the field's text, up to its first zero byte within the 32 bytes, equals the
// signature.
bool FxSignatureMatches(const void* field, const char* signature);

// The last 5 characters of the path, of which the first 4 in lower case read ".qiv". Paths
// shorter than 5 characters fail.
bool FxHasSettingsExtension(const char* path);

// Checks a whole file held in memory: FX_BLOCK_TOO_SHORT without the full signature field,
// FX_BLOCK_BAD_SIGNATURE when the text differs, else FxReadBlock on the rest.
FxBlockResult FxReadSettingsFile(const void* data, size_t length, const char* signature, FxBlockView& view);
