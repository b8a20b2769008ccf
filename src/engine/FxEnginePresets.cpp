// Presets and settings files: a 32-byte signature field ("Qivra Setings V1.0", the spelling
// stored files carry) followed by one instance block. The engine reads them; it writes none.
// A preset may come with a description: a text file at the preset's path with ".txt" added.
#include "engine/FxEngine.h"

#include "effect/FxHostProfile.h"
#include "engine/FxEngineFiles.h"
#include "engine/FxSettingsFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Largest preset taken: its signature and the largest block the writers produce.
constexpr int64_t FX_LARGEST_PRESET = FX_SIGNATURE_SIZE + FX_BLOCK_LIMIT + FX_BLOCK_MAX_SOURCE_AREA;
// A preset's block is read into at least this many zeroed bytes.
constexpr size_t FX_PRESET_MIN_BUFFER = 2048;
// Bytes of a preset description that are kept.
constexpr unsigned FX_PRESET_INFO_LIMIT = 2047;

} // namespace

int CFxEngine::SavePreset(const CFxString&) { return 0; }

int CFxEngine::CheckPreset(CFxString& path, CFxString& message)
{
    if (path.IsEmpty())
        return 0;
    if (!FxHasSettingsExtension(path)) {
        message = "Bad file extesion!";
        return 0;
    }
    std::string bytes;
    if (!FxReadRegularFile(path, FX_SIGNATURE_SIZE + sizeof(tagFX_FILE_HEADER), bytes)) {
        message = "Can't open file!";
        return 0;
    }
    if (bytes.size() < FX_SIGNATURE_SIZE) {
        message = "Can't read file header!";
        return 0;
    }
    if (!FxSignatureMatches(reinterpret_cast<const unsigned char*>(bytes.data()), m_lpSignature)) {
        message = "Bad file header!";
        return 0;
    }
    tagFX_FILE_HEADER header;
    if (bytes.size() < FX_SIGNATURE_SIZE + sizeof header)
        return 0;
    std::memcpy(&header, bytes.data() + FX_SIGNATURE_SIZE, sizeof header);
    if (header.magic != kFxFileMagic) {
        message = "Bad header version!";
        return 0;
    }
    message = "Looks good!";
    return 1;
}

int CFxEngine::LoadPreset(const CFxString& path)
{
    if (path.IsEmpty() || !FxHasSettingsExtension(path))
        return 0;
    // One byte more than the largest preset tells one that is too long.
    std::string bytes;
    if (!FxReadRegularFile(path, static_cast<size_t>(FX_LARGEST_PRESET) + 1, bytes) ||
        bytes.size() > static_cast<size_t>(FX_LARGEST_PRESET) || bytes.size() < FX_SIGNATURE_SIZE ||
        !FxSignatureMatches(reinterpret_cast<const unsigned char*>(bytes.data()), m_lpSignature))
        return 0;
    std::vector<unsigned char> block(std::max(bytes.size(), FX_PRESET_MIN_BUFFER));
    const size_t read = bytes.size() - FX_SIGNATURE_SIZE;
    std::memcpy(block.data(), bytes.data() + FX_SIGNATURE_SIZE, read);
    // The block is bounded by the bytes the file held; a preset of another effect, or one
    // that cannot be read, is reported as not loaded.
    if (read == 0 || !SetData(block.data(), static_cast<unsigned>(read), nullptr, 0))
        return 0;

    m_strPresetInfo.Empty();
    std::string text;
    if (FxReadRegularFile(path + ".txt", FX_PRESET_INFO_LIMIT, text) && !text.empty())
        m_strPresetInfo = CFxString(text);
    return 1;
}

int CFxEngine::LoadDefaultPreset()
{
    if (FxHostProfile::docPath.IsEmpty() || !m_lpDefaultFolder || !m_lpDefaultFile)
        return 0;
    // The default preset is named after the effect, not after the whole path it was loaded
    // from, and lies inside the default-settings folder.
    const std::string effect = GetEffectFileName().str();
    const size_t separator = effect.find_last_of("/\\");
    const std::string name = separator == std::string::npos ? effect : effect.substr(separator + 1);
    if (name.empty())
        return 1;
    const char* extension = (GetFilterMode() & 1) ? ".qiva" : ".qivt";
    return LoadPreset(FxHostProfile::docPath + m_lpDefaultFolder + "/" + name.c_str() + extension);
}
