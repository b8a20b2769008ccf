/*
 * Carries the library choice of the browser builds from the panel to the render commands. A button
 * press goes through DoExtUI, for presets on to DoDllUI, which calls back here to pick a library
 * and run the browser on it. Once a preset has loaded, DoExtUI takes the library's name from its
 * path and stores it in the sequence data. The transitions browser later reads that name to settle
 * a frame's second-input rule.
 */
#include "plugin/helpers/FxBrowserBuild.h"

#include "plugin/helpers/FxDllUI.h"
#include "plugin/FxIdentity.h"
#include "plugin/helpers/FxMenuClient.h"
#include "plugin/helpers/FxPanelRoutes.h"
#include "plugin/helpers/FxPlatform.h"
#include "plugin/commands/FxShell.h"
#include "plugin/frame/FxStoredBlock.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The Premiere counterpart of a library folder ends so.
constexpr char kPremiereSuffix[] = " AP";
constexpr size_t kSuffixLength = sizeof kPremiereSuffix - 1;

bool FolderExists(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// The library folder with Option held: its Premiere counterpart, or back, when that exists.
void SwapPremiereLibrary(CFxString& folder)
{
    const std::string path = folder.str();
    // "/Lib/Glow" turns into "/Lib/Glow AP" and "/Lib/Glow AP" back into "/Lib/Glow"; the size
    // test comes first so that the subtraction cannot wrap on a short path.
    const bool premiere = path.size() >= kSuffixLength && path.compare(path.size() - kSuffixLength, kSuffixLength, kPremiereSuffix) == 0;
    const std::string other = premiere ? path.substr(0, path.size() - kSuffixLength) : path + kPremiereSuffix;
    if (FolderExists(other))
        folder = other.c_str();
}

} // namespace

int FxBrowseProducts(CFxString& folder, unsigned command, unsigned effectType, int x, int y,
    const FxChildWait& wait)
{
    // Read before the menu opens, as the key may be up again by the time a product is picked.
    const bool option = FxKeyDown(FX_KEY_OPTION);
    if (!(command & 0x1000000)) {
        // Works on a copy so that a cancelled menu leaves the caller's folder as it was.
        CFxString library = folder;
        if (!TrackExtPluginMenu(library, static_cast<float>(x), static_cast<float>(y)))
            return 0;
        folder = library;
    }
    if (option) {
        if (folder.GetLength() < 4)
            return 0;
        SwapPremiereLibrary(folder);
    }
    // No settings are handed over: the browser shows the library's own presets.
    const int chosen = FxRunBrowser(folder, FxBrowserMode(command, effectType), wait);
    unlink(FxExchangePath("preset.qivi"));
    return chosen;
}

std::string FxLibraryNameOf(const std::string& path, const std::string& root)
{
    // A preset chosen outside the libraries (an open panel can go anywhere) names none: its
    // path cut at the root's length would store a fragment of some other folder.
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0)
        return std::string();
    // With root "/Lib/", the path "/Lib/Glow/Soft/a.qiva" leaves "Glow/Soft/a.qiva", which the
    // first slash cuts to "Glow".
    std::string name = path.substr(root.size());
    const size_t slash = name.find('/');
    if (slash != std::string::npos && slash != 0)
        name.erase(slash);
    return name.substr(0, FX_LIBRARY_NAME_MAX);
}

std::string FxLibraryName(const PF_InData* in_data)
{
    const FxSequenceBytes sequence(in_data);
    const char* name = sequence.LibraryName();
    // The bound keeps the read inside the field even when it holds no terminating zero.
    return name ? std::string(name, strnlen(name, FX_LIBRARY_NAME_SIZE)) : std::string();
}

void FxSetLibraryName(const PF_InData* in_data, const std::string& name)
{
    const FxSequenceBytes sequence(in_data);
    char* field = sequence.LibraryName();
    if (!field)
        return;
    // Clears the whole field first, so that no tail of a longer earlier name stays behind a
    // shorter new one.
    std::memset(field, 0, FX_LIBRARY_NAME_SIZE);
    std::memcpy(field, name.data(), std::min(name.size(), FX_LIBRARY_NAME_MAX));
}

int FxFrameDupI2(const char* name, size_t size, int buildDupI2)
{
    if (!name)
        return buildDupI2;
    const std::string text(name, strnlen(name, size));
    return text.find("Fondelle") != std::string::npos ? 1 : buildDupI2;
}

int FxFrameDupI2(const PF_InData* in_data)
{
    if (g_FxBuild.kind != FxBuildKind::transitionBrowser)
        return dupI2;
    const FxSequenceBytes sequence(in_data);
    return FxFrameDupI2(sequence.LibraryName(), FX_LIBRARY_NAME_SIZE, dupI2);
}

bool FxBrowserFrameReady(const PF_InData* in_data)
{
    return g_FxBuild.kind != FxBuildKind::transitionBrowser || (in_data && in_data->sequence_data);
}

int FxBrowserButton(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], int index)
{
    if (index != 1 && index != 2)
        return 0;
    {
        // Held for this block only: DoExtUI takes the same lock itself.
        FxGlobalLock global(in_data);
        if (!global || !global->loaded || !in_data->sequence_data)
            return 0;
    }
    if (index == 1) {
        // The browser shows the current frames with each preset.
        UpdatePreview(in_data, out_data, params);
        // Coordinates of 0 make DoDllUI take the mouse position, and bit 24 left clear brings up
        // the products menu.
        DoExtUI(in_data, out_data, params, 3, 0, 0);
    } else {
        DoExtUI(in_data, out_data, params, 11, 0, 0);
    }
    out_data->out_flags |= PF_OutFlag_FORCE_RERENDER;
    lastucp = 0;
    return 1;
}
