#pragma once
// The helper's command (its first argument): a kind letter (the preset file kind), an action
// letter (which menu or panel), six characters nobody reads, and for menus placed at a point
// two fields of eight hexadecimal digits, X then Y: "TSxxxxxx000001F400000258" asks for the
// transition preset menu at (500, 600).
#include "foundation/FxString.h"

#include <cstdio>

struct FxMenuCommand {
    char kind = 0;
    char action = 0;
    // The kind's extension with its dot, in capitals (".QIVT"); empty for other kinds.
    CFxString extension;
    // The point; (0, 0) means the mouse location.
    int x = 0;
    int y = 0;
};

// The kind's extension: "T" ".QIVT", "E" ".QIVA", "S" ".QIVS", anything else none.
CFxString FxKindExtension(char kind);

// Reads the command. The point is read only from a command of exactly 24 characters: each
// field as the hexadecimal number "0x" + its eight characters (the longest valid prefix),
// and a value below 0 or above 8000 counts as 0. Writes the parser's diagnostic lines.
FxMenuCommand ParseMenuCommand(const CFxString& command, FILE* diagnostics);
