#pragma once
// Files that programs of the system hand to each other through the shared System folder.
// The folder is writable by every user of the machine, so each user's exchange files
// ("sel.qivo", "preset.qivi", "preset.qivo", the preview frames "hp1.bmp" and "hp2.bmp") and
// recent lists live in a folder of that user below it (FxUserExchangeFolder), made 0700 and
// checked before every use, or in a private folder of the user's when another user holds
// that name; the plug-in, the menu helper and the browser all find it there.
// Writers replace a file (a link at the name is replaced, never followed), readers take an
// answer only from a regular file of the current user written after the child was started.
#include <cstddef>
#include <ctime>
#include <string>
#include <sys/types.h>

// Mode of a user's own exchange files and recent lists.
constexpr mode_t FX_EXCHANGE_FILE_MODE = 0600;

// Exit status of a helper program (the menu helper, the browser) whose answer file could not
// be written (a full disk): the user's choice is lost, and the program that started it says so.
constexpr int FX_EXIT_ANSWER_NOT_WRITTEN = 3;

// The shared System folder below the root prefix ("/Users/Shared/Velquin/Tavelline/System").
std::string FxSharedSystemFolder();

// The current user's folder below the shared System folder: "user-" + the user id.
std::string FxSharedUserFolder();

// The current user's exchange folder: FxSharedUserFolder, made with mode 0700 when missing
// and taken only when it is a folder (not a link) owned by the user, then closed to everybody
// else (group and other permissions are taken away when present). When another user holds
// that name, or anything but the user's own folder stands there, a private folder of the
// user's stands in: "velquin-tavelline" in $XDG_RUNTIME_DIR when that is the user's own closed
// folder, else ".local/state/velquin-tavelline" below the user's home folder, taken by the
// same rules; standard error says once which, and why. Every program of the system resolves
// it alike. "" when no folder can be had, with the reason the shared one was refused in `why`
// when given.
std::string FxUserExchangeFolder(std::string* why = nullptr);

// The named file in the current user's folder (FxUserExchangeFolder); "" when the folder
// cannot be had.
std::string FxUserExchangeFile(const char* name, std::string* why = nullptr);

// Writes the bytes as the file at path with the given permissions, replacing whatever stands
// there. The bytes go whole to a fresh file beside it that is then renamed over the name. When
// the folder refuses that (a sticky folder and a file of another user, or a folder the user may
// not add files to), the existing regular file is rewritten in place, opened without following
// a link, only once the space for the new content is reserved, and with the old content
// written back if the write fails all the same. True when every byte is written; when not, errno
// holds the first refusal met (the folder's, not that of the in-place rewrite tried after it).
bool FxReplaceFile(const char* path, const void* data, size_t size, mode_t mode);

// The moment a child program is started, to tell its answers from stale files.
timespec FxFileClockNow();

// Reads an answer file: a regular file (never through a symbolic link) owned by the current
// user, last written at or after notBefore, of 1 to maxBytes bytes. False otherwise, with the
// reason in `why` when given; the file is left as it is.
bool FxReadAnswerFile(const char* path, size_t maxBytes, const timespec& notBefore, std::string& bytes,
                      std::string* why = nullptr);
