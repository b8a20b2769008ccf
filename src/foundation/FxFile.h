#pragma once
// A thin owner of one stdio stream opened in binary mode. The mode numbers are the ones the
// callers pass: 0 and 64 read, 4097 creates or truncates for writing; any other mode fails.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class CFxFile {
public:
    static constexpr unsigned modeRead = 0;
    static constexpr unsigned modeReadShared = 64;
    static constexpr unsigned modeCreateWrite = 4097;

    CFxFile() = default;
    ~CFxFile() { Close(); }
    CFxFile(const CFxFile&) = delete;
    CFxFile& operator=(const CFxFile&) = delete;

    // Closes any open stream first; true when the path is open in the asked mode.
    bool Open(const char* path, unsigned mode);
    int64_t GetLength();
    unsigned Read(void* buffer, unsigned count);
    // The number of bytes written; less than the count on a short write, 0 when closed.
    unsigned Write(const void* data, unsigned count);
    void Close();
    bool IsOpen() const { return m_stream != nullptr; }

private:
    FILE* m_stream = nullptr;
};

// Reads a file that another user may have made, or may swap while it is read: the path is
// opened once, without following a symbolic link at its name and without waiting (a named
// pipe opens at once), taken only when that descriptor is a regular file, and read from that
// descriptor alone, at most `limit` bytes. False when the path names no regular file or it
// cannot be read, with the reason in `why` when given ("missing" for nothing at the name).
bool FxReadRegularFile(const char* path, size_t limit, std::string& bytes, std::string* why = nullptr);
