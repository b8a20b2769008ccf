/*
 * Starts a program with this process's environment and waits for its exit status; a failed start,
 * failed wait or abnormal end gives -1.
 */
#include "support/RunProgram.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    // argv takes non-const pointers, so they point into these copies, which must outlive the spawn
    // call.
    std::vector<std::string> copies = args;
    std::string path = program;
    std::vector<char*> argv;
    argv.push_back(path.data());
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
