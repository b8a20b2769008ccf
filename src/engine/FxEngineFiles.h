#pragma once
// Reading the files the engine takes from its folders and from callers: presets, settings and
// compiled-effect files. Only regular files are opened (a folder, device or pipe at a preset
// path must not block or feed the reader), and a whole file is read only up to a stated limit.
#include "foundation/FxFile.h"

#include <cstdint>
#include <vector>

// Opens the path for reading when it names a regular file.
bool FxOpenRegularFile(CFxFile& file, const char* path);

// The whole regular file, when it holds at most `limit` bytes and all of them were read.
bool FxReadContainerFile(const char* path, int64_t limit, std::vector<unsigned char>& bytes);

// Whether a path has a ".." part, so that it could lead out of the folder it was built in.
bool FxPathLeavesFolder(const char* path);
