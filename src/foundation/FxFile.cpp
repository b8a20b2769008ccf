#include "foundation/FxFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool CFxFile::Open(const char* path, unsigned mode)
{
    if (!path)
        return false;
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

bool FxReadRegularFile(const char* path, size_t limit, std::string& bytes)
{
    bytes.clear();
    if (!path || !*path)
        return false;
    // Opening without waiting: a pipe would otherwise block until a writer appears.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat status {};
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (ok) {
        const size_t expected = static_cast<size_t>(status.st_size) < limit ? static_cast<size_t>(status.st_size) : limit;
        bytes.resize(expected);
        size_t got = 0;
        while (got < expected) {
            const ssize_t n = ::read(fd, bytes.data() + got, expected - got);
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}
