/*
 * Creates a folder along with its absent parents and keeps the list in m_made, parents first. The
 * destructor walks that list backwards, so a child is removed before its parent is tested for
 * emptiness.
 */
#include "pictures/FxOutputFolder.h"

#include <system_error>

namespace fs = std::filesystem;

FxOutputFolder::~FxOutputFolder()
{
    std::error_code error;
    for (auto folder = m_made.rbegin(); folder != m_made.rend(); ++folder)
        if (fs::is_empty(*folder, error) && !error)
            fs::remove(*folder, error);
}

bool FxOutputFolder::Make(const std::string& path, std::string& error)
{
    std::vector<fs::path> missing;
    std::error_code status;
    for (fs::path folder = fs::path(path).lexically_normal(); !folder.empty() && !fs::exists(folder, status);
         folder = folder.parent_path()) {
        // The walk climbs from the deepest folder, so inserting in front puts parents first: with
        // only "a" present, "a/b/c" gives "a/b", then "a/b/c".
        missing.insert(missing.begin(), folder);
        if (folder == folder.parent_path())
            break;
    }
    for (const fs::path& folder : missing) {
        std::error_code made;
        // False without an error code means the folder already exists, which is no failure.
        if (!fs::create_directory(folder, made) && made) {
            error = "cannot make the folder " + path + ": " + made.message();
            return false;
        }
        m_made.push_back(folder);
    }
    if (!fs::is_directory(path, status)) {
        error = "cannot make the folder " + path + ": " + (status ? status.message() : "not a folder");
        return false;
    }
    return true;
}
