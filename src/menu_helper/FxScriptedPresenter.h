#pragma once
// A presenter for tests: it shows nothing, prints what it was asked to show, and answers
// from a script. The program takes it in place of its Qt view when the environment variable
// VELQUIN_MENU_SCRIPT is set (the plug-in starts the program with an environment that never
// holds it). The script is the answer: for a menu the titles to follow, one per level,
// joined by "/" ("Menu/Soft"), for a panel the path to answer; an empty script closes the
// menu or cancels the panel.
#include "menu_helper/FxMenuPresenter.h"

#include <cstdio>
#include <memory>

class FxScriptedPresenter : public FxMenuPresenter {
public:
    static constexpr char kVariable[] = "VELQUIN_MENU_SCRIPT";

    FxScriptedPresenter(const CFxString& script, FILE* out) : m_script(script), m_out(out) {}
    // The presenter the environment asks for, or null when the variable is not set.
    static std::unique_ptr<FxScriptedPresenter> FromEnvironment(FILE* out);

    // Prints "menu <title> at <x>,<y>" (or "at mouse"), the tree (FxMenu::Describe) and
    // "chosen <tag>".
    int PopUp(const FxMenu& menu, const FxMenuPoint* at) override;
    // Prints "panel open|save", the message's first line, "in <folder>", "types <t> ...",
    // then "chosen <path>" or "cancelled".
    bool RunPanel(const FxPanel& panel, CFxString& path) override;

private:
    CFxString m_script;
    FILE* m_out;
};
