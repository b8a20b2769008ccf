#pragma once
// Hands a file, folder or web address to the desktop's default application for the user
// (help pages, the system report, product pages). The opener is always "xdg-open" found on
// the search path: no settings store names it, since every user of the machine may write the
// shared stores. It gets the target as its one argument; nothing goes through a shell.

// Starts the opener on the target and returns at once, without waiting for it (an opener may
// wait for the program it starts, and the caller is a window): true when it was started. The
// opener is not the caller's child, so nothing is left to collect, and it inherits no
// descriptor but standard input, output and error.
bool FxOpenForUser(const char* target);
