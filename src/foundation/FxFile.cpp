/*
 * Wraps one stdio stream for binary reading and writing, and separately loads a regular file, up
 * to a limit, through a raw descriptor. The stream calls return 0 when nothing is open, so the
 * number alone does not tell a closed stream from an empty file. The loader checks the type with
 * fstat on the same descriptor it reads, so a path swapped after the open changes nothing.
 */
#include "foundation/FxFile.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool CFxFile::Open(const char* path, unsigned mode)
{
    if (!path)
        return false;
    // A null path leaves the current stream open, but an unknown mode is found only after this
    // close and so loses it.
    Close();
    const char* how = nullptr;
    if (mode == modeRead || mode == modeReadShared)
        how = "rb";
    else if (mode == modeCreateWrite)
        how = "wb";
    else
        return false;
    m_stream = std::fopen(path, how);
    return m_stream != nullptr;
}

int64_t CFxFile::GetLength()
{
    if (!m_stream)
        return 0;
    const off_t position = ftello(m_stream);
    if (position < 0 || fseeko(m_stream, 0, SEEK_END) != 0)
        return 0;
    const off_t end = ftello(m_stream);
    // The caller's place is put back, so asking for the length between two reads does not disturb
    // them.
    fseeko(m_stream, position, SEEK_SET);
    return end < 0 ? 0 : static_cast<int64_t>(end);
}

unsigned CFxFile::Read(void* buffer, unsigned count)
{
    if (!m_stream || !buffer)
        return 0;
    return static_cast<unsigned>(std::fread(buffer, 1, count, m_stream));
}

unsigned CFxFile::Write(const void* data, unsigned count)
{
    if (!m_stream || !data)
        return 0;
    return static_cast<unsigned>(std::fwrite(data, 1, count, m_stream));
}

void CFxFile::Close()
{
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
}

bool FxReadRegularFile(const char* path, size_t limit, std::string& bytes, std::string* why)
{
    auto refuse = [&](const char* reason) {
        bytes.clear();
        if (why)
            *why = reason;
        return false;
    };
    bytes.clear();
    if (!path || !*path)
        return refuse("no path");
    // Opened without waiting: a pipe would otherwise block until a writer appears.
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        return refuse(error == ENOENT || error == ENOTDIR ? "missing"
                      : error == ELOOP                   ? "a symbolic link"
                      : error == EACCES                  ? "not readable"
                                                         : "cannot be opened");
    }
    struct stat status {};
    const char* reason = nullptr;
    if (fstat(fd, &status) != 0)
        reason = "cannot be opened";
    else if (S_ISDIR(status.st_mode))
        reason = "a folder";
    else if (!S_ISREG(status.st_mode))
        reason = S_ISFIFO(status.st_mode) ? "a named pipe" : "not a regular file";
    if (!reason) {
        // A file longer than the limit is cut, not refused: 10 bytes with a limit of 4 give the
        // first 4 and true. Bytes appended after the fstat are not read.
        const size_t expected = static_cast<size_t>(status.st_size) < limit ? static_cast<size_t>(status.st_size) : limit;
        try {
            bytes.resize(expected);
        } catch (const std::exception&) {
            reason = "too large";
        }
        size_t got = 0;
        while (!reason && got < expected) {
            const ssize_t n = ::read(fd, bytes.data() + got, expected - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                reason = "cannot be read";
            else if (n == 0)
                break;
            else
                got += static_cast<size_t>(n);
        }
        // A file that shrank meanwhile ends the loop early: 100 expected and 60 read leaves 60,
        // without a tail of zero bytes. After a failed resize the string is still empty, and the
        // minimum keeps it so.
        bytes.resize(std::min(got, bytes.size()));
    }
    ::close(fd);
    if (reason)
        return refuse(reason);
    return true;
}
