#pragma once
// The menu the helper program shows, apart from how it is shown: a titled list of items,
// each with a title, a tag, an enabled state, whether choosing it is an answer (it carries
// the selection action), and possibly a submenu. The menu operations build one from folders,
// recent lists and the product table, and a presenter (the Qt view, or the scripted one in
// tests) shows it and reports the tag of the item chosen.
#include "foundation/FxString.h"

#include <memory>
#include <string>
#include <vector>

class FxMenu;

struct FxMenuItem {
    CFxString title;
    int tag = 0;
    bool enabled = true;
    // The item carries the selection action: choosing it ends the menu with its tag.
    bool action = true;
    std::unique_ptr<FxMenu> submenu;

    // An item is an answer when it can be chosen at all: enabled, with the action, and not
    // the opener of a submenu.
    bool Choosable() const { return enabled && action && !submenu; }
};

class FxMenu {
public:
    explicit FxMenu(const char* title) : m_title(title) {}

    const CFxString& GetTitle() const { return m_title; }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const FxMenuItem& GetItem(int index) const { return m_items[static_cast<size_t>(index)]; }

    // An enabled item with the selection action.
    FxMenuItem& AddAction(const CFxString& title, int tag);
    // A disabled placeholder with the selection action and tag 0 ("empty").
    FxMenuItem& AddPlaceholder(const CFxString& title);
    // An enabled item without an action that opens the submenu.
    FxMenuItem& AddSubmenu(const CFxString& title, std::unique_ptr<FxMenu> submenu);

    // The tag of the item reached by following the titles (one per level, first match), or
    // 0 when the titles lead nowhere or to an item that cannot be chosen.
    int TagAt(const std::vector<std::string>& titles) const;

    // The whole tree as text, one item a line, indented by level: "item <tag> <title>",
    // "disabled <tag> <title>", "folder <title>" followed by its submenu.
    std::string Describe() const;

private:
    void Describe(std::string& text, int level) const;

    CFxString m_title;
    std::vector<FxMenuItem> m_items;
};
