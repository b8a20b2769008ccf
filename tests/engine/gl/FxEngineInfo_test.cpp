// What the engine reports about the loaded effect: names, folders, capabilities, help texts
// for single parameters, graph modes, panel sizes, help pages and parameter lists.
#include "EngineTest.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// These constants are compared as whole strings, so blanks count. Hints are joined straight onto
// an entry's own help: the two keyframe hints begin with a space, while the preset hint begins
// without one.
const char kStopwatch[] = "To vary this effect control over time, click its stopwatch icon to set keyframes. "
                          "Right-click to clear keyframes. For a keyframing tutorial, click the Help button above.";
const char kKeyHint[] = " To keyframe this control over time, click the stopwatch at left.";
const char kPresetHint[] = "To choose a handy preset, click the adjacent Presets button.";
const char kProgressKeyHint[] = " Click the stopwatch icon to open a Keyframes window where you can adjust the "
                                "bezier curves or add additional keyframes. Right-click to clear keyframes. For "
                                "a keyframing tutorial, click the Help button above.";

// Sets a host profile global for one test and puts the old value back.
class ScopedInt {
public:
    // The old value is saved in the initialiser list, before the body overwrites the variable. The
    // destructor also runs when a failed ASSERT leaves the test early, so the global does not leak
    // into the next test.
    ScopedInt(int& variable, int value) : m_variable(variable), m_saved(variable) { variable = value; }
    ~ScopedInt() { m_variable = m_saved; }

private:
    // A reference, so the variable must outlive this object, as the host profile globals do.
    int& m_variable;
    int m_saved;
};

// Each entry takes a block of 16 IDs, starting at 0x8010: Rnd 0x8010, Edge 0x8020, Run 0x8030,
// Gain 0x8040, Mode 0x8050. Edge's help starts with the line break, so it has no first line to
// split off. Run's help holds "1", "10" and a second "1" to show which number the percent wording
// changes.
const std::string kHelpParameters = R"(
    <Rnd Type="float"><UIWidget>random</UIWidget><UIHelp>first&#10;second</UIHelp>
        <UITopic>_TOPIC:Look;Group help;TWIRL</UITopic></Rnd>
    <Edge Type="float"><UIWidget>random</UIWidget><UIHelp>&#10;whole</UIHelp></Edge>
    <Run Type="float"><UIWidget>slider</UIWidget><UIControl>main_progress</UIControl>
        <UIHelp>Drag from 0 to 1, not to 10 or onto 1.</UIHelp></Run>
    <Gain Type="float"><UIWidget>slider</UIWidget><UIHelp>Gain.</UIHelp><UIFlags>float_only</UIFlags></Gain>
    <Mode Type="int"><UIWidget>menu</UIWidget><UIHelp>Mode.</UIHelp></Mode>)";

} // namespace

TEST_F(EngineTest, FixedHelpTextsAndKeyframeHints)
{
    // No effect is loaded by this test, so the texts up to here depend on the ID, the filter mode
    // and the host alone.
    EXPECT_EQ(engine->GetParamHelpString(0x10002).str(), kStopwatch);
    EXPECT_EQ(engine->GetParamHelpString(0x10003).str(),
        "To alter the opacity, enter a value from 0 to 100 in the text box OR drag the color box left/right.");
    EXPECT_EQ(engine->GetParamHelpString(0x10019).str(), engine->GetParamHelpString(0x1001A).str());
    // Together with the equality above, this covers the trailing blank of both IDs.
    EXPECT_EQ(engine->GetParamHelpString(0x1001A).str().back(), ' ');
    EXPECT_EQ(engine->GetParamHelpString(0x10018).str(), "Turn on to reverse (invert) the effect.");
    // 0x8010 would be the first entry of a loaded effect; without one it has no help.
    for (unsigned int id : {0x1001Cu, 0x1001Fu, 0x10008u, 0x8010u})
        EXPECT_EQ(engine->GetParamHelpString(id).str(), "") << std::hex << id;

    // Filter mode 0x800 and host 4 each silence the stopwatch text. The mode goes back to 0 in
    // between, so that the second empty result can come only from the host.
    engine->SetFilterMode(0x800);
    EXPECT_EQ(engine->GetParamHelpString(0x10002).str(), "");
    engine->SetFilterMode(0);
    ScopedInt host(FxHostProfile::g_NLE, 4);
    EXPECT_EQ(engine->GetParamHelpString(0x10002).str(), "");
}

