#include "pictures/FxOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool Fail(const std::string& path, int code, std::string& error)
{
    error = "cannot write " + path + ": " + std::strerror(code);
    return false;
}

}  // namespace

bool FxIsSpecialFile(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

bool FxWriteOutputFile(const std::string& path, std::string_view bytes, std::string& error)
{
    if (path.empty())
        return Fail(path, ENOENT, error);
    if (FxIsSpecialFile(path)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return Fail(path, errno, error);
        const bool written = WriteAll(fd, bytes);
        const int code = errno;
        const bool closed = ::close(fd) == 0;
        return written && closed ? true : Fail(path, written ? errno : code, error);
    }
    // The temporary file lies in the target's folder, so the rename stays within one file system.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = folder + "." + name + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return Fail(path, errno, error);
    // As a new file of the user would be, not the private mode mkstemp gives.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    bool ok = WriteAll(fd, bytes);
    int code = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return Fail(path, code, error);
    }
    return true;
}

bool FxWriteDescriptor(int fd, std::string_view bytes, const std::string& name, std::string& error)
{
    return WriteAll(fd, bytes) ? true : Fail(name, errno, error);
}
