// A plug-in instance that has stopped drawing gives its frame memory back, through the
// simulated host with the project's render library and render server program: after a large
// float frame the host process (and in server mode the server with it) shrinks by several
// planes of the frame while nothing renders, and the next frame comes out the same.
#include "RenderSession.h"

#include "common/ChildProcesses.h"
#include "common/ProcessStatus.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 1024;
constexpr int kFrame = 400;
// One plane of the frame at four float channels.
constexpr uint64_t kPlane = uint64_t(kWidth) * kHeight * 16;

struct Resident {
    uint64_t host = 0;        // this process
    uint64_t hostShared = 0;  // of it, shared-memory pages (the render segment)
    uint64_t servers = 0;     // the render servers together
    uint64_t Total() const { return host + servers; }
};

Resident Measure()
{
    Resident figures;
    figures.host = ProcessStatusBytes("self", "VmRSS");
    figures.hostShared = ProcessStatusBytes("self", "RssShmem");
    for (const pid_t server : ChildProcesses("QivServer"))
        figures.servers += ProcessStatusBytes(std::to_string(server), "VmRSS");
    return figures;
}

uint64_t Drop(uint64_t before, uint64_t after) { return before > after ? before - after : 0; }

// Waits until `given` says the memory has been given back, or a limit far beyond the idle
// period runs out; the last figures.
template <class Given>
Resident WaitUntilGiven(Given given)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Resident now = Measure();
    while (!given(now) && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        now = Measure();
    }
    return now;
}

class IdleMemory : public ::testing::TestWithParam<RenderMode> {};

TEST_P(IdleMemory, AnInstanceThatStopsDrawingGivesBackItsFrameMemory)
{
    const RenderMode mode = GetParam();
    InstallRendering(mode);
    const LevelPicture first = PatternPicture(kWidth, kHeight, 5);
    const LevelPicture second = PatternPicture(kWidth, kHeight, 6);
    RenderSession s(FxHostKind::AfterEffects, BuiltBundle("Tessaro"));
    ASSERT_TRUE(s.loaded) << s.host.Plugin().Error();
    s.SetPictures(first, &second, 32);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    s.SetProgress(40);

    FxHostWorld before;
    ASSERT_EQ(s.Render(kFrame, false, before), PF_Err_NONE);
    const Resident afterFrame = Measure();
    if (mode == RenderMode::server) {
        ASSERT_EQ(ChildProcesses("QivServer").size(), 1u);
        // The request's planes lie in the segment the host shares with the server.
        ASSERT_GE(afterFrame.hostShared, 2 * kPlane);
    }

#if defined(__SANITIZE_ADDRESS__)
    // The address checker keeps freed memory back: only the segment's pages, which are no
    // heap memory, can be seen to go.
    const bool heapFigures = false;
#else
    const bool heapFigures = true;
#endif
    // Library mode: the view block (three planes) and the engine's frame textures. Server
    // mode: the segment's pages in both processes and the server's textures.
    const uint64_t wanted = 4 * kPlane;
    const Resident idle = WaitUntilGiven([&](const Resident& now) {
        const bool segment = mode == RenderMode::library || Drop(afterFrame.hostShared, now.hostShared) >= 2 * kPlane;
        return segment && (!heapFigures || Drop(afterFrame.Total(), now.Total()) >= wanted);
    });
    if (mode == RenderMode::server) {
        EXPECT_GE(Drop(afterFrame.hostShared, idle.hostShared), 2 * kPlane)
            << "segment pages after the frame " << afterFrame.hostShared << ", idle " << idle.hostShared;
        // The server waits on with its compiled effect: the instance keeps its renderer.
        EXPECT_EQ(ChildProcesses("QivServer").size(), 1u);
    }
    if (heapFigures) {
        EXPECT_GE(Drop(afterFrame.Total(), idle.Total()), wanted)
            << "resident after the frame " << afterFrame.Total() << ", idle " << idle.Total();
    }

    // The next frame makes its memory again and draws the same picture.
    FxHostWorld after;
    ASSERT_EQ(s.Render(kFrame, false, after), PF_Err_NONE);
    EXPECT_EQ(LargestDifference(after.World(), before.World()), 0.0);
    ASSERT_EQ(s.host.SequenceSetdown(s.instance), PF_Err_NONE);
    ASSERT_EQ(s.host.GlobalSetdown(), PF_Err_NONE);
}

INSTANTIATE_TEST_SUITE_P(Modes, IdleMemory, ::testing::Values(RenderMode::server, RenderMode::library),
    [](const ::testing::TestParamInfo<RenderMode>& info) {
        return info.param == RenderMode::server ? std::string("Server") : std::string("Library");
    });

}  // namespace
