/*
 * Builds a child's environment from a fixed list of names and spawns the program with it, without
 * waiting for the child to end.
 */
#include "plugin/FxChildProcess.h"

#include <spawn.h>

#include <cstdlib>

std::vector<std::string> FxChildEnvironment()
{
    std::vector<std::string> environment;
    for (const char* name :
         {"VELQUIN_ROOT", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"}) {
        // An unset variable is left out; one set to nothing is passed on as "NAME=".
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    }
    return environment;
}

pid_t FxSpawnProgram(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments[0].empty())
        return 0;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = FxChildEnvironment();
    std::vector<char*> envp;
    // These pointers reach into the strings of environment, which must stay unchanged until the
    // spawn returns.
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // The program is given by path, as posix_spawn does not search PATH.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return 0;
    return pid;
}
