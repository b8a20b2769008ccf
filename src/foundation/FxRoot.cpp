/*
 * Builds built-in folder paths by putting a prefix, taken from the environment and kept for the
 * process, before them; a null path gives the prefix alone.
 */
#include "foundation/FxRoot.h"

#include <cstdlib>

std::string FxRootPrefixFrom(const char* value)
{
    std::string prefix = value ? value : "";
    // Strips repeated slashes too: "/tmp/x//" gives "/tmp/x", so the joined path has no doubled
    // separator.
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    return prefix;
}

const std::string& FxRootPrefix()
{
    static const std::string prefix = FxRootPrefixFrom(std::getenv("VELQUIN_ROOT"));
    return prefix;
}

CFxString FxRootPath(const char* absolutePath)
{
    std::string path = FxRootPrefix();
    if (absolutePath)
        path += absolutePath;
    return CFxString(path);
}
