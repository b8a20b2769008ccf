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

// Reads at most `limit` bytes of a regular file into `bytes` (a link is followed to its target).
// False when the path names no regular file or it cannot be read: a named pipe, a device or a
// folder is never opened for reading, so nothing waits on a writer that never comes.
bool FxReadRegularFile(const char* path, size_t limit, std::string& bytes);
