#pragma once
// A fresh folder that stands in for the file-system root of the built-in absolute folders.
// The constructor creates it and points VELQUIN_ROOT at it; the destructor removes it and
// gives VELQUIN_ROOT back its earlier value, so the programs a later test starts see the
// program's own root again.
// Its name holds "Velquin" so paths under it pass the settings store's path check.
#include <string>

class TemporaryRoot {
public:
    TemporaryRoot();
    ~TemporaryRoot();
    TemporaryRoot(const TemporaryRoot&) = delete;
    TemporaryRoot& operator=(const TemporaryRoot&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    bool m_hadRoot = false;
    std::string m_earlierRoot;
};

// A file's whole content as bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Writes the bytes, creating parent folders; true on success.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
