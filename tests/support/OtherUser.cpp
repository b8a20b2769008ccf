/*
 * Forks children that run a test body and hand back its result as their exit status, so only its
 * low 8 bits survive: 256 reads as 0. RunAsOtherUser switches identity before the body;
 * RunInChildren forks the whole batch before waiting for the first. The other helpers change
 * folder permissions, PATH and script files from the calling process.
 */
#include "support/OtherUser.h"

#include "common/TemporaryRoot.h"

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int Wait(pid_t child)
{
    int status = 0;
    // A signal can interrupt the wait with EINTR; without the retry the child would be left
    // unreaped.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::string OtherUserUnavailable()
{
    if (geteuid() != 0)
        return "two-user test skipped: it runs only as root, which can act as a second user (uid 65534)";
    return "";
}

int RunAsOtherUser(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // Groups go before the user id: once setresuid gives up root, the process may no longer
        // change them.
        if (setgroups(0, nullptr) != 0 || setresgid(kOtherUid, kOtherUid, kOtherUid) != 0 ||
            setresuid(kOtherUid, kOtherUid, kOtherUid) != 0)
            _exit(255);
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(body());
    }
    return Wait(child);
}

std::vector<int> RunInChildren(const std::vector<std::function<int()>>& bodies)
{
    std::vector<pid_t> children;
    for (const auto& body : bodies) {
        const pid_t child = fork();
        if (child == 0)
            _exit(body());
        // A failed fork stays in the list as -1, keeping results aligned with bodies.
        children.push_back(child);
    }
    std::vector<int> results;
    for (const pid_t child : children)
        results.push_back(child < 0 ? -1 : Wait(child));
    return results;
}

void OpenFoldersToEveryone(const std::string& from, const std::string& path)
{
    for (std::string folder = path; folder.size() >= from.size(); folder = folder.substr(0, folder.rfind('/'))) {
        struct stat status {};
        // Bits are only added: 0700 becomes 0755, and 01700 becomes 01755.
        if (stat(folder.c_str(), &status) == 0)
            chmod(folder.c_str(), (status.st_mode & 07777) | 0755);
        if (folder.rfind('/') == std::string::npos || folder == from)
            break;
    }
}

PathPrefix::PathPrefix(const std::string& folder)
{
    const char* old = std::getenv("PATH");
    m_old = old ? old : "";
    setenv("PATH", (folder + ":" + m_old).c_str(), 1);
}

PathPrefix::~PathPrefix() { setenv("PATH", m_old.c_str(), 1); }

bool WriteScript(const std::string& path, const std::string& text)
{
    return WriteWholeFile(path, text) && chmod(path.c_str(), 0755) == 0;
}
