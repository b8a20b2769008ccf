/*
 * Prepares an engine for a host and turns a loaded effect source into preset files on disk. The
 * settings store and the host code are process-wide, so they are set before the engine is
 * constructed. Compiling loads the source first, because every block is then drawn from that
 * engine. The later blocks share one work buffer, each written out before the next overwrites it.
 */
#include "server/FxLibraryEngine.h"

#include "effect/FxHostProfile.h"
#include "engine/FxEngine.h"
#include "engine/FxSettingsFile.h"
#include "foundation/FxBlock.h"
#include "foundation/FxFile.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// Most parameter ids a list from GetParamList holds.
constexpr int kParamListSize = 128;

// Writes a compiled preset file: the signature field, then the block. A file that cannot be
// created is skipped.
void WritePresetFile(const std::string& path, const void* block, unsigned size)
{
    unsigned char field[FX_SIGNATURE_SIZE];
    FxWriteSignature(field, FX_SETTINGS_SIGNATURE);
    CFxFile file;
    if (!file.Open(path.c_str(), CFxFile::modeCreateWrite))
        return;
    file.Write(field, sizeof field);
    file.Write(block, size);
}

// GetExtData is not told the buffer's size, so work must hold FX_BLOCK_LIMIT bytes. A size of zero
// or less leaves no file written.
void WriteSelectedParams(CFxEngine& engine, void* work, int kinds, const std::string& path)
{
    int ids[kParamListSize] = {};
    int count = kParamListSize;
    engine.GetParamList(ids, count, kinds);
    const int size = engine.GetExtData(work, ids, count);
    if (size > 0)
        WritePresetFile(path, work, unsigned(size));
}

bool EndsWith(const std::string& text, const char* ending)
{
    const size_t length = std::strlen(ending);
    // The length test comes first: for a shorter text the unsigned subtraction would wrap.
    return text.size() >= length && text.compare(text.size() - length, length, ending) == 0;
}

}  // namespace

CFxEngine* FxOpenEngine(int host)
{
    FxHostProfile::FxReg.Clear();
    const CFxString storePath = FxSystemStorePath();
    FxHostProfile::FxReg.SetMode(0, 1, 1, storePath, nullptr);
    SetNLE(static_cast<unsigned>(host));
    // The caller owns the engine.
    return new CFxEngine();
}

int FxCompileEffect(CFxEngine& fx, const char* path)
{
    if (!path)
        return 0;
    const int loaded = fx.LoadEffect(CFxString(path));
    if (loaded == 0)
        return 0;
    std::string base = path;
    // Both endings are five characters: "a/glow.pqiv" becomes "a/glow", and the first file
    // "a/glow_C.qivs". The match is case-sensitive.
    if (EndsWith(base, ".pqiv") || EndsWith(base, ".cqiv"))
        base.resize(base.size() - 5);
    else
        return 0;

    unsigned int size = 0;
    void* full = fx.GetFullData(size);
    if (!full)
        return 0;
    // An empty block only skips its file; a null one has already ended the compile.
    if (size != 0)
        WritePresetFile(base + "_C.qivs", full, size);
    std::free(full);

    // GetExtData writes blocks below the block limit.
    std::unique_ptr<unsigned char[]> work(new (std::nothrow) unsigned char[FX_BLOCK_LIMIT]);
    if (!work)
        return 0;
    const int userSize = fx.GetExtData(work.get(), nullptr, 1);
    if (userSize > 0)
        WritePresetFile(base + "_U.qivs", work.get(), unsigned(userSize));
    WriteSelectedParams(fx, work.get(), 5, base + "_A.qivs");
    WriteSelectedParams(fx, work.get(), 8, base + "_N.qivs");
    return loaded;
}