TEST_F(EngineTest, ParameterHelpTexts)
{
    ASSERT_EQ(LoadText(EngineEffect("", kHelpParameters)), 0);
    // Only the 1 in "from 0 to 1" becomes 100; the 10 and the closing 1 stay as written.
    const std::string progress = "Drag from 0 to 100, not to 10 or onto 1.";
    // Any ID inside a block finds its entry: 0x801F still belongs to Rnd and is odd, so it gives
    // "second". For topics the offset comes off first, so 0x18015 leads to 0x8015, again in Rnd's
    // block. 0x8060 lies behind the last entry and gives an empty text.
    const struct {
        unsigned int id;
        int filterMode;
        std::string help;
    } rows[] = {
        // Random entries: the first line for even IDs, the second for odd ones.
        {0x8010, 0, "first"},
        {0x8011, 0, "second"},
        {0x801F, 0, "second"},
        {0x8012, 0, "first"},
        {0x8020, 0, "\nwhole"},
        {0x8021, 0, "\nwhole"},
        // A main progress speaks of percent and points at presets and keyframes.
        {0x8030, 0, progress + kPresetHint + kProgressKeyHint},
        {0x8030, 0x800, progress + kPresetHint},
        {0x8040, 0, std::string("Gain.") + kKeyHint},
        {0x8040, 0x800, "Gain."},
        // A menu is not animated: no hint.
        {0x8050, 0, "Mode."},
        // The topic group of an entry, at its ID + 0x10000.
        {0x18010, 0, "Group help"},
        {0x18015, 0, "Group help"},
        {0x8060, 0, ""},
    };
    for (const auto& row : rows) {
        // The engine keeps its filter mode between calls, so each row must set its own before
        // asking.
        engine->SetFilterMode(row.filterMode);
        EXPECT_EQ(engine->GetParamHelpString(row.id).str(), row.help) << std::hex << row.id;
    }
    engine->SetFilterMode(0);
    // With percent off the number stays 1, while the preset and keyframe hints remain. The text is
    // thus chosen when it is asked for, not when the effect is loaded.
    ScopedInt percentOff(FxHostProfile::percent, 0);
    EXPECT_EQ(engine->GetParamHelpString(0x8030).str(),
        std::string("Drag from 0 to 1, not to 10 or onto 1.") + kPresetHint + kProgressKeyHint);
}

TEST_F(EngineTest, GraphModeFollowsFloatOnly)
{
    ASSERT_EQ(LoadText(EngineEffect("", kHelpParameters)), 0);
    // The float_only flag of Gain gives 0 for its whole block, up to the last ID 0x804F.
    EXPECT_EQ(engine->GetGraphMode(0x8040), 0);
    EXPECT_EQ(engine->GetGraphMode(0x804F), 0);
    // Compared with the profile variable itself, so the test holds for whatever value the profile
    // carries. Run lacks the flag, and 0x9000 belongs to no entry; both fall back to it.
    EXPECT_EQ(engine->GetGraphMode(0x8030), FxHostProfile::percent);
    EXPECT_EQ(engine->GetGraphMode(0x9000), FxHostProfile::percent);
}

TEST_F(EngineTest, EffectNamesFoldersAndCapabilities)
{
    // Must come before the load: the capability text is empty until an effect is present.
    EXPECT_EQ(engine->GetLoadedEffectCaps().str(), "");
    ASSERT_EQ(LoadText(EngineEffect("<EffectName>Soft</EffectName><EffectHelp>soft.htm</EffectHelp>"
                                    "<PresetsFolder>Soft Presets</PresetsFolder><Flags>auto_ap auto_ae</Flags>"
                                    "<SasEffectDescription>Soft wipe.</SasEffectDescription>"
                                    "<EffectFolder>[sys]/Wipes</EffectFolder><TilingCaps>overlap</TilingCaps>")),
        0);
    EXPECT_EQ(engine->GetLoadedEffectName().str(), "Soft");
    // The folder comes back as written, with its [sys] prefix in place.
    EXPECT_EQ(engine->GetLoadedEffectFolder().str(), "[sys]/Wipes");
    EXPECT_EQ(engine->GetLoadedEffectHelp().str(), "soft.htm");
    EXPECT_EQ(engine->GetLoadedEffectInfo().str(), "Soft wipe.");
    EXPECT_EQ(engine->GetLoadedEffectCaps().str(), "Effect: Soft\r\n");
    // Bits 32 and 4 are set. The ull suffix is needed because shifting a plain int by 32 is
    // undefined.
    EXPECT_EQ(engine->GetLoadedEffectCapsULL(), (1ull << 32) | 16);
    EXPECT_EQ(engine->GetInputCount(), 0);
    EXPECT_EQ(engine->GetOutputCount(), 2);
    // auto_ap adds " AP" under host 1 and auto_ae adds " AE" under host 2; hosts 0 and 4 leave the
    // name alone. The effect is loaded once and only the host changes, so the suffix is worked out
    // on each call.
    const struct {
        int host;
        const char* presets;
    } rows[] = {{0, "Soft Presets"}, {1, "Soft Presets AP"}, {2, "Soft Presets AE"}, {4, "Soft Presets"}};
    for (const auto& row : rows) {
        ScopedInt host(FxHostProfile::g_NLE, row.host);
        EXPECT_EQ(engine->GetLoadedEffectPresets().str(), row.presets) << row.host;
    }
}

