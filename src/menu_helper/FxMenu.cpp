/*
 * Builds a tree of menu items and reads it back by title path or as text. The placeholder and
 * submenu builders both go through AddAction and then switch off what does not apply. Each submenu
 * is owned by the item that opens it, so the whole tree goes with its top menu.
 */
#include "menu_helper/FxMenu.h"

FxMenuItem& FxMenu::AddAction(const CFxString& title, int tag)
{
    // The returned reference points into the vector, so finish with it before adding another item,
    // which may move them all.
    FxMenuItem& item = m_items.emplace_back();
    item.title = title;
    item.tag = tag;
    return item;
}

FxMenuItem& FxMenu::AddPlaceholder(const CFxString& title)
{
    FxMenuItem& item = AddAction(title, 0);
    item.enabled = false;
    return item;
}

FxMenuItem& FxMenu::AddSubmenu(const CFxString& title, std::unique_ptr<FxMenu> submenu)
{
    FxMenuItem& item = AddAction(title, 0);
    item.action = false;
    item.submenu = std::move(submenu);
    return item;
}

int FxMenu::TagAt(const std::vector<std::string>& titles) const
{
    const FxMenu* menu = this;
    for (size_t level = 0; level < titles.size(); ++level) {
        const FxMenuItem* found = nullptr;
        for (const FxMenuItem& item : menu->m_items) {
            // The first match decides: a disabled item hides a later enabled one of the same
            // title.
            if (item.title.str() == titles[level]) {
                found = &item;
                break;
            }
        }
        if (!found)
            return 0;
        if (level + 1 == titles.size())
            return found->Choosable() ? found->tag : 0;
        if (!found->submenu)
            return 0;
        menu = found->submenu.get();
    }
    return 0;
}

std::string FxMenu::Describe() const
{
    std::string text;
    Describe(text, 1);
    return text;
}

void FxMenu::Describe(std::string& text, int level) const
{
    for (const FxMenuItem& item : m_items) {
        text.append(static_cast<size_t>(level) * 2, ' ');
        if (item.submenu)
            text += "folder ";
        else
            text += (item.enabled ? "item " : "disabled ") + std::to_string(item.tag) + " ";
        text += item.title.str();
        text += '\n';
        if (item.submenu)
            item.submenu->Describe(text, level + 1);
    }
}
