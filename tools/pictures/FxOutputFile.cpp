#include "pictures/FxOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

bool WriteAll(int fd, std::string_view bytes)
{
    // A write beyond the file-size limit fails with EFBIG, as a full disk does, instead of
    // ending the process.
    static const bool kLimitIsAnError = ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)kLimitIsAnError;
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

bool FxWriteOutputFile(const std::string& path, std::string_view bytes, std::string& error)
{
    if (path.empty())
        return Fail(path, ENOENT, error);
    int stream = -1;
    if (!FxOpenOutputStream(path, stream, error))
        return false;
    if (stream >= 0) {
        const bool written = WriteAll(stream, bytes);
        const int code = errno;
        const bool closed = ::close(stream) == 0;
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

namespace {

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool FxIsStandardOutput(int fd)
{
    struct stat status {}, standard {};
    return ::fstat(fd, &status) == 0 && ::fstat(STDOUT_FILENO, &standard) == 0 && SameFile(status, standard);
}

bool FxOpenOutputStream(const std::string& path, int& fd, std::string& error)
{
    fd = -1;
    if (path == "-") {
        fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        return fd >= 0 ? true : Fail("standard output", errno, error);
    }
    // A look at what the path is, without opening it for writing (a pipe would wait for its
    // reader, a regular file needs no stream).
    const int look = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (look < 0)
        return true;
    struct stat status {};
    const bool seen = ::fstat(look, &status) == 0;
    ::close(look);
    if (!seen || S_ISDIR(status.st_mode))
        return true;
    struct stat standard {};
    if (::fstat(STDOUT_FILENO, &standard) == 0 && SameFile(status, standard)) {
        fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        return fd >= 0 ? true : Fail(path, errno, error);
    }
    if (S_ISREG(status.st_mode))
        return true;
    fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Fail(path, errno, error);
    // The path may name another file by now: what was opened decides.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) {
        ::close(fd);
        fd = -1;
        error = "cannot write " + path + ": it changed while it was opened";
        return false;
    }
    return true;
}

bool FxOutputNameFits(const std::string& path, std::initializer_list<const char*> extensions)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return true;
    std::string extension = name.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* fits : extensions)
        if (extension == fits)
            return true;
    return false;
}

bool FxWriteDescriptor(int fd, std::string_view bytes, const std::string& name, std::string& error)
{
    return WriteAll(fd, bytes) ? true : Fail(name, errno, error);
}
