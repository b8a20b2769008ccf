// GetSliderIntegral averages a float slider over every frame before the current one, so its
// cost grows with the clip. Measured at frames 100, 1000 and 10000 with a host whose check-out
// evaluates a two-key linear animation, against one check-out at the same frame (GetParamDef)
// as the baseline. Reports check-outs and microseconds per call and the ratio to the baseline.
#include "plugin/params/FxParamKeys.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int32_t kFrame = 100;  // time units of a frame (scale 3000: 30 frames a second)
long g_checkouts = 0;

PF_Err Checkout(PF_EffectRef, int32_t, int32_t time, int32_t, uint32_t, PF_ParamDef* param)
{
    ++g_checkouts;
    // Keys (frame 0, 0) and (frame 20000, 100), linear in between.
    const double t = double(time) / (20000.0 * kFrame);
    param->param_type = PF_Param_FLOAT_SLIDER;
    param->u.slider.value = 100.0 * (t < 0 ? 0 : t > 1 ? 1 : t);
    return PF_Err_NONE;
}
PF_Err Checkin(PF_EffectRef, PF_ParamDef*) { return PF_Err_NONE; }

void SliderIntegral(benchmark::State& state)
{
    PF_InData in{};
    in.inter.checkout_param = Checkout;
    in.inter.checkin_param = Checkin;
    in.time_scale = 3000;
    in.time_step = in.local_time_step = kFrame;
    in.current_time = int32_t(state.range(0)) * kFrame;
    in.num_params = 8;

    using Clock = std::chrono::steady_clock;
    double measured = 0, baseline = 0;
    long checkouts = 0;
    for (auto _ : state) {
        PF_ParamDef def{};
        state.PauseTiming();
        const auto baselineStart = Clock::now();
        benchmark::DoNotOptimize(GetParamDef(7, &in, &def, nullptr));
        baseline += std::chrono::duration<double, std::micro>(Clock::now() - baselineStart).count();
        g_checkouts = 0;
        state.ResumeTiming();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(GetSliderIntegral(7, &in, &def));
        measured += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        checkouts += g_checkouts;
        benchmark::DoNotOptimize(def.u.slider.value);
    }
    const double calls = double(state.iterations());
    state.counters["checkouts_per_call"] = double(checkouts) / calls;
    state.counters["us_per_call"] = measured / calls;
    state.counters["ratio_to_one_checkout"] = measured / baseline;
}
BENCHMARK(SliderIntegral)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace
