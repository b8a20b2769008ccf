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
char g_folder[4096] = "/dev/shm/VelquinFuzz-XXXXXX";
constexpr char kDiskFolder[] = "/tmp/VelquinFuzz-XXXXXX";

} // namespace

const std::string& FuzzScratchRoot()
{
    static const std::string root = [] {
        // fuzz/run names a folder of its own to hold this one, and removes it however the
        // harness ends: a time-out or a crash ends the process without its exit handlers.
        if (const char* parent = std::getenv("FX_FUZZ_SCRATCH"); parent && *parent) {
            const int length = std::snprintf(g_folder, sizeof g_folder, "%s/VelquinFuzz-XXXXXX", parent);
            if (length < 0 || static_cast<size_t>(length) >= sizeof g_folder || !::mkdtemp(g_folder))
                std::abort();
        } else if (!::mkdtemp(g_folder)) {
            std::memcpy(g_folder, kDiskFolder, sizeof kDiskFolder);
            if (!::mkdtemp(g_folder))
                std::abort();
        }
        ::setenv("VELQUIN_ROOT", g_folder, 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(g_folder, ignored);
        });
        if (!std::freopen("/dev/null", "w", stdout))
            std::abort();
        return std::string(g_folder);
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
