#include "renderlink/client/FxChildProcess.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the child and asks the host.
constexpr std::chrono::milliseconds kWaitPeriod{10};
// How long a child that was asked to end may take before it is killed.
constexpr std::chrono::milliseconds kEndGrace{2000};

// Collects the child when it has exited; true then, or when it is no longer ours (a host that
// ignores SIGCHLD collects its children itself).
bool Collected(pid_t child, int* exitStatus = nullptr)
{
    int status = 0;
    pid_t result;
    while ((result = waitpid(child, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (exitStatus)
        *exitStatus = result == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result != 0;
}

// Ends a child that is still running and collects it.
void EndChild(pid_t child)
{
    kill(child, SIGTERM);
    const Clock::time_point deadline = Clock::now() + kEndGrace;
    while (!Collected(child)) {
        if (Clock::now() >= deadline) {
            kill(child, SIGKILL);
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        std::this_thread::sleep_for(kWaitPeriod);
    }
}

} // namespace

std::vector<std::string> FxChildEnvironment()
{
    std::vector<std::string> environment;
    for (const char* name :
         {"VELQUIN_ROOT", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"}) {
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
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Every descriptor above standard error is closed in the child, whether or not the host
    // (or a library inside it) marked it close-on-exec.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    pid_t pid = 0;
    const bool started = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
                         posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : 0;
}

bool FxWaitForChild(pid_t child, const FxChildWait& wait, int* exitStatus)
{
    if (exitStatus)
        *exitStatus = -1;
    if (child <= 0)
        return false;
    const bool limited = wait.limit.count() > 0;
    const Clock::time_point deadline = limited ? Clock::now() + wait.limit : Clock::time_point::max();
    // Quick children (most of them) are collected at once; a longer wait looks less often.
    std::chrono::milliseconds period{1};
    while (!Collected(child, exitStatus)) {
        if ((limited && Clock::now() >= deadline) || (wait.giveUp && wait.giveUp())) {
            EndChild(child);
            if (exitStatus)
                *exitStatus = -1;
            return false;
        }
        std::this_thread::sleep_for(period);
        period = std::min(period * 2, kWaitPeriod);
    }
    return true;
}

bool FxRunProgram(const std::vector<std::string>& arguments, const FxChildWait& wait, int* exitStatus)
{
    if (exitStatus)
        *exitStatus = -1;
    const pid_t child = FxSpawnProgram(arguments);
    return child && FxWaitForChild(child, wait, exitStatus);
}
