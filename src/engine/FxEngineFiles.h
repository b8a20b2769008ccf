#pragma once
// Reading the files the engine takes from its folders and from callers: presets, settings and
// compiled-effect files. Each is opened once and read from that descriptor only when it is a
// regular file (FxReadRegularFile: a folder, device, pipe or link at a preset path must not
// block or feed the reader), and a whole file is read only up to a stated limit.
#include "foundation/FxFile.h"

#include <cstdint>
#include <vector>

// The whole regular file, when it holds at most `limit` bytes and all of them were read.
bool FxReadContainerFile(const char* path, int64_t limit, std::vector<unsigned char>& bytes);

// Whether a path has a ".." part, so that it could lead out of the folder it was built in.
bool FxPathLeavesFolder(const char* path);
