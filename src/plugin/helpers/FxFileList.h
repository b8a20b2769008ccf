#pragma once
// CFxFileList: one folder listing with an optional name filter, as the preset pop-ups list
// preset folders. A search path may end in a wildcard name ("<folder>/*.qiv?"): the wildcards
// are dropped and what is left must appear in an entry's name (case-sensitive), so "*.qiv?"
// admits every name containing ".qiv" and "*.*" every name containing '.'. With a filter the
// entries ".", ".." and hidden ones (a leading '.') are passed over; without one every entry
// comes as the system lists it. Nothing sorts the entries.
#include "foundation/FxString.h"

#include <dirent.h>
#include <string>

class CFxFileList {
public:
    CFxFileList();
    virtual ~CFxFileList();
    CFxFileList(const CFxFileList&) = delete;
    CFxFileList& operator=(const CFxFileList&) = delete;

    // Opens a listing of the path (a folder, or a folder and a wildcard name); false for a null
    // path or a folder that cannot be opened.
    bool FindFile(const char* path);
    // Moves to the next entry that passes the filter; true when there was one.
    bool FindNextFile();
    // Closes the listing and forgets the path, filter and current entry.
    void Close();

    // The current entry: its name, and whether it is a folder (links and entries of unknown
    // type that are not folders count as files).
    bool HasEntry() const { return m_current; }
    const std::string& GetFileName() const { return m_name; }
    bool IsDirectory() const { return m_directory; }

private:
    CFxString m_path;
    CFxString m_pattern;
    std::string m_name;
    bool m_directory = false;
    bool m_current = false;
    DIR* m_listing = nullptr;
    int m_skipHidden = 1;
};
