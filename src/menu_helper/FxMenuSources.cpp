/*
 * Collects preset files, recent files and installed products into menus. The three fillers share
 * one contract, carried out by AddPathItem: an item takes the counter's value as its tag, its path
 * goes to the end of the list, and the counter moves on. Skipped entries take neither tag nor
 * path, so the numbering has no gaps even when several fillers work on one list in turn. Folders
 * are read through a replaceable function pointer shared by the whole program, and ListFolder
 * filters and sorts what it returns.
 */
#include "menu_helper/FxMenuSources.h"

#include "foundation/FxFileFind.h"
#include "foundation/FxRecentFileList.h"
#include "foundation/FxRegistry.h"
#include "foundation/FxRoot.h"
#include "menu_helper/FxMenuLocations.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr char kFavorites[] = "--My Favorites--";
constexpr int kRecentSlots = 10;

struct FolderEntries {
    std::vector<std::string> folders;
    std::vector<std::string> files;
};

FxFolderListing g_listing = &FxReadFolder;

// The folder's subfolders and regular files, each sorted by the bytes of their names. An
// entry whose kind the listing does not tell is examined without following a link.
FolderEntries ListFolder(const std::string& base, bool withFolders)
{
    FolderEntries entries;
    std::vector<FxFolderEntry> listed;
    if (!g_listing(base, listed))
        return entries;
    for (const FxFolderEntry& entry : listed) {
        const char* name = entry.name.c_str();
        unsigned char type = entry.type;
        if (type == DT_UNKNOWN) {
            struct stat status {};
            // base must end in a slash for this path to be right, which AddFolder sees to. An
            // entry that cannot be examined is dropped.
            if (lstat((base + name).c_str(), &status) != 0)
                continue;
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            // Without this test the recursion would enter the folder itself and its parent again.
            if (withFolders && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                entries.folders.emplace_back(name);
        } else if (type == DT_REG) {
            entries.files.emplace_back(name);
        }
    }
    // std::string compares its bytes as unsigned values: digits, capitals, small letters,
    // then the bytes of other UTF-8 characters.
    std::sort(entries.folders.begin(), entries.folders.end());
    std::sort(entries.files.begin(), entries.files.end());
    return entries;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A preset's title: its file name less the extension; outside the favourites folder also
// less the numbers that order the presets on disk ("01 Soft Edge" shows "Soft Edge").
CFxString PresetTitle(const CFxString& name, int extensionLength, bool favorites)
{
    // An empty title reads 0 at index 0, so the checks below stop there.
    CFxString title = name.Left(std::max(0, name.GetLength() - extensionLength));
    if (!favorites) {
        // At most two digits go: "123 Glow" becomes "3 Glow", while "7 Glow" loses its one digit
        // and then the space.
        for (int digit = 0; digit < 2; ++digit)
            if (IsDigit(title[0]))
                title = title.Mid(1);
        if (title[0] == ' ')
            title = title.Mid(1);
    }
    return title;
}

// Adds an item that answers with the path: the counter is its tag, and then advances.
void AddPathItem(FxMenu& menu, CFxStringArray& paths, const CFxString& title, const CFxString& path, int& tag)
{
    menu.AddAction(title, tag);
    paths.Add(path);
    ++tag;
}

} // namespace

bool FxReadFolder(const std::string& folder, std::vector<FxFolderEntry>& entries)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    // Names are copied because a later readdir may overwrite the entry. The folder is closed
    // before AddFolder descends, so deep trees do not pile up open folders.
    while (const dirent* entry = readdir(dir))
        entries.push_back({ entry->d_name, entry->d_type });
    closedir(dir);
    return true;
}

void FxSetFolderListing(FxFolderListing listing) { g_listing = listing ? listing : &FxReadFolder; }

