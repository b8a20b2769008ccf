// One 1920 x 1080 8-bit frame of the Tessaro transition through the whole plug-in: the
// simulated host sends After Effects' render command, the plug-in builds the frame's block,
// picks the second input and hands the frame to its render front, which renders it through
// the render library (library mode) or the render server program (server mode). The baseline,
// run in the same loop, are the engine alone (the render library's ProcessFrame on the same
// block with the pixels already in its planes: vs_engine) and the library path (the render
// front in library mode on the same frame in the host's buffers, which adds the pixel
// transfer: vs_library). Both baselines also make the copy of the second layer that the
// simulated host makes when the plug-in checks it out (a host hands its own buffer). The goal:
// vs_library at most 1.10 in library mode, the plug-in's own work at most a tenth on top.
#include "common/LoadedLibrary.h"
#include "HostPicture.h"
#include "common/RendererInstall.h"
#include "common/TemporaryRoot.h"
#include "foundation/FxRoot.h"
#include "fxhost/FxHost.h"
#include "renderlink/client/Fx3DServer.h"
#include "plugin/FxBuilds.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrame = 400;
constexpr int kClipFrames = 1001;

// The root comes first: the render library forms its folders from it when it is loaded.
struct Setting {
    Setting() { InstallRenderers(); }
    TemporaryRoot root;
    LoadedLibrary library;
};

Setting& Setup()
{
    static Setting setting;
    return setting;
}

// The engine alone: the block's frame in packed planes, as the render front hands it over.
struct EngineFrame {
    EngineFrame(LoadedLibrary& library, const std::string& block) : library(library), block(block)
    {
        const size_t plane = size_t(kWidth) * kHeight * 4;
        input1.assign(plane, 90);
        input2.assign(plane, 170);
        output.resize(plane);
        record.FilterMode = 0x10008;
        record.FrameRate = 25;
        record.Duration = kClipFrames;
        record.Frame = kFrame;
        record.PixelFormat = 3;
        record.Width = kWidth;
        record.Height = kHeight;
        record.Input1Pitch = record.Input2Pitch = record.OutputPitch = kWidth;
        record.PixelAspect = 1.0;
        record.pInput1 = input1.data();
        record.pInput2 = input2.data();
        record.pOutput = output.data();
        record.pInstance = this->block.data();
        engine = library.openEffect(2);
    }
    ~EngineFrame() { library.closeEffect(engine, 2); }
    void Render() { library.processFrame(engine, &record, 2); }

    LoadedLibrary& library;
    std::string block;
    std::vector<uint8_t> input1, input2, output;
    tagDSADAPTER record{};
    void* engine = nullptr;
};

// Argument: the render settings' mode, 1 render library, 0 render server program.
void BM_PluginFrame(benchmark::State& state)
{
    Setting& setting = Setup();
    const int mode = int(state.range(0));
    WriteRenderSettings({{"RenderServer", uint32_t(mode)}});
    const std::string bundle = std::string(FX_PLUGIN_DIR) + "/Tessaro.plugin";
    const std::string resource = ReadWholeFile(bundle + FxFindBuild("Tessaro")->lpFxResource);
    if (!setting.library.handle || resource.size() <= 32) {
        state.SkipWithError("no render library or no resource effect");
        return;
    }
    EngineFrame engine(setting.library, resource.substr(32));

    FxHost host(FxHostKind::AfterEffects);
    host.SetClip(kClipFrames, 25, 1);
    host.SetLayerPicture(1, HostPicture(kWidth, kHeight, 1));
    host.SetLayerPicture(2, HostPicture(kWidth, kHeight, 3));
    if (!host.Load(bundle) || host.GlobalSetup() != PF_Err_NONE) {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    FxHostInstance* instance = host.NewInstance();
    if (host.ParamsSetup(instance) != PF_Err_NONE || host.SequenceSetup(instance) != PF_Err_NONE) {
        state.SkipWithError("the plug-in did not set up");
        return;
    }
    instance->params[4].stream.layerId = 2;
    host.SetFrame(kFrame);
    // The parameter array of the frame, made once as a host keeps it.
    std::vector<std::unique_ptr<FxHostWorld>> worlds;
    std::vector<PF_ParamDef> defs;
    for (size_t i = 0; i < instance->params.size(); ++i)
        defs.push_back(host.DefinitionAt(instance, int(i), host.CurrentTime()));
    worlds.push_back(std::make_unique<FxHostWorld>(host.RenderedLayer(host.Layer(1))));
    defs[0].u.layer.world = worlds.back()->World();
    std::vector<PF_ParamDef*> params;
    for (PF_ParamDef& def : defs)
        params.push_back(&def);
    FxHostWorld output = host.NewOutput();
    auto frame = [&] { return host.Send(PF_Cmd_RENDER, instance, nullptr, &output.World(), params.data()); };
    // Warm both: engine compiled, renderer started.
    engine.Render();
    if (frame() != PF_Err_NONE) {
        state.SkipWithError("the plug-in's frame failed");
        return;
    }
    // The library path: the render front in library mode, as the plug-in sets its own up.
    CFx3DServer front;
    front.SetID(2, 0);
    front.SetHost(1);
    front.SetSettingsPath((FxRootPrefix() + "/Users/Shared/Velquin/Tavelline/System/").c_str());
    front.SetMode(CFxServer::modeLibrary);
    front.SetBasePath((FxRootPrefix() + "/Library/Application Support/Velquin/Tavelline/System/CR").c_str());
    const FxHostWorld first = host.RenderedLayer(host.Layer(1));
    const FxHostWorld second = host.RenderedLayer(host.Layer(2));
    FxHostWorld frontOutput = host.NewOutput();
    tagDSADAPTER record = engine.record;
    record.Input1Pitch = first.World().rowbytes;
    record.Input2Pitch = second.World().rowbytes;
    record.OutputPitch = frontOutput.World().rowbytes;
    record.pInput1 = first.World().data;
    record.pInput2 = second.World().data;
    record.pOutput = frontOutput.World().data;
    if (!front.AutoProcess(&record)) {
        state.SkipWithError("the render front's frame failed");
        return;
    }

    using Clock = std::chrono::steady_clock;
    auto time = [](auto step) {
        const auto start = Clock::now();
        step();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    double engineTotal = 0, frontTotal = 0, pluginTotal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engineTotal += time([&] {
            engine.Render();
            benchmark::DoNotOptimize(host.RenderedLayer(host.Layer(2)));
        });
        frontTotal += time([&] {
            front.AutoProcess(&record);
            benchmark::DoNotOptimize(host.RenderedLayer(host.Layer(2)));
        });
        state.ResumeTiming();
        pluginTotal += time(frame);
    }
    const double frames = double(state.iterations());
    state.counters["plugin_ms"] = pluginTotal / frames;
    state.counters["library_ms"] = frontTotal / frames;
    state.counters["engine_ms"] = engineTotal / frames;
    state.counters["vs_library"] = pluginTotal / frontTotal;
    state.counters["vs_engine"] = pluginTotal / engineTotal;
    host.SequenceSetdown(instance);
    host.RemoveInstance(instance);
    host.GlobalSetdown();
}
BENCHMARK(BM_PluginFrame)->ArgName("library")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
