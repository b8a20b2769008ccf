/*
 * Finds one line of a process's status file and turns its kB figure into bytes.
 */
#include "common/ProcessStatus.h"

#include <cstdlib>
#include <fstream>

uint64_t ProcessStatusBytes(const std::string& process, const char* field)
{
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    // With the colon the whole field name must match, not just its beginning.
    const std::string name = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return std::strtoull(line.c_str() + name.size(), nullptr, 10) * 1024;
    return 0;
}