int AddFolder(FxMenu& menu, CFxStringArray& paths, const CFxString& folder, const CFxString& extension, int depth,
              int& tag)
{
    if (folder.IsEmpty())
        return 0;
    CFxString base = folder;
    if (base[base.GetLength() - 1] != '/')
        base += "/";
    // Depth counts the folder levels still allowed below this one: starting at 3, files up to
    // three folders down are found; at 0, only this folder's own.
    const FolderEntries entries = ListFolder(base.str(), depth > 0);
    int added = 0;

    for (const std::string& name : entries.folders) {
        auto submenu = std::make_unique<FxMenu>("Folder");
        // A call that returns 0 has added no path at any level below, so dropping its empty
        // submenu keeps tags and paths in step.
        if (AddFolder(*submenu, paths, base + name.c_str(), extension, depth - 1, tag) && submenu->GetCount() > 0) {
            menu.AddSubmenu(CFxString(name.c_str()), std::move(submenu));
            added = 1;
        }
    }

    CFxString upperExtension = extension;
    upperExtension.MakeUpper();
    const int extensionLength = upperExtension.GetLength();
    // The whole path is searched, so presets in folders inside the favourites folder keep their
    // leading digits too.
    const bool favorites = folder.Find(CFxString(kFavorites)) >= 0;
    for (const std::string& name : entries.files) {
        CFxString upperName(name.c_str());
        upperName.MakeUpper();
        if (upperName.Right(extensionLength) != upperExtension)
            continue;
        AddPathItem(menu, paths, PresetTitle(CFxString(name.c_str()), extensionLength, favorites), base + name.c_str(),
                    tag);
        added = 1;
    }
    return added;
}

int AddRecent(FxMenu& menu, CFxStringArray& paths, const CFxString& recentPath, int& tag)
{
    const CFxString file = recentPath + ".mru";
    const CFxString section = "MRU_" + recentPath.Mid(recentPath.ReverseFind('/') + 1);
    CFxRegistry store;
    store.SetMode(0, 1, 0, FxRootPath(lpRegD), file);
    CFxRecentFileList list(0, section, "file%d", kRecentSlots, &store);
    list.ReadList();

    int added = 0;
    for (int i = 0; i < list.GetSize(); ++i) {
        const CFxString& path = list[i];
        // Empty slots are passed over rather than ending the loop, so tags need not follow slot
        // numbers.
        if (path.IsEmpty())
            continue;
        CFxString title = path.Mid(path.ReverseFind('/') + 1);
        // "Glow.qivt" (9 characters) gives "Glow"; a name of five or fewer is shown whole.
        if (title.GetLength() > 5)
            title = title.Left(title.GetLength() - 5);
        if (title.IsEmpty())
            continue;
        AddPathItem(menu, paths, title, path, tag);
        added = 1;
    }
    if (!added)
        menu.AddPlaceholder("empty");
    return added;
}

int AddPlugin(FxMenu& menu, CFxStringArray& paths, const CFxString& prefix, int& tag)
{
    const CFxString bundles = FxRootPath(lpPluginFolder);
    int added = 0;
    for (const FxProduct& product : kProducts) {
        CFxFileFind bundle, presets;
        const CFxString folder = prefix + product.title;
        // Bundle and title can differ, as in "SmirloPro" and "Smirlo Pro": the first finds the
        // plug-in, the second the preset folder, which is the path handed back.
        if (!bundle.FindFile(bundles + product.bundle + ".plugin") || !bundle.IsDirectory() ||
            !presets.FindFile(folder) || !presets.IsDirectory())
            continue;
        AddPathItem(menu, paths, product.title, folder, tag);
        added = 1;
    }
    if (!added)
        menu.AddPlaceholder("No Velquin FX Installed");
    return added;
}

// doMMenu fills recentPath beforehand and ignores the result, counting on a 0 to leave that text
// in place.
int GetTempFolder(const CFxString& folder, CFxString& recentPath) { return FxRecentListPath(folder, recentPath); }
