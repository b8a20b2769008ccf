/*
 * Reads what the render front leaves in the system and builds fronts for the tests. Child
 * processes and their environments come from /proc and shared-memory names from /dev/shm, read
 * anew on each call, so tests can compare before and after. The fixture's SetUp installs the
 * renderers and writes the settings, and Front hands both paths on, so it needs SetUp to have run.
 */
#include "RenderFront.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// A file that cannot be opened, such as one of a process that has just gone, reads as an empty
// string.
std::string ReadProcFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empty strings between zeros are kept, but a final zero adds no part: "a\0\0b\0" gives "a", ""
// and "b".
std::vector<std::string> SplitAtZeros(const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == '\0') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

}  // namespace

std::vector<ChildProcess> Children()
{
    std::vector<ChildProcess> children;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return children;
    // The kernel lists a child under the thread that created it, so the lists of all threads are
    // gathered.
    while (dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        std::istringstream list(ReadProcFile(std::string("/proc/self/task/") + task->d_name + "/children"));
        pid_t pid = 0;
        while (list >> pid) {
            ChildProcess child{pid, '?', SplitAtZeros(ReadProcFile("/proc/" + std::to_string(pid) + "/cmdline"))};
            const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
            // The command name stands in parentheses and may hold ')' itself, so the last one
            // counts: in "12 (a) b) S 1" the state is the S two characters on.
            const size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size())
                child.state = stat[close + 2];
            children.push_back(child);
        }
    }
    closedir(tasks);
    return children;
}

std::vector<std::string> EnvironmentOf(pid_t pid)
{
    return SplitAtZeros(ReadProcFile("/proc/" + std::to_string(pid) + "/environ"));
}

std::set<std::string> SharedObjects()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        names.insert(entry.path().filename().string());
    return names;
}

void RenderFrontTest::SetUp()
{
    GLTest::SetUp();
    // A skip in the base class returns only from its own SetUp, so this one has to stop as well.
    if (IsSkipped())
        return;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    base = InstallRenderers();
    settings = WriteRenderSettings({});
}

std::unique_ptr<CFx3DServer> RenderFrontTest::Front(unsigned mode, uint32_t hostProfile, uint32_t layout,
                                                    CFx3DServer::AlphaRule rule, int effectSlots)
{
    auto front = std::make_unique<CFx3DServer>(rule, effectSlots);
    front->SetID(hostProfile, 0);
    front->SetHost(layout);
    front->SetSettingsPath(settings.c_str());
    front->SetMode(mode);
    front->SetBasePath(base.c_str());
    return front;
}

const std::string& RenderFrontTest::InvertBlock()
{
    static const std::string block =
        ShippedBlock(library, WriteEffectSource("Invert.pqiv", InvertSource()), InvertSource());
    return block;
}

const std::string& RenderFrontTest::SecondSourceBlock()
{
    static const std::string block =
        ShippedBlock(library, WriteEffectSource("ShowSecond.pqiv", ShowSecondSource()), ShowSecondSource());
    return block;
}
