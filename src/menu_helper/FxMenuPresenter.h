#pragma once
// How the helper shows what it built: one menu at a point, or one open or save panel. The
// program shows them with Qt widgets; tests give a scripted presenter that answers from a
// script and prints what it was asked to show.
#include "foundation/FxString.h"
#include "menu_helper/FxMenu.h"

#include <vector>

// A point as the plug-in gives it: screen coordinates with the origin at the bottom left of
// the primary screen, y counting upwards.
struct FxMenuPoint {
    int x = 0;
    int y = 0;
};

// An open or a save panel.
struct FxPanel {
    bool save = false;
    // Shown with the panel; the first line is its title.
    CFxString message;
    // File types that may be chosen, without the dot; empty means any file.
    std::vector<CFxString> types;
    // Folder the panel starts in.
    CFxString folder;
};

class FxMenuPresenter {
public:
    virtual ~FxMenuPresenter() = default;

    // Shows the menu with its first item at the point (at the mouse location when the point
    // is null) until the user closes it; the tag of the item chosen, or 0.
    virtual int PopUp(const FxMenu& menu, const FxMenuPoint* at) = 0;
    // Runs the panel; true with the chosen path, false when it was cancelled.
    virtual bool RunPanel(const FxPanel& panel, CFxString& path) = 0;
};
