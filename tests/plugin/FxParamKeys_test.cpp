/*
 * Checks how plug-in parameters are read, averaged and keyframed against a simulated host. A test
 * opens a ProbeSession, puts keys, layers or faults on its host, and makes its calls inside Run,
 * which supplies the PF_InData and the parameter array for one frame. Results are then read from
 * return values, from the host's streams and from its call log, which also shows calls that must
 * not happen. Two sets of wrappers change what the host answers; they keep their state in globals
 * because host callbacks are plain function pointers, so they are installed inside Run on the
 * PF_InData in use.
 */
#include "plugin/params/FxParamKeys.h"

#include "support/ProbeSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using Value = std::array<double, 4>;

// Times are frames of the layer, in the order in which the host holds the keys, so comparing the
// list also checks the order.
std::vector<int64_t> KeyTimes(const FxHostStream& stream)
{
    std::vector<int64_t> times;
    for (const auto& key : stream.keys)
        times.push_back(key.time);
    return times;
}
// Only the first of the four components is compared; tests that care about the others look at them
// directly.
std::vector<double> KeyValues(const FxHostStream& stream)
{
    std::vector<double> values;
    for (const auto& key : stream.keys)
        values.push_back(key.value[0]);
    return values;
}

// ---- Host stand-ins for what the simulated host does not vary -------------------------------
// A check-out that fails at chosen times, passing every other call on to the host.
std::set<int32_t> g_failingTimes;
// The host's own check-out, saved by FailCheckoutsAt before it puts the wrapper in place.
PF_Err (*g_hostCheckout)(PF_EffectRef, int32_t, int32_t, int32_t, uint32_t, PF_ParamDef*) = nullptr;
// A failing call returns before it reaches the host, so it does not appear in the host's log.
// Counts of "checkout_param" therefore cover only the calls that were passed on.
PF_Err CheckoutFailingAt(PF_EffectRef ref, int32_t index, int32_t time, int32_t step, uint32_t scale, PF_ParamDef* param)
{
    return g_failingTimes.count(time) ? PF_Err_BAD_CALLBACK_PARAM : g_hostCheckout(ref, index, time, step, scale, param);
}
// Install this once for a PF_InData. A second call would save the wrapper as the host's function,
// and the wrapper would then call itself without end.
void FailCheckoutsAt(PF_InData& in, std::set<int32_t> times)
{
    g_failingTimes = std::move(times);
    g_hostCheckout = in.inter.checkout_param;
    in.inter.checkout_param = CheckoutFailingAt;
}

// A host that reports key times in another scale than its own (here the layer's 600 a second).
const PF_BasicSuite* g_hostBroker = nullptr;
// A copy of the host's suite with one function exchanged. It is a global because the caller goes
// on using the pointer after the acquire has returned.
AEGP_KeyframeSuite3 g_keysInLayerScale{};
// Gives the same moment in units of 1/600 second: 30 at scale 30 becomes 600 at scale 600. The
// product is formed in 64 bits because a large time multiplied by 600 would not fit in 32.
PF_Err KeyTimeInLayerScale(AEGP_StreamRefH stream, int32_t index, int32_t mode, A_Time* time)
{
    const AEGP_KeyframeSuite3* host = nullptr;
    // The suite is taken from the host's broker and not from the replaced one, which would hand
    // back this very function.
    g_hostBroker->AcquireSuite(kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion3, reinterpret_cast<const void**>(&host));
    const PF_Err err = host->AEGP_GetKeyframeTime(stream, index, mode, time);
    g_hostBroker->ReleaseSuite(kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion3);
    *time = { int32_t(int64_t(time->value) * 600 / time->scale), 600 };
    return err;
}
PF_Err AcquireWithLayerScaleKeys(const char* name, int32_t version, const void** suite)
{
    const PF_Err err = g_hostBroker->AcquireSuite(name, version, suite);
    // The name is compared as text because the caller's pointer need not be the constant's. Other
    // suites, and a failed acquire, pass through unchanged.
    if (err == PF_Err_NONE && std::string(name) == kAEGPKeyframeSuite) {
        g_keysInLayerScale = *static_cast<const AEGP_KeyframeSuite3*>(*suite);
        g_keysInLayerScale.AEGP_GetKeyframeTime = KeyTimeInLayerScale;
        *suite = &g_keysInLayerScale;
    }
    return err;
}
// The altered suite was also acquired from the host, so its release has to go there to keep
// acquires and releases paired.
PF_Err ReleaseThroughHost(const char* name, int32_t version) { return g_hostBroker->ReleaseSuite(name, version); }
PF_BasicSuite g_layerScaleBroker{ AcquireWithLayerScaleKeys, ReleaseThroughHost };
// Code that assumes one fixed time scale gets wrong fractions under this broker; code that divides
// each time by its reported scale does not notice it.
void ReportKeyTimesInLayerScale(PF_InData& in)
{
    g_hostBroker = in.pica_basicP;
    in.pica_basicP = &g_layerScaleBroker;
}

