#include "plugin/helpers/FxPresetLists.h"

#include "plugin/helpers/FxFileList.h"
#include "plugin/FxLocations.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The files behind the items of the pop-ups shown in this process, by folder.
std::mutex g_shownMutex;
std::map<std::string, std::vector<std::string>> g_shown;

std::string Ported(const CFxString& text)
{
    CFxString path = text;
    PortFolder(path);
    return path.str();
}

// An item's text: '|' would end the item early and shift every choice after it.
std::string ItemText(std::string text)
{
    for (char& c : text)
        if (c == '|')
            c = '-';
    return text;
}

// The preset kinds a list offers. A name must end in one of them: a preset's description
// beside it ("Wipe.qivt.txt") or "notes.qiv.txt" would be listed yet never load.
bool IsPresetName(const std::string& name)
{
    static const char* const kKinds[] = {".qiva", ".qivt", ".qivs"};
    constexpr size_t kLength = 5;
    if (name.size() <= kLength)
        return false;
    return std::any_of(std::begin(kKinds), std::end(kKinds),
        [&](const char* kind) { return name.compare(name.size() - kLength, kLength, kind) == 0; });
}

// Calls `visit` with (display name, path) for each preset directly in the folder (given with
// '/' separators), in listing order, until it returns false. Names are joined to the folder as
// they are: a '\' in a file's own name is part of that name, not a separator.
void WalkFolderPresets(const std::string& folder,
    const std::function<bool(const std::string&, const std::string&)>& visit)
{
    CFxFileList list;
    if (!list.FindFile((folder + "/*.qiv?").c_str()))
        return;
    while (list.FindNextFile()) {
        if (list.IsDirectory() || !IsPresetName(list.GetFileName()))
            continue;
        if (!visit(FxPresetDisplayName(list.GetFileName()), folder + "/" + list.GetFileName()))
            return;
    }
}

// The same for the presets of each sub-folder whose name holds a '.'; the display name is
// "<sub-folder> > <name>".
void WalkSubPresets(const std::string& folder, const std::function<bool(const std::string&, const std::string&)>& visit)
{
    CFxFileList list;
    if (!list.FindFile((folder + "/*.*").c_str()))
        return;
    while (list.FindNextFile()) {
        if (!list.IsDirectory())
            continue;
        const std::string sub = list.GetFileName();
        bool more = true;
        WalkFolderPresets(folder + "/" + sub, [&](const std::string& name, const std::string& path) {
            more = visit(sub + " > " + name, path);
            return more;
        });
        if (!more)
            return;
    }
}

void Remember(const std::string& folder, std::vector<std::string> paths)
{
    std::lock_guard<std::mutex> lock(g_shownMutex);
    g_shown[folder] = std::move(paths);
}

} // namespace

std::string FxPresetDisplayName(const std::string& fileName)
{
    if (fileName.size() <= 5)
        return std::string();
    std::string name = fileName.substr(0, fileName.size() - 5);
    if (!name.empty() && name[0] >= '0' && name[0] <= '9')
        name.erase(0, 1);
    if (!name.empty() && name[0] >= '0' && name[0] <= '9')
        name.erase(0, 1);
    if (!name.empty() && name[0] == ' ')
        name.erase(0, 1);
    return name;
}

int GetPresets(const CFxString& folder, CFxString& items)
{
    items = "----------|(-";
    if (folder.IsEmpty())
        return 1;
    int count = 2;
    std::string text = items.str();
    std::vector<std::string> paths;
    const auto append = [&](const std::string& name, const std::string& path) {
        if (count >= FX_PRESET_ITEMS_MAX)
            return false;
        text += "|" + ItemText(name);
        paths.push_back(path);
        ++count;
        return true;
    };
    const std::string ported = Ported(folder);
    WalkFolderPresets(ported, append);
    WalkSubPresets(ported, append);
    items = text.c_str();
    Remember(ported, std::move(paths));
    return count;
}

int GetSubPresets(const CFxString& folder, CFxString& items, int count)
{
    std::string text = items.str();
    WalkSubPresets(Ported(folder), [&](const std::string& name, const std::string&) {
        if (count >= FX_PRESET_ITEMS_MAX)
            return false;
        text += "|" + ItemText(name);
        ++count;
        return true;
    });
    items = text.c_str();
    return count;
}

int GetPresetFile(const CFxString& folder, CFxString& path, int index)
{
    path.Empty();
    if (folder.IsEmpty() || index < 0)
        return 0;
    {
        std::lock_guard<std::mutex> lock(g_shownMutex);
        const auto shown = g_shown.find(Ported(folder));
        if (shown != g_shown.end()) {
            if (static_cast<size_t>(index) >= shown->second.size())
                return 0;
            path = shown->second[static_cast<size_t>(index)].c_str();
            return 1;
        }
    }
    int number = 0;
    std::string found;
    WalkFolderPresets(Ported(folder), [&](const std::string&, const std::string& file) {
        if (number++ == index) {
            found = file;
            return false;
        }
        return true;
    });
    if (!found.empty()) {
        path = found.c_str();
        return 1;
    }
    return GetSubPresetFile(folder, path, index, number);
}

int GetSubPresetFile(const CFxString& folder, CFxString& path, int index, int first)
{
    path.Empty();
    int number = first;
    std::string found;
    WalkSubPresets(Ported(folder), [&](const std::string&, const std::string& file) {
        if (number++ == index) {
            found = file;
            return false;
        }
        return number <= index;
    });
    if (found.empty())
        return 0;
    path = found.c_str();
    return 1;
}

bool GetTarleName(const char* reference, CFxString& name)
{
    if (!reference || !*reference)
        return false;
    std::string text = reference;
    // Stored references use '\' and paths of this system '/': the name follows the last of either.
    const size_t separator = text.find_last_of("\\/");
    if (separator != std::string::npos)
        text.erase(0, separator + 1);
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    text.resize(dot);
    if (text.size() >= 24)
        text = text.substr(0, 21) + "..";
    name = text.c_str();
    return true;
}
