// The parameter-change commands through the simulated host: progress presets become progress
// keys, Premiere disables the progress sliders while a curve of its own drives them, editing
// the progress slider by hand drops the progress preset, the gradient-map chooser is labelled
// and the panel refreshed once per instance, and Premiere Elements' double notices of a click
// act once, and a preset button remembers its item until a control of its topic changes.
#include "support/ParamSession.h"
#include "support/StandInHelpers.h"

#include "plugin/params/FxParamRead.h"

namespace {

// A transition whose "Progress" slider drives its main progress (progress keys go to host
// index 5).
std::string MainProgressBundle()
{
    return MakeBundle("TessaroG", ResourceFile(Description(
                                      R"(<P Type="float"><Name>P</Name><UIType>slider</UIType>)"
                                      R"(<UIControl>main_progress</UIControl></P>)")));
}

// The host index of the build's gradient-map chooser, 0 when it has none.
int ChooserIndex(const my_global_data& global)
{
    for (uint32_t k = 0; k < global.numparams && k < FX_PARAM_RECORDS; ++k)
        if (global.params[k].flags & 0x200)
            return int(global.params[k].index);
    return 0;
}

TEST(ParamChange, ProgressPresetsWriteTheirCurveOnTheProgressSlider)
{
    struct Row {
        int choice;
        double first, last;   // the keys' values
        double easeOut, easeIn;  // influence out of the first key, into the second
    };
    const Row rows[] = {{3, 100, 0, 0, 0}, {11, 100, 0, 0.66, 0.66}, {12, 0, 100, 0, 0}, {22, -1, -1, 0, 0}};
    const std::string bundle = MainProgressBundle();
    for (const Row& row : rows) {
        BuildSession s(FxHostKind::AfterEffects, bundle);
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        s.host.Log().Clear();
        s.host.SetValue(s.instance, 6, {double(row.choice), 0, 0, 0});
        ASSERT_EQ(s.host.UserChangedParam(s.instance, 6), PF_Err_NONE);
        const auto values = s.host.Log().Of("set_keyframe_value");
        if (row.first < 0) {
            EXPECT_TRUE(values.empty()) << row.choice;
            continue;
        }
        ASSERT_EQ(values.size(), 2u) << row.choice;
        EXPECT_EQ(values[0].Number("index"), 5);
        EXPECT_EQ(std::stod(values[0].Field("v0")), row.first) << row.choice;
        EXPECT_EQ(std::stod(values[1].Field("v0")), row.last) << row.choice;
        // Keys without ease stay linear.
        const auto eases = s.host.Log().Of("set_keyframe_ease");
        double easeOut = 0, easeIn = 0;
        for (const FxHostLogEntry& ease : eases) {
            if (ease.Number("key") == 0)
                easeOut = std::stod(ease.Field("out_influence"));
            else
                easeIn = std::stod(ease.Field("in_influence"));
        }
        EXPECT_NEAR(easeOut, row.easeOut, 1e-9) << row.choice;
        EXPECT_NEAR(easeIn, row.easeIn, 1e-9) << row.choice;
        EXPECT_EQ(s.host.OutstandingObjects(), 0u);
    }
}

TEST(ParamChange, PremiereDisablesTheProgressSliderWhileItsOwnCurveDrivesIt)
{
    BuildSession s(FxHostKind::PremierePro, MainProgressBundle());
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    for (const int choice : {4, 1}) {
        s.host.Log().Clear();
        s.host.SetValue(s.instance, 6, {double(choice), 0, 0, 0});
        ASSERT_EQ(s.host.UserChangedParam(s.instance, 6), PF_Err_NONE);
        EXPECT_EQ((s.instance->params[5].def.ui_flags & PF_PUI_DISABLED) != 0, choice > 1) << choice;
        EXPECT_EQ(s.host.Log().Count("set_keyframe_value"), 0u);
    }
}

TEST(ParamChange, EditingTheProgressSliderByHandDropsTheProgressPreset)
{
    BuildSession s(FxHostKind::AfterEffects, MainProgressBundle());
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    s.host.SetValue(s.instance, 6, {5, 0, 0, 0});
    ASSERT_EQ(s.host.UserChangedParam(s.instance, 5), PF_Err_NONE);
    EXPECT_EQ(s.host.ValueAt(s.instance, 6, 0)[0], 1.0);
}

TEST(ParamChange, OnlyTheInstancesOwnParametersAreHeard)
{
    BuildSession s(FxHostKind::AfterEffects, MainProgressBundle());
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    const int count = int(s.Global().numparams);
    s.host.SetValue(s.instance, 6, {5, 0, 0, 0});
    // Host index count + 5 lies past the instance's parameters; a negative one before them.
    for (const int index : {count + 5, count + 9, -1, 200}) {
        PF_UserChangedParamExtra extra{index};
        EXPECT_EQ(s.host.Send(PF_Cmd_USER_CHANGED_PARAM, s.instance, &extra), PF_Err_NONE) << index;
    }
    EXPECT_EQ(s.host.ValueAt(s.instance, 6, 0)[0], 5.0);
    EXPECT_EQ(s.host.Log().Count("set_keyframe_value"), 0u);
}

TEST(ParamChange, ThePanelRefreshRunsOncePerInstanceInEachHost)
{
    for (const FxHostKind kind : {FxHostKind::AfterEffects, FxHostKind::PremierePro}) {
        BuildSession s(kind, BuiltBundle("Tessaro"));
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        const my_global_data global = s.Global();
        const int chooser = ChooserIndex(global);
        ASSERT_GT(chooser, 0);
        s.host.Log().Clear();
        ASSERT_EQ(s.host.UpdateParamsUI(s.instance), PF_Err_NONE);
        EXPECT_EQ(s.instance->params[size_t(chooser)].name, "Tarle: Default");
        for (uint32_t k = 0; k < global.numparams; ++k) {
            const my_param_data& record = global.params[k];
            const bool marked = (record.flags & 0xF0) && (record.flags & 0x10000);
            const FxHostParam& param = s.instance->params[record.index];
            if (kind == FxHostKind::AfterEffects) {
                EXPECT_EQ(param.hidden, marked) << record.index;
            } else if (marked) {
                EXPECT_NE(param.def.ui_flags & PF_PUI_INVISIBLE, 0) << record.index;
            }
        }
        EXPECT_EQ(s.Sequence()[offsetof(my_sequence_data, labels)], 1);
        const size_t changes = s.host.Log().Count("update_param_ui") + s.host.Log().Count("set_dynamic_stream_flag");
        EXPECT_GT(changes, 0u);
        ASSERT_EQ(s.host.UpdateParamsUI(s.instance), PF_Err_NONE);
        EXPECT_EQ(s.host.Log().Count("update_param_ui") + s.host.Log().Count("set_dynamic_stream_flag"), changes);
        EXPECT_EQ(s.host.OutstandingObjects(), 0u);
    }
}

TEST(ParamChange, TheChooserLabelHoldsAtMostThirtyOneCharacters)
{
    BuildSession s(FxHostKind::AfterEffects, BuiltBundle("Tessaro"));
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    const int chooser = ChooserIndex(s.Global());
    auto* sequence = static_cast<my_sequence_data*>(s.host.LockHandle(s.instance->sequenceData));
    const std::string reference = FxRootPrefix() + "/maps/A gradient map with a very long name indeed.png";
    std::strncpy(sequence->tarle, reference.c_str(), sizeof sequence->tarle - 1);
    s.host.UnlockHandle(s.instance->sequenceData);
    ASSERT_EQ(s.host.UpdateParamsUI(s.instance), PF_Err_NONE);
    const std::string label = s.instance->params[size_t(chooser)].name;
    EXPECT_EQ(label.rfind("Tarle: A gradient map", 0), 0u) << label;
    EXPECT_LE(label.size(), 31u);
}

TEST(ParamChange, PremiereElementsActsOnTheSecondNoticeOfAChooserClick)
{
    StandInHelpers helpers;
    BuildSession s(FxHostKind::PremiereElements12, BuiltBundle("Tessaro"));
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    const int chooser = ChooserIndex(s.Global());
    ASSERT_GT(chooser, 0);
    const int calls = helpers.Calls();
    // One click: two notices, one run of the chooser.
    ASSERT_EQ(s.host.PressButton(s.instance, chooser), PF_Err_NONE);
    EXPECT_EQ(helpers.Calls(), calls + 1);
    // Another change between two notices makes the next notice a first one again.
    ASSERT_EQ(s.host.UserChangedParam(s.instance, chooser), PF_Err_NONE);
    ASSERT_EQ(s.host.UserChangedParam(s.instance, 5), PF_Err_NONE);
    ASSERT_EQ(s.host.UserChangedParam(s.instance, chooser), PF_Err_NONE);
    EXPECT_EQ(helpers.Calls(), calls + 1);
    ASSERT_EQ(s.host.UserChangedParam(s.instance, chooser), PF_Err_NONE);
    EXPECT_EQ(helpers.Calls(), calls + 2);
}

TEST(ParamChange, APresetButtonRemembersItsItemUntilAControlOfItsTopicChanges)
{
    StandInHelpers helpers;
    const std::string topic = R"(<UITopic>_TOPIC;Edge;Edge controls;TWIRLO2;[BASE]Edge</UITopic>)";
    BuildSession s(FxHostKind::AfterEffects,
        MakeBundle("TessaroG", ResourceFile(Description(
                                   R"(<A Type="float"><Name>A</Name><UIType>slider</UIType>)" + topic + "</A>" +
                                   R"(<B Type="float"><Name>B</Name><UIType>slider</UIType></B>)"))));
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    const my_global_data global = s.Global();
    int button = 0, control = 0;
    for (uint32_t k = 0; k < global.numparams; ++k) {
        const my_param_data& record = global.params[k];
        if ((record.flags & 0x1) && record.type == PF_Param_BUTTON && record.text[0])
            button = int(record.index);
        else if (!(record.flags & 0x1) && record.group != 0 && record.type == PF_Param_FLOAT_SLIDER)
            control = int(record.index);
    }
    ASSERT_GT(button, 0);
    ASSERT_GT(control, 0);
    const size_t slot = offsetof(my_sequence_data, presetItems) + 1;

    // The menu helper answers with a preset: the button's slot remembers the item.
    const std::string preset = FxRootPrefix() + "/chosen.qivt";
    WriteWholeFile(preset, "not a preset");
    helpers.AnswerPath(preset);
    const int calls = helpers.Calls();
    ASSERT_EQ(s.host.PressButton(s.instance, button), PF_Err_NONE);
    EXPECT_EQ(helpers.Calls(), calls + 1);
    EXPECT_EQ(s.Sequence()[slot], 1);
    // Cancelled: the item stays.
    helpers.NoAnswer();
    ASSERT_EQ(s.host.PressButton(s.instance, button), PF_Err_NONE);
    EXPECT_EQ(s.Sequence()[slot], 1);
    // A control of the topic changes: the item is forgotten.
    ASSERT_EQ(s.host.UserChangedParam(s.instance, control), PF_Err_NONE);
    EXPECT_EQ(s.Sequence()[slot], 0);
}

// A saved project whose gradient-map field is filled to its last byte without a zero: the panel
// refresh, a changed parameter and the frame's block read all 260 characters and nothing past
// them (the sanitizer build sees any byte read beyond the record).
TEST(ParamChange, AReopenedGradientMapFieldWithoutAZeroByteIsReadWithinItsBytes)
{
    BuildSession s(FxHostKind::AfterEffects, BuiltBundle("Tessaro"));
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    const int chooser = ChooserIndex(s.Global());
    ASSERT_GT(chooser, 0);
    std::vector<uint8_t> saved;
    ASSERT_EQ(s.host.Flatten(s.instance, saved), PF_Err_NONE);
    ASSERT_EQ(saved.size(), 324u);
    // The name's dot is the field's last character.
    const std::string reference = std::string(254, 'p') + "\\Wave.";
    ASSERT_EQ(reference.size(), 260u);
    std::memcpy(saved.data() + offsetof(my_sequence_data, tarle), reference.data(), reference.size());
    PF_Err result = PF_Err_NONE;
    FxHostInstance* reopened = s.host.Reopen(s.instance, saved, result);
    ASSERT_EQ(result, PF_Err_NONE);

    ASSERT_EQ(s.host.UpdateParamsUI(reopened), PF_Err_NONE);
    EXPECT_EQ(reopened->params[size_t(chooser)].name, "Tarle: Wave");
    ASSERT_EQ(s.host.UserChangedParam(reopened, 1), PF_Err_NONE);
    EXPECT_EQ(reopened->params[size_t(chooser)].name, "Tarle: Wave");

    std::vector<unsigned char> block(FX_SETTINGS_BUFFER);
    PF_InData in = s.host.InDataFor(reopened);
    const int length = GetTData(&in, nullptr, block.data(), nullptr, 0);
    ASSERT_GT(length, 0);
    EXPECT_NE(BlockText(block.data(), size_t(length)).find(reference), std::string::npos);
}

} // namespace
