#include "foundation/FxDesktopOpen.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

bool FxOpenForUser(const char* target)
{
    if (!target || !*target)
        return false;
    static char opener[] = "xdg-open";
    char* argv[] = { opener, const_cast<char*>(target), nullptr };
    pid_t child = 0;
    if (posix_spawnp(&child, opener, nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
