/*
 * Finds the effect's resource file and fills the global record from it. The path comes from the
 * plug-in's bundle or, failing that, from the install folder. The loader reads signature and block
 * into a scratch buffer, has the block reader check it, extracts the description text, and only
 * then writes the record. A failure after the null check clears the loaded flag but leaves block
 * and description as they were.
 */
#include "plugin/FxResource.h"

#include "foundation/FxBlockReader.h"
#include "foundation/FxRoot.h"
#include "plugin/FxIdentity.h"
#include "plugin/helpers/FxPlatform.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr size_t kSignatureSize = 32;
constexpr size_t kBlockArea = sizeof(my_global_data::block);
constexpr size_t kTextArea = sizeof(my_global_data::description);

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

int Fail(my_global_data* global)
{
    global->loaded = 0;
    return 0;
}

} // namespace

CFxString FxResourcePath()
{
    CFxString bundle;
    GetBundlePath(bundle);
    const char* path = bundle;
    // The null test on lpFxFileName must precede the prefix test, which takes its length.
    if (bundle.IsEmpty() || StartsWith(path, "/Velquin/") || !lpFxFileName || !*lpFxFileName ||
        StartsWith(path, lpFxFileName))
        return FxRootPath(lpFxFolder) + lpFxFileName + lpFxResource;
    return bundle + lpFxResource;
}

int LoadResourceFx(void*, my_global_data* global, int)
{
    if (!global)
        return 0;
    const CFxString path = FxResourcePath();
    std::unique_ptr<unsigned char[]> work(new (std::nothrow) unsigned char[kBlockArea]);
    if (!work)
        return Fail(global);
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return Fail(global);
    char signature[kSignatureSize];
    const bool signed_ = std::fread(signature, 1, kSignatureSize, file) == kSignatureSize &&
                         std::memcmp(signature, "Qivra", 5) == 0;
    // At most kBlockArea bytes are read, so a longer file is cut here and held counts what really
    // arrived.
    const size_t held = signed_ ? std::fread(work.get(), 1, kBlockArea, file) : 0;
    std::fclose(file);
    if (!signed_)
        return Fail(global);

    // A header that announces more than the block area keeps only its payload: the extra
    // block behind it is cut off before the block is checked.
    if (held >= sizeof(tagFX_FILE_HEADER) && FxHeaderWord(work.get(), offsetof(tagFX_FILE_HEADER, totalSize)) > kBlockArea) {
        // The flag is cleared together with the size, since the block it announces is no longer
        // complete in the buffer.
        uint32_t flags = FxHeaderWord(work.get(), offsetof(tagFX_FILE_HEADER, flags)) & ~FX_BLOCK_HAS_SOURCE;
        const uint32_t total = FxHeaderWord(work.get(), offsetof(tagFX_FILE_HEADER, payloadStoredSize)) + FX_BLOCK_HEADER_SIZE;
        std::memcpy(work.get() + offsetof(tagFX_FILE_HEADER, flags), &flags, sizeof flags);
        std::memcpy(work.get() + offsetof(tagFX_FILE_HEADER, totalSize), &total, sizeof total);
    }
    FxBlockView view;
    // Passes held, not kBlockArea, because bytes of the buffer past held were never initialised.
    if (FxReadBlock(work.get(), held, view) != FX_BLOCK_OK)
        return Fail(global);

    std::string text;
    if (view.header.flags & FX_BLOCK_TEXT) {
        if (!FxGetPayloadText(view, text))
            return Fail(global);
    } else {
        // A payload not marked as text is taken as it is stored, up to its first NUL.
        const auto* payload = reinterpret_cast<const char*>(view.payload);
        text.assign(payload, strnlen(payload, view.payloadSize));
    }
    // Equality fails too, keeping one byte for the NUL: an area of 65536 takes at most 65535
    // characters.
    if (text.size() >= kTextArea)
        return Fail(global);

    std::memset(global->block, 0, kBlockArea);
    // Copies the header as adjusted above; the preceding clear leaves zeros after held.
    std::memcpy(global->block, work.get(), held);
    std::memset(global->description, 0, kTextArea);
    std::memcpy(global->description, text.data(), text.size());
    global->loaded = 1;
    return 1;
}
