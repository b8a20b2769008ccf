// The plug-in and the simulated host when memory runs out. A frame whose instance block cannot
// be had is never reported as drawn; no command whose code runs out of memory answers success;
// and no callback of the host lets an exception into the plug-in: it answers the host's error
// code instead.
#include "FailingAllocations.h"
#include "support/BuildSession.h"
#include "support/ProbeSession.h"

#include "plugin/params/FxParamRead.h"

#include <array>
#include <functional>

namespace {

// A transition build whose effect has one slider.
std::string SliderBundle()
{
    return MakeBundle("TessaroG", ResourceFile(Description(R"(<A Type="float"><Name>A</Name><UIType>slider</UIType></A>)")));
}

struct RenderCase {
    FxHostKind kind;
    bool smart;
};
const RenderCase kRenderCases[] = {
    {FxHostKind::AfterEffects, false},
    {FxHostKind::AfterEffects, true},
    {FxHostKind::PremierePro, false},
};

// Renders frame 10 with allocations of at least `fromBytes` failing; the command's result, the
// output left as it was or not, and how many allocations failed.
struct Attempt {
    PF_Err result = PF_Err_NONE;
    bool untouched = false;
    size_t failed = 0;
};

Attempt RenderWithout(BuildSession& s, bool smart, size_t fromBytes)
{
    s.host.SetFrame(10);
    FxHostWorld output = s.host.NewOutput();
    const FxHostWorld before = output;
    Attempt attempt;
    // The host keeps no log meanwhile: its own entries would need memory too.
    s.host.Log().SetKeeping(false);
    {
        FailingAllocations failing(fromBytes);
        attempt.result = smart ? s.host.SmartRender(s.instance, output) : s.host.RenderCommand(s.instance, output);
        attempt.failed = FailingAllocations::Failed();
    }
    s.host.Log().SetKeeping(true);
    const PF_EffectWorld& a = output.World();
    const PF_EffectWorld& b = before.World();
    attempt.untouched = std::memcmp(a.data, b.data, size_t(a.rowbytes) * size_t(a.height)) == 0;
    return attempt;
}

TEST(OutOfMemory, AFrameWhoseInstanceBlockCannotBeHadFailsAsOutOfMemory)
{
    const std::string bundle = SliderBundle();
    for (const RenderCase& c : kRenderCases) {
        BuildSession s(c.kind, bundle);
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        s.host.SetLayerPicture(1, Solid(s.host, 40, 30, FxHostColor{1, 0.25, 0.5, 0.75}));
        const Attempt attempt = RenderWithout(s, c.smart, FX_SETTINGS_BUFFER);
        EXPECT_EQ(attempt.result, PF_Err_OUT_OF_MEMORY) << int(c.kind) << c.smart;
        EXPECT_TRUE(attempt.untouched) << int(c.kind) << c.smart;
        EXPECT_GE(attempt.failed, 1u) << int(c.kind) << c.smart;
        EXPECT_EQ(s.host.OutstandingCheckouts(), 0) << int(c.kind) << c.smart;
        EXPECT_EQ(s.host.OutstandingObjects(), 0u) << int(c.kind) << c.smart;
    }
}

// Every command whose code in the plug-in cannot have any memory answers out of memory, never
// success: the exception ends the command at the entry point.
TEST(OutOfMemory, ACommandThatRunsOutOfMemoryAnswersOutOfMemory)
{
    const std::string bundle = SliderBundle();
    struct Case {
        const char* name;
        std::function<PF_Err(BuildSession&)> command;
    };
    const Case cases[] = {
        {"parameter set-up", [](BuildSession& s) { return s.host.ParamsSetup(s.instance); }},
        {"sequence set-up", [](BuildSession& s) { return s.host.SequenceSetup(s.instance); }},
        {"options dialog", [](BuildSession& s) { return s.host.DoDialog(s.instance); }},
        {"render", [](BuildSession& s) {
             FxHostWorld output = s.host.NewOutput();
             return s.host.RenderCommand(s.instance, output);
         }},
        {"smart render", [](BuildSession& s) {
             FxHostWorld output = s.host.NewOutput();
             return s.host.SmartRender(s.instance, output);
         }},
    };
    for (const Case& c : cases) {
        BuildSession s(FxHostKind::AfterEffects, bundle);
        s.host.SetLayerPicture(1, Solid(s.host, 40, 30, FxHostColor{1, 0.25, 0.5, 0.75}));
        ASSERT_EQ(s.host.GlobalSetup(), PF_Err_NONE) << c.name;
        s.instance = s.host.NewInstance();
        const bool setUp = std::string(c.name) != "parameter set-up";
        if (setUp) {
            ASSERT_EQ(s.host.ParamsSetup(s.instance), PF_Err_NONE) << c.name;
            if (std::string(c.name) != "sequence set-up") {
                ASSERT_EQ(s.host.SequenceSetup(s.instance), PF_Err_NONE) << c.name;
            }
        }
        s.host.SetFrame(10);
        s.host.Log().SetKeeping(false);
        PF_Err result = PF_Err_NONE;
        size_t failed = 0;
        {
            // Only the plug-in's own code is refused memory; the host goes on as before.
            FailingAllocations failing(1, "TessaroG.plugin");
            result = c.command(s);
            failed = FailingAllocations::Failed();
        }
        s.host.Log().SetKeeping(true);
        EXPECT_EQ(result, PF_Err_OUT_OF_MEMORY) << c.name;
        EXPECT_GE(failed, 1u) << c.name;
        EXPECT_EQ(s.host.OutstandingCheckouts(), 0) << c.name;
    }
}

// Inside a command, with no memory to be had at all, each callback answers: the host's out of
// memory (or its failure value), never an exception thrown into the plug-in.
TEST(OutOfMemory, TheHostsCallbacksAnswerOutOfMemoryAndThrowNothing)
{
    ProbeSession session;
    ASSERT_TRUE(session.Ready());
    constexpr size_t kCalls = 4;
    std::array<PF_Err, kCalls> results{};
    std::array<bool, kCalls> threw{};
    PF_Handle handle = nullptr;
    const PF_Err command = session.Run(10, [&](PF_InData& in, PF_ParamDef*[]) {
        PF_ParamDef def{};
        const void* suite = nullptr;
        FailingAllocations failing(1);
        const auto call = [&](size_t n, const auto& body) {
            try {
                results[n] = body();
            } catch (...) {
                threw[n] = true;
            }
        };
        call(0, [&] { return in.inter.checkout_param(in.effect_ref, kSlider, in.current_time, in.time_step,
                          in.time_scale, &def); });
        call(1, [&] { return in.pica_basicP->AcquireSuite(kPFWorldSuite, kPFWorldSuiteVersion2, &suite); });
        call(2, [&] {
            handle = in.utils->new_handle(64);
            return handle ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
        });
        call(3, [&] { return in.inter.abort(in.effect_ref); });
    });
    EXPECT_EQ(command, PF_Err_NONE);
    const PF_Err expected[kCalls] = {PF_Err_OUT_OF_MEMORY, PF_Err_OUT_OF_MEMORY, PF_Err_OUT_OF_MEMORY, PF_Err_NONE};
    for (size_t n = 0; n < kCalls; ++n) {
        EXPECT_FALSE(threw[n]) << n;
        EXPECT_EQ(results[n], expected[n]) << n;
    }
    EXPECT_EQ(handle, nullptr);
}

} // namespace
