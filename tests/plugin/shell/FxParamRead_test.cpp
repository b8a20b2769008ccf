// Reading the host's values into the description: the text form of every control kind, the
// progress curves, defaults for values that cannot be read, and the frame block's failure.
#include "support/ParamSession.h"

#include "plugin/commands/FxSequenceData.h"
#include "plugin/commands/FxShell.h"

#include <cstring>

namespace {

const std::string kPoint = "<UIControl>point</UIControl>";
const std::string kOffset = "<UIControl>offset</UIControl>";

TEST(GetTData, WritesEveryControlKindInItsTextForm)
{
    const std::string topic = "<UITopic>_TOPIC:Look;help;TWIRL2</UITopic>";
    ParamSession p(Param("Amount", "float", "slider", topic) + Param("Raw", "float", "slider", "<UIFlags>x float_only</UIFlags>") +
        Param("Tint", "float", "color", "", Vector(3)) + Param("Red", "float", "color", "", Vector(3)) +
        Param("Turn", "float", "angle") + Param("Centre", "float", "slider", kPoint + Range("0", "1"), Vector(2)) +
        Param("Shift", "float", "slider", kOffset + Range("0", "1"), Vector(2)) +
        Param("Spread", "float", "slider", kPoint + Range("-1", "1"), Vector(2)) +
        Param("Flat", "float", "slider", kPoint + Range("1", "1"), Vector(2)) +
        Param("Mode", "int", "menu", "<UIItems v0=\"A\" v1=\"B\" v2=\"C\"/>") + Param("Box", "int", "option"));
    ASSERT_TRUE(p.ready);
    p.Set("Amount", {50});
    p.Set("Raw", {50});
    // The host's order is alpha, red, green, blue, while the text has red, green, blue. With three
    // columns the alpha is dropped.
    p.Set("Tint", {1, 128 / 255.0, 0, 1});
    // A very small part, to check the precision: 1/255 is written as 0.003922 and not rounded to
    // three decimals.
    p.Set("Red", {1, 1 / 255.0, 0, 0});
    p.Set("Turn", {90});
    // The same point, the middle of a 1920 x 1080 layer, is given to four parameters that differ
    // in control and range, so any difference in their text comes from those two.
    for (const char* point : {"Centre", "Shift", "Spread", "Flat"})
        p.Set(point, {960, 540});
    p.Set("Mode", {3});
    p.Set("Box", {7});
    struct Case {
        const char* name;
        int slot;
        const char* text;
    };
    // The middle is 0.5 for the range 0 to 1 and 0 for -1 to 1. An offset is halved as well,
    // giving 0.25, and the empty range of Flat leaves the plain fraction 0.5. The pop-up's item 3
    // is written as 2, counted from 0, and the option's 7 becomes 1 because it is on or off.
    const Case cases[] = {
        {"Amount", 0, "0.500"}, {"Raw", 0, "50.000"}, {"Tint", 0, "0.502"}, {"Tint", 1, "0"}, {"Tint", 2, "1"},
        {"Red", 0, "0.003922"}, {"Turn", 0, "0.250"}, {"Centre", 0, "0.5"}, {"Centre", 1, "0.5"}, {"Shift", 0, "0.25"},
        {"Shift", 1, "0.25"}, {"Spread", 0, "0"}, {"Spread", 1, "0"}, {"Flat", 0, "0.5"}, {"Mode", 0, "2"},
        {"Box", 0, "1"},
    };
    // The smart render checks the values out; the render command hands the array over.
    for (const bool array : {false, true}) {
        ASSERT_GT(p.Frame(10, array), 0);
        for (const Case& c : cases) {
            const DescValue value = p.Value(c.name, c.slot);
            EXPECT_EQ(value.v, c.text) << c.name << " " << c.slot << " array " << array;
            // A frame's block holds the values of one moment, so nothing is marked as keyed.
            EXPECT_FALSE(value.keyed) << c.name;
        }
    }
    // Each value that was checked out has been handed back to the host.
    EXPECT_EQ(p.Host().OutstandingCheckouts(), 0);
}

TEST(GetTData, ProgressFollowsThePopupsCurveInPremiere)
{
    const std::string params = Param("Move", "float", "slider", "<UIControl>main_progress</UIControl>");
    ParamSession p(params, FxHostKind::PremierePro);
    ASSERT_TRUE(p.ready);
    // Parameter 5 is the main progress slider and 6 its curve pop-up. The slider's 30 differs from
    // the frame's 25, so the text shows which of the two was used.
    p.Set(5, {30});
    struct Case {
        int popup;
        const char* text;
    };
    // Item 1 takes the slider, 0.300, and item 3 the time, frame 25 of 100, as 0.250. Item 4 eases
    // the time with a cosine: (1 - cos(0.25 pi)) / 2 is 0.146. Items 5 and 6 are further curves.
    const Case cases[] = {{4, "0.146"}, {5, "0.224"}, {6, "0.172"}, {3, "0.250"}, {1, "0.300"}};
    for (const Case& c : cases) {
        p.Set(6, {double(c.popup)});
        ASSERT_GT(p.Frame(25), 0);
        EXPECT_EQ(p.Text("Move", 0), c.text) << c.popup;
    }
    // Without a clip length the slider's 0 to 100 stands for the time.
    p.Host().SetTotalTime(0);
    p.Set(5, {25});
    p.Set(6, {4});
    // Frame 60 is far from the slider's 25, and through the same curve it would give about 0.655,
    // so 0.146 shows that the slider was taken.
    ASSERT_GT(p.Frame(60), 0);
    EXPECT_EQ(p.Text("Move", 0), "0.146");

    // After Effects takes the slider as it stands.
    ParamSession ae(params);
    // Same slider, pop-up and frame as the first Premiere case, so the host alone makes the
    // difference.
    ASSERT_TRUE(ae.ready);
    ae.Set(5, {30});
    ae.Set(6, {4});
    ASSERT_GT(ae.Frame(25), 0);
    EXPECT_EQ(ae.Text("Move", 0), "0.300");
}

TEST(GetTData, PremierePointsTakeTheRenderedLayersSize)
{
    ParamSession p(Param("Centre", "float", "slider", kPoint + Range("0", "1"), Vector(2)), FxHostKind::PremierePro);
    ASSERT_TRUE(p.ready);
    p.Set("Centre", {960, 540});
    // A half-size input (960 x 540) from the render command; without it the layer's size.
    ASSERT_GT(p.Frame(0, true, (540 << 16) | 960), 0);
    EXPECT_EQ(p.Text("Centre", 0), "1");
    EXPECT_EQ(p.Text("Centre", 1), "1");
    ASSERT_GT(p.Frame(0, true, 0), 0);
    EXPECT_EQ(p.Text("Centre", 0), "0.5");
}

// Runs the reader with options of the test's choosing over the session's description.
CFxXML& ReadWith(ParamSession& p, const FxReadOptions& options, int frame)
{
    // The frame is set before the host's input record is made, since the reader works from that
    // record.
    p.Host().SetFrame(frame);
    PF_InData in = p.In();
    // The result lives in the session and the next call replaces it, so a reference returned
    // earlier must not be used after that.
    p.doc = std::make_unique<CFxXML>();
    const my_global_data global = p.s.Global();
    // The description has to be loaded first, because the reader fills its values into the
    // parameters found there.
    p.doc->Load(global.description);
    CFxParamReader(&in, nullptr, options, nullptr).Read(*p.doc, "");
    return *p.doc;
}

TEST(GetTData, BuildOptionsOffsetAnglesAndTakeProgressAsRead)
{
    ParamSession p(Param("Turn", "float", "angle") + Param("Dial", "float", "angle", "<UISubType>ctarle</UISubType>") +
            Param("Move", "float", "slider", "<UIControl>progress</UIControl>"),
        FxHostKind::PremierePro);
    ASSERT_TRUE(p.ready);
    p.Set("Turn", {90});
    p.Set("Dial", {90});
    p.Set("Move", {30});
    p.Set(6, {4});
    FxReadOptions options;
    options.premiere = true;
    // The offset moves a plain angle by a quarter turn, so 90 degrees reads as 0.000. The ctarle
    // angle is exempt and keeps 0.250.
    options.addangle = 1;
    // With the curve off, the slider's 30 is read as it stands even in Premiere. Turned on below,
    // item 4 at frame 25 gives 0.146 again.
    options.progressCurve = false;  // the effect build
    CFxXML& doc = ReadWith(p, options, 25);
    EXPECT_EQ(ValueOf(doc, "Turn", 0).v, "0.000");
    EXPECT_EQ(ValueOf(doc, "Dial", 0).v, "0.250");
    EXPECT_EQ(ValueOf(doc, "Move", 0).v, "0.300");
    options.progressCurve = true;
    EXPECT_EQ(ValueOf(ReadWith(p, options, 25), "Move", 0).v, "0.146");
    // Reading a progress parameter in Premiere leaves this global set, which is why other tests
    // clear it before they start.
    EXPECT_EQ(rprogress, 1);
}

TEST(GetTData, AValueThatCannotBeReadTakesTheParametersDefault)
{
    // Each default differs from the value set below, so the text tells whether the value was read
    // or replaced.
    ParamSession p(Param("First", "float", "slider", "<Default v0=\"0.100\"/>") +
        Param("Second", "float", "slider", "<Default v0=\"0.300\"/>") +
        Param("Spin", "float", "auto_random", "<UIControl>menu</UIControl>" + Range("-1", "1")));
    ASSERT_TRUE(p.ready);
    p.Set("First", {80});
    p.Set("Second", {90});
    // Makes the checkout of this one parameter fail. First must still be read properly, so a
    // failure stays with its own parameter.
    p.Host().Faults().failCheckoutIndex = p.Index("Second");
    ASSERT_GT(p.Frame(10), 0);
    EXPECT_EQ(p.Text("First", 0), "0.800");
    EXPECT_EQ(p.Text("Second", 0), "0.300");
    // The random parameter keeps its starting values for what it cannot read.
    p.Host().Faults().failCheckoutIndex = p.Index("Speed");
    // Spin is one description parameter fed by four controls: Randomize, Speed, Density and Style,
    // in value order. With Speed failing, value 1 stays at its starting 0.500 while the others are
    // read: 20 gives 0.200, and item 3 gives 2.
    p.Set("Randomize", {0});
    p.Set("Density", {20});
    p.Set("Style", {3});
    ASSERT_GT(p.Frame(10), 0);
    EXPECT_EQ(p.Text("Spin", 0), "0.000");
    EXPECT_EQ(p.Text("Spin", 1), "0.500");
    EXPECT_EQ(p.Text("Spin", 2), "0.200");
    EXPECT_EQ(p.Text("Spin", 3), "2.000");
}

TEST(GetTData, IntegratingSlidersAverageOverTheClip)
{
    // Spin has no menu control here, so it gets no Style pop-up, unlike the one in the test
    // before.
    ParamSession p(Param("Drift", "float", "slider", "<Interpolation>integrate</Interpolation>") +
        Param("Spin", "float", "auto_random"));
    ASSERT_TRUE(p.ready);
    const int drift = p.Index("Drift");
    // A straight ramp from 0 to 100, worth 50 at frame 50. Read directly that would be 0.500;
    // integrated, the frames before it are averaged, (0 + 49) / 2 = 24.5, which gives 0.245.
    p.Host().SetKey(p.s.instance, drift, 0, {0});
    p.Host().SetKey(p.s.instance, drift, 100, {100});
    p.Set("Randomize", {0});
    p.Host().SetKey(p.s.instance, p.Index("Speed"), 0, {0});
    p.Host().SetKey(p.s.instance, p.Index("Speed"), 100, {100});
    ASSERT_GT(p.Frame(50), 0);
    // The mean of 0, 1, ... 49.
    EXPECT_EQ(p.Text("Drift", 0), "0.245");
    // Without randomness the speed is read as it stands; no style pop-up leaves value 3 at 0.
    EXPECT_EQ(p.Text("Spin", 1), "0.500");
    EXPECT_EQ(p.Text("Spin", 3), "0.000");
    // Any randomness switches the speed from its present value to its average, so the same ramp
    // now gives 0.245 instead of 0.500.
    p.Set("Randomize", {50});
    ASSERT_GT(p.Frame(50), 0);
    EXPECT_EQ(p.Text("Spin", 1), "0.245");
}

TEST(GetTData, CarriesTheGradientMapReference)
{
    ParamSession p(Param("Map", "int", "ctarle") + Param("Amount", "float", "slider"));
    ASSERT_TRUE(p.ready);
    // The reference is kept in the sequence record and not in a host parameter, so it is written
    // there directly, while the handle is locked, and before the frame is read.
    auto* record = static_cast<my_sequence_data*>(p.Host().LockHandle(p.s.instance->sequenceData));
    std::strcpy(record->tarle, "/maps/Iris.trg");
    p.Host().UnlockHandle(p.s.instance->sequenceData);
    p.Set("Amount", {20});
    ASSERT_GT(p.Frame(0), 0);
    EXPECT_EQ(p.Text("Map", 0), "/maps/Iris.trg");
    // The parameter after the map must still be matched to its own slider.
    EXPECT_EQ(p.Text("Amount", 0), "0.200");
}

TEST(GetTData, ADescriptionThatDoesNotParseGivesNoBlock)
{
    BuildSession s(FxHostKind::AfterEffects, MakeBundle("TessaroG", ResourceFile("<Qivra><Effect>")));
    ASSERT_TRUE(s.loaded);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    // The resource counts as loaded although its description is broken. The failure therefore
    // comes from the readers, when they parse it.
    ASSERT_EQ(s.Global().loaded, 1);
    PF_InData in = s.host.InDataFor(s.instance);
    // Filled with a pattern so that a single byte written by the failing call would show.
    std::vector<unsigned char> block(FX_SETTINGS_BUFFER, 0xAB);
    EXPECT_EQ(GetTData(&in, nullptr, block.data(), nullptr, 0), 0);
    EXPECT_EQ(block, std::vector<unsigned char>(FX_SETTINGS_BUFFER, 0xAB));
    // A missing output block gives 0 as well.
    EXPECT_EQ(GetTData(&in, nullptr, nullptr, nullptr, 0), 0);
}

} // namespace

