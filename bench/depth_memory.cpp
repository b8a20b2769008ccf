// Resident memory of a long run of frames whose depth changes, against the same run at one
// depth: the Tessaro plug-in in the simulated host, rendering through the render library (library
// mode), 1280 x 720 frames whose host depth switches between 8 and 32 bits every 20 frames,
// against the same number of frames at 32 bits only. Each run has a fresh process of its own
// (forked before anything is loaded), so what one run leaves behind never counts in the other;
// the figures are the process's resident memory after its last frame and its peak.
//
// Counters: one_depth_mb and switching_mb (resident after the last frame), their peaks, and
// switching_vs_one_depth (the goal: at most 1.2). The default run is short (80 frames a run, four depth switches);
// --frames=N runs N frames a run (the whole check: --frames=1000).
#include "HostPicture.h"
#include "common/RendererInstall.h"
#include "common/TemporaryRoot.h"
#include "fxhost/FxHost.h"
#include "plugin/FxBuilds.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSwitchEvery = 20;
constexpr int kClipFrames = 250;

int g_frames = 80;

struct Figures {
    double residentMb = 0;
    double peakMb = 0;
    int failedFrames = 0;
};

// A field of /proc/self/status in megabytes.
double StatusMb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
    }
    return 0;
}

// One run, in the calling process: frames through the plug-in, switching depth or not.
Figures Run(bool switching)
{
    Figures figures;
    FxHost host(FxHostKind::AfterEffects);
    host.SetClip(kClipFrames, 25, 1);
    host.SetLayerPicture(1, HostPicture(kWidth, kHeight, 1));
    host.SetLayerPicture(2, HostPicture(kWidth, kHeight, 3));
    const std::string bundle = std::string(FX_PLUGIN_DIR) + "/Tessaro.plugin";
    if (!host.Load(bundle) || host.GlobalSetup() != PF_Err_NONE) {
        figures.failedFrames = g_frames;
        return figures;
    }
    FxHostInstance* instance = host.NewInstance();
    if (host.ParamsSetup(instance) != PF_Err_NONE || host.SequenceSetup(instance) != PF_Err_NONE) {
        figures.failedFrames = g_frames;
        return figures;
    }
    instance->params[4].stream.layerId = 2;
    // One output world a depth, made once, as a host keeps its buffers: what changes is the
    // plug-in's and the engine's own memory.
    host.SetDepth(8);
    FxHostWorld output8 = host.NewOutput();
    host.SetDepth(32);
    FxHostWorld output32 = host.NewOutput();
    for (int frame = 0; frame < g_frames; ++frame) {
        const bool eight = switching && (frame / kSwitchEvery) % 2 == 1;
        host.SetDepth(eight ? 8 : 32);
        host.SetFrame(frame % kClipFrames);
        if (host.Render(instance, eight ? output8 : output32) != PF_Err_NONE)
            ++figures.failedFrames;
    }
    figures.residentMb = StatusMb("VmRSS");
    figures.peakMb = StatusMb("VmHWM");
    host.SequenceSetdown(instance);
    host.RemoveInstance(instance);
    host.GlobalSetdown();
    return figures;
}

// The run in a child process of its own; its figures come back through a pipe.
bool RunApart(bool switching, Figures& figures)
{
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(ends[0]);
        const Figures mine = Run(switching);
        const ssize_t written = write(ends[1], &mine, sizeof mine);
        _exit(written == ssize_t(sizeof mine) ? 0 : 1);
    }
    close(ends[1]);
    const ssize_t read = ::read(ends[0], &figures, sizeof figures);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return read == ssize_t(sizeof figures) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_DepthSwitches(benchmark::State& state)
{
    TemporaryRoot root;
    InstallRenderers();
    WriteRenderSettings({{"RenderServer", 1u}});
    const std::string bundle = std::string(FX_PLUGIN_DIR) + "/Tessaro.plugin";
    if (!FxFindBuild("Tessaro") || ReadWholeFile(bundle + FxFindBuild("Tessaro")->lpFxResource).size() <= 32) {
        state.SkipWithError("no Tessaro plug-in build");
        return;
    }
    Figures one, switching;
    for (auto _ : state) {
        if (!RunApart(false, one) || !RunApart(true, switching)) {
            state.SkipWithError("a run did not finish");
            return;
        }
    }
    if (one.failedFrames || switching.failedFrames) {
        state.SkipWithError("frames failed");
        return;
    }
    state.counters["frames"] = g_frames;
    state.counters["one_depth_mb"] = one.residentMb;
    state.counters["switching_mb"] = switching.residentMb;
    state.counters["one_depth_peak_mb"] = one.peakMb;
    state.counters["switching_peak_mb"] = switching.peakMb;
    state.counters["switching_vs_one_depth"] = switching.residentMb / one.residentMb;
}
BENCHMARK(BM_DepthSwitches)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Our own argument first; the rest are the benchmark library's.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--frames=", 9) == 0) {
            g_frames = std::max(1, std::atoi(argv[i] + 9));
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
