// The menu helper program: its command line and the folders it lists, of the fuzzer's making.
// The input is lines: the command, the folder or path argument, the presenter's answer (titles
// joined by "/" for a menu, a path for a panel), then the folder tree below the shared folder:
// a name ending in "/" is a folder, "name=text" a file holding the text ("|" stands for a line
// break, so recent lists can be written), any other name an empty file. A name starting with
// "/" lies below the root (the plug-in folder of the installed products) instead. Nothing
// leaves the scratch root: ".." is dropped from every name.
#include "FuzzInput.h"

#include "menu_helper/FxMenuHelperMain.h"
#include "menu_helper/FxScriptedPresenter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMostEntries = 64;
const char* const kShared = "/Users/Shared/Velquin/Tavelline";

FILE* g_quiet = nullptr;

// The name inside the scratch root: below the shared folder, or below the root with a leading "/".
std::string Inside(std::string name)
{
    for (size_t at; (at = name.find("..")) != std::string::npos;)
        name.erase(at, 2);
    const std::string& root = FuzzScratchRoot();
    return name.empty() || name[0] != '/' ? root + kShared + "/" + name : root + name;
}

void MakeEntry(const std::string& line)
{
    std::error_code ignored;
    const size_t equals = line.find('=');
    const std::string name = Inside(line.substr(0, equals));
    if (equals == std::string::npos && !line.empty() && line.back() == '/') {
        fs::create_directories(name, ignored);
        return;
    }
    fs::create_directories(fs::path(name).parent_path(), ignored);
    std::string text = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    std::replace(text.begin(), text.end(), '|', '\n');
    std::ofstream(name, std::ios::binary) << text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    g_quiet = std::fopen("/dev/null", "w");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines;
    std::istringstream input(FuzzText(data, size));
    for (std::string line; lines.size() < 3 + kMostEntries && std::getline(input, line);)
        lines.push_back(line);
    lines.resize(std::max<size_t>(lines.size(), 3));

    std::error_code ignored;
    fs::remove_all(FuzzScratchRoot() + "/Users", ignored);
    fs::remove_all(FuzzScratchRoot() + "/Library", ignored);
    fs::create_directories(FuzzScratchRoot() + kShared + "/System/Fx", ignored);
    for (size_t i = 3; i < lines.size(); ++i)
        MakeEntry(lines[i]);

    const std::string target = lines[1].empty() ? std::string() : Inside(lines[1]);
    const char* argv[] = {"VelquinFxUI", lines[0].c_str(), target.c_str()};
    FxScriptedPresenter presenter(lines[2].c_str(), g_quiet);
    FxMenuHelperMain(3, argv, presenter, g_quiet);
    return 0;
}
