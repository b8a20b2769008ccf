// The entry point in the four hosts: set-up words, the global data, Premiere's pixel formats,
// the five fixed parameters, the sequence record through set-up, flatten, get-flattened and
// re-set-up, commands the plug-in ignores, and missing suites.
#include "support/BuildSession.h"

#include "plugin/commands/FxShell.h"

#include <array>

namespace {

// The order matters: tests index tables such as marks by position and treat entry 0 as After
// Effects.
const FxHostKind kHosts[] = {FxHostKind::AfterEffects, FxHostKind::PremierePro, FxHostKind::PremiereElements11,
    FxHostKind::PremiereElements12};

// A transition whose one parameter is a "progress" slider: host index 7.
std::string TransitionBundle(uint32_t effectType = 16)
{
    // The progress control makes the sequence record point at this slider, which the record test
    // checks at byte 20.
    const std::string params = R"(<Amount Type="float"><Name>Amount</Name><UIType>slider</UIType>)"
                               R"(<UIControl>progress</UIControl></Amount>)";
    return MakeBundle("TessaroG", ResourceFile(Description(params), effectType));
}

// Copies the bytes out, so the offset need not be aligned. The four bytes from offset on must lie
// inside the vector; nothing here checks that.
int32_t Word(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

TEST(EntryPoint, AnswersGlobalSetUpAlikeInEveryHostAndMarksTheElementsVersions)
{
    const std::string bundle = TransitionBundle();
    // One mark for each entry of kHosts, in its order: 0 for After Effects and Premiere Pro, 1 and
    // 2 for the two Elements versions.
    const int32_t marks[] = {0, 0, 1, 2};
    for (size_t h = 0; h < std::size(kHosts); ++h) {
        BuildSession s(kHosts[h], bundle);
        ASSERT_TRUE(s.loaded);
        ASSERT_EQ(s.host.GlobalSetup(), PF_Err_NONE);
        // The version and both flag words are the same constants for all four hosts, so no host
        // branch may change them.
        EXPECT_EQ(s.host.LastOut().my_version, 0x80001u);
        EXPECT_EQ(s.host.OutFlags(), 0x6008026u);
        EXPECT_EQ(s.host.OutFlags2(), 0x829488u);
        ASSERT_NE(s.host.GlobalData(), nullptr);
        const my_global_data global = s.Global();
        EXPECT_EQ(global.loaded, 1);
        EXPECT_EQ(global.elements, marks[h]);
        EXPECT_EQ(global.host, h == 0 ? 2 : 1);
        EXPECT_EQ(global.fxtype, 16u);
        EXPECT_EQ(std::string(global.description).substr(0, 7), "<Qivra>");

        std::vector<int64_t> formats;
        // Collected in call order, so the comparison below also fixes the order in which the
        // formats are offered, not just which ones.
        for (const FxHostLogEntry& entry : s.host.Log().Of("add_pixel_format"))
            formats.push_back(entry.Number("format"));
        if (h == 0) {
            EXPECT_TRUE(formats.empty());
            const auto registered = s.host.Log().Of("register_aegp");
            ASSERT_EQ(registered.size(), 1u);
            EXPECT_EQ(registered[0].Text("name"), "VelquinTessaroG");
            // The id the host gave at registration has to be the one kept in the global data. The
            // other hosts register nothing and leave it 0.
            EXPECT_EQ(global.aegpid, registered[0].Number("id"));
        } else {
            EXPECT_EQ(formats, (std::vector<int64_t>{0x61724742, 0x61726762, 0x61726742}));
            EXPECT_EQ(global.aegpid, 0);
        }
        EXPECT_EQ(s.host.GlobalSetdown(), PF_Err_NONE);
        // Whatever handles global set-up made must be gone after set-down; a new allocation there
        // needs its release in set-down or this count fails.
        EXPECT_EQ(s.host.LiveHandles(), 0u);
    }
}

// What the host should have received for one fixed parameter: uiFlags is compared with ui_flags
// and flags with the definition's flags.
struct Fixed {
    const char* name;
    PF_ParamType type;
    int32_t id;
    int32_t uiFlags;
    int32_t flags;
};

TEST(EntryPoint, RegistersTheFiveFixedParametersAheadOfTheEffectsOwn)
{
    const std::string bundle = TransitionBundle();
    for (const FxHostKind kind : kHosts) {
        BuildSession s(kind, bundle);
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        // Premiere Elements 11 alone gets the panel hidden: 130 + 512 = 642, where 512 is the
        // invisible bit. The button after it has that bit in all four hosts.
        const bool hiddenPanel = kind == FxHostKind::PremiereElements11;
        const Fixed fixed[] = {
            {"Presets", PF_Param_ARBITRARY_DATA, 4, hiddenPanel ? 642 : 130, 66},
            {"Presets", PF_Param_BUTTON, 5, 642, 66},
            {"DProgress", PF_Param_FLOAT_SLIDER, 991, 512, 0},
            {"Layer", PF_Param_LAYER, 8, 0, 0},
        };
        const auto& params = s.instance->params;
        ASSERT_EQ(params.size(), 5u + 3u);  // input, four fixed, two progress, the slider
        for (size_t i = 0; i < std::size(fixed); ++i) {
            // Entry 0 is the host's input layer, so the fixed parameters begin at host index 1 and
            // end at 4.
            const PF_ParamDef& def = params[i + 1].def;
            EXPECT_EQ(params[i + 1].name, fixed[i].name) << i;
            EXPECT_EQ(def.param_type, fixed[i].type) << i;
            EXPECT_EQ(def.uu.id, fixed[i].id) << i;
            EXPECT_EQ(def.ui_flags, fixed[i].uiFlags) << i;
            EXPECT_EQ(def.flags, fixed[i].flags) << i;
        }
        EXPECT_EQ(params[1].def.ui_width, 192);
        EXPECT_EQ(params[1].def.ui_height, 66);
        // The arbitrary data carries the same id as the parameter itself, 4 in the table above.
        EXPECT_EQ(params[1].def.u.arb.id, 4);
        EXPECT_EQ(params[1].def.u.arb.refcon, 0x564951u);
        EXPECT_EQ(params[2].label, "Click here to load a preset...");
        const PF_FloatSliderParam& slider = params[3].def.u.slider;
        EXPECT_EQ(slider.valid_max, 100);
        EXPECT_EQ(slider.slider_max, 100);
        EXPECT_EQ(slider.precision, 1);
        EXPECT_EQ(slider.display_flags, PF_ValueDisplayFlag_PERCENT);
        EXPECT_FLOAT_EQ(slider.curve_tolerance, 0.05f);
        EXPECT_EQ(params[4].def.u.layer.default_layer, PF_LayerDefault_NONE);
        // Only Premiere Pro is told that the layer is the transition's second input.
        EXPECT_EQ(s.host.Log().Count("register_transition_input"), kind == FxHostKind::PremierePro ? 1u : 0u);
        EXPECT_TRUE(s.instance->uiRegistered);
        EXPECT_EQ(s.instance->ui.events, PF_CustomEFlag_EFFECT);
        // The fixed parameters have no mapping records: the 3 are two progress parameters and the
        // slider, out of 8 host entries.
        EXPECT_EQ(s.Global().numparams, 3u);
    }
}

TEST(EntryPoint, SecondLayerByEffectType)
{
    struct Case {
        uint32_t type;
        PF_ParamType param;
        int32_t defaultLayer;
        int32_t uiFlags;
    };
    // Type 16 has an empty second layer, type 2 defaults to the effect's own layer, and type 1 has
    // no layer but an invisible check box. The check box fills host index 4, so the effect's own
    // parameters still begin at 5.
    const Case cases[] = {
        {16, PF_Param_LAYER, PF_LayerDefault_NONE, 0},
        {2, PF_Param_LAYER, PF_LayerDefault_MYSELF, 0},
        {1, PF_Param_CHECKBOX, 0, 512},
    };
    for (const Case& c : cases) {
        BuildSession s(FxHostKind::PremierePro, TransitionBundle(c.type));
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        const FxHostParam& layer = s.instance->params[4];
        EXPECT_EQ(layer.def.param_type, c.param) << c.type;
        EXPECT_EQ(layer.def.ui_flags, c.uiFlags) << c.type;
        // The settings in u are a union, so default_layer means something only when the parameter
        // really is a layer.
        if (c.param == PF_Param_LAYER)
            EXPECT_EQ(layer.def.u.layer.default_layer, c.defaultLayer) << c.type;
        else
            EXPECT_EQ(layer.label, "") << c.type;
        EXPECT_EQ(s.host.Log().Count("register_transition_input"), c.type == 16 ? 1u : 0u) << c.type;
    }
}

TEST(EntryPoint, WithoutItsResourceThePlugInHasOnlyTheFixedParameters)
{
    BuildSession s(FxHostKind::AfterEffects, MakeBundle("TessaroG", ""));
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    EXPECT_EQ(s.Global().loaded, 0);
    ASSERT_EQ(s.instance->params.size(), 5u);
    // The same hidden check box that effect type 1 gets, so index 4 is filled even when no effect
    // type could be read.
    EXPECT_EQ(s.instance->params[4].def.param_type, PF_Param_CHECKBOX);
    EXPECT_EQ(s.instance->params[4].def.ui_flags, 512);
    const std::vector<uint8_t> record = s.Sequence();
    ASSERT_EQ(record.size(), 324u);
    // The record has its full 324 bytes, but the first word, the valid mark, stays 0 because no
    // resource was loaded.
    EXPECT_EQ(Word(record, 0), 0);
}

TEST(EntryPoint, SequenceRecordThroughSetUpFlattenGetFlattenedAndReSetUp)
{
    BuildSession s(FxHostKind::AfterEffects, TransitionBundle());
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    std::vector<uint8_t> record = s.Sequence();
    ASSERT_EQ(record.size(), 324u);
    EXPECT_EQ(Word(record, 0), 1);   // valid
    EXPECT_EQ(Word(record, 4), 16);  // effect type
    EXPECT_EQ(Word(record, 20), 7);  // progress parameter index
    // Bytes 24 to 323 start as zeros. Marks written there later in this test can therefore only
    // come from the test itself.
    for (size_t i = 24; i < 324; ++i)
        ASSERT_EQ(record[i], 0) << i;

    // The labels flag set by the panel refresh: get-flattened keeps it and the instance's handle.
    auto* live = static_cast<uint8_t*>(s.host.LockHandle(s.instance->sequenceData));
    live[12] = 1;
    live[64] = 'M';
    PF_Handle own = s.instance->sequenceData;
    std::vector<uint8_t> saved;
    ASSERT_EQ(s.host.GetFlattened(s.instance, saved), PF_Err_NONE);
    // Get-flattened works on a copy, so the instance goes on with the very handle it had. Flatten
    // below swaps the handle and frees the old one.
    EXPECT_EQ(s.instance->sequenceData, own);
    ASSERT_EQ(saved.size(), 324u);
    EXPECT_EQ(Word(saved, 12), 1);
    EXPECT_EQ(saved[64], 'M');

    // Flatten clears it in the copy that replaces the instance's record.
    ASSERT_EQ(s.host.Flatten(s.instance, saved), PF_Err_NONE);
    EXPECT_FALSE(s.host.KnownHandle(own));
    EXPECT_EQ(Word(saved, 12), 0);
    EXPECT_EQ(Word(saved, 0), 1);
    EXPECT_EQ(saved[64], 'M');

    // A shorter saved record, an empty one too, comes back as 324 bytes: its own, then zeros,
    // and valid.
    for (const size_t size : {size_t(0), size_t(65), size_t(100)}) {
        std::vector<uint8_t> shortRecord(size, 0);
        // The pattern runs from 0x80 to 0xBF and is never 0, so a copied byte cannot be taken for
        // zero filling. Byte 65 of the longest record, for example, is 0x81.
        for (size_t i = 0; i < size; ++i)
            shortRecord[i] = uint8_t(0x80 + i % 64);
        PF_Err result = PF_Err_NONE;
        FxHostInstance* reopened = s.host.Reopen(s.instance, shortRecord, result);
        ASSERT_EQ(result, PF_Err_NONE);
        const std::vector<uint8_t> restored = s.host.HandleBytes(reopened->sequenceData);
        ASSERT_EQ(restored.size(), 324u) << size;
        EXPECT_EQ(Word(restored, 0), 1) << size;
        // Starts behind the first word, which re-set-up writes as 1 whatever was saved. In the
        // empty case every byte from 4 on has to be 0.
        for (size_t i = 4; i < 324; ++i)
            ASSERT_EQ(restored[i], i < size ? shortRecord[i] : 0) << size << " at " << i;
    }
}

TEST(EntryPoint, SequenceSetUpOverExistingDataReplacesIt)
{
    BuildSession s(FxHostKind::PremierePro, TransitionBundle());
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    PF_Handle first = s.instance->sequenceData;
    ASSERT_EQ(s.host.SequenceSetup(s.instance), PF_Err_NONE);
    // The second set-up has to free the record it replaces; otherwise the old handle would still
    // be known to the host.
    EXPECT_FALSE(s.host.KnownHandle(first));
    EXPECT_NE(s.instance->sequenceData, nullptr);
    ASSERT_EQ(s.host.SequenceSetdown(s.instance), PF_Err_NONE);
    EXPECT_EQ(s.instance->sequenceData, nullptr);
}

TEST(EntryPoint, RefusedRecordMemoryFailsTheCommandAndLeaksNothing)
{
    BuildSession s(FxHostKind::AfterEffects, TransitionBundle());
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    const size_t live = s.host.LiveHandles();
    // Zero makes the very next handle request fail. The fault is set again ahead of each command
    // under test.
    s.host.Faults().handleFailsAfter = 0;
    std::vector<uint8_t> saved;
    EXPECT_EQ(s.host.Flatten(s.instance, saved), PF_Err_INTERNAL_STRUCT_DAMAGED);
    // An unchanged count shows two things: no half-made copy is left behind, and the instance's
    // old record was not freed before its replacement existed.
    EXPECT_EQ(s.host.LiveHandles(), live);
    s.host.Faults().handleFailsAfter = 0;
    EXPECT_EQ(s.host.GetFlattened(s.instance, saved), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(s.host.LiveHandles(), live);

    // A second instance with parameters but no sequence set-up, so it has no record to begin with.
    FxHostInstance* other = s.host.NewInstance();
    ASSERT_EQ(s.host.ParamsSetup(other), PF_Err_NONE);
    const size_t before = s.host.LiveHandles();
    s.host.Faults().handleFailsAfter = 0;
    // Set-up reports lack of memory as such, while flatten and get-flattened above answer with the
    // damaged-structure error for the same fault.
    EXPECT_EQ(s.host.SequenceSetup(other), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(other->sequenceData, nullptr);
    EXPECT_EQ(s.host.LiveHandles(), before);

    // Without a record there is nothing to save.
    EXPECT_EQ(s.host.Flatten(other, saved), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(s.host.GetFlattened(other, saved), PF_Err_INTERNAL_STRUCT_DAMAGED);
    // Re-set-up accepts an instance without a record, unlike the two saving commands.
    EXPECT_EQ(s.host.SequenceResetup(other), PF_Err_NONE);
}

TEST(EntryPoint, CommandsItDoesNotHandleAnswerZeroAndChangeNothing)
{
    BuildSession s(FxHostKind::AfterEffects, TransitionBundle());
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    // Taken before the loop, so that one comparison at the end covers the whole series of
    // commands, byte for byte.
    const std::vector<uint8_t> record = s.Sequence();
    const size_t handles = s.host.LiveHandles();
    // The last number, 1000, lies far above the others, so unknown commands have to fall through
    // as quietly as the known ones that are left alone.
    for (const PF_Cmd cmd : {2, 10, 12, 16, 17, 18, 19, 20, 21, 25, 26, 27, 29, 30, 1000}) {
        EXPECT_EQ(s.host.Send(cmd, s.instance), PF_Err_NONE) << cmd;
        EXPECT_EQ(s.host.LastOut().out_flags, 0u) << cmd;
    }
    EXPECT_EQ(s.Sequence(), record);
    EXPECT_EQ(s.host.LiveHandles(), handles);
}

TEST(EntryPoint, MissingSuites)
{
    const std::string bundle = TransitionBundle();
    {
        // Without the handle suite there is no global data: the suite error and its message.
        BuildSession s(FxHostKind::AfterEffects, bundle);
        // Faults belong to the session's host and are set before global set-up, when the suites
        // are asked for. Each block builds its own session so that one missing suite does not
        // carry over to the next.
        s.host.Faults().missingSuites.insert(kPFHandleSuite);
        EXPECT_EQ(s.host.GlobalSetup(), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_NE(s.host.LastOut().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0u);
        EXPECT_STREQ(s.host.LastOut().return_msg, "Couldn't load suite.");
        EXPECT_EQ(s.host.GlobalData(), nullptr);
    }
    {
        // After Effects without AEGP: the global data made for it is freed again.
        BuildSession s(FxHostKind::AfterEffects, bundle);
        s.host.Faults().missingSuites.insert(kAEGPUtilitySuite);
        EXPECT_EQ(s.host.GlobalSetup(), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(s.host.GlobalData(), nullptr);
        // The handle suite works here, so the global data was made before the failure; zero live
        // handles show the error path released it.
        EXPECT_EQ(s.host.LiveHandles(), 0u);
    }
    {
        // A scoped suite that is missing is reported and set-up goes on.
        BuildSession s(FxHostKind::PremierePro, bundle);
        s.host.Faults().missingSuites.insert(kPFUtilitySuite);
        EXPECT_EQ(s.host.GlobalSetup(), PF_Err_NONE);
        EXPECT_STREQ(s.host.LastOut().return_msg, "Not able to acquire AEFX Suite.");
        EXPECT_NE(s.host.GlobalData(), nullptr);
    }
    {
        // Without global data the instance commands do nothing.
        BuildSession s(FxHostKind::PremierePro, bundle);
        s.host.Faults().missingSuites.insert(kPFHandleSuite);
        // The result is ignored because the first block already checks it. All that matters here
        // is that no global data came out of it.
        s.host.GlobalSetup();
        // With the suites back, the missing global data is the one thing left to stop the commands
        // below.
        s.host.Faults().missingSuites.clear();
        FxHostInstance* instance = s.host.NewInstance();
        EXPECT_EQ(s.host.ParamsSetup(instance), PF_Err_NONE);
        // The one entry is the input layer the host gives a new instance; not even the fixed
        // parameters were added.
        EXPECT_EQ(instance->params.size(), 1u);
        EXPECT_EQ(s.host.SequenceSetup(instance), PF_Err_NONE);
        EXPECT_EQ(instance->sequenceData, nullptr);
        EXPECT_EQ(s.host.DoDialog(instance), PF_Err_NONE);
    }
}

TEST(EntryPoint, AboutBoxFromTheAboutCommandAndFromOptionInTheOptionsDialog)
{
    const std::string about = "Tessaro Glass\nVelquin FX\nwww.velquin.com\n\nVersion 4.x";
    BuildSession s(FxHostKind::AfterEffects, TransitionBundle());
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    EXPECT_EQ(s.host.About(), PF_Err_NONE);
    auto alerts = s.host.Log().Of("alert");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].Text("text"), about);

    struct Keys {
        bool shift, command, option;
        size_t alerts;
    };
    // Option alone is the about box; with Shift or Command it picks a panel command instead.
    const Keys cases[] = {{false, false, true, 1}, {true, false, true, 0}, {false, true, true, 0},
        {true, true, true, 0}, {false, false, false, 0}, {true, false, false, 0}};
    for (const Keys& k : cases) {
        // The log gathers over the whole session, so it is emptied for each key combination and
        // the count belongs to one dialog call.
        s.host.Log().Clear();
        s.host.SetKeys(k.shift, k.command, k.option);
        EXPECT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);
        EXPECT_EQ(s.host.Log().Count("alert"), k.alerts) << k.shift << k.command << k.option;
    }

    // A host without message boxes: the about command still answers 0.
    s.host.Log().Clear();
    // Taken away only now, after the cases that need to see an alert in the log.
    s.host.Faults().missingSuites.insert(kFxAlertSuite);
    EXPECT_EQ(s.host.About(), PF_Err_NONE);
    EXPECT_EQ(s.host.Log().Count("alert"), 0u);
}

} // namespace
