#pragma once
// Hands a file, folder or web address to the desktop's default application for the user
// (help pages, the system report, product pages). The opener is always "xdg-open" found on
// the search path: no settings store names it, since every user of the machine may write the
// shared stores. It gets the target as its one argument; nothing goes through a shell.

// Runs the opener on the target and waits for it to hand the target on; true when it ran and
// exited with 0.
bool FxOpenForUser(const char* target);
