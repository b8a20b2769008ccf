// Memory of many effects in one editing session: the simulated host loads N different plug-in
// builds one after the other, as a timeline holds one effect instance after another, renders a
// few frames of each and keeps every instance; then it waits as long as a render server waits
// before it gives back its frame memory. Rows: render library and render server program, at
// 1920 x 1080 8-bit and at 3840 x 2160 float. Resident memory is the host process's, plus in
// server mode the servers' own (their shared segment pages are counted once, in the host);
// an effect's figures count its own server, not the earlier effects' servers, which leave
// after their idle limit of 20 s.
//
// Per effect, on standard error: the memory it added once its frames were done and the host
// had been idle (its own layer pictures and output included), the peak above the memory before
// it during its frames, and its frames' time. Counters of a row: added_mean_MB, added_max_MB,
// peak_max_MB (largest per-effect figures), frame_vs_alone (the last build's warm frame with
// all others resident against the same build rendered alone at the start of the row, in a
// host of its own that was then set down) and first_vs_alone (the same for its first frame
// after the idle wait, which makes its frame memory again). Goal: added at most 600 MB an
// effect at 4K float.
//
// FX_EFFECT_MEMORY_BUILDS: how many builds (1 to 8, default 4); FX_EFFECT_MEMORY_FRAMES:
// frames an effect (2 to 10, default 2); FX_EFFECT_MEMORY_4K=0 leaves the 4K float rows out.
#include "common/ChildProcesses.h"
#include "common/ProcessStatus.h"
#include "common/RendererInstall.h"
#include "common/TemporaryRoot.h"
#include "foundation/FxRoot.h"
#include "fxhost/FxHost.h"
#include "plugin/FxBuilds.h"
#include "renderlink/FxRenderProtocol.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Builds of different looks: wipes, cube, glass, blur, particles, mirrors. The last one of a
// run is also drawn alone, so the default four end with one whose frames take their time.
const char* const kBuilds[] = {"Tessaro", "Cubrix", "Aubrel", "Fuzzan", "TessaroG", "Brumelo", "Mirrane", "KenloPro"};
constexpr int kClipFrames = 1001;
constexpr int kFirstFrame = 300;
constexpr double kMB = 1024.0 * 1024.0;

int Setting(const char* name, int fallback, int low, int high)
{
    const char* text = std::getenv(name);
    return text && *text ? std::clamp(std::atoi(text), low, high) : fallback;
}

struct Root {
    Root() { InstallRenderers(); }
    TemporaryRoot root;
};

Root& Setup()
{
    static Root root;
    return root;
}

// A server's own resident bytes (without the segment pages the host holds too).
uint64_t ServerBytes(pid_t server)
{
    const std::string id = std::to_string(server);
    const uint64_t all = ProcessStatusBytes(id, "VmRSS");
    const uint64_t shared = ProcessStatusBytes(id, "RssShmem");
    return all > shared ? all - shared : 0;
}

// The host's resident bytes and the servers' own.
uint64_t Resident()
{
    uint64_t bytes = ProcessStatusBytes("self", "VmRSS");
    for (const pid_t server : ChildProcesses("QivServer"))
        bytes += ServerBytes(server);
    return bytes;
}

// The host's resident bytes and those of the servers not in `earlier`: an effect's own server
// is counted, while an earlier effect's server that leaves after its idle limit changes nothing.
uint64_t ResidentWithout(const std::vector<pid_t>& earlier)
{
    uint64_t bytes = ProcessStatusBytes("self", "VmRSS");
    for (const pid_t server : ChildProcesses("QivServer"))
        if (std::find(earlier.begin(), earlier.end(), server) == earlier.end())
            bytes += ServerBytes(server);
    return bytes;
}

// The largest resident figure while it runs, looked at every 20 ms.
class PeakSampler {
public:
    explicit PeakSampler(const std::vector<pid_t>& earlier) : m_earlier(earlier), m_thread([this] {
        while (!m_stop) {
            m_peak = std::max<uint64_t>(m_peak, ResidentWithout(m_earlier));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    })
    {
    }
    uint64_t Stop()
    {
        m_stop = true;
        m_thread.join();
        return std::max<uint64_t>(m_peak, ResidentWithout(m_earlier));
    }

private:
    const std::vector<pid_t> m_earlier;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_peak{0};
    std::thread m_thread;
};

// A pattern in the host's format: smooth ramps, different per seed.
FxHostWorld Pattern(const FxHost& host, int width, int height, int seed)
{
    FxHostWorld world(width, height, host.Format(), host.Premiere());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            FxHostWritePixel(world.World(), x, y,
                {1.0f, float((x * seed) % width) / float(width), float((y + seed * 37) % height) / float(height),
                 float((x + y) % 256) / 255.0f});
    return world;
}

// One effect instance of a build in a host of its own, kept until destroyed.
struct Effect {
    Effect(const std::string& build, int width, int height, int bits) : host(FxHostKind::AfterEffects)
    {
        host.SetClip(kClipFrames, 25, 1);
        host.SetDepth(bits);
        host.SetLayerPicture(1, Pattern(host, width, height, 3));
        host.SetLayerPicture(2, Pattern(host, width, height, 7));
        const FxBuild* row = FxFindBuild(build.c_str());
        ready = row && host.Load(std::string(FX_PLUGIN_DIR) + row->lpFxFileName) && host.GlobalSetup() == PF_Err_NONE;
        if (!ready)
            return;
        instance = host.NewInstance();
        ready = host.ParamsSetup(instance) == PF_Err_NONE && host.SequenceSetup(instance) == PF_Err_NONE;
        for (size_t i = 1; ready && i < instance->params.size(); ++i)
            if (instance->params[i].def.param_type == PF_Param_LAYER)
                instance->params[i].stream.layerId = 2;
    }
    ~Effect()
    {
        if (instance) {
            host.SequenceSetdown(instance);
            host.RemoveInstance(instance);
        }
        host.GlobalSetdown();
    }
    // The milliseconds of one frame; negative when it failed.
    double Frame(int frame)
    {
        host.SetFrame(frame);
        FxHostWorld output = host.NewOutput();
        const auto start = Clock::now();
        const PF_Err err = host.Render(instance, output);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return err == PF_Err_NONE ? ms : -1;
    }