TEST_F(EngineTest, PanelSizesHelpPagesAndFixedHooks)
{
    // Kinds outside 0 to 2, negative ones included, have size 0.
    const std::pair<int, int> sizes[] = {{0, 310}, {1, 310}, {2, 302}, {3, 0}, {-1, 0}};
    for (const auto& [kind, size] : sizes)
        EXPECT_EQ(engine->GetUISize(kind), size) << kind;

    // Topics without a page of their own, such as 4 and 18, get help.htm. Upper bits can matter: 2
    // gives bt01.htm, but 0x01000002 gives k01.htm, while 0x00020002 stays with bt01.htm.
    const std::pair<unsigned int, const char*> pages[] = {{0, "help.htm"}, {1, "dc.htm"}, {2, "bt01.htm"},
        {3, "k01.htm"}, {4, "help.htm"}, {8, "prefs01.htm"}, {9, "byb01.htm"}, {15, "cd01.htm"},
        {16, "sfe02.htm"}, {17, "sfe01.htm"}, {18, "help.htm"}, {0x01000002, "k01.htm"},
        {0x00020002, "bt01.htm"}, {0x00010000, "help.htm"}};
    for (const auto& [topic, page] : pages) {
        // A new string for each topic, so a page left from the previous round cannot pass the
        // check.
        CFxString name;
        EXPECT_EQ(engine->GetHelpName(name, topic, tagPOINT{}, 0), 1);
        EXPECT_EQ(name.str(), page) << std::hex << topic;
    }

    EXPECT_TRUE(engine->IsSupportingDefLoad());
    EXPECT_EQ(engine->OnMenuMessage(1, 2), 1);
    EXPECT_EQ(engine->UseAdvLS(), 1);
    int list = 0;
    int count = 0;
    EXPECT_EQ(engine->AdvDialog(&list, count, 0), 0);
    EXPECT_EQ(engine->SectionMenu(0, nullptr), 0);
    EXPECT_EQ(engine->CreateUI(nullptr, tagPOINT{}), 1);
    EXPECT_EQ(engine->GetLastRenderTime(), 0.0);
    EXPECT_EQ(engine->UseKeyframer(), 1);
    // The keyframer goes off in the same mode that removes the keyframe hints from the help texts.
    engine->SetFilterMode(0x800);
    EXPECT_EQ(engine->UseKeyframer(), 0);
}

TEST_F(EngineTest, ParameterListsByKind)
{
    ASSERT_EQ(LoadText(EngineEffect("", kHelpParameters)), 0);
    // 1, 2, the topic marker, then the entries (a menu gives its ID twice).
    const std::vector<int> effect = {0x8010, 0x8011, 0x8020, 0x8021, 0x8030, 0x8040, 0x8050, 0x8050};
    // The kinds are bits that add up: 1 picks the effect's entries, 8 the engine's own parameters
    // 1 and 2, 0x10 the markers. 0x19 joins all three in the order of the parameter set, so the
    // marker stands before the entries. Bit 4 adds nothing here, which makes 5 equal to 1.
    const struct {
        int kinds;
        std::vector<int> ids;
    } rows[] = {
        {1, effect},
        {5, effect},
        {2, {}},
        {8, {1, 2}},
        {0x10, {0xFF00}},
        {0x19, {1, 2, 0xFF00, 0x8010, 0x8011, 0x8020, 0x8021, 0x8030, 0x8040, 0x8050, 0x8050}},
    };
    for (const auto& row : rows) {
        // 128 slots are as many as the parameter set holds. The -1 values make unwritten slots and
        // an untouched count visible.
        std::vector<int> ids(128, -1);
        int count = -1;
        const int written = engine->GetParamList(ids.data(), count, row.kinds);
        EXPECT_EQ(written, count);
        ids.resize(static_cast<size_t>(count));
        EXPECT_EQ(ids, row.ids) << row.kinds;
    }
    // Without a buffer nothing is listed, and the count is still overwritten with 0.
    int count = -1;
    EXPECT_EQ(engine->GetParamList(nullptr, count, 1), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(EngineTest, RetryRecordTakesPathAndBlock)
{
    // The path checked below comes from the loaded file, so a load from disk must come first.
    // LoadEffect reports success with 1, where LoadText gives 0.
    ASSERT_EQ(engine->LoadEffect(WriteEffect("Fx\\Retry.pqiv", EngineEffect(""))), 1);
    auto retry = std::make_unique<tagDialogRetryData>();
    std::vector<unsigned char> block(300, 0x5A);
    tagFX_FILE_HEADER header = engine->GetHeader();
    // The header at the front of the block must state the block's full size: RetryOnLoad gets no
    // length for the pointer it is handed. The 300 bytes then match, and byte 300, the first one
    // past them, is 0.
    header.totalSize = 300;
    std::memcpy(block.data(), &header, sizeof header);
    EXPECT_TRUE(engine->RetryOnLoad(*retry, block.data(), nullptr, 0));
    EXPECT_EQ(retry->m_sPath.str(), engine->GetEffectFileName().str());
    EXPECT_EQ(std::memcmp(retry->m_Data, block.data(), block.size()), 0);
    EXPECT_EQ(retry->m_Data[300], 0);

    // A null argument yields an empty record, even though the retry above has just filled one.
    const tagDialogRetryData fresh = engine->OnDefLoad(nullptr);
    EXPECT_TRUE(fresh.m_sPath.IsEmpty());
    EXPECT_EQ(fresh.m_Data[0], 0);
}
