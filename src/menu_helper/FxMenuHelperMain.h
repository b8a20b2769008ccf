#pragma once
// One run of the menu helper program: reads the command line (program path, command, the
// folder or path the command works on), shows the one menu or panel the command asks for
// through the presenter, and answers in the result file: the chosen path, or "Command:" and
// the main-menu row's number; nothing chosen removes the file. A run whose command or second
// argument is empty shows nothing and leaves the file alone. Diagnostic lines go to the
// given stream. The result is the program's exit status: 0, or FX_EXIT_ANSWER_NOT_WRITTEN
// (said on standard error) when the answer file cannot be written.
#include "menu_helper/FxMenuPresenter.h"

#include <cstdio>

int FxMenuHelperMain(int argc, const char* const argv[], FxMenuPresenter& presenter, FILE* diagnostics);
