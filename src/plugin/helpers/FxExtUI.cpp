#include "plugin/helpers/FxExtUI.h"

#include "foundation/FxDesktopOpen.h"
#include "foundation/FxExchangeFile.h"
#include "foundation/FxRecentFileList.h"
#include "foundation/FxRegistry.h"
#include "plugin/helpers/FxBrowserBuild.h"
#include "plugin/helpers/FxDllUI.h"
#include "plugin/FxIdentity.h"
#include "plugin/FxLocations.h"
#include "plugin/helpers/FxMenuClient.h"
#include "plugin/helpers/FxPanelRoutes.h"
#include "plugin/params/FxParamKeys.h"
#include "plugin/helpers/FxPlatform.h"
#include "plugin/helpers/FxPresetRoutes.h"
#include "plugin/commands/FxSequenceData.h"
#include "plugin/commands/FxShell.h"
#include "plugin/api/EffectKit.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// A preset saved into the library's favourites folder goes only where its folder really lies
// inside the library: a favourites sub-folder may be a link another user made, to anywhere.
// The folder the save would go to when it leads out; "" otherwise (a path outside the
// favourites folder is the user's own choice, and a folder that is not there fails the save).
std::string FolderLeadingOut(const std::string& library, const std::string& chosen)
{
    const std::string favorites = library + "/--My Favorites--/";
    if (chosen.compare(0, favorites.size(), favorites) != 0)
        return std::string();
    const std::string folder = chosen.substr(0, chosen.rfind('/'));
    std::unique_ptr<char, decltype(&free)> real(realpath(folder.c_str(), nullptr), &free);
    std::unique_ptr<char, decltype(&free)> inside(realpath(library.c_str(), nullptr), &free);
    if (!real)
        return std::string();
    const std::string resolved = real.get();
    const std::string root = inside ? inside.get() : "";
    const bool within = !root.empty() && (resolved == root || resolved.compare(0, root.size() + 1, root + "/") == 0);
    return within ? std::string() : folder;
}

// Loads a chosen preset with the modifier keys' options, and lists it when it loaded (the
// browser builds remember the library it came from instead).
int LoadChosenPreset(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], const FxLibrary& library,
    const CFxString& path, bool command, bool shift)
{
    autoscale = command ? 0 : 1;
    iprogress = shift ? 1 : 0;
    const int loaded = LoadPresetFile(in_data, out_data, params, path);
    autoscale = 0;
    iprogress = 0;
    if (!loaded)
        return 0;
    if (FxIsBrowserBuild(g_FxBuild.kind)) {
        const std::string name = FxLibraryNameOf(path.str(), library.folder.str());
        if (!name.empty())
            FxSetLibraryName(in_data, name);
    } else {
        FxAddRecent(library, path);
    }
    return loaded;
}

} // namespace

FxLibrary FxLibraryFor(bool tarles, unsigned effectType, bool premiere, const char* tarleFolder)
{
    FxLibrary library;
    CFxString documents;
    GetDocuments(documents);
    const char* name = premiere ? lpFxNamePP : lpFxNameAE;
    if (tarles) {
        library.folder = documents + "\\Tarles\\" + (tarleFolder ? tarleFolder : "");
        library.kind = ".QIVS";
    } else if (FxIsTransition(effectType)) {
        library.folder = documents + "\\Transitions" + "\\" + name;
        library.kind = ".QIVT";
    } else {
        library.folder = documents + "\\Effects" + "\\" + name;
        library.kind = ".QIVA";
    }
    PortFolder(library.folder);
    // The list lies where the menu helper reads it: the recent-list path of the folder.
    CFxString recent;
    if (GetTempFolder(library.folder, recent))
        library.recentFile = recent + ".mru";
    return library;
}

void FxAddRecent(const FxLibrary& library, const char* path)
{
    if (library.recentFile.IsEmpty() || !path)
        return;
    const std::string folder = library.folder.str();
    const std::string section = "MRU_" + folder.substr(folder.rfind('/') + 1);
    // A library's list folder is made on its first entry.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(library.recentFile.str()).parent_path(), ignored);
    CFxRegistry store;
    store.SetFileMode(FX_EXCHANGE_FILE_MODE);
    store.SetMode(0, 1, 0, nullptr, library.recentFile);
    CFxRecentFileList list(0, section.c_str(), "file%d", 10, &store);
    list.ReadList();
    list.Add(path);
    list.WriteList();
}

CFxString FxHelpPage(int command, bool premiere)
{
    CFxString help;
    GetHelpLocation(help);
    if (help.IsEmpty())
        return help;
    return help + FxHelpPagePath(g_FxBuild, command, premiere).c_str();
}

int DoExtUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], int command, int x, int y)
{
    uint32_t effectType = 0;
    std::string tarleFolder;
    {
        FxGlobalLock global(in_data);
        if (!global || !in_data->sequence_data)
            return 0;
        effectType = global->fxtype;
        tarleFolder.assign(global->tarlefolder, strnlen(global->tarlefolder, sizeof global->tarlefolder));
    }
    int mouseX = 0, mouseY = 0;
    getMPos(mouseX, mouseY);
    const bool shift = FxKeyDown(FX_KEY_SHIFT);
    const bool commandKey = FxKeyDown(FX_KEY_COMMAND);
    const bool premiere = FxIsPremiere(in_data);
    const unsigned word = static_cast<unsigned>(command);
    // Every helper answers in the user's own folder: when it cannot be had (another user's
    // folder in its place), the commands that need it do nothing, and the user learns why.
    std::string why;
    if (FxUserExchangeFolder(&why).empty())
        AEFX_SetErrorMessage(out_data, ("The menus cannot be used: " + FxSharedSystemFolder() + ": " + why).c_str());
    const bool tarles = (word & 0x100) != 0;
    FxLibrary library = FxLibraryFor(tarles, effectType, premiere, tarleFolder.c_str());
    // The root the library name is taken below (the browser builds' library folder before a
    // remembered name is added).
    CFxString root = library.folder;
    unsigned request = word & 0xff;
    CFxString chosen;

    unsigned handOn = word & 0xff000100;
    // The browser builds have no main menu: it browses the library last loaded from.
    if (request == 9 && FxIsBrowserBuild(g_FxBuild.kind)) {
        const std::string name = FxLibraryName(in_data);
        if (name.empty())
            return 0;
        root = library.folder;
        library.folder += name.c_str();
        request = 3;
        handOn |= 0x1000000;
    } else if (request == 9) {
        const int answer = doExtMMenu(63, mouseX, mouseY, library.folder, library.kind, chosen);
        switch (answer) {
        case 101: request = 4; break;
        case 102: request = 7; break;
        case 103: request = 11; break;
        case 104: request = 12; break;
        default:
            if (answer >= 1000 && !chosen.IsEmpty())
                LoadChosenPreset(in_data, out_data, params, library, chosen, commandKey, shift);
            return answer >= 1000 ? answer : 0;
        }
    }

    // The four letters of the kind, and in lower case for the save panel.
    const CFxString letters = library.kind.Mid(1);
    switch (request) {
    case 1:
    case 3:
    case 5:
    case 8:
    case 128:
        chosen = library.folder;
        autoscale = commandKey ? 0 : 1;
        DoDllUI(in_data, out_data, params, chosen, static_cast<int>(request | handOn), x, y);
        autoscale = 0;
        break;
    case 7:
        if (!tarles && doExtSave(library.folder + "/" + "--My Favorites--", CFxString(letters).MakeLower(), chosen) &&
            !chosen.IsEmpty()) {
            const std::string out = FolderLeadingOut(library.folder.str(), chosen.str());
            if (!out.empty())
                AEFX_SetErrorMessage(out_data, ("The preset was not saved: " + out + " leads out of the library").c_str());
            else if (FxWriteCurrentSettings(in_data, out_data, params, chosen) != 1)
                AEFX_SetErrorMessage(out_data, ("The preset could not be saved as " + chosen.str()).c_str());
        }
        break;
    case 4:
        if (!doExtLoad(library.folder, letters, chosen))
            return 0;
        break;
    case 11:
    case 12: {
        const CFxString page = FxHelpPage(static_cast<int>(request), premiere);
        if (!page.IsEmpty())
            FxOpenForUser(page);
        return 0;
    }
    default:
        return 0;
    }

    if (chosen.IsEmpty())
        return 0;
    if (tarles) {
        const std::string before = FxTarleReference(in_data);
        if (LoadTarleFile(in_data, nullptr, nullptr, chosen) && FxTarleReference(in_data) != before) {
            FxAddRecent(library, chosen);
            return 1;
        }
        return 0;
    }
    if (request == 1 || request == 3 || request == 4 || request == 5) {
        FxLibrary from = library;
        from.folder = root;
        LoadChosenPreset(in_data, out_data, params, from, chosen, commandKey, shift);
        if (params && params[FX_PRESETS_PARAM])
            params[FX_PRESETS_PARAM]->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
        // The stored block changed without any host parameter: the host renders anew.
        if (FxStoresBlock(g_FxBuild.kind))
            out_data->out_flags |= PF_OutFlag_FORCE_RERENDER;
    }
    return 0;
}
