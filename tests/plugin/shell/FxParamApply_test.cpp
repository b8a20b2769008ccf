// Applying a preset's description to the host parameters: each kind's inverse conversion in
// both hosts, keyframes placed in the progress window, the gradient-map reference with the
// re-render bump, presets that lack parameters, and round trips through the preset reading.
#include "support/ParamSession.h"

#include "plugin/params/FxParamApply.h"
#include "plugin/commands/FxSequenceData.h"
#include "plugin/commands/FxShell.h"

#include <cmath>

namespace {

const std::string kPoint = "<UIControl>point</UIControl>";
const std::string kOffset = "<UIControl>offset</UIControl>";

// A preset description: parameter elements holding their values.
std::string Values(const std::string& name, const std::vector<std::string>& values)
{
    // One element per column, v0, v1 and so on, each with a single Key0 and HaveKeys false, so two
    // values make a two-column parameter without animation.
    std::string data;
    for (size_t j = 0; j < values.size(); ++j)
        data += "<v" + std::to_string(j) + " HaveKeys=\"false\"><Key0 V=\"" + values[j] + "\"/></v" + std::to_string(j) + ">";
    return "<" + name + "><Data>" + data + "</Data></" + name + ">";
}

// UpdateUI as a command runs it: with the host's parameter array, whose changed values the
// host keeps afterwards.
int Apply(ParamSession& p, const std::string& text, PF_OutData* out = nullptr)
{
    // Stands in for the output record when a test passes none and so does not look at the flags.
    PF_OutData local{};
    return p.Command([&](PF_InData& in, PF_ParamDef** array) {
        return UpdateUI(&in, out ? out : &local, array, text.c_str(), 0);
    });
}

// Reads a parameter back by name in the host's own units. A colour comes back as alpha, red,
// green, blue, so index 1 is red.
std::array<double, 4> At(ParamSession& p, const std::string& name, int64_t time = 0)
{
    return p.Host().ValueAt(p.s.instance, p.Index(name), time);
}

// The order matters as much as the kinds. Glow comes straight after Tint, whose rgb control has no
// alpha parameter, and Last closes the list, so a parameter counted once too often or too seldom
// shows up as a wrong value further down.
const std::string kKinds = Param("Amount", "float", "slider") + Param("Raw", "float", "slider", "<UIFlags>float_only</UIFlags>") +
    Param("Missing", "float", "slider") + Param("Centre", "float", "slider", kPoint + Range("0", "1"), Vector(2)) +
    Param("Shift", "float", "slider", kOffset + Range("-1", "1"), Vector(2)) +
    Param("Mode", "int", "menu", "<UIItems v0=\"A\" v1=\"B\" v2=\"C\"/>") + Param("Box", "int", "option") +
    Param("Turn", "float", "angle") + Param("Tint", "float", "color", "<UIControl>rgb</UIControl>", Vector(4)) +
    Param("Glow", "float", "color", "", Vector(4)) + Param("Last", "float", "slider");

TEST(UpdateUI, SetsEachKindByTheInverseOfItsReadingInBothHosts)
{
    // Values as the description keeps them: sliders as fractions of 100, points as fractions of
    // the layer, pop-ups counted from 0, angles in turns. Missing is left out on purpose.
    const std::string preset = Description(Values("Amount", {"0.25"}) + Values("Raw", {"0.25"}) +
        Values("Centre", {"0.5", "0.5"}) + Values("Shift", {"0", "0"}) + Values("Mode", {"0"}) + Values("Box", {"1"}) +
        Values("Turn", {"0.25"}) + Values("Tint", {"0.2", "0.4", "0.4", "0.1"}) +
        Values("Glow", {"1", "0", "0", "0.5"}) + Values("Last", {"0.75"}));
    for (const FxHostKind kind : {FxHostKind::AfterEffects, FxHostKind::PremierePro}) {
        ParamSession p(kKinds, kind);
        ASSERT_TRUE(p.ready);
        // Missing must keep this 33, since the preset has no element for it. Mode starts on item 3
        // so that the expected item 1 can come from nothing but the preset.
        p.Set("Missing", {33});
        p.Set("Mode", {3});
        ASSERT_EQ(Apply(p, preset), 1);
        // The slider turns 0.25 into 25, while float_only keeps the number as it is.
        EXPECT_DOUBLE_EQ(At(p, "Amount")[0], 25);
        EXPECT_DOUBLE_EQ(At(p, "Raw")[0], 0.25);
        EXPECT_DOUBLE_EQ(At(p, "Missing")[0], 33);
        EXPECT_NEAR(At(p, "Centre")[0], 960, 1e-3);
        EXPECT_NEAR(At(p, "Centre")[1], 540, 1e-3);
        // The offset's range is -1 to 1, so its 0 is the middle of the layer: 960 of 1920 and 540
        // of 1080.
        EXPECT_NEAR(At(p, "Shift")[0], 960, 1e-3);
        EXPECT_NEAR(At(p, "Shift")[1], 540, 1e-3);
        EXPECT_EQ(At(p, "Mode")[0], 1);
        EXPECT_EQ(At(p, "Box")[0], 1);
        EXPECT_NEAR(At(p, "Turn")[0], 90, 1e-4);
        // An "RGB" colour of four columns has no alpha control: the next colour follows it.
        EXPECT_NEAR(At(p, "Tint")[1], 0.2, 1.5 / 255);
        // Blue is the third column, 0.4. The fourth, 0.1, has no control to go to and must not
        // spill into Glow.
        EXPECT_NEAR(At(p, "Tint")[3], 0.4, 1.5 / 255);
        EXPECT_NEAR(At(p, "Glow")[1], 1, 1e-9);
        // Glow has no rgb control, so its fourth column sets the Alpha parameter that follows it.
        EXPECT_DOUBLE_EQ(At(p, "Alpha")[0], 0.5);
        EXPECT_DOUBLE_EQ(At(p, "Last")[0], 75);
    }
}

// A preset holds a pop-up's 0-based item; the menu keeps it among its own three.
TEST(UpdateUI, APopUpValueIsItsZeroBasedItemKeptWithinTheMenu)
{
    // Stored value and expected menu item. Values inside the menu gain one, so 1 becomes item 2; 7
    // is held at the last item, 3, and -1 at the first, 1.
    const std::pair<const char*, int> cases[] = {{"2", 3}, {"1", 2}, {"0", 1}, {"7", 3}, {"-1", 1}};
    for (const FxHostKind kind : {FxHostKind::AfterEffects, FxHostKind::PremierePro}) {
        ParamSession p(Param("Mode", "int", "menu", "<UIItems v0=\"A\" v1=\"B\" v2=\"C\"/>"), kind);
        ASSERT_TRUE(p.ready);
        for (const auto& [stored, item] : cases) {
            // Start from an item other than the expected one, so that a preset value that is
            // ignored cannot pass.
            p.Set("Mode", {item == 2 ? 3.0 : 2.0});
            ASSERT_EQ(Apply(p, Description(Values("Mode", {stored}))), 1);
            EXPECT_EQ(At(p, "Mode")[0], item) << stored << (kind == FxHostKind::PremierePro ? " in Premiere" : "");
        }
    }
}

// An offset of an empty range lands where the preset's form says: halved in presets marked as
// stored, as rendered in presets written before the mark. A saved preset comes back in place.
TEST(UpdateUI, AnOffsetOfAnEmptyRangeLandsWhereThePresetsFormPutsIt)
{
    const std::string marked = "<OffsetPoints>stored</OffsetPoints>";
    struct Case {
        std::string globals, x, y;
        double atX, atY;
    };
    // A marked preset is doubled on the way in: 0.25 gives 0.5 of 1920, which is 960, and 0.125
    // gives 0.25 of 1080, which is 270. Without the mark the fraction is used directly, so 0.25
    // gives 480. A mark with another text counts as no mark.
    const Case cases[] = {
        {marked, "0.25", "0.25", 960, 540},
        {marked, "0.5", "0.125", 1920, 270},
        {"", "0.5", "0.5", 960, 540},
        {"", "0.25", "0.75", 480, 810},
        {"<OffsetPoints>other</OffsetPoints>", "0.25", "0.25", 480, 270},
    };
    for (const FxHostKind kind : {FxHostKind::AfterEffects, FxHostKind::PremierePro}) {
        // Both ends of the range are 1, which makes it empty.
        ParamSession p(Param("Shift", "float", "slider", kOffset + Range("1", "1"), Vector(2)), kind);
        ASSERT_TRUE(p.ready);
        for (const Case& c : cases) {
            ASSERT_EQ(Apply(p, Description(Values("Shift", {c.x, c.y}), c.globals)), 1);
            EXPECT_NEAR(At(p, "Shift")[0], c.atX, 1e-3) << c.globals << " " << c.x;
            EXPECT_NEAR(At(p, "Shift")[1], c.atY, 1e-3) << c.globals << " " << c.y;
        }
        // The round trip: read the settings into a preset text, move the point away, then apply
        // that text. Halving on saving and doubling on applying have to cancel out for the point
        // to return to 480, 810.
        p.Set("Shift", {480, 810});
        ASSERT_GT(p.Settings(), 0);
        const std::string saved = BlockText(p.block.data(), p.block.size());
        p.Set("Shift", {0, 0});
        ASSERT_EQ(Apply(p, saved), 1);
        EXPECT_NEAR(At(p, "Shift")[0], 480, 1e-3);
        EXPECT_NEAR(At(p, "Shift")[1], 810, 1e-3);
    }
}

TEST(UpdateUI, SavedKeyframesComeBackInAfterEffects)
{
    // This global outlives a test, and reading progress in Premiere can leave it at 1, so it is
    // cleared before the settings are read.
    rprogress = 0;
    ParamSession p(Param("Amount", "float", "slider") + Param("Centre", "float", "slider", kPoint + Range("0", "1"), Vector(2)) +
        Param("Glow", "float", "color", "", Vector(4)) + Param("Turn", "float", "angle"));
    ASSERT_TRUE(p.ready);
    FxHost& host = p.Host();
    const struct {
        const char* name;
        int64_t time;
        std::array<double, 4> value;
    } keys[] = {
        {"Amount", 0, {10}}, {"Amount", 40, {60}}, {"Amount", 100, {20}},
        {"Centre", 0, {0, 1080}}, {"Centre", 50, {1920, 0}},
        {"Glow", 0, {1, 1, 0, 0}}, {"Glow", 100, {1, 0, 0, 1}},
        {"Alpha", 0, {0.25}}, {"Alpha", 80, {1}},
        {"Turn", 20, {45}}, {"Turn", 100, {180}},
    };
    for (const auto& k : keys)
        host.SetKey(p.s.instance, p.Index(k.name), k.time, k.value);
    ASSERT_GT(p.Settings(), 0);
    const std::string text = BlockText(p.block.data(), p.block.size());
    // Keep a copy of the keys, then empty every parameter, keys and resting value alike. What is
    // found afterwards can then come from the preset text alone.
    std::vector<std::vector<FxHostKeyframe>> saved;
    for (FxHostParam& param : p.s.instance->params) {
        saved.push_back(param.stream.keys);
        param.stream.keys.clear();
        param.stream.staticValue = {};
    }
    ASSERT_EQ(Apply(p, text), 1);
    // Starts past the parameters that the tests address by fixed number, such as the progress
    // slider at 5 and its pop-up at 6.
    for (size_t i = 7; i < saved.size(); ++i) {
        const std::vector<FxHostKeyframe>& now = p.s.instance->params[i].stream.keys;
        // A first key after the layer's start comes back with one more key at the start.
        const size_t extra = !saved[i].empty() && saved[i][0].time > 0 ? 1 : 0;
        // Turn is the case with an extra key: its first key is at 20, so its two saved keys come
        // back as three.
        ASSERT_EQ(now.size(), saved[i].size() + extra) << i;
        for (size_t k = 0; k < saved[i].size(); ++k) {
            EXPECT_EQ(now[k + extra].time, saved[i][k].time) << i << " " << k;
            // Times must match exactly. Values have been through decimal text and a change of
            // units, so they get a small tolerance.
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(now[k + extra].value[size_t(c)], saved[i][k].value[size_t(c)], 0.06) << i << " " << k << " " << c;
        }
    }
}

TEST(UpdateUI, KeysLandInTheProgressWindow)
{
    rprogress = 0;
    ParamSession p(Param("Move", "float", "slider", "<UIControl>main_progress</UIControl>") + Param("Amount", "float", "slider"));
    ASSERT_TRUE(p.ready);
    // The preset's keys run over the whole of its own time, 0 to 1, and the window decides where
    // they land in the layer.
    const std::string preset = Description("<Amount><Data><v0 HaveKeys=\"true\"><Key0 V=\"0\" T=\"0\"/>"
                                           "<Key1 V=\"1\" T=\"1\"/></v0></Data></Amount>");
    struct Case {
        double first, second;
        int64_t time0, time1;
        double value0;
    };
    // Progress keys at 20 % and 70 % of the layer; falling progress reverses the preset's keys.
    const Case cases[] = {{0, 100, 20, 70, 0}, {100, 0, 20, 70, 100}};
    // Auto-scale is a global switch, so it is put back to 0 before the last check.
    autoscale = 1;
    for (const Case& c : cases) {
        // Drop the previous case's progress keys, or the new ones would be added to them.
        p.s.instance->params[5].stream.keys.clear();
        p.Host().SetKey(p.s.instance, 5, 20, {c.first});
        p.Host().SetKey(p.s.instance, 5, 70, {c.second});
        ASSERT_EQ(Apply(p, preset), 1);
        const std::vector<FxHostKeyframe>& keys = p.s.instance->params[size_t(p.Index("Amount"))].stream.keys;
        ASSERT_EQ(keys.size(), 2u);
        // The window is 20 to 70, so preset time 0 lands on 20 and time 1 on 20 + 50. With falling
        // progress the preset's last key comes first, which puts its value 1, shown as 100, at 20.
        EXPECT_EQ(keys[0].time, c.time0);
        EXPECT_EQ(keys[1].time, c.time1);
        EXPECT_DOUBLE_EQ(keys[0].value[0], c.value0);
    }
    autoscale = 0;
    // Without auto-scale the keys span the layer.
    ASSERT_EQ(Apply(p, preset), 1);
    // The falling progress keys are still in place, so this also shows that they count for nothing
    // while auto-scale is off.
    EXPECT_EQ(p.s.instance->params[size_t(p.Index("Amount"))].stream.keys.back().time, 100);
}

TEST(UpdateUI, AGradientMapReferenceIsCutAndMakesTheHostRenderAgain)
{
    ParamSession p(Param("Map", "int", "ctarle") + Param("Amount", "float", "slider"));
    ASSERT_TRUE(p.ready);
    // Longer than the sequence record takes: the first 259 characters are kept.
    const std::string reference(300, 'r');
    // Parameter 3 is the hidden value that is bumped. From 98 the first apply gives 99 and the
    // second wraps round to 0, so the value differs after each apply.
    p.Set(3, {98});
    std::vector<double> bumps;
    for (int n = 0; n < 2; ++n) {
        // A fresh record on each pass, so that the flag belongs to this apply and is not left over
        // from the one before.
        PF_OutData out{};
        ASSERT_EQ(Apply(p, Description(Values("Map", {reference}) + Values("Amount", {"0.5"})), &out), 1);
        EXPECT_TRUE(out.out_flags & PF_OutFlag_FORCE_RERENDER);
        bumps.push_back(p.Host().ValueAt(p.s.instance, 3, 0)[0]);
    }
    EXPECT_EQ(bumps, (std::vector<double>{99, 0}));
    // The record pointer below looks into these bytes, so the vector has to stay alive as long as
    // the record is read.
    const std::vector<uint8_t> sequence = p.s.Sequence();
    const auto* record = reinterpret_cast<const my_sequence_data*>(sequence.data());
    EXPECT_EQ(std::string(record->tarle), reference.substr(0, 259));
    // A preset without the map leaves the reference and the hidden value alone.
    PF_OutData out{};
    ASSERT_EQ(Apply(p, Description(Values("Amount", {"0.5"})), &out), 1);
    EXPECT_FALSE(out.out_flags & PF_OutFlag_FORCE_RERENDER);
    EXPECT_EQ(p.Host().ValueAt(p.s.instance, 3, 0)[0], 0);
}

TEST(UpdateUI, TextThatIsNotXmlAppliesNothing)
{
    ParamSession p(Param("Amount", "float", "slider"));
    ASSERT_TRUE(p.ready);
    p.Set("Amount", {40});
    // The elements are not closed, so parsing fails. The result is 0 instead of 1, and the slider
    // keeps its 40.
    EXPECT_EQ(Apply(p, "<Qivra><Effect>"), 0);
    EXPECT_EQ(At(p, "Amount")[0], 40);
}

} // namespace
