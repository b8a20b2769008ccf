#include "plugin/helpers/FxPresetRoutes.h"

#include "foundation/FxBlockReader.h"
#include "foundation/FxFile.h"
#include "foundation/FxFileHeader.h"
#include "plugin/params/FxParamApply.h"
#include "plugin/helpers/FxPresetFile.h"
#include "plugin/commands/FxSequenceData.h"
#include "plugin/FxIdentity.h"
#include "plugin/commands/FxShell.h"
#include "plugin/frame/FxStoredBlock.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Longest description text a preset may carry (its terminator fits the 64 KiB text buffer).
constexpr uint32_t kMaxTextLength = 0xFFFF;
// Bytes of a gradient-map reference file that are read.
constexpr size_t kReferenceRead = 512;

// Whether the path names a regular file that the engine's readers will take: opened as they
// open it (never through a link, never waiting on a pipe) and checked by its descriptor. A
// folder, what a cancelled chooser leaves, is none.
bool IsReadableRegular(const char* path)
{
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    close(fd);
    return regular;
}

bool EndsWith(const std::string& text, const char* ending)
{
    const size_t n = std::strlen(ending);
    return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

} // namespace

int LoadPresetFile(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], const char* path)
{
    if (!path || !*path)
        return 0;
    // The preset is read once, from one descriptor: it may lie in a folder every user writes to.
    std::string bytes;
    std::vector<unsigned char> block;
    if (FxReadRegularFile(path, FX_PRESET_SIGNATURE_SIZE + FX_SETTINGS_BUFFER, bytes) &&
        bytes.size() >= FX_PRESET_SIGNATURE_SIZE && std::strncmp(bytes.data(), "Qivra", 5) == 0)
        block.assign(bytes.begin() + FX_PRESET_SIGNATURE_SIZE, bytes.end());
    if (block.size() < sizeof(tagFX_FILE_HEADER))
        return 0;
    // A block whose embedded sources run past what was read keeps its header and payload.
    tagFX_FILE_HEADER header;
    std::memcpy(&header, block.data(), sizeof header);
    if (block.size() == FX_SETTINGS_BUFFER && header.totalSize > FX_SETTINGS_BUFFER && (header.flags & FX_BLOCK_HAS_SOURCE) &&
        header.hostVersion > 2) {
        header.flags &= ~FX_BLOCK_HAS_SOURCE;
        header.totalSize = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(sizeof header) + header.payloadStoredSize, UINT32_MAX));
        std::memcpy(block.data(), &header, sizeof header);
    }
    return LoadPreset(in_data, out_data, params, block.data(), block.size());
}

int LoadPreset(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], void* block, size_t size)
{
    if (!block || !in_data || !in_data->global_data || !in_data->sequence_data)
        return 0;
    // The 3D and browser builds store the block itself.
    if (FxStoresBlock(g_FxBuild.kind))
        return FxLoadStoredPreset(in_data, params, static_cast<char*>(block), size, g_FxBuild);
    FxBlockView view;
    if (FxReadBlock(block, size, view) != FX_BLOCK_OK)
        return 0;
    {
        FxGlobalLock global(in_data);
        if (!global || !global->loaded)
            return 0;
        tagFX_FILE_HEADER own;
        std::memcpy(&own, global->block, sizeof own);
        if (view.header.nameHash != own.nameHash)
            return 0;
    }
    std::string text;
    if (!(view.header.flags & FX_BLOCK_TEXT) || view.header.payloadTextLength > kMaxTextLength ||
        !FxGetPayloadText(view, text))
        return 0;
    // A raw text ends at its stated length.
    if (!(view.header.flags & FX_BLOCK_COMPRESSED) && text.size() > view.header.payloadTextLength)
        text.resize(view.header.payloadTextLength);
    return UpdateUI(in_data, out_data, params, text.c_str(), 0);
}

int LoadTarleFile(PF_InData* in_data, void*, void*, const char* path)
{
    if (!in_data || !in_data->sequence_data || !path)
        return 0;
    const size_t length = std::strlen(path);
    if (length < 1 || length > 259)
        return 0;
    std::string lower(path);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (EndsWith(lower, ".qivs")) {
        std::string bytes;
        if (!FxReadRegularFile(path, kReferenceRead, bytes) || bytes.empty())
            return 0;
        // The text up to its first NUL; a file without one keeps its last character.
        return FxSetTarleReference(in_data, std::string(bytes.c_str())) ? 1 : 0;
    }
    static const char* const kPictures[] = {".bmp", ".dib", ".jpg", ".tga", ".tif", ".png", ".pct", ".trg", ".jpeg",
        ".tiff"};
    if (std::none_of(std::begin(kPictures), std::end(kPictures), [&](const char* e) { return EndsWith(lower, e); }))
        return 0;
    if (!IsReadableRegular(path))
        return 0;
    return FxSetTarleReference(in_data, path) ? 1 : 0;
}
