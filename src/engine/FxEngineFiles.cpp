/*
 * Reads whole files into byte vectors under a size limit, and tests path text for parent-folder
 * parts without touching the disk.
 */
#include "engine/FxEngineFiles.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>

bool FxReadContainerFile(const char* path, int64_t limit, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    if (limit < 0)
        return false;
    // The clamp keeps the one-byte probe below from overflowing size_t; larger limits act as
    // INT32_MAX.
    limit = std::min<int64_t>(limit, INT32_MAX);
    std::string read;
    // One byte more than the limit tells a file that is too long.
    if (!FxReadRegularFile(path, static_cast<size_t>(limit) + 1, read) || read.size() > static_cast<size_t>(limit))
        return false;
    try {
        bytes.assign(read.begin(), read.end());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool FxPathLeavesFolder(const char* path)
{
    if (!path)
        return false;
    const std::string_view text(path);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = text.size();
        // Whole parts are compared, so "a/..\b" matches while "a/..b" does not.
        if (text.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}
