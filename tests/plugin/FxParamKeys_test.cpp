#include "plugin/FxParamKeys.h"

#include "StandInHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr AEGP_PluginID kPluginId = 42;
constexpr int kSlider = 7;

std::vector<int32_t> KeyTimes(const StandInHost::Stream& stream)
{
    std::vector<int32_t> times;
    for (const auto& key : stream.keys)
        times.push_back(key.time);
    return times;
}
std::vector<double> KeyValues(const StandInHost::Stream& stream)
{
    std::vector<double> values;
    for (const auto& key : stream.keys)
        values.push_back(key.value[0]);
    return values;
}
void AddKey(StandInHost::Stream& stream, int32_t time, double value)
{
    stream.keys.push_back({ time, { value, value + 1, value + 2, value + 3 } });
}
bool Logged(const StandInHost& host, const std::string& prefix)
{
    for (const auto& line : host.log)
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}
// Every handle and suite a call took is given back.
void ExpectNothingHeld(const StandInHost& host)
{
    EXPECT_EQ(host.openStreams, 0);
    EXPECT_EQ(host.openEffects, 0);
    EXPECT_EQ(host.openValues, 0);
    EXPECT_EQ(host.heldSuites, 0);
}

TEST(GetParamDef, CopiesTheArrayEntryOrChecksTheParameterOut)
{
    StandInHost host;
    host.slider = [](int32_t time) { return time * 0.5; };
    host.in.current_time = 900;
    PF_ParamDef def{};
    ASSERT_EQ(GetParamDef(kSlider, &host.in, &def, nullptr), 1);
    EXPECT_EQ(def.u.slider.value, 450.0);

    std::vector<PF_ParamDef> defs(12);
    std::vector<PF_ParamDef*> params;
    for (auto& d : defs)
        params.push_back(&d);
    defs[kSlider].u.slider.value = 3.25;
    ASSERT_EQ(GetParamDef(kSlider, &host.in, &def, params.data()), 1);
    EXPECT_EQ(def.u.slider.value, 3.25);
    EXPECT_EQ(host.checkouts, 1);

    EXPECT_EQ(GetParamDef(0, &host.in, &def, nullptr), 0);
    EXPECT_EQ(GetParamDef(kSlider, nullptr, &def, nullptr), 0);
    EXPECT_EQ(GetParamDef(12, &host.in, &def, params.data()), 0);  // past the instance's parameters
    host.failingCheckoutTimes = { 900 };
    EXPECT_EQ(GetParamDef(kSlider, &host.in, &def, nullptr), 0);
}

