#include "foundation/FxExchangeFile.h"

#include "foundation/FxRoot.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool ReadAll(int fd, std::string& bytes, size_t size)
{
    bytes.resize(size);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool WriteAt(int fd, const void* data, size_t size)
{
    return lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, data, size) && ftruncate(fd, static_cast<off_t>(size)) == 0 &&
           fsync(fd) == 0;
}

// Rewrites an existing regular file in place: the way to save a file of another user in a
// folder with the sticky bit, where nobody but its owner may replace it. A link or anything
// else at the name, and a file with other names (hard links), are refused. The space for the
// new content is reserved before a byte of the old one changes, and when the write fails
// even so the old content is written back, so the file is never left cut short.
bool RewriteInPlace(const char* path, const void* data, size_t size, mode_t mode)
{
    int fd = open(path, O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    std::string old;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
              ReadAll(fd, old, static_cast<size_t>(st.st_size));
    if (ok && size > old.size()) {
        ok = posix_fallocate(fd, 0, static_cast<off_t>(size)) == 0;
        if (!ok)
            (void)!ftruncate(fd, static_cast<off_t>(old.size()));
    }
    if (ok && !WriteAt(fd, data, size)) {
        WriteAt(fd, old.data(), old.size());
        ok = false;
    }
    if (ok)
        fchmod(fd, mode); // may be refused for another user's file; the content is what counts
    ok = close(fd) == 0 && ok;
    return ok;
}

} // namespace

std::string FxSharedSystemFolder()
{
    return FxRootPath("/Users/Shared/Velquin/Tavelline/System").str();
}

namespace {

// Takes the folder as a private folder of the current user: made 0700 when missing, then
// opened without following a link, so that what is checked is what stands at the name; it
// must belong to the user, and is closed to everybody else when it is open. The reason it
// cannot be taken, or null.
constexpr char kCannotBeMade[] = "the folder cannot be made";

const char* TakePrivateFolder(const std::string& folder)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return kCannotBeMade;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP || errno == ENOTDIR ? "not a folder" : "the folder cannot be opened";
    struct stat st {};
    const char* reason = nullptr;
    if (fstat(fd, &st) != 0)
        reason = "the folder cannot be opened";
    else if (st.st_uid != geteuid())
        reason = "the folder belongs to another user";
    else if ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)
        reason = "the folder is open to other users";
    close(fd);
    return reason;
}

// Whether the path is a folder of the current user (not a link) that only the user may change.
bool OwnFolder(const std::string& path, mode_t closedTo)
{
    struct stat st {};
    return !path.empty() && path[0] == '/' && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & closedTo) == 0;
}

// A private folder of the user's own, for when the folder below the shared System folder
// cannot be had: the user's runtime folder ($XDG_RUNTIME_DIR, which the programs of the
// system hand on to each other), else a folder below the user's home folder (from the user
// database, which every program of the user reads alike). "" when neither can be had.
std::string PrivateFallbackFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && OwnFolder(runtime, 077)) {
        const std::string folder = std::string(runtime) + "/velquin-tavelline";
        if (!TakePrivateFolder(folder))
            return folder;
    }
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::string();
    const std::string home = found->pw_dir;
    if (!OwnFolder(home, 022))
        return std::string();
    std::string folder = home;
    for (const char* part : {"/.local", "/.local/state", "/.local/state/velquin-tavelline"}) {
        folder = home + part;
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return std::string();
    }
    return TakePrivateFolder(folder) ? std::string() : folder;
}

// Says once in the life of the process which folder stands in for the shared one, and why.
void SayFallback(const std::string& refused, const char* reason, const std::string& taken)
{
    static std::mutex guard;
    static std::set<std::string> said;
    const std::string text = "warning: exchange folder \"" + refused + "\" cannot be used (" + reason + "); using \"" +
                             taken + "\" instead\n";
    const std::lock_guard<std::mutex> lock(guard);
    if (said.insert(text).second)
        std::fputs(text.c_str(), stderr);
}

} // namespace

std::string FxSharedUserFolder()
{
    return FxSharedSystemFolder() + "/user-" + std::to_string(geteuid());
}

std::string FxUserExchangeFolder(std::string* why)
{
    const std::string shared = FxSharedUserFolder();
    const char* reason = TakePrivateFolder(shared);
    if (!reason)
        return shared;
    // Something stands at the name that is not the user's own folder: another user may have
    // taken the name first (the shared folder lets anybody make it). The exchange goes on in a
    // folder of the user's own. (Without the shared folder the system is not installed.)
    const bool taken = std::strcmp(reason, kCannotBeMade) != 0;
    const std::string fallback = taken ? PrivateFallbackFolder() : std::string();
    if (!fallback.empty()) {
        SayFallback(shared, reason, fallback);
        return fallback;
    }
    if (why)
        *why = reason;
    return std::string();
}

std::string FxUserExchangeFile(const char* name, std::string* why)
{
    const std::string folder = FxUserExchangeFolder(why);
    if (folder.empty() || !name || !*name)
        return std::string();
    return folder + "/" + name;
}

bool FxReplaceFile(const char* path, const void* data, size_t size, mode_t mode)
{
    if (!path || !*path || (!data && size))
        return false;
    std::string temporary = std::string(path) + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        // A folder this user may not add files to: only the guarded in-place write is left.
        // When that fails too, the caller hears why the folder refused, not that no file stood
        // there to rewrite.
        const int firstError = errno;
        if ((firstError == EACCES || firstError == EPERM) && RewriteInPlace(path, data, size, mode))
            return true;
        errno = firstError;
        return false;
    }
    // The new content whole beside the old first: a full disk fails here, the old file untouched.
    bool ok = WriteAll(fd, data, size) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temporary.c_str(), path) == 0)
        return true;
    const int firstError = errno;
    if (ok && (firstError == EPERM || firstError == EACCES))
        ok = RewriteInPlace(path, data, size, mode);
    else
        ok = false;
    unlink(temporary.c_str());
    errno = firstError;
    return ok;
}

timespec FxFileClockNow()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // File times are taken from the kernel's coarse clock, which may trail this one by a tick.
    now.tv_nsec -= 20'000'000;
    if (now.tv_nsec < 0) {
        now.tv_nsec += 1'000'000'000;
        --now.tv_sec;
    }
    return now;
}

bool FxReadAnswerFile(const char* path, size_t maxBytes, const timespec& notBefore, std::string& bytes,
                      std::string* why)
{
    auto refuse = [why](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    bytes.clear();
    if (!path || !*path)
        return refuse("no path");
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return refuse(errno == ELOOP ? "symbolic link" : "missing");
    struct stat st {};
    const char* reason = nullptr;
    if (fstat(fd, &st) != 0)
        reason = "unreadable";
    else if (!S_ISREG(st.st_mode))
        reason = "not a regular file";
    else if (st.st_uid != geteuid())
        reason = "owned by another user";
    else if (st.st_mtim.tv_sec < notBefore.tv_sec
             || (st.st_mtim.tv_sec == notBefore.tv_sec && st.st_mtim.tv_nsec < notBefore.tv_nsec))
        reason = "older than the request";
    else if (st.st_size < 1 || static_cast<unsigned long long>(st.st_size) > maxBytes)
        reason = st.st_size < 1 ? "empty" : "too large";
    if (!reason) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        if (got != bytes.size())
            reason = "short read";
    }
    close(fd);
    if (reason) {
        bytes.clear();
        return refuse(reason);
    }
    return true;
}
