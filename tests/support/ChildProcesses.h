#pragma once
// The child processes of the test program, as /proc shows them: which of them run a program,
// and how much processor time one has used (a test waits for a child to be busy at work).
#include <sys/types.h>

#include <string>
#include <vector>

// The running child processes of this process whose program file is named `program`.
std::vector<pid_t> ChildProcesses(const std::string& program);
// The processor time a process has used so far, in clock ticks (user and system); -1 when it
// is gone.
long ProcessorTicks(pid_t process);
