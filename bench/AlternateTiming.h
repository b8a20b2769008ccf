#pragma once
// Times one step of a benchmark against a baseline step run in the same loop, one after the
// other, so that both meet the same load on the machine: the baseline runs with the timer
// paused, the measured step with it running. Reports the measured step's milliseconds and its
// ratio to the baseline's total time under the given counter name.
#include <benchmark/benchmark.h>

#include <chrono>

template <class Baseline, class Measured>
void TimeAgainstBaseline(benchmark::State& state, Baseline baseline, Measured measured, const char* ratioName)
{
    using Clock = std::chrono::steady_clock;
    double baselineTotal = 0;
    double measuredTotal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto baselineStart = Clock::now();
        baseline();
        baselineTotal += std::chrono::duration<double, std::nano>(Clock::now() - baselineStart).count();
        state.ResumeTiming();
        const auto start = Clock::now();
        measured();
        measuredTotal += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    state.counters["ms_per_frame"] = measuredTotal / 1e6 / double(state.iterations());
    state.counters[ratioName] = measuredTotal / baselineTotal;
}