// ---- Definitions and the integrating slider -------------------------------------------------

TEST(GetParamDef, CopiesTheArrayEntryOrChecksTheParameterOut)
{
    ProbeSession probe;
    ASSERT_TRUE(probe.Ready());
    // The slider rises from 0 to 50 over 100 frames, so a check-out at frame 40 must give 20.
    probe.host.SetKey(probe.instance, kSlider, 0, { 0, 0, 0, 0 });
    probe.host.SetKey(probe.instance, kSlider, 100, { 50, 0, 0, 0 });
    probe.Run(40, [&](PF_InData& in, PF_ParamDef* params[]) {
        PF_ParamDef def{};
        ASSERT_EQ(GetParamDef(kSlider, &in, &def, nullptr), 1);
        EXPECT_DOUBLE_EQ(def.u.slider.value, 20.0);
        // The array entry now differs from the host's value. Reading 3.25 and not 20 shows that a
        // given array is preferred to a check-out.
        params[kSlider]->u.slider.value = 3.25;
        ASSERT_EQ(GetParamDef(kSlider, &in, &def, params), 1);
        EXPECT_EQ(def.u.slider.value, 3.25);
        // Index 0 is the effect's input layer and not a parameter of its own, so it is refused.
        EXPECT_EQ(GetParamDef(0, &in, &def, nullptr), 0);
        EXPECT_EQ(GetParamDef(kProbeParams, &in, &def, params), 0);  // past the instance's parameters
        EXPECT_EQ(GetParamDef(kSlider, nullptr, &def, nullptr), 0);
    });
    // Only the first call reached the host. The array copy and the three refused calls made no
    // check-out.
    EXPECT_EQ(probe.host.Log().Count("checkout_param"), 1u);
    probe.host.Faults().failCheckoutIndex = kSlider;
    probe.Run(40, [&](PF_InData& in, PF_ParamDef*[]) {
        PF_ParamDef def{};
        EXPECT_EQ(GetParamDef(kSlider, &in, &def, nullptr), 0);
    });
}

TEST(GetSliderIntegral, MeanOfTheSliderOverTheClip)
{
    // The slider rises from 10 at frame 0 by one a frame.
    const struct {
        const char* name;
        // The local step is the distance between samples. The time step only has to be other than
        // 0 here; with 0 the call is refused before any check-out.
        int frame, localStep, timeStep;
        std::set<int32_t> failing;
        int result;
        double value;  // the mean; the untouched 99 when refused
        // Check-outs that reached the host; a failing one is stopped in the wrapper and not
        // counted.
        size_t checkouts;
    } cases[] = {
        { "at time 0 the value at time 0", 0, 1, 1, {}, 1, 10.0, 1 },
        { "every frame below the current one", 5, 1, 1, {}, 1, 12.0, 5 },
        { "every local step below the current time", 5, 2, 1, {}, 1, 12.0, 3 },
        { "no local step: time 0 only", 5, 0, 1, {}, 1, 10.0, 1 },
        { "local step beyond the current time", 5, 6, 1, {}, 1, 10.0, 1 },
        { "a failed check-out ends the samples", 5, 1, 1, { 3 }, 1, 11.0, 3 },
        { "a failed first sample gives no mean", 5, 1, 1, { 0 }, 0, 99.0, 0 },
        { "no time step", 5, 1, 0, {}, 0, 99.0, 0 },
    };
    // The value at frame t is 10 + t. At frame 5 with step 1 the samples are 10 to 14, mean 12.
    // With step 2 they are taken at 0, 2 and 4, mean 12 again. A failure at 3 leaves 10, 11 and
    // 12, mean 11. The current frame itself is not sampled, except that time 0 is always taken.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeSession probe;
        ASSERT_TRUE(probe.Ready());
        probe.host.SetKey(probe.instance, kSlider, 0, { 10, 0, 0, 0 });
        probe.host.SetKey(probe.instance, kSlider, 100, { 110, 0, 0, 0 });
        probe.Run(c.frame, [&](PF_InData& in, PF_ParamDef*[]) {
            in.local_time_step = c.localStep;
            in.time_step = c.timeStep;
            FailCheckoutsAt(in, c.failing);
            PF_ParamDef def{};
            // A value that no sample can produce, so a refused call that still wrote to def would
            // be noticed.
            def.u.slider.value = 99.0;
            EXPECT_EQ(GetSliderIntegral(kSlider, &in, &def), c.result);
            EXPECT_DOUBLE_EQ(def.u.slider.value, c.value);
        });
        EXPECT_EQ(probe.host.Log().Count("checkout_param"), c.checkouts);
    }
}

