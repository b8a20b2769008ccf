#pragma once
// The plug-in's side of its helper programs. The plug-in shows no menus or file panels of its
// own: for each pop-up menu (preset folders, recent presets, installed products, the panel's
// main menu) and each open or save panel it starts the menu helper program with a two-letter
// command, waits for it on the host's user-interface thread (FxHelperLimit at most) and reads the choice from
// "sel.qivo" in the shared System folder. The browser launch (DoDllUI) runs its application
// through the same exchange.
//
// Every exchange file lies in the user's own folder below the shared System folder, which
// every user may write; a stale answer is removed before the child starts and an answer is
// read only from a regular file of the current user written after the child was started; a
// link is never followed.
#include "foundation/FxString.h"
#include "renderlink/client/FxChildProcess.h"

#include <chrono>
#include <string>
#include <vector>

// The menu helper program: the built-in install folder (below the root prefix) + lpFxUI.
extern const char* const lpFxUI;
// Largest answer file taken, in bytes.
constexpr size_t FX_ANSWER_MAX = 65535;

CFxString FxMenuHelperPath();
// A file of the user's own folder below the shared System folder (FxUserExchangeFile):
// "sel.qivo", "preset.qivi", "preset.qivo"; "" when that folder cannot be had.
CFxString FxExchangePath(const char* name);

// The helper's command text: the two letters, then for the menus the position suffix
// "xxxxxx" + X + Y, each eight upper-case hexadecimal digits of the low 32 bits.
std::string FxMenuCommandText(const char* letters, bool position, int x, int y);

// How long a menu or panel request waits for the menu helper: five minutes, far longer than
// anyone takes to choose an entry or type a file name. A helper still running then is ended
// and the request counts as nothing chosen, so a helper that hangs never freezes the host.
// The user can end the wait sooner: the request asks the running command's host whether the
// user cancelled (FxUserCancelled) while it waits, and counts as nothing chosen when so.
std::chrono::milliseconds FxHelperLimit();
// Another limit (tests).
void FxSetHelperLimit(std::chrono::milliseconds limit);

// Under the user's exchange lock (waited for as `wait` says; not had: false, nothing runs),
// runs the program arguments[0] with that argument list (FxRunProgram) and waits for it as
// `wait` says. A stale answer file is removed first. A program that exits with
// FX_EXIT_ANSWER_NOT_WRITTEN lost the user's choice: the user is told (FxShowAlert). Then,
// when the program exited on its own, the answer: a fresh regular file of this user of 1 to
// FX_ANSWER_MAX bytes is read whole and deleted, its last byte taken as the terminator; the
// text up to the first NUL goes to `answer`. False when there is no such answer (a file that
// is refused stays where it is) or the program was ended.
bool FxRunForAnswer(const std::vector<std::string>& arguments, const CFxString& answerFile, std::string& answer,
    const FxChildWait& wait);

// Whether the path names something that opens for reading.
bool FxCanRead(const char* path);

// The requests. Positions are screen points (origin bottom left); float positions are
// truncated toward zero. The in/out or out string changes only on success.
// Preset-folder pop-up of the folder for the kind ".QIVA", ".QIVT" or ".QIVS"; 1 when a
// path that exists was chosen. depth, reserved and mark are accepted and not used.
int TrackExtPopupMenu(CFxString& folder, const char* kind, float x, float y, int depth, const char* reserved,
    int mark);
// The recent list kept under the base path; 1 when a path that exists was chosen.
int TrackExtRecentMenu(CFxString& base, float x, float y);
// The installed products; 1 when a path that exists was chosen.
int TrackExtPluginMenu(CFxString& text, float x, float y);
// The main menu of the library folder: a command number 101 to 108, 1001 with a chosen path
// in `path`, or 0. The flags word is not used.
int doExtMMenu(int flags, int x, int y, const char* folder, const char* kind, CFxString& path);
// The open panel on the folder for the kind "QIVA", "QIVT" or "QIVS"; true when a file that
// exists was chosen.
bool doExtLoad(const char* folder, const char* kind, CFxString& path);
// The save panel on the folder for the kind "qiva", "qivt" or "qivs"; true when the helper
// answered (the path may be empty and need not exist yet).
bool doExtSave(const char* folder, const char* kind, CFxString& path);
