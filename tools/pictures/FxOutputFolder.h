#pragma once
// The folder a command-line tool writes its pictures into. Make() creates it with the parents it
// lacks; unless Keep() is called once the work is done, the destructor removes again the folders
// Make() created, if they are still empty, so a failed run leaves no empty folder behind.
#include <filesystem>
#include <string>
#include <vector>

class FxOutputFolder {
public:
    FxOutputFolder() = default;
    FxOutputFolder(const FxOutputFolder&) = delete;
    FxOutputFolder& operator=(const FxOutputFolder&) = delete;
    ~FxOutputFolder();

    // False with "cannot make the folder PATH: REASON" in `error`.
    bool Make(const std::string& path, std::string& error);
    void Keep() { m_made.clear(); }

private:
    std::vector<std::filesystem::path> m_made;  // deepest last
};
