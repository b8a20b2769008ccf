#pragma once
// Tells whether a path exists (following symbolic links); a directory counts as found.
// Keeps the path and the status record of the last successful probe.
#include <string>
#include <sys/stat.h>

class CFxFileFind {
public:
    CFxFileFind() { Close(); }
    ~CFxFileFind() = default;

    bool FindFile(const char* path);
    void Close();

    const std::string& GetFilePath() const { return m_path; }
    const struct stat& GetStatus() const { return m_status; }
    bool IsFound() const { return m_found != 0; }
    bool IsDirectory() const { return m_found && S_ISDIR(m_status.st_mode); }
    bool IsRegularFile() const { return m_found && S_ISREG(m_status.st_mode); }

private:
    std::string m_path;
    struct stat m_status {};
    int m_found = 0;
};
