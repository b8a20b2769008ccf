#include "foundation/FxDesktopOpen.h"

#include "common/TemporaryRoot.h"
#include "foundation/FxRegistry.h"
#include "support/OtherUser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Waits (a few seconds at most) until the file exists.
bool Appears(const std::string& path)
{
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(path);
}

} // namespace

TEST(FxDesktopOpen, RunsXdgOpenFromThePathWhateverTheSharedSettingsName)
{
    TemporaryRoot root;
    const std::string bin = root.path() + "/bin";
    // A descriptor of the caller's that is not closed on exec: the opener must not hold it.
    const int held = open(root.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 3);
    const std::string heldCheck = "[ -e /proc/$$/fd/" + std::to_string(held) + " ] && printf 'held|' >> \"$(dirname \"$0\")/opened.tmp\"\n";
    ASSERT_TRUE(WriteScript(bin + "/xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/opened.tmp\"\n" + heldCheck +
                                               "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n"));
    ASSERT_TRUE(WriteScript(bin + "/planted", "#!/bin/sh\n: > \"$(dirname \"$0\")/planted-ran\"\n"));
    // Every user may write the shared render settings: a program named there never runs.
    {
        CFxRegistry shared;
        ASSERT_TRUE(shared.SetMode(0, 0, 1, (root.path() + "/Users/Shared/Velquin/Tavelline/System/lm.reg").c_str(),
                                   nullptr));
        std::filesystem::create_directories(root.path() + "/Users/Shared/Velquin/Tavelline/System");
        ASSERT_TRUE(shared.WriteStringLM("SOFTWARE\\Velquin Software\\Virtuon", "Opener", (bin + "/planted").c_str()));
    }
    {
        PathPrefix path(bin);
        EXPECT_TRUE(FxOpenForUser("/Help/page one.htm"));
        EXPECT_FALSE(FxOpenForUser(""));
    }
    ASSERT_TRUE(Appears(bin + "/opened"));
    EXPECT_EQ(ReadWholeFile(bin + "/opened"), "/Help/page one.htm|");
    close(held);
    EXPECT_FALSE(std::filesystem::exists(bin + "/planted-ran"));

    // Without an opener on the path nothing is started.
    const char* kept = std::getenv("PATH");
    const std::string saved = kept ? kept : "";
    setenv("PATH", (root.path() + "/nothing-here").c_str(), 1);
    EXPECT_FALSE(FxOpenForUser("/Help/page one.htm"));
    setenv("PATH", saved.c_str(), 1);
}

// An opener that waits for the program it starts: the call returns while it still runs, and the
// opener is no child of the caller's, so no zombie is left for the caller to collect.
TEST(FxDesktopOpen, ReturnsAtOnceAndLeavesNoChildBehind)
{
    TemporaryRoot root;
    const std::string bin = root.path() + "/bin";
    ASSERT_TRUE(WriteScript(bin + "/xdg-open",
                            "#!/bin/sh\nhere=$(dirname \"$0\")\n"
                            "echo $$ > \"$here/pid.tmp\"; mv \"$here/pid.tmp\" \"$here/pid\"\n"
                            "i=0; while [ ! -e \"$here/release\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                            ": > \"$here/done\"\n"));
    PathPrefix path(bin);
    EXPECT_TRUE(FxOpenForUser("/Help/help/ts-help-adobe-premiere.htm"));
    ASSERT_TRUE(Appears(bin + "/pid"));
    EXPECT_FALSE(std::filesystem::exists(bin + "/done")) << "the call waited for the opener";
    const pid_t opener = static_cast<pid_t>(std::stoi(ReadWholeFile(bin + "/pid")));
    int status = 0;
    EXPECT_EQ(waitpid(opener, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    WriteWholeFile(bin + "/release", "");
    EXPECT_TRUE(Appears(bin + "/done"));
}
