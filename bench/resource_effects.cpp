// One 1920 x 1080 frame of every plug-in build's resource file, as packaged, through the render
// library's ProcessFrame, at depths 1 and 4 (8-bit and float channels): the block with its
// stored settings, two sample pictures, half-way through a clip. The baseline, alternated with
// it in the same loop, is the same frame of the sample cross-dissolve through the same library
// (the least a frame costs there); vs_dissolve is the ratio of their times.
#include "AlternateTiming.h"
#include "common/InvertEffect.h"
#include "common/PackagedResources.h"
#include "common/RenderClient.h"
#include "common/ServerFrame.h"
#include "common/TemporaryRoot.h"
#include "pictures/FxToolPictures.h"
#include "renderlink/FxAdapter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const char kPlugins[] = FX_PACKAGE_DIR "/Library/Application Support/Adobe/Common/Plug-ins/7.0/MediaCore/Velquin/fxp";

// Two different 8-bit BGRA pictures: a diagonal ramp, and bands across it.
std::vector<uint8_t> Picture(int which)
{
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &bgra[(size_t(y) * kWidth + size_t(x)) * 4];
            p[0] = which == 0 ? uint8_t(40 + x / 10) : uint8_t(200 - y / 6);
            p[1] = which == 0 ? uint8_t(20 + y / 5) : uint8_t((x / 40) % 2 ? 230 : 30);
            p[2] = which == 0 ? uint8_t(180) : uint8_t(60 + x / 12);
            p[3] = 255;
        }
    return bgra;
}

// The root comes first: the library forms its folders from it when it is loaded. One engine
// per effect, opened on first use, as a host keeps one per effect on its timeline.
struct Renderers {
    Renderers()
    {
        // Declared for host version 3, as every packaged effect is: the block built here has
        // the long form, and a block of host version 2 or below is read as the short form.
        std::string text = ReadWholeFile(FX_EFFECTS_DIR "/samples/CrossDissolve.xml");
        const std::string version = "<HostVersion>1</HostVersion>";
        if (const size_t at = text.find(version); at != std::string::npos)
            text.replace(at, version.size(), "<HostVersion>3</HostVersion>");
        if (library.handle)
            dissolve = ShippedBlock(library, WriteEffectSource("CrossDissolve.pqiv", text), text);
    }
    ~Renderers()
    {
        for (auto& [name, engine] : engines)
            library.closeEffect(engine, 2);
    }

    void* Engine(const std::string& name)
    {
        void*& engine = engines[name];
        if (!engine)
            engine = library.openEffect(2);
        return engine;
    }

    TemporaryRoot root;
    LoadedLibrary library;
    std::string dissolve;
    std::map<std::string, void*> engines;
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
    std::vector<uint8_t> request;
    tagDSADAPTER record{};
};

// A request carrying the block and the pictures its effect takes, and the library's frame
// record over it: frame 500 of a clip of 1001 at 25 a second, rows top first.
Frame MakeFrame(const std::string& block, int depth, const std::vector<uint8_t>& first,
    const std::vector<uint8_t>& second)
{
    Frame frame;
    const int inputs = BlockInputs(block);
    const int pixelSize = 4 * depth;
    frame.request = MakeRenderRequest(kWidth, kHeight, inputs, pixelSize, 1);
    uint8_t* instance = frame.request.data() + offsetof(tagDSADAPTER64, Instance);
    std::memset(instance, 0, kInstanceBlockSize);
    std::memcpy(instance, block.data(), std::min(block.size(), kInstanceBlockSize));
    std::memcpy(&frame.record, frame.request.data() + offsetof(tagDSADAPTER64, FrameHead), kFrameRecordHeadSize);
    frame.record.FrameRate = 25;
    frame.record.Duration = 1001;
    frame.record.Frame = 500;
    frame.record.TopDown = 1;
    const size_t planeBytes = size_t(kWidth) * size_t(kHeight) * size_t(pixelSize);
    uint8_t* output = frame.request.data() + kRequestPlanesOffset;
    std::memcpy(output + planeBytes, first.data(), planeBytes);
    if (inputs > 1)
        std::memcpy(output + 2 * planeBytes, second.data(), planeBytes);
    frame.record.pOutput = output;
    frame.record.pInput1 = output + planeBytes;
    frame.record.pInput2 = inputs > 1 ? output + 2 * planeBytes : frame.record.pInput1;
    frame.record.pInstance = instance;
    return frame;
}

// Renders the first frame, which loads the effect into its engine; false when the library
// left the output plane as the request had it.
bool FirstFrame(Renderers& renderers, void* engine, Frame& frame)
{
    const std::vector<uint8_t> before(frame.request.begin() + kRequestPlanesOffset,
        frame.request.begin() + kRequestPlanesOffset + 4096);
    renderers.library.processFrame(engine, &frame.record, 2);
    return !std::equal(before.begin(), before.end(), frame.request.begin() + kRequestPlanesOffset);
}

// Argument: bytes a channel.
void ResourceFrame(benchmark::State& state, const std::string& name, const std::string& block)
{
    Renderers& renderers = Shared();
    if (!renderers.library.handle || renderers.dissolve.empty()) {
        state.SkipWithError("the render library did not load or compile the sample (no GL device?)");
        return;
    }
    const int depth = static_cast<int>(state.range(0));
    const std::vector<uint8_t> first = FxBgraAtDepth(Picture(0), depth);
    const std::vector<uint8_t> second = FxBgraAtDepth(Picture(1), depth);
    Frame effect = MakeFrame(block, depth, first, second);
    Frame baseline = MakeFrame(renderers.dissolve, depth, first, second);
    void* effectEngine = renderers.Engine(name);
    void* dissolveEngine = renderers.Engine(std::string());
    // Half-way, the dissolve's output is neither source: a library that passed source 1
    // through would make every ratio meaningless.
    if (!FirstFrame(renderers, effectEngine, effect) || !FirstFrame(renderers, dissolveEngine, baseline)
        || std::equal(first.begin(), first.end(), baseline.request.begin() + kRequestPlanesOffset)
        || std::equal(second.begin(), second.end(), baseline.request.begin() + kRequestPlanesOffset)) {
        state.SkipWithError("the library did not render the frame");
        return;
    }
    TimeAgainstBaseline(
        state, [&] { renderers.library.processFrame(dissolveEngine, &baseline.record, 2); },
        [&] { renderers.library.processFrame(effectEngine, &effect.record, 2); }, "vs_dissolve");
}

const bool kRegistered = [] {
    for (const PackagedResource& resource : PackagedResources(kPlugins))
        benchmark::RegisterBenchmark(("Resource1080/" + resource.name).c_str(), ResourceFrame, resource.name,
            resource.block)
            ->Arg(1)
            ->Arg(4)
            ->ArgName("depth")
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}();

}  // namespace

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
