#pragma once
// The helper's menus and panels: each operation builds its menu or panel, has the presenter
// show it, and turns the user's choice into a path or a command number. The main menu counts
// its tags from 1000 and the other menus from 1, so a tag names an entry of the operation's
// path list; the main menu's own six rows carry the tags 101 to 106.
#include "foundation/FxString.h"
#include "menu_helper/FxMenuPresenter.h"

class CFxMenuHelper {
public:
    explicit CFxMenuHelper(FxMenuPresenter& presenter) : m_presenter(presenter) {}

    // The main menu: rows "Load", "Save", "Help", "FxHelp", "Menu" (the folder's preset
    // tree) and "Recent" (the folder's recent list), row n present when bit n - 1 of the
    // mask is set. The chosen tag, 0 when nothing was chosen; a tag of 1000 or more that
    // names a preset or recent file sets the path.
    int doMMenu(unsigned mask, int x, int y, const CFxString& folder, const CFxString& extension, CFxString& path);
    // The preset tree of the folder, shown only when it holds a matching file. The tag
    // chosen (1 or more) with the folder text replaced by its path, or 0.
    int TrackPopupMenu(CFxString& folder, const CFxString& extension, int x, int y, int depth);
    // The recent list kept at the path. The tag chosen with the text replaced, or 0.
    int TrackRecentMenu(CFxString& recentPath, int x, int y);
    // The installed products below the prefix. The tag chosen with the text replaced by the
    // product's preset folder, or 0.
    int TrackPluginMenu(CFxString& prefix, int x, int y);

    // The open panel for one preset type ("QIVT"), for gradient-map files and pictures, and
    // the save panel for one type ("qivt"); 1 with the chosen path, or 0.
    int doLoad(const CFxString& folder, const CFxString& type, CFxString& path);
    int doLoadS(const CFxString& folder, CFxString& path);
    int doSave(const CFxString& folder, const CFxString& type, CFxString& path);

private:
    // Shows the menu at (x, y), the mouse location for (0, 0); the tag chosen, or 0.
    int PopUp(const FxMenu& menu, int x, int y);
    // Pops up a list menu whose tags count from 1; on a choice, the text becomes its path.
    int TrackListMenu(const FxMenu& menu, const CFxStringArray& paths, CFxString& text, int x, int y);
    // The same for a menu titled "Recent Menu" that the filler builds from the text (a recent
    // list or the installed products); shown even when the filler found nothing.
    using MenuFiller = int (*)(FxMenu&, CFxStringArray&, const CFxString&, int&);
    int TrackFilledMenu(MenuFiller fill, CFxString& text, int x, int y);
    int RunPanel(const FxPanel& panel, CFxString& path);

    FxMenuPresenter& m_presenter;
};
