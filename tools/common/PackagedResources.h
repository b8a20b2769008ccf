#pragma once
// The resource files the packaging step lays out, one in every plug-in build's bundle below
// the given plug-ins folder: a 32-byte signature, then the build's instance block. Shared by
// the packaging tests and the benchmarks.
#include "common/TemporaryRoot.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

struct PackagedResource {
    std::string name;   // the resource file's name, "Cubrix.qivt"
    std::string block;  // the instance block behind the signature
};

// Every resource file, sorted by name; none when the folder is missing.
inline std::vector<PackagedResource> PackagedResources(const std::string& plugins)
{
    namespace fs = std::filesystem;
    std::vector<PackagedResource> resources;
    std::error_code error;
    for (const auto& bundle : fs::directory_iterator(plugins, error))
        for (const auto& file : fs::directory_iterator(bundle.path() / "Contents" / "Resources", error)) {
            const std::string bytes = ReadWholeFile(file.path().string());
            if (bytes.size() > 32)
                resources.push_back({file.path().filename().string(), bytes.substr(32)});
        }
    std::sort(resources.begin(), resources.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return resources;
}