TEST(GetSliderIntegral, MeanOfTheSliderOverTheClip)
{
    const struct {
        const char* name;
        int32_t current, localStep, timeStep;
        std::set<int32_t> failing;
        int result;
        double value;  // the mean; the untouched value 99 when refused
        int checkouts;
    } cases[] = {
        { "at time 0 the value at time 0", 0, 100, 100, {}, 1, 10.0, 1 },
        { "every local step below the current time", 500, 100, 100, {}, 1, 10.0 + 200.0, 5 },
        { "the current time itself is not sampled", 501, 100, 100, {}, 1, 10.0 + 250.0, 6 },
        { "no local step: time 0 only", 500, 0, 100, {}, 1, 10.0, 1 },
        { "local step beyond the current time", 500, 600, 100, {}, 1, 10.0, 1 },
        { "a failed check-out ends the samples", 500, 100, 100, { 300 }, 1, 10.0 + 100.0, 4 },
        { "a failed first sample gives no mean", 500, 100, 100, { 0 }, 0, 99.0, 1 },
        { "negative current time", -100, 100, 100, {}, 0, 99.0, 0 },
        { "no time step", 500, 100, 0, {}, 0, 99.0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInHost host;
        host.slider = [](int32_t time) { return 10.0 + time; };
        host.in.current_time = c.current;
        host.in.local_time_step = c.localStep;
        host.in.time_step = c.timeStep;
        host.failingCheckoutTimes = c.failing;
        PF_ParamDef def{};
        def.u.slider.value = 99.0;
        EXPECT_EQ(GetSliderIntegral(kSlider, &host.in, &def), c.result);
        EXPECT_DOUBLE_EQ(def.u.slider.value, c.value);
        EXPECT_EQ(host.checkouts, c.checkouts);
    }
}

TEST(GetSliderIntegral, AFailedCheckInEndsTheSamplesAfterItsValue)
{
    StandInHost host;
    host.slider = [](int32_t time) { return 4.0 + time; };
    host.in.current_time = 1000;
    host.failing = { "checkin_param" };
    PF_ParamDef def{};
    ASSERT_EQ(GetSliderIntegral(kSlider, &host.in, &def), 1);
    EXPECT_EQ(def.u.slider.value, 4.0);
    EXPECT_EQ(host.checkouts, 1);
}

TEST(SetParamKeys, PremiereSetsTheCurrentValueByType)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        PF_ParamType type;
        FxKeyEntry entry;
        int32_t a, b, c, d;  // angle value / colour ARGB / point x, y / slider value x 1000
    } cases[] = {
        { "colour", PF_Param_COLOR, { 0, 1, 0.5, 0.25, 1 }, 255, 127, 63, 255 },
        { "colour out of range", PF_Param_COLOR, { 0, 2, -1, nan, 0.999 }, 255, 0, 0, 254 },
        { "angle rounds half away from zero", PF_Param_ANGLE, { 0, 12.5 + 0.5 / 65536, 0, 0, 0 }, 819201, 0, 0, 0 },
        { "negative angle", PF_Param_ANGLE, { 0, -0.5 / 65536, 0, 0, 0 }, -1, 0, 0, 0 },
        { "huge angle", PF_Param_ANGLE, { 0, 1e12, 0, 0, 0 }, INT32_MAX, 0, 0, 0 },
        { "point with half-size x", PF_Param_POINT, { 0, 10.5, 20, 0, 0 }, 344064, 1310720, 0, 0 },
        { "slider", PF_Param_FLOAT_SLIDER, { 0, 0.75, 0, 0, 0 }, 750, 0, 0, 0 },
        { "check box: only the changed flag", PF_Param_CHECKBOX, { 0, 1, 0, 0, 0 }, 0, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInHost host(true);
        host.in.downsample_x = { 1, 2 };
        host.in.downsample_y = { 0, 0 };
        std::vector<PF_ParamDef> defs(12);
        std::vector<PF_ParamDef*> params;
        for (auto& d : defs)
            params.push_back(&d);
        PF_ParamDef& def = defs[kSlider];
        def.param_type = c.type;
        EXPECT_EQ(SetParamKeys(kSlider, 3, &c.entry, &host.in, params.data(), kPluginId, 0, 1, 0), 0);
        EXPECT_EQ(def.uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
        switch (c.type) {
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
            EXPECT_EQ(std::lround(def.u.slider.value * 1000), c.a);
            break;
        default:
            EXPECT_EQ(def.u.checkbox.value, 0);
        }
        EXPECT_TRUE(host.log.empty());
    }
}

TEST(SetParamKeys, AfterEffectsReplacesTheKeyframes)
{
    const FxKeyEntry entries[3] = { { 0.0, 1, 0, 0, 0 }, { 0.5, 2, 0, 0, 0 }, { 1.5, 3, 0, 0, 0 } };
    const struct {
        const char* name;
        double start, span;
        int reverse;
        std::vector<int32_t> times;
        std::vector<double> values;
    } cases[] = {
        { "the whole layer", 0, 1, 0, { 0, 5000, 10000 }, { 1, 2, 3 } },
        { "a range of the layer", 0.2, 0.5, 0, { 2000, 4500, 7000 }, { 1, 2, 3 } },
        { "reversed", 0, 1, 1, { 0, 5000, 10000 }, { 3, 2, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInHost host;
        AddKey(host.streams[kSlider], 300, 9);
        AddKey(host.streams[kSlider], 600, 9);
        EXPECT_EQ(SetParamKeys(kSlider, 3, entries, &host.in, nullptr, kPluginId, c.start, c.span, c.reverse), 0);
        EXPECT_EQ(KeyTimes(host.streams[kSlider]), c.times);
        EXPECT_EQ(KeyValues(host.streams[kSlider]), c.values);
        EXPECT_EQ(host.log.front(), "DeleteKeyframe 1");
        ExpectNothingHeld(host);
    }
}

TEST(SetParamKeys, WithoutEntriesSetsTheStaticValue)
{
    StandInHost host;
    AddKey(host.streams[kSlider], 300, 9);
    const FxKeyEntry entry = { 0.3, 0.25, 0.5, 0.75, 1 };
    SetParamKeys(kSlider, 0, &entry, &host.in, nullptr, kPluginId, 0, 1, 0);
    EXPECT_TRUE(host.streams[kSlider].keys.empty());
    EXPECT_EQ(host.streams[kSlider].value[0], 0.25);
    EXPECT_EQ(host.streams[kSlider].value[3], 1.0);
    ExpectNothingHeld(host);
}

TEST(SetParamKeys, RefusedCallsLeaveTheHostAlone)
{
    StandInHost host;
    AddKey(host.streams[kSlider], 300, 9);
    std::vector<FxKeyEntry> entries(128);
    SetParamKeys(kSlider, 128, entries.data(), &host.in, nullptr, kPluginId, 0, 1, 0);
    SetParamKeys(kSlider, 1, nullptr, &host.in, nullptr, kPluginId, 0, 1, 0);
    SetParamKeys(0, 1, entries.data(), &host.in, nullptr, kPluginId, 0, 1, 0);
    SetParamKeys(kSlider, 1, entries.data(), &host.in, nullptr, 0, 0, 1, 0);
    EXPECT_TRUE(host.log.empty());
    // A failed insertion stops the rest; the keys deleted before stay deleted.
    host.failing = { "AEGP_InsertKeyframe" };
    SetParamKeys(kSlider, 2, entries.data(), &host.in, nullptr, kPluginId, 0, 1, 0);
    EXPECT_TRUE(host.streams[kSlider].keys.empty());
    ExpectNothingHeld(host);
}

TEST(GetParamKeys, WithoutKeysGivesTheValueAtTimeZero)
{
    StandInHost host;
    host.streams[kSlider].value[0] = 0.4;
    host.streams[kSlider].value[1] = 0.6;
    FxKeyEntry entries[FX_KEY_BUFFER_ENTRIES] = {};
    entries[0][0] = 7;
    EXPECT_EQ(GetParamKeys(kSlider, 0, entries, &host.in, kPluginId, 0, 1, 0), 0);
    EXPECT_EQ(entries[0][0], 0.0);
    EXPECT_EQ(entries[0][1], 0.4);
    EXPECT_EQ(entries[0][2], 0.6);
    ExpectNothingHeld(host);
}

struct Entry {
    double time, value;
    bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Entry& e) { return out << "(" << e.time << ", " << e.value << ")"; }

TEST(GetParamKeys, KeysAsFractionsOfTheLayerFittedToARange)
{
    // Keys of the 100-frame layer at frames 0, 30, 50, 80, 100 with values 1 to 5.
    const std::vector<std::pair<int32_t, double>> frameKeys = { { 0, 1 }, { 30, 2 }, { 50, 3 }, { 80, 4 }, { 100, 5 } };
    const struct {
        const char* name;
        std::vector<std::pair<int32_t, double>> keys;
        int autoscale;
        double start, span;
        int reverse;
        uint32_t keyScale;
        std::vector<Entry> entries;
    } cases[] = {
        { "whole layer", frameKeys, 1, 0, 1, 0, 3000, { { 0, 1 }, { .3, 2 }, { .5, 3 }, { .8, 4 }, { 1, 5 } } },
        { "key times in another scale", frameKeys, 1, 0, 1, 0, 600, { { 0, 1 }, { .3, 2 }, { .5, 3 }, { .8, 4 }, { 1, 5 } } },
        { "reversed", frameKeys, 1, 0, 1, 1, 3000, { { 0, 5 }, { .2, 4 }, { .5, 3 }, { .7, 2 }, { 1, 1 } } },
        { "first key after the start holds its value from 0", { { 20, 7 }, { 60, 8 } }, 1, 0, 1, 0, 3000,
          { { 0, 7 }, { .2, 7 }, { .6, 8 } } },
        { "range fit", frameKeys, 1, 0.2, 0.5, 0, 3000, { { 0, 1 }, { .2, 2 }, { .6, 3 }, { 1, 4 } } },
        { "range fit keeps the last entry at the range start", { { 0, 1 }, { 10, 2 }, { 40, 3 } }, 1, 0.2, 0.5, 0, 3000,
          { { 0, 2 }, { .4, 3 } } },
        { "range fit reversed", frameKeys, 1, 0.2, 0.5, 1, 3000, { { 0, 4 }, { .4, 3 }, { .8, 2 }, { 1, 1 } } },
        { "no fit with autoscale off", frameKeys, 0, 0.2, 0.5, 0, 3000, { { 0, 1 }, { .3, 2 }, { .5, 3 }, { .8, 4 }, { 1, 5 } } },
        { "no fit for span 0", frameKeys, 1, 0.2, 0, 0, 3000, { { 0, 1 }, { .3, 2 }, { .5, 3 }, { .8, 4 }, { 1, 5 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInHost host;
        host.keyTimeScale = c.keyScale;
        for (const auto& [frame, value] : c.keys)
            AddKey(host.streams[kSlider], StandInHost::Frames(frame), value);
        autoscale = c.autoscale;
        FxKeyEntry entries[FX_KEY_BUFFER_ENTRIES] = {};
        const int count = GetParamKeys(kSlider, 0, entries, &host.in, kPluginId, c.start, c.span, c.reverse);
        autoscale = 0;
        std::vector<Entry> got;
        for (int i = 0; i < count; ++i) {
            got.push_back({ std::round(entries[i][0] * 1e9) / 1e9, entries[i][1] });
            EXPECT_EQ(entries[i][2], entries[i][1] + 1);
        }
        EXPECT_EQ(got, c.entries);
        ExpectNothingHeld(host);
    }
}

TEST(GetParamKeys, LayerInPointAndRefusals)
{
    StandInHost host;
    host.layerIn = { 120, 600 };  // the layer starts at frame 6
    AddKey(host.streams[kSlider], StandInHost::Frames(6), 1);
    AddKey(host.streams[kSlider], StandInHost::Frames(56), 2);
    FxKeyEntry entries[FX_KEY_BUFFER_ENTRIES] = {};
    ASSERT_EQ(GetParamKeys(kSlider, 0, entries, &host.in, kPluginId, 0, 1, 0), 2);
    EXPECT_EQ(entries[1][0], 0.5);
    EXPECT_EQ(GetParamKeys(kSlider, 128, entries, &host.in, kPluginId, 0, 1, 0), 0);
    EXPECT_EQ(GetParamKeys(kSlider, 0, entries, &host.in, 0, 0, 1, 0), 0);
    EXPECT_EQ(GetParamKeys(kSlider, 0, nullptr, &host.in, kPluginId, 0, 1, 0), 0);
    EXPECT_EQ(GetParamNumKeys(kSlider, &host.in, kPluginId), 2);
    host.failing = { "AEGP_GetStreamNumKFs" };
    EXPECT_EQ(GetParamKeys(kSlider, 0, entries, &host.in, kPluginId, 0, 1, 0), 0);
    EXPECT_EQ(GetParamNumKeys(kSlider, &host.in, kPluginId), 0);
    ExpectNothingHeld(host);
}

TEST(GetParamNumKeys, NothingWithoutTheKeyframeSuites)
{
    StandInHost host(true);
    host.missingSuites = { kAEGPKeyframeSuite };
    AddKey(host.streams[kSlider], 0, 1);
    EXPECT_EQ(GetParamNumKeys(kSlider, &host.in, kPluginId), 0);
    EXPECT_EQ(GetParamNumKeys(0, &host.in, kPluginId), 0);
    ExpectNothingHeld(host);
}

TEST(SetProgressKeys, PutsTheTwoKeyProgressRunOnTheLayer)
{
    const struct {
        const char* name;
        uint32_t flags;
        std::vector<int32_t> frames;
        std::vector<double> values;
    } cases[] = {
        { "in-transition", 0, { 0, 10 }, { 100, 0 } },
        { "out-transition", FX_PROGRESS_OUT, { 90, 100 }, { 0, 100 } },
        { "whole layer (bit 28)", FX_PROGRESS_WHOLE, { 0, 100 }, { 100, 0 } },
        { "whole layer (bits 29-30 = 01)", FX_PROGRESS_WHOLE_ALT | FX_PROGRESS_OUT, { 0, 100 }, { 0, 100 } },
        { "bits 29-30 = 11 fit, not whole", 0x60000000, { 20, 100 }, { 100, 0 } },
        { "fitted to the second layer", FX_PROGRESS_FIT, { 20, 100 }, { 100, 0 } },
        { "out-transition fitted", FX_PROGRESS_FIT | FX_PROGRESS_OUT, { 20, 100 }, { 0, 100 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInHost host;
        AddKey(host.streams[kSlider], 500, 50);
        // The second layer starts 20 frames into the effect layer and ends after it.
        host.streams[4].layer = 3;
        host.compLayers[3] = { { 2000, 3000 }, { 20000, 3000 } };
        EXPECT_EQ(SetProgressKeys(kSlider, c.flags, &host.in, kPluginId), 0);
        std::vector<int32_t> frames;
        for (int32_t time : KeyTimes(host.streams[kSlider]))
            frames.push_back(time / 100);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(KeyValues(host.streams[kSlider]), c.values);
        EXPECT_EQ(host.streams[kSlider].keys.front().value[3], c.values.front());
        ExpectNothingHeld(host);
    }
}

TEST(SetProgressKeys, FitFollowsTheLayerInPointAndNeedsASecondLayer)
{
    StandInHost host;
    host.layerIn = { 120, 600 };       // frame 6
    host.layerStartInComp = -600;      // layer time = comp time + 6 frames
    host.streams[4].layer = 3;
    host.compLayers[3] = { { 1400, 3000 }, { 3000, 3000 } };  // comp frames 14 to 44: layer frames 20 to 50
    SetProgressKeys(kSlider, FX_PROGRESS_FIT | FX_PROGRESS_WHOLE, &host.in, kPluginId);
    EXPECT_EQ(KeyTimes(host.streams[kSlider]), (std::vector<int32_t>{ 2000, 5000 }));

    host.streams[4].layer = 0;
    SetProgressKeys(kSlider, FX_PROGRESS_FIT, &host.in, kPluginId);
    EXPECT_EQ(KeyTimes(host.streams[kSlider]), (std::vector<int32_t>{ 600, 600 + 1000 }));
    ExpectNothingHeld(host);
}

TEST(SetProgressKeys, EaseCodeGivesTheInfluences)
{
    StandInHost host;
    SetProgressKeys(kSlider, 7, &host.in, kPluginId);
    const auto& keys = host.streams[kSlider].keys;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_DOUBLE_EQ(keys[0].out.influence, 0.66);
    EXPECT_DOUBLE_EQ(keys[0].in.influence, 0.0);
    EXPECT_DOUBLE_EQ(keys[1].in.influence, 0.33);
    EXPECT_DOUBLE_EQ(keys[1].out.influence, 0.0);
    EXPECT_EQ(keys[0].inType, AEGP_KeyInterp_BEZIER);
    EXPECT_EQ(keys[1].outType, AEGP_KeyInterp_BEZIER);
    EXPECT_EQ(keys[0].in.speed + keys[0].out.speed + keys[1].in.speed + keys[1].out.speed, 0.0);

    // Code 2 eases only the second key; code 0 makes no interpolation or ease call.
    StandInHost second;
    SetProgressKeys(kSlider, 2, &second.in, kPluginId);
    EXPECT_EQ(second.streams[kSlider].keys[0].inType, AEGP_KeyInterp_LINEAR);
    EXPECT_DOUBLE_EQ(second.streams[kSlider].keys[1].in.influence, 0.66);

    StandInHost plain;
    SetProgressKeys(kSlider, 0, &plain.in, kPluginId);
    EXPECT_EQ(plain.streams[kSlider].keys.size(), 2u);
    EXPECT_FALSE(Logged(plain, "SetKeyframeInterpolation"));
    EXPECT_FALSE(Logged(plain, "SetKeyframeTemporalEase"));
}

TEST(SetProgressKeys, DoesNothingWhereItMustNot)
{
    for (bool premiere : { false, true }) {
        StandInHost host(premiere);
        AddKey(host.streams[kSlider], 500, 50);
        SetProgressKeys(kSlider, premiere ? 0 : 10, &host.in, kPluginId);
        SetProgressKeys(kSlider, 0, &host.in, 0);
        SetProgressKeys(0, 0, &host.in, kPluginId);
        EXPECT_TRUE(host.log.empty());
        EXPECT_EQ(host.streams[kSlider].keys.size(), 1u);
    }
}

} // namespace
