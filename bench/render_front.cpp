// The render front. A 1920 x 1080 two-input 8-bit frame of a small transition through
// CFx3DServer, rendered by the render server program (process mode) and by the render library
// (library mode), alternated in one loop so both meet the same load; vs_library is the ratio
// of their times. And CopyPixels at 3840 x 2160 for each layout and depth, against memcpy of
// the same bytes in the same loop (vs_memcpy), in megapixels a second.
#include "AlternateTiming.h"
#include "common/InvertEffect.h"
#include "common/RendererInstall.h"
#include "common/TemporaryRoot.h"
#include "renderlink/client/Fx3DServer.h"
#include "renderlink/client/FxCopyPixels.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The root comes first: the render library forms its folders from it when it is loaded.
struct Renderers {
    Renderers()
    {
        base = InstallRenderers();
        settings = WriteRenderSettings({});
        if (library.handle)
            block = ShippedBlock(library, WriteEffectSource("ShowSecond.pqiv", ShowSecondSource()), ShowSecondSource());
    }
    std::unique_ptr<CFx3DServer> Front(unsigned mode)
    {
        auto front = std::make_unique<CFx3DServer>();
        front->SetID(2, 0);
        front->SetHost(1);
        front->SetSettingsPath(settings.c_str());
        front->SetMode(mode);
        front->SetBasePath(base.c_str());
        return front;
    }

    TemporaryRoot root;
    LoadedLibrary library;
    std::string base, settings, block;
};

Renderers& Setup()
{
    static Renderers renderers;
    return renderers;
}

void BM_FrontFrame(benchmark::State& state)
{
    Renderers& renderers = Setup();
    if (renderers.block.empty()) {
        state.SkipWithError("the test effect did not compile");
        return;
    }
    auto process = renderers.Front(CFxServer::modeProcess);
    auto library = renderers.Front(CFxServer::modeLibrary);
    HostFrame frame(1920, 1080, 4, 2, 1);
    tagDSADAPTER record = frame.Record(renderers.block);
    // Warm both: server started, library loaded, effect compiled.
    if (!process->AutoProcess(&record) || !library->AutoProcess(&record)) {
        state.SkipWithError("a frame failed");
        return;
    }
    double processTotal = 0, libraryTotal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Clock::time_point libraryStart = Clock::now();
        library->AutoProcess(&record);
        libraryTotal += std::chrono::duration<double, std::milli>(Clock::now() - libraryStart).count();
        state.ResumeTiming();
        const Clock::time_point processStart = Clock::now();
        if (!process->AutoProcess(&record))
            state.SkipWithError("a frame failed");
        processTotal += std::chrono::duration<double, std::milli>(Clock::now() - processStart).count();
    }
    const double frames = double(state.iterations());
    state.counters["process_ms"] = processTotal / frames;
    state.counters["library_ms"] = libraryTotal / frames;
    state.counters["vs_library"] = processTotal / libraryTotal;
}
BENCHMARK(BM_FrontFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Arguments: layout, host pixel size, plane pixel size; the copy goes host to plane.
void BM_CopyPixels(benchmark::State& state)
{
    constexpr int kWidth = 3840, kHeight = 2160;
    const unsigned layout = unsigned(state.range(0));
    const int hostSize = int(state.range(1));
    const int planeSize = int(state.range(2));
    std::vector<uint8_t> host(size_t(kWidth) * kHeight * size_t(hostSize));
    std::vector<uint8_t> plane(size_t(kWidth) * kHeight * size_t(planeSize));
    for (size_t i = 0; i < host.size(); ++i)
        host[i] = uint8_t(i * 13);
    if (hostSize == 16) {
        for (size_t i = 0; i < host.size(); i += 4) {
            const float value = float(i % 1000) / 999.0f;
            std::memcpy(&host[i], &value, 4);
        }
    }
    std::vector<uint8_t> copy(host.size());
    TimeAgainstBaseline(
        state,
        [&] {
            std::memcpy(copy.data(), host.data(), host.size());
            benchmark::ClobberMemory();
        },
        [&] {
            CopyPixels(plane.data(), 0, 0, kWidth * planeSize, planeSize, 0, 0, host.data(), 0, 0, kWidth * hostSize,
                       hostSize, 0, 0, kWidth, kHeight, layout, 0);
            benchmark::ClobberMemory();
        },
        "vs_memcpy");
    state.counters["Mpixels_per_s"] = benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6,
                                                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyPixels)
    ->ArgNames({"layout", "host", "plane"})
    // Same depth in each layout: Premiere, After Effects, OFX.
    ->Args({0, 4, 4})->Args({0, 8, 8})->Args({0, 16, 16})
    ->Args({1, 4, 4})->Args({1, 8, 8})->Args({1, 16, 16})
    ->Args({256, 4, 4})->Args({256, 8, 8})->Args({256, 16, 16})
    // A renderer without the host's depth.
    ->Args({0, 8, 4})->Args({0, 16, 4})->Args({0, 16, 8})
    ->Args({1, 8, 4})->Args({1, 16, 4})->Args({1, 16, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
