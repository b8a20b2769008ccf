// One frame of an invert effect rendered through the render server program (the request
// through shared memory and back, the engine in the server) against the same frame through the
// render library's ProcessFrame in this process, at 1080p with two 8-bit inputs and at UHD
// with one float input. The server rows report their time as a ratio to the library's
// (vs_library), measured in the same loop: the cost of the process boundary.
#include "AlternateTiming.h"
#include "common/InvertEffect.h"
#include "common/RenderClient.h"
#include "common/TemporaryRoot.h"
#include "renderlink/FxAdapter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The root comes first: the library forms its folders from it when it is loaded.
struct Renderers {
    Renderers()
    {
        block = ShippedBlock(library, WriteEffectSource("Invert.pqiv", InvertSource()), InvertSource());
        engine = library.openEffect(2);
        if (client.Start(QIVSERVER_PATH))
            client.Ping();
    }
    ~Renderers() { library.closeEffect(engine, 2); }

    TemporaryRoot root;
    LoadedLibrary library;
    std::string block;
    void* engine = nullptr;
    RenderClient client;
};

// Made on first use and destroyed at the end of main, while the GL driver the library loaded
// is still whole (its own clean-up runs at exit).
std::unique_ptr<Renderers> shared;

Renderers& Shared()
{
    if (!shared)
        shared = std::make_unique<Renderers>();
    return *shared;
}

struct Frame {
    int inputs, pixelSize;
    std::vector<uint8_t> request;
    tagDSADAPTER record{};
};

// A request carrying the effect's block, and the library's frame record over the same bytes.
Frame MakeFrame(const benchmark::State& state, const std::string& block)
{
    Frame frame;
    frame.inputs = static_cast<int>(state.range(2));
    frame.pixelSize = static_cast<int>(state.range(3));
    frame.request = MakeRenderRequest(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), frame.inputs,
        frame.pixelSize, 1);
    std::memcpy(frame.request.data() + offsetof(tagDSADAPTER64, Instance), block.data(),
        std::min(block.size(), kInstanceBlockSize));
    std::memcpy(&frame.record, frame.request.data() + offsetof(tagDSADAPTER64, FrameHead), kFrameRecordHeadSize);
    const size_t planeBytes = size_t(frame.record.Width) * size_t(frame.record.Height) * size_t(frame.pixelSize);
    uint8_t* output = frame.request.data() + kRequestPlanesOffset;
    frame.record.pOutput = output;
    frame.record.pInput1 = frame.inputs > 0 ? output + planeBytes : output;
    frame.record.pInput2 = frame.inputs > 1 ? output + 2 * planeBytes : frame.record.pInput1;
    frame.record.pInstance = frame.request.data() + offsetof(tagDSADAPTER64, Instance);
    return frame;
}

bool Ready(benchmark::State& state, Renderers& renderers)
{
    if (renderers.block.empty() || !renderers.engine) {
        state.SkipWithError("the effect did not compile (no GL device?)");
        return false;
    }
    return true;
}

// Arguments: width, height, inputs, bytes per pixel.
void BM_FrameThroughLibrary(benchmark::State& state)
{
    Renderers& renderers = Shared();
    if (!Ready(state, renderers))
        return;
    Frame frame = MakeFrame(state, renderers.block);
    for (auto _ : state)
        renderers.library.processFrame(renderers.engine, &frame.record, 2);
}

// Each server frame alternates with a library frame of the same picture, so both meet the same
// load on the machine; vs_library is the ratio of their times.
void BM_FrameThroughServer(benchmark::State& state)
{
    Renderers& renderers = Shared();
    if (!Ready(state, renderers))
        return;
    Frame frame = MakeFrame(state, renderers.block);
    const uint32_t command = RenderCommand(frame.inputs, frame.pixelSize);
    // The result is the next request: its inputs and block are unchanged, so every frame does
    // the same work. The first one loads the effect into the server.
    std::vector<uint8_t> request = frame.request;
    if (!renderers.client.Render(command, request)) {
        state.SkipWithError("request failed");
        return;
    }
    renderers.library.processFrame(renderers.engine, &frame.record, 2);
    bool failed = false;
    TimeAgainstBaseline(
        state, [&] { renderers.library.processFrame(renderers.engine, &frame.record, 2); },
        [&] { failed = !renderers.client.Render(command, request) || failed; }, "vs_library");
    if (failed)
        state.SkipWithError("request failed");
}

}  // namespace

BENCHMARK(BM_FrameThroughLibrary)
    ->Args({1920, 1080, 2, 4})
    ->Args({3840, 2160, 1, 16})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FrameThroughServer)
    ->Args({1920, 1080, 2, 4})
    ->Args({3840, 2160, 1, 16})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
