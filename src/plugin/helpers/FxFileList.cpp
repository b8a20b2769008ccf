/*
 * Walks the entries of one folder, narrowed by any text in the wildcard part of the path. FindFile
 * opens the listing but reads no entry; each FindNextFile then steps to the next match and records
 * its name and kind, until it returns false. Close ends the search, and FindFile calls it before
 * opening another.
 */
#include "plugin/helpers/FxFileList.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

CFxFileList::CFxFileList() { Close(); }

CFxFileList::~CFxFileList() { Close(); }

void CFxFileList::Close()
{
    if (m_listing)
        closedir(m_listing);
    m_listing = nullptr;
    m_path.Empty();
    m_pattern.Empty();
    m_name.clear();
    m_directory = false;
    m_current = false;
}

bool CFxFileList::FindFile(const char* path)
{
    if (!path)
        return false;
    Close();
    std::string folder = path;
    std::string pattern;
    if (folder.find_first_of("*?") != std::string::npos) {
        const size_t slash = folder.rfind('/');
        if (slash != std::string::npos && slash > 0) {
            for (char c : folder.substr(slash + 1))
                if (c != '*' && c != '?')
                    pattern.push_back(c);
            folder.resize(slash);
        }
    }
    m_listing = opendir(folder.c_str());
    if (!m_listing)
        return false;
    m_path = path;
    m_pattern = pattern.c_str();
    return true;
}

bool CFxFileList::FindNextFile()
{
    if (!m_listing)
        return false;
    m_current = false;
    m_name.clear();
    m_directory = false;
    while (const dirent* entry = readdir(m_listing)) {
        const char* name = entry->d_name;
        if (!m_pattern.IsEmpty()) {
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            if (m_skipHidden && name[0] == '.')
                continue;
            if (!std::strstr(name, m_pattern))
                continue;
        }
        m_name = name;
        // A link has a type of its own and so does not count as a directory.
        if (entry->d_type == DT_DIR) {
            m_directory = true;
        } else if (entry->d_type == DT_UNKNOWN) {
            // The file system did not tell the type: ask it, without following a link.
            struct stat status {};
            m_directory = fstatat(dirfd(m_listing), name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
        }
        m_current = true;
        return true;
    }
    return false;
}
