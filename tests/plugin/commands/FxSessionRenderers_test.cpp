// The renderers of a plug-in over a long editing session, through the simulated host with the
// project's render server program and render library: loading, rendering with and unloading
// the plug-in again and again leaves no threads behind and the last frame still renders, and
// removing one instance keeps the renderer the other instances render with.
#include "RenderSession.h"

#include "common/ChildProcesses.h"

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

// What an engine prints each time it compiles an effect.
constexpr const char* kCompiled = "Debug output LoadFX";

// Gives the instance's layer parameters layer 2, as RenderSession::SetUp does for its own.
void UseLayerTwo(FxHostInstance* instance)
{
    for (size_t i = 1; i < instance->params.size(); ++i)
        if (instance->params[i].def.param_type == PF_Param_LAYER)
            instance->params[i].stream.layerId = 2;
}

}  // namespace

TEST(SessionRenderers, LoadingRenderingAndUnloadingThePluginAgainAndAgainLeavesNoThreadsBehind)
{
    // Each library close once left the library's driver threads behind; a few hundred closes
    // ran the process out of threads and every frame failed. Under the sanitizers, where a
    // cycle takes several times as long, fewer cycles still show threads left behind.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kCycles = 60;
#else
    constexpr int kCycles = 200;
#endif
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

class SessionRenderersModes : public ::testing::TestWithParam<RenderMode> {};

TEST_P(SessionRenderersModes, RemovingOneInstanceKeepsTheRendererOfTheOthers)
{
    const RenderMode mode = GetParam();
    InstallRendering(mode);
    const LevelPicture first = PatternPicture(kWidth, kHeight, 3);
    const LevelPicture second = PatternPicture(kWidth, kHeight, 4);
    RenderSession s(FxHostKind::AfterEffects, BuiltBundle("TessaroG"));
    ASSERT_TRUE(s.loaded) << s.host.Plugin().Error();
    s.SetPictures(first, &second, 8);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    FxHostInstance* other = s.host.NewInstance();
    ASSERT_EQ(s.host.ParamsSetup(other), PF_Err_NONE);
    ASSERT_EQ(s.host.SequenceSetup(other), PF_Err_NONE);
    UseLayerTwo(other);

    s.host.SetFrame(kFrame);
    FxHostWorld removedFrame = s.host.NewOutput();
    FxHostWorld before = s.host.NewOutput();
    testing::internal::CaptureStdout();
    const PF_Err removedResult = s.host.RenderCommand(s.instance, removedFrame);
    const PF_Err otherResult = s.host.RenderCommand(other, before);
    const std::string firstPrinted = testing::internal::GetCapturedStdout();
    ASSERT_EQ(removedResult, PF_Err_NONE);
    ASSERT_EQ(otherResult, PF_Err_NONE);
    const std::vector<pid_t> servers = ChildProcesses("QivServer");
    if (mode == RenderMode::library) {
        EXPECT_NE(firstPrinted.find(kCompiled), std::string::npos) << "the first frame compiles the effect";
        EXPECT_TRUE(servers.empty());
    } else {
        ASSERT_EQ(servers.size(), 1u);
    }

    ASSERT_EQ(s.host.SequenceSetdown(s.instance), PF_Err_NONE);
    s.host.RemoveInstance(s.instance);
    s.instance = other;

    FxHostWorld after = s.host.NewOutput();
    testing::internal::CaptureStdout();
    const PF_Err afterResult = s.host.RenderCommand(other, after);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(afterResult, PF_Err_NONE);
    EXPECT_EQ(LargestDifference(after.World(), before.World()), 0.0);
    // The renderer that drew the other instance's frames draws its next one: in library mode
    // its engine compiles nothing again, in server mode it is the same process.
    if (mode == RenderMode::library)
        EXPECT_EQ(printed.find(kCompiled), std::string::npos) << printed;
    else
        EXPECT_EQ(ChildProcesses("QivServer"), servers);

    ASSERT_EQ(s.host.SequenceSetdown(other), PF_Err_NONE);
    ASSERT_EQ(s.host.GlobalSetdown(), PF_Err_NONE);
    // Global set-down lets every renderer go: no server outlives the plug-in's session.
    EXPECT_TRUE(ChildProcesses("QivServer").empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, SessionRenderersModes, ::testing::Values(RenderMode::server, RenderMode::library),
    [](const ::testing::TestParamInfo<RenderMode>& info) {
        return info.param == RenderMode::server ? std::string("Server") : std::string("Library");
    });
