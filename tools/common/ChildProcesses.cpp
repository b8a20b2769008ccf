/*
 * Reads facts about processes out of /proc: the direct children running a program, the state
 * letter of one process and the targets of its descriptors. The first two parse the stat line, the
 * last follows the links in the fd folder. The pipe class names its own end the same way, so its
 * name can be looked up in such a set of targets.
 */
#include "common/ChildProcesses.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::vector<pid_t> ChildProcesses(const std::string& program)
{
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (comm) state ppid ...": the parent after the last ')'.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The name in parentheses may itself hold blanks or ')', so the fields are counted from
        // the last one. A process that ended since the listing gives an empty line and is skipped.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        // An ended child keeps its entry, in state Z, until it is waited for.
        if (parent != getpid() || state == 'Z')
            continue;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
        if (!error && exe.filename() == program)
            children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return children;
}

char ProcessState(pid_t process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    // In "12 (a) S 1" the ')' is at 5 and the letter at 7.
    if (close == std::string::npos || close + 2 >= line.size())
        return '?';
    return line[close + 2];
}

std::set<std::string> DescriptorTargets(pid_t process)
{
    std::set<std::string> targets;
    std::error_code error;
    for (fs::directory_iterator it("/proc/" + std::to_string(process) + "/fd", error), end; !error && it != end;
         it.increment(error)) {
        // A separate code, since an error in the loop's own would end the listing at one closed
        // descriptor.
        std::error_code unreadable;
        const fs::path target = fs::read_symlink(it->path(), unreadable);
        if (!unreadable)
            targets.insert(target.string());
    }
    return targets;
}

HeldPipe::HeldPipe()
{
    if (pipe(m_ends) != 0)
        m_ends[0] = m_ends[1] = -1;
}

HeldPipe::~HeldPipe()
{
    for (int end : m_ends)
        if (end >= 0)
            close(end);
}

std::string HeldPipe::Target() const
{
    std::error_code error;
    const fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(m_ends[0]), error);
    return error ? std::string() : target.string();
}
