#include "engine/FxEngineFiles.h"

#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

bool FxOpenRegularFile(CFxFile& file, const char* path)
{
    if (!path || !*path)
        return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error))
        return false;
    return file.Open(path, CFxFile::modeRead);
}

bool FxReadContainerFile(const char* path, int64_t limit, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    CFxFile file;
    if (!FxOpenRegularFile(file, path))
        return false;
    const int64_t length = file.GetLength();
    if (length < 0 || length > limit || length > INT32_MAX)
        return false;
    try {
        bytes.resize(static_cast<size_t>(length));
    } catch (const std::exception&) {
        return false;
    }
    return file.Read(bytes.data(), static_cast<unsigned>(length)) == static_cast<unsigned>(length);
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
        if (text.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}
