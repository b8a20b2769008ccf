#pragma once
// Fill a menu from the three sources of the helper's menus: the preset folders on disk, a
// recent-file list, and the table of installed products. Every item that answers takes the
// tag counter's value as its tag, its path is appended to the path list, and the counter
// advances, so tag t stands for path t - base (the counter's first value). Everything here
// only reads: folders, list files and bundles are never changed.
#include "foundation/FxString.h"
#include "menu_helper/FxMenu.h"

#include <string>
#include <vector>

// One entry of a folder as the file system lists it: its name and the entry type the listing
// reports (a dirent type: DT_DIR, DT_REG, ..., or DT_UNKNOWN on file systems that report none).
struct FxFolderEntry {
    std::string name;
    unsigned char type;
};
// Lists a folder (the path ends in "/"); false when it cannot be opened.
using FxFolderListing = bool (*)(const std::string& folder, std::vector<FxFolderEntry>& entries);
// The listing the preset trees are built from: readdir by default; tests put another in place
// (null puts the default back).
void FxSetFolderListing(FxFolderListing listing);
// The default listing, readdir's entries and types.
bool FxReadFolder(const std::string& folder, std::vector<FxFolderEntry>& entries);

// The preset tree of a folder: subfolders (while depth > 0) as submenus titled by their
// names, then the files whose name ends in the extension (compared in capitals; an empty
// extension takes every file) as items titled by the name less the extension and, outside a
// "--My Favorites--" folder, less up to two leading digits and one space after them. Folders
// and files each in byte order of their names; symbolic links and other entry kinds are
// skipped, and a subfolder without any item is left out. 1 when the level added an item.
int AddFolder(FxMenu& menu, CFxStringArray& paths, const CFxString& folder, const CFxString& extension, int depth,
              int& tag);

// The recent list kept at the recent-list path (its file is the path + ".mru"), most recent
// first, titled by file name less its five last characters (the dot and the extension). When
// no slot gives an item, a disabled "empty" item is added and the result is 0; else 1.
int AddRecent(FxMenu& menu, CFxStringArray& paths, const CFxString& recentPath, int& tag);

// The installed products: a product counts when its plug-in bundle and its preset folder
// (prefix + title, no separator added) are both directories. With none, a disabled
// "No Velquin FX Installed" item is added and the result is 0; else 1.
int AddPlugin(FxMenu& menu, CFxStringArray& paths, const CFxString& prefix, int& tag);

// The recent-list path of a preset folder (FxRecentListPath: the user's own recent-list
// folder followed by the folder's path after the last "/Velquin/Tavelline" in it). 0 (and the
// out text untouched) when the folder is empty or holds no such marker.
int GetTempFolder(const CFxString& folder, CFxString& recentPath);