namespace {

const std::string kMain = Param("Move", "float", "slider", "<UIControl>main_progress</UIControl>");

TEST(GetSData, AnimatedParametersAreStoredAsKeysWithTheirHandles)
{
    rprogress = 0;
    ParamSession p(Param("Amount", "float", "slider") + Param("Still", "float", "slider"));
    ASSERT_TRUE(p.ready);
    const int amount = p.Index("Amount");
    // Keys at both ends of the layer, so their times are written as 0 and 1, and the slider's 0
    // and 100 as values 0 and 1.
    p.Host().SetKey(p.s.instance, amount, 0, {0});
    p.Host().SetKey(p.s.instance, amount, 100, {100});
    p.Set("Still", {40});
    ASSERT_GT(p.Settings(), 0);
    const DescValue first = p.Value("Amount", 0, 0), last = p.Value("Amount", 0, 1);
    EXPECT_TRUE(first.keyed);
    EXPECT_EQ(first.keys, 2);
    EXPECT_EQ(first.v, "0");
    EXPECT_EQ(first.t, "0");
    EXPECT_EQ(last.v, "1");
    EXPECT_EQ(last.t, "1");
    void* param = p.doc->GetParameterByName("Amount");
    std::string v, t, handles[4];
    // The key's four handles are fetched from the description itself, along with its value and
    // time.
    ASSERT_EQ(p.doc->GetParameterDataKey(param, 0, 1, &v, &t, &handles[0], &handles[1], &handles[2], &handles[3]), 1u);
    for (const std::string& handle : handles)
        EXPECT_EQ(handle, "0.247");
    EXPECT_FALSE(p.Value("Still", 0).keyed);
    EXPECT_EQ(p.Text("Still", 0), "0.400");
}

TEST(GetSData, TheProgressRampSetsTheWindowKeysAreReadIn)
{
    rprogress = 0;
    ParamSession p(kMain + Param("Amount", "float", "slider"));
    ASSERT_TRUE(p.ready);
    const int amount = p.Index("Amount");
    p.Host().SetKey(p.s.instance, amount, 20, {0});
    p.Host().SetKey(p.s.instance, amount, 60, {100});
    const my_global_data global = p.s.Global();
    // Working space for the keys, which the caller has to supply.
    std::vector<FxKeyEntry> keys(FX_KEY_BUFFER_ENTRIES);
    struct Case {
        std::vector<std::pair<int, double>> progress;  // frame, value
        double start, span;
        int reverse;
    };
    // Progress keys with the window expected from them. From 20 to 60 of 100 frames, the start is
    // 0.2 and the span 0.4, and a fall from 100 to 0 sets reverse. In the third case the flat
    // stretches before 20 and after 60 are cut away. In the last the progress stops at 50 without
    // a full run, so the window is the whole layer.
    const Case cases[] = {
        {{{20, 0}, {60, 100}}, 0.2, 0.4, 0},
        {{{20, 100}, {60, 0}}, 0.2, 0.4, 1},
        {{{10, 0}, {20, 0}, {40, 50}, {60, 100}, {70, 100}}, 0.2, 0.4, 0},
        {{{20, 0}, {40, 0}, {60, 50}}, 0, 1, 0},
    };
    autoscale = 1;
    for (const Case& c : cases) {
        // Each case needs the slider to itself, without keys from the one before.
        p.s.instance->params[5].stream.keys.clear();
        for (const auto& [frame, value] : c.progress)
            p.Host().SetKey(p.s.instance, 5, frame, {value});
        PF_InData in = p.In();
        const FxProgressWindow window = FxChooseProgressWindow(&in, global, keys.data());
        EXPECT_DOUBLE_EQ(window.start, c.start);
        EXPECT_DOUBLE_EQ(window.span, c.span);
        EXPECT_EQ(window.reverse, c.reverse);
    }
    // The rising ramp of the first case: the slider's keys fill the window.
    p.s.instance->params[5].stream.keys.clear();
    p.Host().SetKey(p.s.instance, 5, 20, {0});
    p.Host().SetKey(p.s.instance, 5, 60, {100});
    ASSERT_GT(p.Settings(), 0);
    // Amount has its keys at 20 and 60, exactly the ends of the window, so 20 becomes (20 - 20) /
    // 40 = 0 and 60 becomes 1.
    EXPECT_EQ(p.Value("Amount", 0, 0).t, "0");
    EXPECT_EQ(p.Value("Amount", 0, 1).t, "1");
    EXPECT_EQ(p.Value("Amount", 0, 1).v, "1");
    // Back to the value the other tests expect of this global.
    autoscale = 0;
}

TEST(GetSData, APreviewRampStandsForAnUnkeyedProgressSlider)
{
    rprogress = 0;
    ParamSession p(Param("Move", "float", "slider", "<UIControl>progress</UIControl>") +
            Param("Glide", "float", "slider", "<UIControl>main_progress</UIControl>"),
        FxHostKind::PremierePro);
    ASSERT_TRUE(p.ready);
    p.Set("Move", {30});
    // Parameter 5 is the main progress slider, which Glide reads. Move has a slider of its own.
    p.Set(5, {70});
    // Asked for a preview, the reader puts a ramp from 0 to 1 in place of the resting 30 and 70.
    ASSERT_GT(p.Settings(1), 0);
    // The effect's own progress slider gets the ramp in Premiere (the main progress in every host).
    const DescValue start = p.Value("Move", 0, 0), end = p.Value("Move", 0, 1);
    EXPECT_TRUE(start.keyed);
    EXPECT_EQ(start.v, "0.000");
    EXPECT_EQ(start.t, "0.000");
    EXPECT_EQ(end.v, "1.000");
    EXPECT_EQ(end.t, "1.000");
    EXPECT_EQ(p.Value("Glide", 0, 1).v, "1.000");
    // Without the preview the same sliders give their resting values, with no keys.
    ASSERT_GT(p.Settings(0), 0);
    EXPECT_EQ(p.Text("Glide", 0), "0.700");
    EXPECT_FALSE(p.Value("Move", 0).keyed);
    EXPECT_EQ(p.Text("Move", 0), "0.300");
    EXPECT_EQ(rprogress, 1);
}

TEST(GetSData, ColourAndAlphaKeepTheirKeysEachOnItsOwn)
{
    rprogress = 0;
    ParamSession p(Param("Tint", "float", "color", "", Vector(4)));
    ASSERT_TRUE(p.ready);
    const int tint = p.Index("Tint");
    const int alpha = p.Index("Alpha");
    // Red at the start and blue at frame 50, in the order alpha, red, green, blue. Column 0
    // therefore ends at 0 and column 2 at 1, both at time 0.5.
    p.Host().SetKey(p.s.instance, tint, 0, {1, 1, 0, 0});
    p.Host().SetKey(p.s.instance, tint, 50, {1, 0, 0, 1});
    p.Set(alpha, {0.5});
    ASSERT_GT(p.Settings(), 0);
    EXPECT_EQ(p.Value("Tint", 0, 1).v, "0");
    EXPECT_EQ(p.Value("Tint", 2, 1).v, "1");
    EXPECT_EQ(p.Value("Tint", 2, 1).t, "0.5");
    // The colour is animated and its alpha is not, so the alpha is written as keyed too, with one
    // key at time 0 holding its resting 0.5.
    const DescValue a = p.Value("Tint", 3);
    EXPECT_TRUE(a.keyed);
    EXPECT_EQ(a.keys, 1);
    EXPECT_EQ(a.v, "0.5");
    EXPECT_EQ(a.t, "0");

    // An animated alpha on a colour that stands still keeps its keys.
    p.s.instance->params[size_t(tint)].stream.keys.clear();
    // The opposite case: with its keys gone the colour needs a resting value, and the alpha gets
    // the animation.
    p.Set(tint, {1, 0.2, 0.4, 0.6});
    p.Host().SetKey(p.s.instance, alpha, 0, {0});
    p.Host().SetKey(p.s.instance, alpha, 100, {1});
    ASSERT_GT(p.Settings(), 0);
    EXPECT_FALSE(p.Value("Tint", 0).keyed);
    EXPECT_EQ(p.Text("Tint", 0), "0.2");
    EXPECT_EQ(p.Value("Tint", 3).keys, 2);
    EXPECT_EQ(p.Value("Tint", 3, 1).v, "1");
}

// A preset keeps an offset of an empty range halved, keyed or not, and says so in its globals;
// the frame's block holds the fraction as it renders. Points and ranged offsets read alike.
TEST(GetSData, PresetsStoreAnOffsetOfAnEmptyRangeHalved)
{
    rprogress = 0;
    // Shift and Aim have empty ranges, one at rest and one animated. Centre and Spread are the
    // controls, a point and an offset with a real range, whose text must not depend on the kind of
    // block.
    ParamSession p(Param("Shift", "float", "slider", kOffset + Range("1", "1"), Vector(2)) +
        Param("Aim", "float", "slider", kOffset + Range("1", "1"), Vector(2)) +
        Param("Centre", "float", "slider", kPoint + Range("0", "1"), Vector(2)) +
        Param("Spread", "float", "slider", kOffset + Range("-1", "1"), Vector(2)));
    ASSERT_TRUE(p.ready);
    p.Set("Shift", {960, 540});
    p.Host().SetKey(p.s.instance, p.Index("Aim"), 0, {960, 540});
    p.Host().SetKey(p.s.instance, p.Index("Aim"), 100, {1920, 0});
    p.Set("Centre", {480, 270});
    p.Set("Spread", {1440, 270});
    std::string form;
    ASSERT_GT(p.Frame(0), 0);
    EXPECT_EQ(p.Text("Shift", 0), "0.5");
    // A frame's block carries no mark, because its offsets are already as they render: 960 of 1920
    // is 0.5.
    EXPECT_EQ(p.doc->GetGlobalValue("OffsetPoints", &form), 0u);
    // Kept now, because the next call replaces the description that Text reads.
    const std::string spread = p.Text("Spread", 0);
    ASSERT_GT(p.Settings(), 0);
    EXPECT_EQ(p.doc->GetGlobalValue("OffsetPoints", &form), 1u);
    EXPECT_EQ(form, "stored");
    // Half of the frame's 0.5. For the keys of Aim, 1920 is the full width, 1, and is stored as
    // 0.5, while 0 stays 0.
    EXPECT_EQ(p.Text("Shift", 0), "0.25");
    EXPECT_EQ(p.Text("Shift", 1), "0.25");
    EXPECT_EQ(p.Value("Aim", 0, 0).v, "0.25");
    EXPECT_EQ(p.Value("Aim", 0, 1).v, "0.5");
    EXPECT_EQ(p.Value("Aim", 1, 1).v, "0");
    EXPECT_EQ(p.Text("Centre", 0), "0.25");
    EXPECT_EQ(p.Text("Spread", 0), spread);
    // 1440 of 1920 is 0.75, which is 0.5 in the range -1 to 1. A ranged offset is halved in both
    // kinds of block, hence 0.25.
    EXPECT_EQ(p.Text("Spread", 0), "0.25");
}

TEST(GetSData, ADescriptionThatDoesNotParseGivesNoBlock)
{
    BuildSession s(FxHostKind::AfterEffects, MakeBundle("TessaroG", ResourceFile("<Qivra><Effect>")));
    ASSERT_TRUE(s.loaded);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    PF_InData in = s.host.InDataFor(s.instance);
    std::vector<unsigned char> block(FX_SETTINGS_BUFFER, 0xAB);
    // The settings reader fails in the same way as the frame reader: it returns 0 and leaves the
    // pattern in the block untouched.
    EXPECT_EQ(GetSData(&in, nullptr, block.data(), nullptr, 0, 0), 0);
    EXPECT_EQ(block, std::vector<unsigned char>(FX_SETTINGS_BUFFER, 0xAB));
}

} // namespace
