#include "common/RunProgram.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Runs the program; what it writes to `stream` (standard output or error) goes into output.
int Run(const std::string& program, const std::vector<std::string>& args, std::string* output, int stream)
{
    std::vector<std::string> copies = args;
    std::string path = program;
    std::vector<char*> argv;
    argv.push_back(path.data());
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The stream goes into a pipe that is read until the program closes it.
    int pipeEnds[2] = { -1, -1 };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        // Close-on-exec: a program another thread starts meanwhile must not hold the pipe open.
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], stream);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    }
    pid_t pid = 0;
    const int started = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        close(pipeEnds[1]);
        char buffer[4096];
        ssize_t got = 0;
        while (started == 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
            if (got > 0)
                output->append(buffer, static_cast<size_t>(got));
        }
        close(pipeEnds[0]);
    }
    if (started != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    return Run(program, args, nullptr, STDOUT_FILENO);
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string& output)
{
    output.clear();
    return Run(program, args, &output, STDOUT_FILENO);
}

int RunProgramErrors(const std::string& program, const std::vector<std::string>& args, std::string& errors)
{
    errors.clear();
    return Run(program, args, &errors, STDERR_FILENO);
}

int RunProgramOnFullDisk(const std::string& program, const std::vector<std::string>& args, long maxFileBytes,
    std::string& errors)
{
    // An ignored signal stays ignored across the start of a program: a write past the limit
    // then fails with an error instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> limited{"--fsize=" + std::to_string(maxFileBytes), "--", program};
    limited.insert(limited.end(), args.begin(), args.end());
    errors.clear();
    return Run("/usr/bin/prlimit", limited, &errors, STDERR_FILENO);
}