    FxHost host;
    FxHostInstance* instance = nullptr;
    bool ready = false;
};

void WaitIdle() { std::this_thread::sleep_for(std::chrono::milliseconds(kIdleReleaseMs + 1500)); }

// Arguments: render settings' mode (1 library, 0 server program); 1 for 4K float, 0 1080p 8-bit.
void BM_EffectMemory(benchmark::State& state)
{
    Setup();
    const int mode = int(state.range(0));
    const bool large = state.range(1) != 0;
    if (large && Setting("FX_EFFECT_MEMORY_4K", 1, 0, 1) == 0) {
        state.SkipWithError("4K float rows left out (FX_EFFECT_MEMORY_4K=0)");
        for (auto _ : state) {
        }
        return;
    }
    const int count = Setting("FX_EFFECT_MEMORY_BUILDS", 4, 1, 8);
    const int frames = Setting("FX_EFFECT_MEMORY_FRAMES", 2, 2, 10);
    const int width = large ? 3840 : 1920, height = large ? 2160 : 1080, bits = large ? 32 : 8;
    WriteRenderSettings({{"RenderServer", uint32_t(mode)}});
    const char* rowName = large ? "4K float" : "1080p 8-bit";
    const char* modeName = mode ? "library" : "server";

    for (auto _ : state) {
        // The last build alone: its warm frame time with nothing else resident.
        double aloneWarm = 0;
        {
            Effect alone(kBuilds[count - 1], width, height, bits);
            if (!alone.ready) {
                state.SkipWithError("a plug-in did not load or set up");
                return;
            }
            for (int f = 0; f < frames; ++f) {
                const double ms = alone.Frame(kFirstFrame + 100 * f);
                if (ms < 0) {
                    state.SkipWithError("a frame failed");
                    return;
                }
                if (f > 0)
                    aloneWarm += ms / (frames - 1);
            }
        }
        WaitIdle();

        std::vector<std::unique_ptr<Effect>> effects;
        double addedSum = 0, addedMax = 0, peakMax = 0, lastWarm = 0, lastFirst = 0;
        const uint64_t start = Resident();
        for (int i = 0; i < count; ++i) {
            const std::vector<pid_t> earlier = ChildProcesses("QivServer");
            const uint64_t before = ResidentWithout(earlier);
            effects.push_back(std::make_unique<Effect>(kBuilds[i], width, height, bits));
            Effect& effect = *effects.back();
            if (!effect.ready) {
                state.SkipWithError("a plug-in did not load or set up");
                break;
            }
            PeakSampler sampler(earlier);
            double first = 0, warm = 0;
            bool failed = false;
            for (int f = 0; f < frames; ++f) {
                const double ms = effect.Frame(kFirstFrame + 100 * f);
                failed = failed || ms < 0;
                if (f == 0)
                    first = ms;
                else
                    warm += ms / (frames - 1);
            }
            const uint64_t peak = sampler.Stop();
            const uint64_t afterFrames = ResidentWithout(earlier);
            WaitIdle();
            const uint64_t idle = ResidentWithout(earlier);
            if (failed) {
                state.SkipWithError("a frame failed");
                break;
            }
            const double added = (double(idle) - double(before)) / kMB;
            const double peakAbove = (double(peak) - double(before)) / kMB;
            addedSum += added;
            addedMax = std::max(addedMax, added);
            peakMax = std::max(peakMax, peakAbove);
            std::fprintf(stderr,
                "%s %s  %-9s added %7.1f MB (right after its frames %7.1f)  peak +%7.1f MB  first frame %7.1f ms, "
                "warm %7.1f ms\n",
                rowName, modeName, kBuilds[i], added, (double(afterFrames) - double(before)) / kMB, peakAbove, first,
                warm);
            if (i == count - 1) {
                lastWarm = warm;
                // Once more after the idle wait: the frame makes its frame memory again.
                lastFirst = effect.Frame(kFirstFrame + 50);
                const double again = effect.Frame(kFirstFrame + 60);
                lastWarm = (lastWarm + again) / 2;
            }
        }
        std::fprintf(stderr, "%s %s  %d effects added %.1f MB together\n", rowName, modeName, int(effects.size()),
            (double(Resident()) - double(start)) / kMB);
        // Hosts go in the opposite order of their making: each restores the one before it.
        while (!effects.empty())
            effects.pop_back();
        state.counters["added_mean_MB"] = addedSum / count;
        state.counters["added_max_MB"] = addedMax;
        state.counters["peak_max_MB"] = peakMax;
        state.counters["frame_vs_alone"] = aloneWarm > 0 ? lastWarm / aloneWarm : 0;
        state.counters["first_vs_alone"] = aloneWarm > 0 ? lastFirst / aloneWarm : 0;
    }
}
BENCHMARK(BM_EffectMemory)
    ->ArgNames({"library", "4k"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
