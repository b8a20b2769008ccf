// GetTData runs for every frame the host renders: it parses the effect description, reads
// every host parameter, prints the description again and packs it (compressed from 32 KiB of
// text on). Measured on descriptions of about 20 KB and of more than 32 KiB with sliders,
// colours, points and angles whose values come from a check-out callback, against a copy of
// the 64 KiB block buffer as the baseline. Reports microseconds per call, the ratio to the
// baseline, and the printed text's length.
#include "foundation/FxBlockWriter.h"
#include "plugin/params/FxGlobalData.h"
#include "plugin/params/FxParamRead.h"
#include "plugin/params/FxParamWalker.h"
#include "plugin/commands/FxSequenceData.h"

#include "foundation/FxFileHeader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::map<int32_t, PF_ParamType> g_types;  // host index: control type of the walk

PF_Err Checkout(PF_EffectRef, int32_t index, int32_t, int32_t, uint32_t, PF_ParamDef* param)
{
    std::memset(param, 0, sizeof *param);
    const auto found = g_types.find(index);
    param->param_type = found == g_types.end() ? PF_Param_FLOAT_SLIDER : found->second;
    switch (param->param_type) {
    case PF_Param_COLOR: param->u.color.value = PF_Pixel{255, 128, 64, 32}; break;
    case PF_Param_POINT: param->u.point.x_value = 960 << 16, param->u.point.y_value = 540 << 16; break;
    case PF_Param_ANGLE: param->u.angle.value = 45 << 16; break;
    case PF_Param_POPUP: param->u.popup.value = 2; break;
    default: param->u.slider.value = 37.5; break;
    }
    return PF_Err_NONE;
}
PF_Err Checkin(PF_EffectRef, PF_ParamDef*) { return PF_Err_NONE; }
void* Lock(PF_Handle handle) { return handle; }
void Unlock(PF_Handle) {}

// A description of `count` parameters, cycling through four kinds, each with a help text.
std::string Description(int count)
{
    std::string params;
    const std::string help(160, 'h');
    for (int i = 0; i < count; ++i) {
        const std::string name = "Param" + std::to_string(i);
        std::string kind;
        switch (i % 4) {
        case 0: kind = " Type=\"float\"><UIType>slider</UIType><Default v0=\"0.500\"/>"; break;
        case 1: kind = " Type=\"float\" Class=\"vector\" Columns=\"3\"><UIType>color</UIType><Default v0=\"1.000\" v1=\"0.500\" v2=\"0.250\"/>"; break;
        case 2: kind = " Type=\"float\" Class=\"vector\" Columns=\"2\"><UIType>slider</UIType><UIControl>point</UIControl><UIRange v0=\"0.000\" v1=\"1.000\"/>"; break;
        default: kind = " Type=\"float\"><UIType>angle</UIType>"; break;
        }
        params += "<" + name + kind + "<Name>" + name + "</Name><UIHelp>" + help + "</UIHelp><Data><v0 HaveKeys=\"false\"><Key0 V=\"0.500\"/></v0></Data></" + name + ">";
    }
    return "<Qivra><Effect><Globals><Type>transition</Type></Globals><Parameters>" + params + "</Parameters></Effect></Qivra>";
}

void FrameBlock(benchmark::State& state)
{
    auto global = std::make_unique<my_global_data>();
    std::memset(global.get(), 0, sizeof *global);
    global->loaded = 1;
    const std::string description = Description(int(state.range(0)));
    std::memcpy(global->description, description.c_str(), description.size() + 1);
    tagFX_FILE_HEADER header{};
    header.magic = kFxFileMagic;
    header.hostVersion = 0x30000;
    header.totalSize = sizeof header;
    std::memcpy(global->block, &header, sizeof header);
    my_sequence_data sequence{};

    CFxXML doc;
    doc.Load(description.c_str());
    std::string printed;
    doc.GetText(&printed);
    CFxParamWalker walker(doc, FxWalkHost{});
    g_types.clear();
    walker.Walk([](const FxParamEntry& e) { g_types[int32_t(e.hostIndex)] = e.type; return PF_Err_NONE; });

    PF_UtilCallbacks utils{};
    utils.lock_handle = Lock;
    utils.unlock_handle = Unlock;
    PF_InData in{};
    in.utils = &utils;
    in.inter.checkout_param = Checkout;
    in.inter.checkin_param = Checkin;
    in.global_data = reinterpret_cast<PF_Handle>(global.get());
    in.sequence_data = reinterpret_cast<PF_Handle>(&sequence);
    in.num_params = int32_t(5 + walker.Entries());
    in.width = 1920;
    in.height = 1080;
    in.time_step = in.local_time_step = 1;
    in.time_scale = 30;
    in.total_time = 100;
    in.current_time = 25;

    std::vector<unsigned char> block(FX_SETTINGS_BUFFER), copy(FX_SETTINGS_BUFFER);
    using Clock = std::chrono::steady_clock;
    double measured = 0, baseline = 0;
    int length = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto baselineStart = Clock::now();
        std::memcpy(copy.data(), block.data(), block.size());
        benchmark::DoNotOptimize(copy.data());
        baseline += std::chrono::duration<double, std::micro>(Clock::now() - baselineStart).count();
        state.ResumeTiming();
        const auto start = Clock::now();
        length = GetTData(&in, nullptr, block.data(), nullptr, 0);
        measured += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        benchmark::DoNotOptimize(block.data());
    }
    const double calls = double(state.iterations());
    state.counters["text_bytes"] = double(printed.size());
    state.counters["block_bytes"] = double(length);
    state.counters["us_per_call"] = measured / calls;
    state.counters["ratio_to_block_copy"] = measured / baseline;
}
// About 20 KB of description text, and more than 32 KiB (compressed blocks): 34 KB and 49 KB.
BENCHMARK(FrameBlock)->Arg(48)->Arg(84)->Arg(120);

} // namespace
