#pragma once
// Hands a file, folder or web address to the desktop's default application for the user
// (help pages, the system report, product pages). The opener is a setting: the value "Opener"
// under "SOFTWARE\Velquin Software\Virtuon" in the shared render-settings store "lm.reg";
// without it "xdg-open" serves, and an empty value turns opening off. The opener is found on
// the search path and gets the target as its one argument; nothing goes through a shell.

// Runs the opener on the target and waits for it to hand the target on; true when it ran and
// exited with 0.
bool FxOpenForUser(const char* target);
