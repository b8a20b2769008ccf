#pragma once
// The child processes of the test program, as /proc shows them: which of them run a program,
// what state one is in, and which descriptors one holds (a child must hold none of its parent's own).
#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

// The running child processes of this process whose program file is named `program`.
std::vector<pid_t> ChildProcesses(const std::string& program);
// The state letter /proc shows for a process ('R', 'S', 'T' stopped, 'Z'); '?' when it is gone.
char ProcessState(pid_t process);
// What the open descriptors of a process name ("/a/file", "pipe:[1234]"); empty when it is gone.
std::set<std::string> DescriptorTargets(pid_t process);

// A pipe this process holds open without close-on-exec, as a host's own descriptors may be.
class HeldPipe {
public:
    HeldPipe();
    ~HeldPipe();
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;
    // What its descriptors name in /proc ("pipe:[inode]").
    std::string Target() const;

private:
    int m_ends[2] = {-1, -1};
};
