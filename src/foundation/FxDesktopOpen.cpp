#include "foundation/FxDesktopOpen.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The first executable regular file of that name in the search path's absolute folders (an
// empty or relative entry would name whatever the working folder holds); empty when there is
// none.
std::string FindOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = folder + "/" + name;
        struct stat status {};
        if (folder.starts_with('/') && stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

} // namespace

bool FxOpenForUser(const char* target)
{
    if (!target || !*target)
        return false;
    // Everything the children need is made before the first fork: between fork and exec only
    // calls that are safe in a child of a many-threaded process are made.
    const std::string opener = FindOnPath("xdg-open");
    if (opener.empty())
        return false;
    static char name[] = "xdg-open";
    char* argv[] = { name, const_cast<char*>(target), nullptr };
    // A go-between child starts the opener and leaves at once; the opener, orphaned, is
    // collected by the system, so the caller neither waits for it nor leaves a zombie.
    const pid_t between = fork();
    if (between < 0)
        return false;
    if (between == 0) {
        const pid_t child = fork();
        if (child == 0) {
            // The opener may start a program that outlives the caller: it takes none of the
            // caller's descriptors with it but standard input, output and error.
            close_range(3, ~0U, 0);
            execve(opener.c_str(), argv, environ);
            _exit(127);
        }
        _exit(child > 0 ? 0 : 1);
    }
    int status = 0;
    while (waitpid(between, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
