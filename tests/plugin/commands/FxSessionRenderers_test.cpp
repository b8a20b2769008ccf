// The renderers of a plug-in over a long editing session, through the simulated host with the
// project's render server program and render library: loading, rendering with and unloading
// the plug-in again and again leaves no threads behind and the last frame still renders.
#include "RenderSession.h"

#include <dirent.h>

#include <string>
#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrame = 400;

// The threads of this process.
size_t Threads()
{
    size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(tasks);
    }
    return count;
}

}  // namespace

TEST(SessionRenderers, LoadingRenderingAndUnloadingThePluginAgainAndAgainLeavesNoThreadsBehind)
{
    // Each library close once left the library's driver threads behind; a few hundred closes
    // ran the process out of threads and every frame failed.
    constexpr int kCycles = 200;
    InstallRendering(RenderMode::library);
    const LevelPicture first = PatternPicture(kWidth, kHeight, 1);
    const LevelPicture second = PatternPicture(kWidth, kHeight, 2);
    FxHostWorld firstFrame;
    FxHostWorld lastFrame;
    size_t threadsAfterFirst = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        {
            RenderSession s(FxHostKind::AfterEffects, BuiltBundle("TessaroG"));
            ASSERT_TRUE(s.loaded) << s.host.Plugin().Error();
            s.SetPictures(first, &second, 8);
            ASSERT_EQ(s.SetUp(), PF_Err_NONE) << cycle;
            FxHostWorld& output = cycle == 0 ? firstFrame : lastFrame;
            ASSERT_EQ(s.Render(kFrame, cycle % 2 == 1, output), PF_Err_NONE) << "cycle " << cycle;
            ASSERT_EQ(s.host.SequenceSetdown(s.instance), PF_Err_NONE);
            ASSERT_EQ(s.host.GlobalSetdown(), PF_Err_NONE);
        }
        if (cycle == 0)
            threadsAfterFirst = Threads();
    }
    // A thread or two may come and go with the host's own work; a close that leaves the
    // driver's threads behind adds a dozen or more each time.
    EXPECT_LE(Threads(), threadsAfterFirst + 2) << "threads after the first cycle: " << threadsAfterFirst;
    EXPECT_EQ(LargestDifference(lastFrame.World(), firstFrame.World()), 0.0);
}
