#pragma once
// Files that programs of the system hand to each other through the shared System folder
// ("preset.qivo", "preset.qivi", "sel.qivo", "fxb.ini", previews). The folder is writable by
// every user, so a name there may have been planted as a symbolic link or as a stale answer:
// writers replace the file (a link at the name is replaced, never followed), readers take an
// answer only from a regular file of the current user written after the child was started.
#include <cstddef>
#include <ctime>
#include <string>
#include <sys/types.h>

// Writes the bytes as the file at path with the given permissions, replacing whatever stands
// there. The bytes go to a fresh file beside it that is then renamed over the name; when the
// folder refuses the rename (a sticky folder and a file of another user), the existing regular
// file is rewritten in place, opened without following a link. True when every byte is written.
bool FxReplaceFile(const char* path, const void* data, size_t size, mode_t mode);

// The moment a child program is started, to tell its answers from stale files.
timespec FxFileClockNow();

// Reads an answer file: a regular file (never through a symbolic link) owned by the current
// user, last written at or after notBefore, of 1 to maxBytes bytes. False otherwise, with the
// reason in `why` when given; the file is left as it is.
bool FxReadAnswerFile(const char* path, size_t maxBytes, const timespec& notBefore, std::string& bytes,
                      std::string* why = nullptr);
