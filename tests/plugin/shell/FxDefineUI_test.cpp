// The effect's own host parameters from small hand-made descriptions: ids, host indices,
// mapping records, groups, preset controls and each control kind's settings.
#include "support/BuildSession.h"

#include "plugin/FxLocations.h"

namespace {

// Entry k of params is host index k + 5, and global->params[k] is the mapping record of the same
// entry. The tests pair the two by this, so params[2] and global->params[2] both describe host
// index 7.
struct Defined {
    PF_Err result = PF_Err_NONE;
    std::vector<FxHostParam> params;  // host index 5 on
    // Points at the one static copy inside Define, which the next call overwrites. Read the
    // records of one build before defining another; result, numParams and params are held by value
    // and stay good. Null when global set-up failed.
    my_global_data* global = nullptr;
    // The host's own count, the five parameters ahead of the effect's included: 8 for two progress
    // parameters and one slider.
    int32_t numParams = 0;
};

// Sets the build up in the host with the description as its resource effect.
Defined Define(const std::string& description, FxHostKind kind = FxHostKind::AfterEffects,
    const std::string& build = "TessaroG", int refuseAt = -1)
{
    // The session ends with this function, so the global data is copied into storage that outlives
    // it. There is one copy for all calls, not one per Defined.
    static my_global_data global;
    BuildSession s(kind, MakeBundle(build, ResourceFile(description)));
    // The fault has to be in place before the parameters are registered. The default of -1 is for
    // the tests that want no refusal.
    s.host.Faults().refuseAddParamAt = refuseAt;
    Defined defined;
    // A fatal ASSERT returns without a value, which GoogleTest allows only in void functions, so a
    // failed load is recorded here and the function runs on.
    EXPECT_TRUE(s.loaded);
    // Leaves global null and params empty. The result stays PF_Err_NONE, because it records
    // parameter set-up alone.
    if (s.host.GlobalSetup() != PF_Err_NONE)
        return defined;
    FxHostInstance* instance = s.host.NewInstance();
    defined.result = s.host.ParamsSetup(instance);
    defined.numParams = s.host.LastOut().num_params;
    // With fewer than five entries, begin() + 5 would lie past the end of the vector. With exactly
    // five there is nothing of the effect's own to copy, and params stays empty.
    if (instance->params.size() > 5)
        defined.params.assign(instance->params.begin() + 5, instance->params.end());
    global = s.Global();
    defined.global = &global;
    return defined;
}

// Ids in host order. The parameter at description index i owns the sixteen ids from 32 + 16 * i:
// its controls count up from the first, preset controls use +8 and +9, a sub-topic opens at +10
// and closes at +12, a topic opens at +13 and closes at +15. Index 0 therefore has 32, 40, 41, 42
// and 45, while a topic closing at index 2 has 64 + 15 = 79. The progress pair sits one block
// lower, at 16 and 17.
std::vector<int32_t> Ids(const Defined& d)
{
    std::vector<int32_t> ids;
    for (const FxHostParam& p : d.params)
        ids.push_back(p.def.uu.id);
    return ids;
}

// The name serves as element tag and as display name, so it has to be a legal XML tag. The extra
// text goes inside the element after UIType; attributes go into the opening tag and must bring
// their own leading space.
std::string Slider(const std::string& name, const std::string& extra = "", const std::string& attributes = "")
{
    return "<" + name + " Type=\"float\"" + attributes + "><Name>" + name + "</Name><UIType>slider</UIType>" + extra +
           "</" + name + ">";
}

TEST(DefineUI, ASingleSliderFollowsTheTwoProgressParameters)
{
    const Defined d = Define(Description(Slider("Amount")));
    ASSERT_EQ(d.result, PF_Err_NONE);
    EXPECT_EQ(d.numParams, 8);
    EXPECT_EQ(Ids(d), (std::vector<int32_t>{16, 17, 32}));
    // Counts the effect's own records, here two progress parameters and the slider. The host's 8
    // also holds the five entries ahead of them.
    EXPECT_EQ(d.global->numparams, 3u);
    const my_param_data& record = d.global->params[2];
    EXPECT_EQ(record.type, 10u);
    // The host index is five earlier entries plus two progress parameters, 5 + 2 = 7, while
    // fxindex below is the position in the description, where the slider comes first.
    EXPECT_EQ(record.index, 7u);
    EXPECT_EQ(record.id, 32u);
    EXPECT_EQ(record.fxindex, 0u);
    EXPECT_EQ(record.used, 1);
}

TEST(DefineUI, ProgressParametersByHost)
{
    const Defined ae = Define(Description(""));
    // An empty description still parses, so the two progress parameters are added: 5 + 2 = 7. The
    // broken description in RefusalsAndLimits ends at 5.
    EXPECT_EQ(ae.numParams, 7);
    ASSERT_EQ(ae.params.size(), 2u);
    EXPECT_EQ(ae.params[0].name, "Progress");
    EXPECT_EQ(ae.params[0].def.param_type, PF_Param_FLOAT_SLIDER);
    EXPECT_EQ(ae.params[0].def.u.slider.valid_max, 100);
    EXPECT_EQ(ae.params[0].def.flags, 64);
    EXPECT_EQ(ae.params[1].name, "Progress Presets");
    EXPECT_EQ(ae.params[1].def.u.popup.num_choices, 20);
    EXPECT_EQ(ae.params[1].def.u.popup.default_value, 0);
    // The comparison takes the first 26 characters, which end just after the first real entry. In
    // a pop-up string the bar parts the entries and (- draws a separator line, which counts as a
    // choice too.
    EXPECT_EQ(ae.params[1].choices.substr(0, 26), "----------|(-|HEAD Linear|");
    EXPECT_EQ(ae.global->params[0].flags, 0x10040u);
    EXPECT_EQ(ae.global->params[1].flags, 0x10080u);

    const Defined pp = Define(Description(""), FxHostKind::PremierePro);
    ASSERT_EQ(pp.params.size(), 2u);
    EXPECT_EQ(pp.params[1].name, "Progress");
    EXPECT_EQ(pp.params[1].def.u.popup.num_choices, 6);
    // Pop-up values count from 1 and the separator takes a number: Via Progress Slider is 1, the
    // line is 2 and Linear is 3. The same counting gives the six choices above.
    EXPECT_EQ(pp.params[1].def.u.popup.value, 3);
    EXPECT_EQ(pp.params[1].def.u.popup.default_value, 3);
    EXPECT_EQ(pp.params[1].choices, "Via Progress Slider|(-|Linear|Ease to Ease|Linear to Ease|Ease to Linear");
    // The After Effects record of this pop-up has 0x10080, so the 0x10000 bit is what differs
    // between the two hosts.
    EXPECT_EQ(pp.global->params[1].flags, 0x80u);

    // Builds without visible progress controls add them invisible.
    const Defined hidden = Define(Description(""), FxHostKind::AfterEffects, "Mossivo");
    EXPECT_EQ(hidden.params[0].def.ui_flags, 512);
    EXPECT_EQ(hidden.params[1].def.ui_flags, 512);
    // Reading ae here is fine because params is its own copy. Its global pointer by now shows the
    // data of the third build.
    EXPECT_EQ(ae.params[0].def.ui_flags, 0);
}

TEST(DefineUI, TopicGroupsOpenAndCloseByTheirCount)
{
    // The number after TWIRL is how many parameters the group covers, counted from the one that
    // carries the topic: A and B here, so the group closes in front of C.
    const std::string twirl2 = "<UITopic>_TOPIC:Look;help;TWIRL2</UITopic>";
    const Defined d = Define(Description(Slider("A", twirl2) + Slider("B") + Slider("C")));
    ASSERT_EQ(d.result, PF_Err_NONE);
    // The group opens as 32 + 13 = 45 ahead of A. It closes when the walk reaches C at index 2,
    // which gives the end 64 + 15 = 79, registered before C's own 64.
    EXPECT_EQ(Ids(d), (std::vector<int32_t>{16, 17, 45, 32, 48, 79, 64}));
    EXPECT_EQ(d.numParams, 5 + 7);
    EXPECT_EQ(d.params[2].name, "Look");
    EXPECT_EQ(d.params[2].def.param_type, PF_Param_GROUP_START);
    EXPECT_EQ(d.params[5].def.param_type, PF_Param_GROUP_END);
    struct Record {
        uint32_t index, fxindex, topics, group;
    };
    // The closing entry takes fxindex 2 from the parameter it closes at, yet still belongs to
    // group 45. C has the same fxindex and is already outside, with group 0. The topics field does
    // not drop back when a group closes.
    const Record records[] = {{7, 0, 1, 45}, {8, 0, 1, 45}, {9, 1, 1, 45}, {10, 2, 1, 45}, {11, 2, 1, 0}};
    for (size_t k = 0; k < std::size(records); ++k) {
        // Skips the records of the two progress parameters, so k = 0 is the group start.
        const my_param_data& r = d.global->params[k + 2];
        EXPECT_EQ(r.index, records[k].index) << k;
        EXPECT_EQ(r.fxindex, records[k].fxindex) << k;
        EXPECT_EQ(r.topics, records[k].topics) << k;
        EXPECT_EQ(r.group, records[k].group) << k;
    }

    // A bare TWIRL covers everything and closes after the walk, at index N = 3.
    const Defined open = Define(Description(Slider("A", "<UITopic>_TOPIC:Look;help;TWIRLC</UITopic>") + Slider("B") + Slider("C")));
    // No fourth parameter exists, but the closing id is formed as if one did: 32 + 16 * 3 + 15 =
    // 95. The C after TWIRL makes the group start collapsed, as the next check shows.
    EXPECT_EQ(Ids(open), (std::vector<int32_t>{16, 17, 45, 32, 48, 64, 95}));
    EXPECT_EQ(open.params[2].def.flags, PF_ParamFlag_START_COLLAPSED);
    EXPECT_EQ(open.global->params[6].fxindex, 3u);

    // A second topic closes the first at its own parameter; a topic and a sub-topic closing
    // together end the topic first.
    const Defined two = Define(Description(Slider("A", twirl2) + Slider("B", "<UITopic>_TOPIC:Two;help;TWIRL1</UITopic>")));
    // The first topic asked for two parameters but is cut off at B: 63 is 48 + 15, closing at
    // index 1, before 61 opens the new one. The second closes after the walk at index 2, hence 79.
    EXPECT_EQ(Ids(two), (std::vector<int32_t>{16, 17, 45, 32, 63, 61, 48, 79}));
    // Record 5 is the second group start, behind two progress parameters, the first start, A and
    // the first end.
    EXPECT_EQ(two.global->params[5].topics, 2u);
    const Defined both = Define(Description(
        Slider("A", twirl2 + "<UISubTopic>_STOPIC:Random;help;TWIRL2</UISubTopic>") + Slider("B") + Slider("C")));
    // Both groups cover A and B and so close at index 2: the topic as 64 + 15 = 79, then the
    // sub-topic as 64 + 12 = 76, ahead of C's 64.
    EXPECT_EQ(Ids(both), (std::vector<int32_t>{16, 17, 45, 42, 32, 48, 79, 76, 64}));
    EXPECT_EQ(both.global->params[3].group, 45u);  // the sub-topic keeps the topic's group
    EXPECT_EQ(both.global->params[3].topics, 1u);
}

TEST(DefineUI, PresetControlsCarryTheirFolder)
{
    // The auto_ap flag is what adds " AP" to the effect folder in Premiere; After Effects uses the
    // folder as written.
    const std::string globals = "<EffectFolder>[sys]\\Transitions\\Tessaro</EffectFolder><Flags>auto_ap</Flags>";
    // The fourth field of a topic, like the third of a section, names a preset folder, and [BASE]
    // stands for the effect folder. The topic yields the button with id 40, the section the pop-up
    // with id 41.
    const std::string topic = "<UITopic>_TOPIC:Look;help;TWIRL1;[BASE]\\Looks</UITopic>";
    const std::string section = "<UISection>_SECTION:Glow;BUTTONM;[BASE]\\Glows</UISection>";
    for (const FxHostKind kind : {FxHostKind::AfterEffects, FxHostKind::PremierePro}) {
        const bool premiere = kind != FxHostKind::AfterEffects;
        const Defined d = Define(Description(Slider("A", topic + section), globals), kind);
        ASSERT_EQ(Ids(d), (std::vector<int32_t>{16, 17, 45, 40, 41, 32, 63})) << premiere;
        CFxString system;
        GetSystem(system);
        // The system folder is asked for at run time, so the expectation holds on any machine.
        // Backslashes of the effect folder turn into forward slashes, whereas the part after
        // [BASE] keeps its own.
        const std::string folder = std::string(system) + "\\System\\Fx/Transitions/Tessaro" + (premiere ? " AP" : "");
        EXPECT_EQ(d.params[3].name, "Section Presets");
        EXPECT_EQ(d.params[3].label, "Choose Section Preset");
        EXPECT_STREQ(d.global->params[3].text, (folder + "\\Looks").c_str());
        EXPECT_EQ(d.global->params[3].flags, 1u);
        EXPECT_EQ(d.params[4].name, "Glow");
        EXPECT_EQ(d.params[4].def.param_type, PF_Param_POPUP);
        // Compares just the fixed head of the list, 13 characters up to the separator, and leaves
        // the entries behind it open.
        EXPECT_EQ(d.params[4].choices.substr(0, 13), "----------|(-");
        EXPECT_STREQ(d.global->params[4].text, (folder + "\\Glows").c_str());
        EXPECT_EQ(d.global->params[4].flags, premiere ? 0x10001u : 0x1u);
        EXPECT_EQ(d.params[4].def.ui_flags, premiere ? 512 : 0);
    }
    // In Premiere a section pop-up shows only for the wizard; in After Effects it hides only
    // with its parameter.
    const Defined wizard = Define(Description(Slider("A", section + "<UIHost>wizard</UIHost>")), FxHostKind::PremierePro);
    EXPECT_EQ(wizard.params[2].def.ui_flags, 0);
    const Defined none = Define(Description(Slider("A", section + "<UIHost>none</UIHost>")));
    EXPECT_EQ(none.params[2].def.ui_flags, 512);
    EXPECT_EQ(none.params[3].def.ui_flags, 512);
}

TEST(DefineUI, ControlKinds)
{
    const std::string items3 = R"(<UIItems v0="X" v1="Y" v2="Z"/>)";
    // The types and names are those the middle parameter alone should give, in host order. Empty
    // lists mean it registers nothing, which is not an error.
    struct Case {
        const char* what;
        std::string param;
        std::vector<PF_ParamType> types;
        std::vector<std::string> names;
    };
    // A vector becomes one control per column, at most four, and needs UIItems for its names; a
    // number in UIControl can lower the count. A colour takes one control, and one of four columns
    // gets an Alpha slider too unless UIControl is rgb. The random kind shows its Style pop-up
    // only when asked for a menu.
    const Case cases[] = {
        {"vector of three, two shown", Slider("V", "<UIControl>2</UIControl>" + items3, R"( Class="vector" Columns="3")"),
            {PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER}, {"X", "Y"}},
        {"seven columns are four", Slider("V", R"(<UIItems v0="a" v1="b" v2="c" v3="d"/>)", R"( Class="vector" Columns="7")"),
            {PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER}, {"a", "b", "c", "d"}},
        {"no columns", Slider("V", items3, R"( Class="vector" Columns="0")"), {}, {}},
        {"vector without items", Slider("V", "", R"( Class="vector" Columns="3")"), {}, {}},
        {"colour rgb", R"(<C Type="float" Class="vector" Columns="4"><Name>Tint</Name><UIType>color</UIType><UIControl>rgb</UIControl></C>)",
            {PF_Param_COLOR}, {"Tint"}},
        {"colour and alpha", R"(<C Type="float" Class="vector" Columns="4"><Name>Tint</Name><UIType>color</UIType></C>)",
            {PF_Param_COLOR, PF_Param_FLOAT_SLIDER}, {"Tint", "Alpha"}},
        {"colour of two", R"(<C Type="float" Class="vector" Columns="2"><Name>Tint</Name><UIType>color</UIType></C>)", {}, {}},
        {"check box", R"(<B Type="int"><Name>Flip</Name><UIType>option</UIType><Default v0="1"/></B>)", {PF_Param_CHECKBOX}, {"Flip"}},
        {"menu", R"(<M Type="int"><Name>Mode</Name><UIType>menu</UIType><UIItems v0="One" v1="Two"/><Default v0="1"/></M>)",
            {PF_Param_POPUP}, {"Mode"}},
        {"menu without items", R"(<M Type="int"><Name>Mode</Name><UIType>menu</UIType></M>)", {}, {}},
        {"gradient-map chooser", R"(<T Type="int"><Name>Map</Name><UIType>ctarle</UIType></T>)", {PF_Param_BUTTON}, {"Tarle"}},
        {"angles", R"(<A Type="float" Class="vector" Columns="2"><Name>Turn</Name><UIType>angle</UIType><UIControl>1</UIControl><UIItems v0="P" v1="Q"/></A>)",
            {PF_Param_ANGLE, PF_Param_ANGLE}, {"P", "Q"}},
        {"random with style", R"(<R Type="float" Class="vector" Columns="2"><Name>R</Name><UIType>auto_random</UIType><UIControl>menu</UIControl><UIRange v0="-1" v1="1"/></R>)",
            {PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER, PF_Param_POPUP}, {"Randomize", "Speed", "Density", "Style"}},
        {"random without menu", R"(<R Type="float" Class="vector" Columns="2"><Name>R</Name><UIType>auto_random</UIType><UIRange v0="-1" v1="1"/></R>)",
            {PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER}, {"Randomize", "Speed", "Density"}},
        {"unknown type", R"(<S Type="string"><Name>S</Name><UIType>slider</UIType></S>)", {}, {}},
    };
    for (const Case& c : cases) {
        // The parameter sits at index 1, behind a slider: its ids start at 48.
        const Defined d = Define(Description(Slider("First") + c.param + Slider("Last")));
        ASSERT_EQ(d.result, PF_Err_NONE) << c.what;
        // Two progress parameters, First, the controls of the case, Last. It is fatal because the
        // loop below indexes by the expected count.
        ASSERT_EQ(d.params.size(), 2 + 1 + c.types.size() + 1) << c.what;
        for (size_t k = 0; k < c.types.size(); ++k) {
            const FxHostParam& p = d.params[3 + k];
            EXPECT_EQ(p.def.param_type, c.types[k]) << c.what << " " << k;
            // Several controls from one parameter take consecutive ids within its block, so the
            // second column of a vector at index 1 is 49.
            EXPECT_EQ(p.def.uu.id, 48 + static_cast<int32_t>(k)) << c.what << " " << k;
            EXPECT_EQ(p.name, c.names[k]) << c.what << " " << k;
        }
        // Last keeps 32 + 16 * 2 = 64 whether the case gave four controls or none, because ids
        // come from the description index and not from what was registered.
        EXPECT_EQ(d.params.back().def.uu.id, 64) << c.what;
    }
}

TEST(DefineUI, ControlSettings)
{
    const std::string params =
        R"(<B Type="int"><Name>Flip</Name><UIType>option</UIType><Default v0="1"/></B>)"
        R"(<M Type="int"><Name>Mode</Name><UIType>menu</UIType><UIItems v0="One" v1="Two" v2="Three"/><Default v0="1"/></M>)"
        R"(<C Type="float" Class="vector" Columns="4"><Name>Tint</Name><UIType>color</UIType><Default v0="1" v1="0.5" v2="0.25" v3="0.75"/></C>)"
        R"(<P Type="float" Class="vector" Columns="2"><Name>At</Name><UIType>slider</UIType><UIControl>point</UIControl><UIRange v0="-1" v1="1"/><Default v0="0.5" v1="0"/></P>)"
        R"(<O Type="float" Class="vector" Columns="2"><Name>Off</Name><UIType>slider</UIType><UIControl>offset</UIControl><UIRange v0="-1" v1="1"/><Default v0="0.5" v1="0"/></O>)"
        R"(<S Type="float"><Name>Size</Name><UIType>slider</UIType><UIRange v0="0" v1="2"/><Bounds v0="-1" v1="4"/><Default v0="0.5"/></S>)"
        R"(<F Type="float"><Name>Raw</Name><UIType>slider</UIType><UIFlags>float_only</UIFlags><UIRange v0="0" v1="2"/><Default v0="0.5"/></F>)"
        R"(<A Type="float"><Name>Turn</Name><UIType>angle</UIType><Default v0="0.25"/></A>)"
        R"(<T Type="int"><Name>Map</Name><UIType>ctarle</UIType></T>)";
    const Defined d = Define(Description(params, "<TarlesFolder>Sweeps</TarlesFolder>"));
    ASSERT_EQ(d.result, PF_Err_NONE);
    // Nine parameters give ten controls, since the four-column colour adds its Alpha slider. From
    // there on, positions in p are one further than the order in the description suggests.
    ASSERT_EQ(d.params.size(), 2u + 10u);
    const auto& p = d.params;
    EXPECT_EQ(p[2].def.u.checkbox.value, 1);
    EXPECT_EQ(p[2].label, "");
    EXPECT_EQ(p[3].choices, "One|Two|Three");
    EXPECT_EQ(p[3].def.u.popup.num_choices, 3);
    // The description counts menu items from 0 and the host from 1, so default 1 becomes 2, the
    // item Two.
    EXPECT_EQ(p[3].def.u.popup.value, 2);
    // Channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 127, 0.25 gives
    // 63.75 and so 63. The pixel's alpha is 255 although the description says 0.75; that value
    // goes to the slider instead.
    const PF_Pixel tint = p[4].def.u.color.value;
    EXPECT_EQ(int(tint.alpha), 255);
    EXPECT_EQ(int(tint.red), 255);
    EXPECT_EQ(int(tint.green), 127);
    EXPECT_EQ(int(tint.blue), 63);
    EXPECT_FLOAT_EQ(float(p[5].def.u.slider.value), 0.75f);  // Alpha
    EXPECT_EQ(p[5].def.u.slider.precision, 3);
    // Point defaults are percentages in 16.16 fixed point, so 0.75 of the way across is 75 << 16.
    // The y default of 0 is the middle of the range -1 to 1 and gives 50.
    EXPECT_EQ(p[6].def.u.point.x_default, 75 << 16);   // point: (0.5 - 0) / 2 + 0.5
    EXPECT_EQ(p[6].def.u.point.y_default, 50 << 16);
    EXPECT_EQ(p[6].def.u.point.restrict_bounds, 1);
    EXPECT_EQ(p[7].def.u.point.x_default, 100 << 16);  // offset: (1 - 0) / 2 + 0.5
    EXPECT_EQ(p[7].def.u.point.restrict_bounds, 0);
    // A slider shown in percent has its numbers multiplied by 100: default 0.5 is 50, Bounds of -1
    // to 4 are the valid range -100 to 400, and the UIRange maximum of 2 is the slider's end at
    // 200.
    const PF_FloatSliderParam& size = p[8].def.u.slider;
    EXPECT_FLOAT_EQ(float(size.value), 50.0f);
    EXPECT_EQ(size.valid_min, -100);
    EXPECT_EQ(size.valid_max, 400);
    EXPECT_EQ(size.slider_max, 200);
    EXPECT_EQ(size.display_flags, PF_ValueDisplayFlag_PERCENT);
    // With float_only the numbers pass unscaled and the percent sign goes. This parameter has no
    // Bounds, and its valid maximum is the 2 of UIRange.
    const PF_FloatSliderParam& raw = p[9].def.u.slider;
    EXPECT_FLOAT_EQ(float(raw.value), 0.5f);
    EXPECT_EQ(raw.valid_max, 2);
    EXPECT_EQ(raw.precision, 2);
    EXPECT_EQ(raw.display_flags, PF_ValueDisplayFlag_NONE);
    // An angle's default is a fraction of a full turn: 0.25 * 360 = 90 degrees, in 16.16 fixed
    // point.
    EXPECT_EQ(p[10].def.u.angle.value, 90 << 16);
    EXPECT_EQ(p[11].label, "Choose Tarle File");
    EXPECT_EQ(d.global->params[11].flags, 0x200u);
    EXPECT_STREQ(d.global->tarlefolder, "Sweeps");

    // The builds with the angle offset add 90 degrees.
    const Defined offset = Define(Description(R"(<A Type="float"><Name>Turn</Name><UIType>angle</UIType><Default v0="0.25"/></A>)"),
        FxHostKind::AfterEffects, "Tessaro");
    EXPECT_EQ(offset.params[2].def.u.angle.value, 180 << 16);
}

TEST(DefineUI, ProgressSliders)
{
    const Defined progress = Define(Description(Slider("A") + Slider("Run", "<UIControl>progress</UIControl>")));
    // Run is the second slider, so the global data points at host index 5 + 2 + 1 = 8.
    EXPECT_EQ(progress.global->progress, 8u);
    EXPECT_EQ(progress.global->params[3].flags, 0x10u);
    const Defined main = Define(Description(Slider("Run", "<UIControl>main_progress</UIControl>")));
    // Here progress names host index 5, the plug-in's own Progress slider, and not Run at index 7.
    EXPECT_EQ(main.global->progress, 5u);
    EXPECT_EQ(main.global->params[2].flags, 0x10020u);
    // Without a main progress slider this record has 0x10040. Now the 0x10000 bit is on Run's
    // record instead, both progress records have lost it, and this one gains 0x100.
    EXPECT_EQ(main.global->params[0].flags, 0x140u);
    EXPECT_EQ(main.global->params[1].flags, 0x80u);
}

TEST(DefineUI, NamesAndLabels)
{
    const Defined d = Define(Description(Slider("A") + R"(<B Type="float"><UIType>slider</UIType></B>)" +
        Slider("ANameLongerThanTheHostsThirtyOneCharacterField")));
    // A parameter without a Name element is still registered, with an empty name; the tag B is not
    // used in its place.
    EXPECT_EQ(d.params[3].name, "");
    // Cut after 31 characters, without an error.
    EXPECT_EQ(d.params[4].name, "ANameLongerThanTheHostsThirtyOn");
}

TEST(DefineUI, RefusalsAndLimits)
{
    // The host refusing a parameter fails the set-up with its error; nothing is counted.
    const Defined refused = Define(Description(Slider("A") + Slider("B")), FxHostKind::AfterEffects, "TessaroG", 8);
    EXPECT_EQ(refused.result, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(refused.global->numparams, 0u);

    // More entries than the 128 mapping records: refused before anything is registered.
    std::string many;
    // 127 sliders and the two progress parameters need 129 records, one more than there are.
    for (int i = 0; i < 127; ++i)
        many += Slider("S" + std::to_string(i));
    const Defined tooMany = Define(Description(many));
    EXPECT_EQ(tooMany.result, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_TRUE(tooMany.params.empty());
    // Drops the last slider by the length of its own text, which works because S126 was appended
    // last. That leaves 126 + 2 = 128, exactly full.
    many.resize(many.size() - Slider("S126").size());
    const Defined full = Define(Description(many));
    EXPECT_EQ(full.result, PF_Err_NONE);
    EXPECT_EQ(full.params.size(), 128u);

    // A description that does not parse defines nothing of its own.
    const Defined broken = Define("<Qivra><Effect><Parameters><A>");
    EXPECT_EQ(broken.result, PF_Err_NONE);
    // Not even the progress parameters are added, and set-up still succeeds with the five entries
    // that do not depend on the description.
    EXPECT_EQ(broken.numParams, 5);
}

TEST(DefineUI, ResourceFiles)
{
    const std::string description = Description(Slider("A"));
    struct Case {
        const char* what;
        std::string file;
        bool loads;
    };
    // The file starts with 32 bytes of its own, signature first, and tagFX_FILE_HEADER follows at
    // offset 32. Damage at byte 0 thus tests the signature and damage at byte 32 the header's
    // magic.
    std::string badSignature = ResourceFile(description);
    badSignature[0] = 'X';
    std::string forged = ResourceFile(description);
    // 0x8000 is 32768 bytes, far more than this one-slider file holds, so the stored size points
    // past its end.
    const uint32_t huge = 0x8000;
    std::memcpy(forged.data() + 32 + offsetof(tagFX_FILE_HEADER, payloadStoredSize), &huge, sizeof huge);
    std::string badMagic = ResourceFile(description);
    badMagic[32] = 'X';
    std::string future = ResourceFile(description);
    const uint32_t version = 0x40000001;
    std::memcpy(future.data() + 32 + offsetof(tagFX_FILE_HEADER, hostVersion), &version, sizeof version);
    const Case cases[] = {
        {"plain", ResourceFile(description), true},
        {"compressed", ResourceFile(description, 16, true), true},
        {"bad signature", badSignature, false},
        {"short", ResourceFile(description).substr(0, 31), false},
        {"payload beyond the file", forged, false},
        {"bad magic", badMagic, false},
        {"future version", future, false},
    };
    for (const Case& c : cases) {
        BuildSession s(FxHostKind::AfterEffects, MakeBundle("TessaroG", c.file));
        // Set-up answers PF_Err_NONE for a rejected file as well. The rejection shows in loaded
        // and in the count: 5 parameters in place of 5 + 2 + 1 = 8.
        ASSERT_EQ(s.SetUp(), PF_Err_NONE) << c.what;
        EXPECT_EQ(s.Global().loaded, c.loads ? 1 : 0) << c.what;
        EXPECT_EQ(s.instance->params.size(), c.loads ? 8u : 5u) << c.what;
    }

    // A header announcing more than 64 KiB keeps the block without its extra part.
    std::string big = ResourceFile(description);
    // 0x20000 is 131072, twice the 64 KiB limit. The flags are read first so that only bit 0x2 is
    // added and the others stay as the file has them.
    uint32_t total = 0x20000, flags = 0;
    std::memcpy(&flags, big.data() + 32 + offsetof(tagFX_FILE_HEADER, flags), sizeof flags);
    flags |= 0x2;
    std::memcpy(big.data() + 32 + offsetof(tagFX_FILE_HEADER, totalSize), &total, sizeof total);
    std::memcpy(big.data() + 32 + offsetof(tagFX_FILE_HEADER, flags), &flags, sizeof flags);
    BuildSession s(FxHostKind::AfterEffects, MakeBundle("TessaroG", big));
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    const my_global_data global = s.Global();
    EXPECT_EQ(global.loaded, 1);
    EXPECT_EQ(FxHeaderWord(global.block, offsetof(tagFX_FILE_HEADER, flags)) & 0x2, 0u);
    // The oversized total is not kept: the block's header now says stored payload plus 256, in
    // step with the extra part's flag being cleared.
    EXPECT_EQ(FxHeaderWord(global.block, offsetof(tagFX_FILE_HEADER, totalSize)),
        FxHeaderWord(global.block, offsetof(tagFX_FILE_HEADER, payloadStoredSize)) + 256);
}

} // namespace
