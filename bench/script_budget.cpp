// How long a hostile script runs before its work budget stops it: one evaluation through the
// effect bridge of a text that would otherwise run for seconds (nested loops, copies and
// comparisons of a 1 MiB string, native calls on it, lookups in an object of 2000 members,
// eval of a long text, copies of a shared tree). The goal is about 50 ms whatever the shape.
// The baseline is an ordinary frame's script work: a short condition evaluated 8 times.
#include "AlternateTiming.h"

#include "script/FxJS.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

const std::string kLoops = "for(i=0;i<8000;i++)for(j=0;j<8000;j++)";
const std::string kLong = "s='x';for(i=0;i<20;i++)s=s+s;";

const std::string kShapes[] = {
    "f=function(){" + kLoops + ";};f()",
    "f=function(){" + kLong + kLoops + "s==s;};f()",
    "f=function(){" + kLong + kLoops + "s.charAt(0);};f()",
    "g=function(a){};f=function(){" + kLong + kLoops + "g(s);};f()",
    "o={};f=function(){for(i=0;i<2000;i++)o['k'+i]=i;" + kLoops + "o.k1999;};f()",
    "f=function(){" + kLong + kLoops + "eval(s);};f()",
    "f=function(){a=[1];for(i=0;i<16;i++)a=[a,a];" + kLoops + "a.clone();};f()",
    "f=function(n){ if (n < 2) return n; return f(n - 1) + f(n - 2); };f(40)",
};

void BM_HostileEvaluation(benchmark::State& state)
{
    const std::string& text = kShapes[state.range(0)];
    // The bridge prints its error line for every stopped evaluation: not part of the figure.
    std::FILE* saved = stdout;
    stdout = std::fopen("/dev/null", "w");
    CFxJS js;
    float sink = 0;
    TimeAgainstBaseline(
        state,
        [&] {
            for (int i = 0; i < 8; ++i)
                sink += js.EvaluateBool("t > 0.5 && n < 3 || t == 1.0") ? 1.0f : 0.0f;
        },
        [&] { sink += js.EvaluateFloat(text.c_str()); }, "x_ordinary_frame");
    std::fclose(stdout);
    stdout = saved;
    benchmark::DoNotOptimize(sink);
}

} // namespace

BENCHMARK(BM_HostileEvaluation)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(8);
