#pragma once
// The one way the command-line tools put a file where a user asked for it: the bytes go into a
// temporary file beside the target and are renamed into place only when every one of them was
// written and flushed, so a failed write (a full disk, a folder without room or rights) leaves
// the earlier file or nothing, never a truncated one. Messages name the file and the reason.
#include <string>
#include <string_view>

// Writes `bytes` as the file `path`; false with "cannot write PATH: REASON" in `error`. A path
// that names an existing file that is no regular file (a device such as /dev/null, a pipe) is
// written as it is, since it cannot be replaced.
bool FxWriteOutputFile(const std::string& path, std::string_view bytes, std::string& error);

// Whether `path` names an existing file that is no regular file nor folder (a device, a pipe):
// a tool that numbers its output files writes every one of them to such a file as it is.
bool FxIsSpecialFile(const std::string& path);

// Writes `bytes` to an open descriptor (standard output) whole; false with "cannot write NAME:
// REASON" in `error`.
bool FxWriteDescriptor(int fd, std::string_view bytes, const std::string& name, std::string& error);
