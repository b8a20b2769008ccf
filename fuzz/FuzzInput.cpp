#include "FuzzInput.h"

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Plain characters: still there for the exit handler after the string below is gone. In memory
// where the system offers it: harnesses that make folders for every input would otherwise wait
// on the disk's journal.
char g_folder[] = "/dev/shm/VelquinFuzz-XXXXXX";
char g_diskFolder[] = "/tmp/VelquinFuzz-XXXXXX";

} // namespace

const std::string& FuzzScratchRoot()
{
    static const std::string root = [] {
        char* folder = g_folder;
        if (!::mkdtemp(folder)) {
            std::memcpy(g_folder, g_diskFolder, sizeof g_diskFolder);
            if (!::mkdtemp(folder))
                std::abort();
        }
        ::setenv("VELQUIN_ROOT", folder, 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(g_folder, ignored);
        });
        if (!std::freopen("/dev/null", "w", stdout))
            std::abort();
        return std::string(folder);
    }();
    return root;
}

std::string FuzzWriteFile(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = FuzzScratchRoot() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    return path;
}
