#include "plugin/helpers/FxPresetFile.h"

#include "foundation/FxBlockReader.h"
#include "foundation/FxExchangeFile.h"

#include <cstring>
#include <string>

bool FxWritePresetFile(const char* path, const void* block, size_t available, mode_t mode)
{
    FxBlockView view;
    if (!path || !*path || FxReadBlock(block, available, view) != FX_BLOCK_OK || view.shortForm)
        return false;
    tagFX_FILE_HEADER header = view.header;
    if (header.flags & FX_BLOCK_HAS_SOURCE) {
        header.totalSize = header.payloadStoredSize + FX_BLOCK_HEADER_SIZE;
        header.flags &= ~FX_BLOCK_HAS_SOURCE;
    }
    std::string file(FX_PRESET_SIGNATURE_SIZE, '\0');
    std::memcpy(file.data(), FX_PRESET_SIGNATURE, sizeof FX_PRESET_SIGNATURE - 1);
    file.append(reinterpret_cast<const char*>(&header), sizeof header);
    // The reader has checked that the block holds its total length, and the payload lies
    // inside it, so the shortened length does too.
    file.append(reinterpret_cast<const char*>(view.block) + FX_BLOCK_HEADER_SIZE,
        header.totalSize - FX_BLOCK_HEADER_SIZE);
    return FxReplaceFile(path, file.data(), file.size(), mode);
}
