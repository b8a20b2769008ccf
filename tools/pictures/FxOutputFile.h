#pragma once
// The one way the command-line tools put a file where a user asked for it: the bytes go into a
// temporary file beside the target and are renamed into place only when every one of them was
// written and flushed, so a failed write (a full disk, a folder without room or rights) leaves
// the earlier file or nothing, never a truncated one. Messages name the file and the reason.
#include <initializer_list>
#include <string>
#include <string_view>

// Writes `bytes` as the file `path`; false with "cannot write PATH: REASON" in `error`. A path
// that is a stream (see FxOpenOutputStream: a device such as /dev/null, a pipe, standard
// output) is written as it is, since it cannot be replaced.
bool FxWriteOutputFile(const std::string& path, std::string_view bytes, std::string& error);

// Opens a tool's output as a stream when it is one, deciding on the opened descriptor, never on
// the name: "-" is standard output; an existing path is a stream when it opens as no regular
// file (a pipe, a device, a terminal) or as standard output's own file (/dev/stdout redirected
// into a file). `fd` is then a descriptor of the caller's to write every frame to in turn, and
// -1 when the path names a file to be written whole by FxWriteOutputFile. False with "cannot
// write PATH: REASON" in `error` when the stream cannot be opened.
bool FxOpenOutputStream(const std::string& path, int& fd, std::string& error);

// Whether an open descriptor is standard output's own file: what a tool writes there leaves no
// room for any other line on standard output.
bool FxIsStandardOutput(int fd);

// Whether the file name of `path` fits what a tool writes there: no extension, or one of
// `extensions` (with their dots, ".png"), in any case. A name with another extension (a picture
// format the tool does not write) is refused, rather than given contents its name belies.
bool FxOutputNameFits(const std::string& path, std::initializer_list<const char*> extensions);

// Writes `bytes` to an open descriptor (standard output) whole; false with "cannot write NAME:
// REASON" in `error`.
bool FxWriteDescriptor(int fd, std::string_view bytes, const std::string& name, std::string& error);
