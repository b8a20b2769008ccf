#pragma once
// Two-user tests: the shared folder is shared by every user of the machine, so some tests
// play a second local user. Running as root, they fork and drop the child to another uid
// (nobody, 65534) before it runs the code under test; otherwise they are skipped.
#include <functional>
#include <string>
#include <vector>

constexpr unsigned kOtherUid = 65534;

// Why a two-user test cannot run here, or "" when it can (the process runs as root).
std::string OtherUserUnavailable();

// Runs the body in a child process as uid and gid kOtherUid (no supplementary groups) and
// returns its result, or -1 when the child could not become that user or ended abnormally.
int RunAsOtherUser(const std::function<int()>& body);

// Runs each body in a child process of the current user, the children side by side; their
// results in order, -1 for one that ended abnormally. The children are forked one after the
// other from the calling thread: a fork while another thread of the process is allocating
// can leave the child's allocator locked for good.
std::vector<int> RunInChildren(const std::vector<std::function<int()>>& bodies);

// Lets every user enter the folders of the path from `from` down (temporary roots are made
// 0700 for their creator).
void OpenFoldersToEveryone(const std::string& from, const std::string& path);

#define FX_REQUIRE_OTHER_USER()                                                                    \
    do {                                                                                           \
        const std::string why_unavailable = OtherUserUnavailable();                               \
        if (!why_unavailable.empty())                                                              \
            GTEST_SKIP() << why_unavailable;                                                       \
    } while (0)

// Prepends a folder to PATH for the life of the object (stand-ins for programs found there).
class PathPrefix {
public:
    explicit PathPrefix(const std::string& folder);
    ~PathPrefix();
    PathPrefix(const PathPrefix&) = delete;
    PathPrefix& operator=(const PathPrefix&) = delete;

private:
    std::string m_old;
};

// Writes an executable shell script.
bool WriteScript(const std::string& path, const std::string& text);
