#pragma once
// Starting and awaiting the system's helper programs. A child gets the argument list it is
// given and an environment that holds only the root prefix (VELQUIN_ROOT) and the display
// variables, never the host's own environment; it inherits standard input, output and error
// and no other descriptor of the host (its project files, sockets and pipes stay its own).
//
// The plug-in waits for its helpers on the host's user-interface thread, so no wait may last
// for ever: a wait has a limit, or a question the host answers while it lasts, and a child
// that is given up on is ended and collected.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The environment a child program is started with ("NAME=value" entries).
std::vector<std::string> FxChildEnvironment();

// Starts the program arguments[0] with that argument list; its pid, or 0 when it could not be
// started.
pid_t FxSpawnProgram(const std::vector<std::string>& arguments);

// How long to wait for a child: at most `limit` (none when zero or negative), and only while
// `giveUp` (asked every few milliseconds, when set) answers false.
struct FxChildWait {
    std::chrono::milliseconds limit{0};
    std::function<bool()> giveUp;
};

// Waits for the child to exit. A child that is still running at the limit, or when the wait
// is given up, is asked to end (SIGTERM), killed when it has not ended two seconds later, and
// collected. True when the child exited (or was gone) before that; its exit status then goes
// to `exitStatus` when given (-1 for a child ended by a signal, ended here or collected by
// someone else).
bool FxWaitForChild(pid_t child, const FxChildWait& wait, int* exitStatus = nullptr);

// Starts the program as FxSpawnProgram does and waits for it as FxWaitForChild does; true
// when it was started and exited on its own, with its exit status in `exitStatus` when given.
bool FxRunProgram(const std::vector<std::string>& arguments, const FxChildWait& wait, int* exitStatus = nullptr);
