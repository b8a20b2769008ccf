/*
 * Gives a test a scratch VELQUIN_ROOT for the lifetime of one object, and reads and writes whole
 * files as raw bytes.
 */
#include "common/TemporaryRoot.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TemporaryRoot::TemporaryRoot()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "VelquinTest-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so the pattern is copied to m_path only
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary root folder");
    m_path = pattern;
    if (const char* earlier = std::getenv("VELQUIN_ROOT")) {
        // Kept apart from the text, so a variable that was set but empty is set again, not
        // removed.
        m_hadRoot = true;
        m_earlierRoot = earlier;
    }
    setenv("VELQUIN_ROOT", m_path.c_str(), 1);
}

TemporaryRoot::~TemporaryRoot()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    if (m_hadRoot)
        setenv("VELQUIN_ROOT", m_earlierRoot.c_str(), 1);
    else
        unsetenv("VELQUIN_ROOT");
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::error_code ignored;
    // An error here is not reported; a folder that is still absent makes the open below fail, and
    // the result is false.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
