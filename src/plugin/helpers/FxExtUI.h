#pragma once
// The panel commands: every user command of the plug-in (panel boxes, the options button
// with modifier keys, the gradient-map buttons) goes through DoExtUI (declared with the
// panel's routes) with a command word: low byte the command (1 preset pop-up, 3 browser,
// 4 open panel, 5 recent list, 7 save, 8 gradient-map browser, 9 main menu, 11
// getting-started help, 12 product help, 128 controller), bit 8 the gradient-map library,
// bits 24 to 31 handed on to the launchers. A loaded preset goes to the top of the library's
// recent list; a saved one is written as a preset file.
#include "foundation/FxString.h"

// The library of a command: its folder ('/' separators), the kind text (".QIVA", ".QIVT",
// ".QIVS") and the recent-list file (".mru"; empty when the folder lies outside the shared
// tree, where no list is read either).
struct FxLibrary {
    CFxString folder;
    CFxString kind;
    CFxString recentFile;
};

// The library for the gradient-map bit, the effect type, the host (Premiere or not) and the
// gradient-map folder name of the global data.
FxLibrary FxLibraryFor(bool tarles, unsigned effectType, bool premiere, const char* tarleFolder);

// Puts the path at the top of the recent list kept in the file ("MRU_" + the last component
// of the library folder).
void FxAddRecent(const FxLibrary& library, const char* path);

// The page of a help command (11 getting started, 12 the product page for the host) below
// the help location; empty when there is no help location.
CFxString FxHelpPage(int command, bool premiere);
