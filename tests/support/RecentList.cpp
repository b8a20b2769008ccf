/*
 * Reads one section of a recent-list file through a registry store opened on that file.
 */
#include "support/RecentList.h"

#include "foundation/FxRecentFileList.h"
#include "foundation/FxRegistry.h"

std::vector<std::string> RecentList(const std::string& file, const std::string& section)
{
    CFxRegistry store;
    store.SetMode(0, 1, 1, nullptr, file.c_str());
    CFxRecentFileList list(0, section.c_str(), "file%d", 10, &store);
    list.ReadList();
    std::vector<std::string> paths;
    // Empty slots are skipped, so a path's index can be lower than its slot.
    for (int i = 0; i < list.GetSize(); ++i)
        if (!list[i].IsEmpty())
            paths.push_back(list[i].str());
    return paths;
}
