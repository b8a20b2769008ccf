#pragma once
// Preset and hand-off files the plug-in writes: the settings signature field
// ("Qivra Setings V1.0", NUL-padded to 32 bytes) followed by an instance block. A block that
// carries embedded sources (flag 0x02) is written without them: the flag is cleared and its
// total length becomes the stored payload + 256, so the file holds the header and payload only.
// "preset.qivi" for the browser and the presets the user saves both have this form.
#include <cstddef>
#include <sys/types.h>

constexpr unsigned FX_PRESET_SIGNATURE_SIZE = 32;
constexpr char FX_PRESET_SIGNATURE[] = "Qivra Setings V1.0";

// Writes the block held in `available` bytes as a preset file at path with the permissions,
// replacing whatever stands at the name (a link there is replaced, never followed). False,
// with nothing written, for a block the strict reader refuses or one of the legacy short form.
bool FxWritePresetFile(const char* path, const void* block, size_t available, mode_t mode);