TEST(GetSliderIntegral, RefusedWithoutUsableTimesOrCheckOuts)
{
    ProbeSession probe;
    ASSERT_TRUE(probe.Ready());
    // The fault stays on for all three calls, so the negative time and index 0 are tried on top of
    // it.
    probe.host.Faults().failCheckoutIndex = kSlider;
    probe.Run(5, [&](PF_InData& in, PF_ParamDef*[]) {
        PF_ParamDef def{};
        EXPECT_EQ(GetSliderIntegral(kSlider, &in, &def), 0);
        in.current_time = -1;
        EXPECT_EQ(GetSliderIntegral(kSlider, &in, &def), 0);
        EXPECT_EQ(GetSliderIntegral(0, &in, &def), 0);
    });
}

// ---- Keyframe lists -------------------------------------------------------------------------

TEST(SetParamKeys, PremiereSetsTheCurrentValueByType)
{
    // NaN compares false with every limit, so a clamp written with plain comparisons could let it
    // through. As a colour component it has to end as 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        int index;
        // Element 0 is the time and elements 1 to 4 are the value, which for a colour means alpha,
        // red, green, blue.
        FxKeyEntry entry;
        int32_t a, b, c, d;  // colour ARGB / angle / point x, y / slider x 1000
    } cases[] = {
        { "colour", kColour, { 0, 1, 0.5, 0.25, 1 }, 255, 127, 63, 255 },
        { "colour out of range", kColour, { 0, 2, -1, nan, 0.999 }, 255, 0, 0, 254 },
        { "angle rounds half away from zero", kAngle, { 0, 12.5 + 0.5 / 65536, 0, 0, 0 }, 819201, 0, 0, 0 },
        { "negative angle", kAngle, { 0, -0.5 / 65536, 0, 0, 0 }, -1, 0, 0, 0 },
        { "huge angle", kAngle, { 0, 1e12, 0, 0, 0 }, INT32_MAX, 0, 0, 0 },
        { "point with half-size x", kPoint, { 0, 10.5, 20, 0, 0 }, 344064, 1310720, 0, 0 },
        { "slider", kSlider, { 0, 0.75, 0, 0, 0 }, 750, 0, 0, 0 },
        { "check box: only the changed flag", kBox, { 0, 1, 0, 0, 0 }, 0, 0, 0, 0 },
    };
    // Colours are clamped to 0..1 and then cut off, not rounded: 0.5 x 255 = 127.5 gives 127, and
    // 0.999 gives 254. Angles are 16.16 fixed point and rounded: 12.5 is 819200, and half a unit
    // more gives 819201. An angle too large for 32 bits stops at INT32_MAX and does not wrap.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeSession probe(FxHostKind::PremierePro);
        ASSERT_TRUE(probe.Ready());
        probe.Run(0, [&](PF_InData& in, PF_ParamDef* params[]) {
            // A point is given in full-size pixels and stored at the current size: x = 10.5 x 1/2
            // x 65536 = 344064. The 0/0 for y must count as full size and cause no division by
            // zero: 20 x 65536 = 1310720.
            in.downsample_x = { 1, 2 };
            in.downsample_y = { 0, 0 };
            const PF_ParamDef before = *params[c.index];
            // The count says 3 but only one entry exists, so on Premiere nothing past the first
            // entry may be read. The plug-in ID 0 is accepted here too, while the After Effects
            // path refuses it.
            EXPECT_EQ(SetParamKeys(c.index, 3, &c.entry, &in, params, 0, 0, 1, 0), 0);
            const PF_ParamDef& def = *params[c.index];
            EXPECT_EQ(def.uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
            switch (def.param_type) {
            case PF_Param_COLOR:
                EXPECT_EQ(def.u.color.value.alpha, c.a);
                EXPECT_EQ(def.u.color.value.red, c.b);
                EXPECT_EQ(def.u.color.value.green, c.c);
                EXPECT_EQ(def.u.color.value.blue, c.d);
                break;
            case PF_Param_ANGLE:
                EXPECT_EQ(def.u.angle.value, c.a);
                break;
            case PF_Param_POINT:
                EXPECT_EQ(def.u.point.x_value, c.a);
                EXPECT_EQ(def.u.point.y_value, c.b);
                break;
            case PF_Param_FLOAT_SLIDER:
                // The table holds whole numbers, so the slider is compared in thousandths.
                EXPECT_EQ(std::lround(def.u.slider.value * 1000), c.a);
                break;
            default:
                // The entry asks for 1, yet the box keeps its value and is only flagged as
                // changed.
                EXPECT_EQ(def.u.checkbox.value, before.u.checkbox.value);
            }
        });
        // The host takes the changed value; no keyframe call is made.
        EXPECT_EQ(probe.host.Log().Count("param_changed"), 1u);
        EXPECT_EQ(probe.host.Log().Count("insert_keyframe"), 0u);
    }
    ProbeSession probe(FxHostKind::PremierePro);
    ASSERT_TRUE(probe.Ready());
    probe.Run(0, [&](PF_InData& in, PF_ParamDef* params[]) {
        const FxKeyEntry colour = { 0, 1, 0.5, 0.25, 1 };
        SetParamKeys(kColour, 1, &colour, &in, params, 0, 0, 1, 0);
    });
    // This reads the value back from the host, which shows that the changed entry of the array
    // reached it. Elements 1 and 2 are red and green.
    const Value stored = probe.host.ValueAt(probe.instance, kColour, 0);
    EXPECT_EQ(std::lround(stored[1] * 255), 127);
    EXPECT_EQ(std::lround(stored[2] * 255), 63);
}

