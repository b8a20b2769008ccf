#include "foundation/FxDesktopOpen.h"

#include "foundation/FxRegistry.h"
#include "foundation/FxRoot.h"

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace {

std::string ReadOpener()
{
    CFxRegistry store;
    const CFxString path = FxRootPath("/Users/Shared/Velquin/Tavelline/System/lm.reg");
    std::string opener = "xdg-open";
    if (store.SetMode(0, 1, 1, path, nullptr) && store.CheckLM()) {
        std::string stored;
        if (store.FxFileReadStringLM("SOFTWARE\\Velquin Software\\Virtuon", "Opener", stored, 1024))
            opener = stored;
    }
    return opener;
}

} // namespace

bool FxOpenForUser(const char* target)
{
    if (!target || !*target)
        return false;
    const std::string opener = ReadOpener();
    if (opener.empty())
        return false;
    char* argv[] = { const_cast<char*>(opener.c_str()), const_cast<char*>(target), nullptr };
    pid_t child = 0;
    if (posix_spawnp(&child, opener.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
