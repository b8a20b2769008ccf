/*
 * Turns each request into an FxMenu or FxPanel, hands it to the presenter and converts the answer
 * into a path. The menu fillers append a path and advance the tag counter together, so a chosen
 * tag less the base is an index into the path list. Menu and list live for one call, and the
 * caller's text changes only after a valid choice.
 */
#include "menu_helper/FxMenuHelper.h"

#include "menu_helper/FxMenuSources.h"

#include <iterator>
#include <memory>

namespace {

constexpr int kMainBase = 1000;
constexpr int kListBase = 1;
constexpr int kMainDepth = 3;

// Row tags stay below kMainBase, so a row cannot be mistaken for a path.
enum MainRow { rowLoad = 101, rowSave, rowHelp, rowFxHelp, rowMenu, rowRecent };

} // namespace

int CFxMenuHelper::PopUp(const FxMenu& menu, int x, int y)
{
    // Only the exact pair (0, 0) means no point; (0, 500) is still passed on as a position.
    if (x == 0 && y == 0)
        return m_presenter.PopUp(menu, nullptr);
    const FxMenuPoint at{ x, y };
    return m_presenter.PopUp(menu, &at);
}

int CFxMenuHelper::doMMenu(unsigned mask, int x, int y, const CFxString& folder, const CFxString& extension,
                           CFxString& path)
{
    FxMenu menu("Main Menu");
    CFxStringArray paths;
    int tag = kMainBase;
    const struct {
        const char* title;
        int tag;
    } rows[] = { { "Load", rowLoad }, { "Save", rowSave },  { "Help", rowHelp },
                 { "FxHelp", rowFxHelp }, { "Menu", rowMenu }, { "Recent", rowRecent } };
    for (unsigned row = 0; row < std::size(rows); ++row) {
        // Bits follow the table's order, so mask 5 (binary 101) gives Load and Help only.
        if (!(mask & (1u << row)))
            continue;
        FxMenuItem& item = menu.AddAction(rows[row].title, rows[row].tag);
        if (rows[row].tag == rowMenu) {
            item.submenu = std::make_unique<FxMenu>("Sub Menu");
            // Counter and path list carry on into the recent list: after two presets with tags
            // 1000 and 1001, the first recent file gets 1002 and is paths[2].
            AddFolder(*item.submenu, paths, folder, extension, kMainDepth, tag);
        } else if (rows[row].tag == rowRecent) {
            // A folder outside the family's folders names its recent list itself.
            CFxString recentPath = folder;
            GetTempFolder(folder, recentPath);
            item.submenu = std::make_unique<FxMenu>("Sub Menu");
            AddRecent(*item.submenu, paths, recentPath, tag);
        }
    }
    const int chosen = PopUp(menu, x, y);
    if (chosen >= kMainBase && chosen - kMainBase < paths.GetCount())
        path = paths[chosen - kMainBase];
    return chosen;
}

int CFxMenuHelper::TrackListMenu(const FxMenu& menu, const CFxStringArray& paths, CFxString& text, int x, int y)
{
    const int chosen = PopUp(menu, x, y);
    // With three paths, tags 1 to 3 pass. The 0 of a closed menu must stop here, or it would index
    // paths[-1].
    if (chosen < kListBase || chosen - kListBase >= paths.GetCount())
        return 0;
    text = paths[chosen - kListBase];
    return chosen;
}

int CFxMenuHelper::TrackPopupMenu(CFxString& folder, const CFxString& extension, int x, int y, int depth)
{
    FxMenu menu("Presets Menu");
    CFxStringArray paths;
    int tag = kListBase;
    if (!AddFolder(menu, paths, folder, extension, depth, tag))
        return 0;
    // folder is both input and output: the tree has been read from it before a choice overwrites
    // it.
    return TrackListMenu(menu, paths, folder, x, y);
}

int CFxMenuHelper::TrackRecentMenu(CFxString& recentPath, int x, int y)
{
    return TrackFilledMenu(AddRecent, recentPath, x, y);
}

// The products menu carries the recent menu's title.
int CFxMenuHelper::TrackPluginMenu(CFxString& prefix, int x, int y)
{
    return TrackFilledMenu(AddPlugin, prefix, x, y);
}

int CFxMenuHelper::TrackFilledMenu(MenuFiller fill, CFxString& text, int x, int y)
{
    FxMenu menu("Recent Menu");
    CFxStringArray paths;
    int tag = kListBase;
    fill(menu, paths, text, tag);
    return TrackListMenu(menu, paths, text, x, y);
}

int CFxMenuHelper::RunPanel(const FxPanel& panel, CFxString& path)
{
    CFxString chosen;
    // A separate string receives the answer, so a cancelled panel leaves the caller's path as it
    // was.
    if (!m_presenter.RunPanel(panel, chosen))
        return 0;
    path = chosen;
    return 1;
}

int CFxMenuHelper::doLoad(const CFxString& folder, const CFxString& type, CFxString& path)
{
    FxPanel panel;
    panel.message = "Load Preset";
    if (!type.IsEmpty())
        panel.types = { type };
    panel.folder = folder;
    return RunPanel(panel, path);
}

int CFxMenuHelper::doLoadS(const CFxString& folder, CFxString& path)
{
    FxPanel panel;
    panel.message = "Load Preset";
    panel.types = { "qivs", "jpg", "png", "bmp" };
    panel.folder = folder;
    return RunPanel(panel, path);
}

int CFxMenuHelper::doSave(const CFxString& folder, const CFxString& type, CFxString& path)
{
    FxPanel panel;
    panel.save = true;
    panel.message = "Save Custom Preset\nPlease save custom presets inside My Favorites folder.";
    if (!type.IsEmpty())
        panel.types = { type };
    panel.folder = folder;
    return RunPanel(panel, path);
}