TEST(SetParamKeys, AfterEffectsReplacesTheKeyframes)
{
    // Times are fractions of the range. The last one lies past the end on purpose and must be held
    // at 1.
    const FxKeyEntry entries[3] = { { 0.0, 1, 0, 0, 0 }, { 0.5, 2, 0, 0, 0 }, { 1.5, 3, 0, 0, 0 } };
    const struct {
        const char* name;
        // A key lands at start + time x span of the 100-frame layer. For 0.2 and 0.5 the middle
        // key is at 0.2 + 0.5 x 0.5 = 0.45, frame 45, and the last, held at 1, at frame 70.
        // Reversing puts time t at 1 - t, so the values come out as 3, 2, 1.
        double start, span;
        int reverse;
        std::vector<int64_t> times;
        std::vector<double> values;
    } cases[] = {
        { "the whole layer", 0, 1, 0, { 0, 50, 100 }, { 1, 2, 3 } },
        { "a range of the layer", 0.2, 0.5, 0, { 20, 45, 70 }, { 1, 2, 3 } },
        { "reversed", 0, 1, 1, { 0, 50, 100 }, { 3, 2, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeSession probe;
        ASSERT_TRUE(probe.Ready());
        // Two old keys at frames that no new key uses; one left behind would show up in the list
        // of times.
        probe.host.SetKey(probe.instance, kSlider, 3, { 9, 0, 0, 0 });
        probe.host.SetKey(probe.instance, kSlider, 6, { 9, 0, 0, 0 });
        probe.Run(0, [&](PF_InData& in, PF_ParamDef* params[]) {
            EXPECT_EQ(SetParamKeys(kSlider, 3, entries, &in, params, probe.PluginId(), c.start, c.span, c.reverse), 0);
        });
        EXPECT_EQ(KeyTimes(probe.Stream(kSlider)), c.times);
        EXPECT_EQ(KeyValues(probe.Stream(kSlider)), c.values);
        // The old keys went first, the last one first.
        const auto deleted = probe.host.Log().Of("delete_keyframe");
        ASSERT_EQ(deleted.size(), 2u);
        // Deleting from the end keeps the indexes of the remaining keys valid. From the front, key
        // 1 would become key 0 after the first deletion.
        EXPECT_EQ(deleted[0].Number("key"), 1);
    }
}

TEST(SetParamKeys, WithoutEntriesSetsTheStaticValue)
{
    ProbeSession probe;
    ASSERT_TRUE(probe.Ready());
    probe.host.SetKey(probe.instance, kColour, 3, { 1, 1, 1, 1 });
    probe.Run(0, [&](PF_InData& in, PF_ParamDef* params[]) {
        // The count passed below is 0, but the entry is still read for its value. Its time of 0.3
        // plays no part, since a static value has none.
        const FxKeyEntry entry = { 0.3, 1, 0.25, 0.5, 0.75 };
        SetParamKeys(kColour, 0, &entry, &in, params, probe.PluginId(), 0, 1, 0);
    });
    // The old key has to go, or the stream would go on following it and not the static value.
    EXPECT_TRUE(probe.Stream(kColour).keys.empty());
    EXPECT_EQ(probe.Stream(kColour).staticValue, (Value{ 1, 0.25, 0.5, 0.75 }));
}

TEST(SetParamKeys, RefusedCallsLeaveTheHostAlone)
{
    ProbeSession probe;
    ASSERT_TRUE(probe.Ready());
    probe.host.SetKey(probe.instance, kSlider, 3, { 9, 0, 0, 0 });
    // There are really 128 entries behind the pointer, so the first call can only be refused for
    // its count and not for a short buffer.
    std::vector<FxKeyEntry> entries(128);
    probe.Run(0, [&](PF_InData& in, PF_ParamDef* params[]) {
        // The four refusals are: too many entries, no entry pointer, parameter 0 and plug-in ID 0.
        // Each must stop before the old keys are deleted, or the user would lose them without a
        // replacement.
        SetParamKeys(kSlider, 128, entries.data(), &in, params, probe.PluginId(), 0, 1, 0);
        SetParamKeys(kSlider, 1, nullptr, &in, params, probe.PluginId(), 0, 1, 0);
        SetParamKeys(0, 1, entries.data(), &in, params, probe.PluginId(), 0, 1, 0);
        SetParamKeys(kSlider, 1, entries.data(), &in, params, 0, 0, 1, 0);
    });
    EXPECT_EQ(probe.Stream(kSlider).keys.size(), 1u);
    EXPECT_EQ(probe.host.Log().Count("delete_keyframe"), 0u);
    // Without the keyframe suite nothing is reached either.
    probe.host.Faults().missingSuites = { kAEGPKeyframeSuite };
    // A missing suite must be noticed before anything is changed, so the old key is still there
    // afterwards.
    probe.Run(0, [&](PF_InData& in, PF_ParamDef* params[]) {
        SetParamKeys(kSlider, 2, entries.data(), &in, params, probe.PluginId(), 0, 1, 0);
    });
    EXPECT_EQ(probe.Stream(kSlider).keys.size(), 1u);
}

TEST(GetParamKeys, WithoutKeysGivesTheValueAtTimeZero)
{
    ProbeSession probe;
    ASSERT_TRUE(probe.Ready());
    probe.host.SetValue(probe.instance, kColour, { 1, 0.4, 0.6, 0.8 });
    probe.Run(30, [&](PF_InData& in, PF_ParamDef*[]) {
        FxKeyEntry entries[FX_KEY_BUFFER_ENTRIES] = {};
        // The 7 must be overwritten with 0, which shows that the time is set along with the value.
        entries[0][0] = 7;
        // The result counts keys, so it is 0 although entry 0 has been filled. A refused call
        // returns 0 as well; the result alone does not tell the two apart.
        EXPECT_EQ(GetParamKeys(kColour, 0, entries, &in, probe.PluginId(), 0, 1, 0), 0);
        EXPECT_EQ(entries[0][0], 0.0);
        EXPECT_EQ(entries[0][1], 1.0);
        EXPECT_EQ(entries[0][2], 0.4);
        EXPECT_EQ(entries[0][4], 0.8);
        EXPECT_EQ(GetParamNumKeys(kColour, &in, probe.PluginId()), 0);
    });
}

struct Entry {
    double time, value;
    // The default comparison is exact, which is why the test rounds its times before it stores
    // them.
    bool operator==(const Entry&) const = default;
};
// Lets a failed comparison print the entries as pairs and not as raw bytes.
std::ostream& operator<<(std::ostream& out, const Entry& e) { return out << "(" << e.time << ", " << e.value << ")"; }

TEST(GetParamKeys, KeysAsFractionsOfTheLayerFittedToARange)
{
    // Keys of the 100-frame layer at frames 0, 30, 50, 80, 100 with values 1 to 5.
    const std::vector<std::pair<int, double>> frameKeys = { { 0, 1 }, { 30, 2 }, { 50, 3 }, { 80, 4 }, { 100, 5 } };
    // The frame divided by the layer's 100 frames gives the time. This list is also the expected
    // result in the cases where no fit may take place.
    const std::vector<Entry> whole = { { 0, 1 }, { .3, 2 }, { .5, 3 }, { .8, 4 }, { 1, 5 } };
    const struct {
        const char* name;
        std::vector<std::pair<int, double>> keys;
        // The fit takes place only with this on and a span other than 0; otherwise start and span
        // are ignored.
        int autoscale;
        double start, span;
        int reverse;
        bool layerScaleKeys;
        std::vector<Entry> entries;
    } cases[] = {
        { "whole layer", frameKeys, 1, 0, 1, 0, false, whole },
        { "key times reported in the layer's scale", frameKeys, 1, 0, 1, 0, true, whole },
        { "reversed", frameKeys, 1, 0, 1, 1, false, { { 0, 5 }, { .2, 4 }, { .5, 3 }, { .7, 2 }, { 1, 1 } } },
        { "first key after the start holds its value from 0", { { 20, 7 }, { 60, 8 } }, 1, 0, 1, 0, false,
          { { 0, 7 }, { .2, 7 }, { .6, 8 } } },
        { "range fit: a second entry at the range end ends the list", frameKeys, 1, 0.2, 0.5, 0, false,
          { { 0, 1 }, { .2, 2 }, { .6, 3 }, { 1, 4 } } },
        { "range fit keeps the last entry at the range start", { { 0, 1 }, { 10, 2 }, { 40, 3 } }, 1, 0.2, 0.5, 0,
          false, { { 0, 2 }, { .4, 3 } } },
        { "range fit reversed", frameKeys, 1, 0.2, 0.5, 1, false, { { 0, 4 }, { .4, 3 }, { .8, 2 }, { 1, 1 } } },
        { "no fit with autoscale off", frameKeys, 0, 0.2, 0.5, 0, false, whole },
        { "no fit for span 0", frameKeys, 1, 0.2, 0, 0, false, whole },
    };
    // The fit maps a time t to (t - start) / span and holds it within 0..1. For 0.2 and 0.5, frame
    // 30 gives 0.2 and frame 50 gives 0.6. Frame 80 gives 1.2, held at 1, and frame 100 would be a
    // second entry at 1, so the list ends. Reversing comes after the fit: 0.2 and 0.6 become 0.8
    // and 0.4. The other order would give different times.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeSession probe;
        ASSERT_TRUE(probe.Ready());
        for (const auto& [frame, value] : c.keys)
            probe.host.SetKey(probe.instance, kSlider, frame, { value, value + 1, value + 2, value + 3 });
        std::vector<Entry> got;
        probe.Run(0, [&](PF_InData& in, PF_ParamDef*[]) {
            if (c.layerScaleKeys)
                ReportKeyTimesInLayerScale(in);
            // autoscale is a global that GetParamKeys reads. It is set just before the call and
            // put back to 0 after it, so no case passes its setting on to a later one.
            autoscale = c.autoscale;
            FxKeyEntry entries[FX_KEY_BUFFER_ENTRIES] = {};
            const int count = GetParamKeys(kSlider, 0, entries, &in, probe.PluginId(), c.start, c.span, c.reverse);
            autoscale = 0;
            for (int i = 0; i < count; ++i) {
                // Fractions such as (0.3 - 0.2) / 0.5 are not exact in binary, so times are
                // rounded to nine places before the exact comparison. Values are copied unchanged
                // and need no rounding.
                got.push_back({ std::round(entries[i][0] * 1e9) / 1e9, entries[i][1] });
                // The last component was set to the first plus 3, so this shows that whole values
                // stay together with their times when the list is fitted or reversed.
                EXPECT_EQ(entries[i][4], entries[i][1] + 3);
            }
        });
        EXPECT_EQ(got, c.entries);
    }
}

TEST(GetParamKeys, LayerInPointAndRefusals)
{
    ProbeSession probe;
    ASSERT_TRUE(probe.Ready());
    // Times are counted from the layer's in point. With it at frame 6, the keys at frames 6 and 56
    // are 0 and 50 frames into the layer, so their fractions are 0 and 0.5.
    probe.host.Layer(1).inPoint = 120;  // frame 6 in the layer's scale of 600
    probe.host.SetKey(probe.instance, kSlider, 6, { 1, 0, 0, 0 });
    probe.host.SetKey(probe.instance, kSlider, 56, { 2, 0, 0, 0 });
    probe.Run(0, [&](PF_InData& in, PF_ParamDef*[]) {
        FxKeyEntry entries[FX_KEY_BUFFER_ENTRIES] = {};
        ASSERT_EQ(GetParamKeys(kSlider, 0, entries, &in, probe.PluginId(), 0, 1, 0), 2);
        EXPECT_EQ(entries[0][0], 0.0);
        EXPECT_EQ(entries[1][0], 0.5);
        EXPECT_EQ(GetParamNumKeys(kSlider, &in, probe.PluginId()), 2);
        // From here on each call has one unusable argument: 128 as the second argument, plug-in ID
        // 0, no buffer, and parameter 0 for the key count.
        EXPECT_EQ(GetParamKeys(kSlider, 128, entries, &in, probe.PluginId(), 0, 1, 0), 0);
        EXPECT_EQ(GetParamKeys(kSlider, 0, entries, &in, 0, 0, 1, 0), 0);
        EXPECT_EQ(GetParamKeys(kSlider, 0, nullptr, &in, probe.PluginId(), 0, 1, 0), 0);
        EXPECT_EQ(GetParamNumKeys(0, &in, probe.PluginId()), 0);
    });
    probe.host.Faults().missingSuites = { kAEGPKeyframeSuite };
    probe.Run(0, [&](PF_InData& in, PF_ParamDef*[]) {
        FxKeyEntry entries[FX_KEY_BUFFER_ENTRIES] = {};
        EXPECT_EQ(GetParamKeys(kSlider, 0, entries, &in, probe.PluginId(), 0, 1, 0), 0);
        EXPECT_EQ(GetParamNumKeys(kSlider, &in, probe.PluginId()), 0);
    });
}

// ---- The progress run -----------------------------------------------------------------------

TEST(SetProgressKeys, PutsTheTwoKeyProgressRunOnTheLayer)
{
    const struct {
        const char* name;
        uint32_t flags;
        std::vector<int64_t> frames;
        std::vector<double> values;
    } cases[] = {
        { "in-transition", 0, { 0, 10 }, { 100, 0 } },
        { "out-transition", FX_PROGRESS_OUT, { 90, 100 }, { 0, 100 } },
        { "whole layer (bit 28)", FX_PROGRESS_WHOLE, { 0, 100 }, { 100, 0 } },
        { "whole layer (bits 29-30 = 01)", FX_PROGRESS_WHOLE_ALT | FX_PROGRESS_OUT, { 0, 100 }, { 0, 100 } },
        { "bits 29-30 = 11: fitted, not whole", 0x60000000, { 20, 100 }, { 100, 0 } },
        { "fitted to the second layer", FX_PROGRESS_FIT, { 20, 100 }, { 100, 0 } },
        { "out-transition fitted", FX_PROGRESS_FIT | FX_PROGRESS_OUT, { 20, 100 }, { 0, 100 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeSession probe;
        ASSERT_TRUE(probe.Ready());
        // An old key at a frame that no case uses, so it must be gone from each list below.
        probe.host.SetKey(probe.instance, kProgress, 5, { 50, 0, 0, 0 });
        // The second layer starts 20 frames into the effect's layer and ends after it.
        probe.host.Layer(2).compStart = 20;
        // The second layer is found through this parameter. It is set in every case, so the runs
        // that do not start at frame 20 show that the layer has no effect unless a fit is asked
        // for.
        probe.Stream(kSecondLayer).layerId = 2;
        probe.Run(0, [&](PF_InData& in, PF_ParamDef*[]) {
            EXPECT_EQ(SetProgressKeys(kProgress, c.flags, &in, probe.PluginId()), 0);
        });
        EXPECT_EQ(KeyTimes(probe.Stream(kProgress)), c.frames);
        EXPECT_EQ(KeyValues(probe.Stream(kProgress)), c.values);
        // The stream's last component holds the same number as the first, so the key was written
        // with all components filled.
        EXPECT_EQ(probe.Stream(kProgress).keys.front().value[3], c.values.front());
    }
}

TEST(SetProgressKeys, FitFollowsTheLayersInCompositionTime)
{
    ProbeSession probe;
    ASSERT_TRUE(probe.Ready());
    // The second layer covers composition frames 30 to 60, and the effect's layer starts at 10. In
    // the effect layer's own time that is 20 to 50. Leaving out the subtraction would give 30 and
    // 60.
    probe.host.Layer(1).compStart = 10;          // the effect's layer starts at comp frame 10
    probe.host.Layer(2).compStart = 30;          // the second layer runs from comp frame 30 to 60
    probe.host.Layer(2).duration = 30 * 20;
    probe.Stream(kSecondLayer).layerId = 2;
    probe.Run(0, [&](PF_InData& in, PF_ParamDef*[]) {
        SetProgressKeys(kProgress, FX_PROGRESS_FIT | FX_PROGRESS_WHOLE, &in, probe.PluginId());
    });
    EXPECT_EQ(KeyTimes(probe.Stream(kProgress)), (std::vector<int64_t>{ 20, 50 }));

    // Without a second layer the keys stay where the flags put them.
    probe.Stream(kSecondLayer).layerId = 0;
    probe.Run(0, [&](PF_InData& in, PF_ParamDef*[]) {
        SetProgressKeys(kProgress, FX_PROGRESS_FIT, &in, probe.PluginId());
    });
    EXPECT_EQ(KeyTimes(probe.Stream(kProgress)), (std::vector<int64_t>{ 0, 10 }));
}

TEST(SetProgressKeys, EaseCodeGivesTheInfluences)
{
    ProbeSession probe;
    ASSERT_TRUE(probe.Ready());
    // The low bits of the flags carry the ease code. Code 7 eases both ends of the run, with a
    // stronger influence on the first key.
    probe.Run(0, [&](PF_InData& in, PF_ParamDef*[]) { SetProgressKeys(kProgress, 7, &in, probe.PluginId()); });
    const auto& keys = probe.Stream(kProgress).keys;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_DOUBLE_EQ(keys[0].outEase[0].influence, 0.66);
    // Only the sides that face each other are eased. The outer sides have no segment next to them
    // and keep an influence of 0.
    EXPECT_DOUBLE_EQ(keys[0].inEase[0].influence, 0.0);
    EXPECT_DOUBLE_EQ(keys[1].inEase[0].influence, 0.33);
    EXPECT_DOUBLE_EQ(keys[1].outEase[0].influence, 0.0);
    EXPECT_EQ(keys[0].inType, AEGP_KeyInterp_BEZIER);
    EXPECT_EQ(keys[1].outType, AEGP_KeyInterp_BEZIER);
    EXPECT_EQ(keys[0].outEase[0].speed + keys[1].inEase[0].speed, 0.0);
    // The eased run starts slowly: a third of the way in, less than a third of the drop.
    EXPECT_GT(probe.host.ValueAt(probe.instance, kProgress, 3)[0], 100 - 100.0 / 3);

    // Code 2 eases only the second key; code 0 makes no interpolation or ease call.
    ProbeSession second;
    ASSERT_TRUE(second.Ready());
    second.Run(0, [&](PF_InData& in, PF_ParamDef*[]) { SetProgressKeys(kProgress, 2, &in, second.PluginId()); });
    EXPECT_EQ(second.Stream(kProgress).keys[0].inType, AEGP_KeyInterp_LINEAR);
    EXPECT_DOUBLE_EQ(second.Stream(kProgress).keys[1].inEase[0].influence, 0.66);

    ProbeSession plain;
    ASSERT_TRUE(plain.Ready());
    plain.Run(0, [&](PF_InData& in, PF_ParamDef*[]) { SetProgressKeys(kProgress, 0, &in, plain.PluginId()); });
    EXPECT_EQ(plain.Stream(kProgress).keys.size(), 2u);
    // Linear keys are what the host gives by default, so the plain run has no need of these calls.
    EXPECT_EQ(plain.host.Log().Count("set_keyframe_interpolation"), 0u);
    EXPECT_EQ(plain.host.Log().Count("set_keyframe_ease"), 0u);
}

TEST(SetProgressKeys, DoesNothingWhereItMustNot)
{
    for (FxHostKind kind : { FxHostKind::AfterEffects, FxHostKind::PremierePro }) {
        ProbeSession probe(kind);
        ASSERT_TRUE(probe.Ready());
        probe.host.SetKey(probe.instance, kProgress, 5, { 50, 0, 0, 0 });
        // Premiere gets an ID other than 0, so that its refusal comes from the host kind and not
        // from a missing ID.
        const AEGP_PluginID id = kind == FxHostKind::PremierePro ? 0x3A7 : probe.PluginId();
        probe.Run(0, [&](PF_InData& in, PF_ParamDef*[]) {
            // On Premiere a plain run must already be refused. After Effects would carry that one
            // out, so there ease code 10 is tried, which is not accepted.
            SetProgressKeys(kProgress, kind == FxHostKind::PremierePro ? 0 : 10, &in, id);
            SetProgressKeys(kProgress, 0, &in, 0);
            SetProgressKeys(0, 0, &in, id);
        });
        // The single old key proves that each refusal came before the step that clears the stream.
        EXPECT_EQ(probe.Stream(kProgress).keys.size(), 1u);
        EXPECT_EQ(probe.host.Log().Count("delete_keyframe"), 0u);
    }
}

} // namespace
