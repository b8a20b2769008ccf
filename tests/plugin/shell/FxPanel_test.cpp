// The custom panel and the options button in the simulated host, with the stand-in helpers:
// the recorded drawing of the seven boxes, a click and drag that runs the box under the
// release (and writes the preview frames on its first drag), the cursor over the boxes, and
// panel commands end to end: save, open with the recent list, cancel and help, and a browser
// the host gives up waiting for.
#include "support/BuildSession.h"

#include "support/PanelInstance.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>

namespace {

const FxHostKind kHosts[] = {FxHostKind::AfterEffects, FxHostKind::PremierePro};

std::string TransitionBundle()
{
    const std::string params = R"(<Amount Type="float"><Name>Amount</Name><UIType>slider</UIType></Amount>)";
    return MakeBundle("TessaroG", ResourceFile(Description(params)));
}

// A 300 x 66 panel at (10, 20): columns of 100 px.
constexpr PF_LRect kFrame{10, 20, 310, 86};

struct Panel : testing::Test {
    StandInHelpers helpers;
    std::string bundle = TransitionBundle();
};

TEST_F(Panel, DrawsSevenLabelledBoxesOnTheBackground)
{
    BuildSession s(FxHostKind::AfterEffects, bundle);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    s.host.SetBackgroundColor(PF_App_Color{0xffff, 0x8000, 0});
    ASSERT_EQ(s.host.Draw(s.instance, 1, kFrame), PF_Err_NONE);
    const std::vector<FxHostDrawOp>& ops = s.host.Drawing();
    ASSERT_EQ(ops.size(), 1u + 7u * 3u);
    EXPECT_EQ(ops[0].kind, "rect");
    EXPECT_FLOAT_EQ(ops[0].color.red, 1.0f);
    EXPECT_NEAR(ops[0].color.green, 0x8000 / 65535.0f, 1e-6);
    EXPECT_FLOAT_EQ(ops[0].rect.width, 300);
    EXPECT_FLOAT_EQ(ops[0].rect.height, 67);
    struct Box {
        int left, top, right, bottom;
        const char* label;
    };
    const Box boxes[] = {
        {10, 20, 306, 38, "Click here to load a preset..."},
        {10, 42, 106, 60, "Recent"}, {110, 42, 206, 60, "Menu"}, {210, 42, 306, 60, "Open"},
        {10, 64, 106, 82, "Save"}, {110, 64, 206, 82, "Help"}, {210, 64, 306, 82, "Fx Help"},
    };
    for (size_t b = 0; b < std::size(boxes); ++b) {
        const Box& box = boxes[b];
        const FxHostDrawOp& border = ops[1 + 3 * b];
        const FxHostDrawOp& fill = ops[2 + 3 * b];
        const FxHostDrawOp& text = ops[3 + 3 * b];
        EXPECT_FLOAT_EQ(border.rect.left, box.left + 0.5f) << b;
        EXPECT_FLOAT_EQ(border.rect.top, box.top + 0.5f) << b;
        EXPECT_FLOAT_EQ(border.rect.width, box.right - box.left) << b;
        EXPECT_FLOAT_EQ(border.rect.height, box.bottom - box.top) << b;
        EXPECT_FLOAT_EQ(border.color.red, 0.7f);
        EXPECT_FLOAT_EQ(fill.rect.left, box.left + 1.5f) << b;
        EXPECT_FLOAT_EQ(fill.rect.width, box.right - box.left - 2) << b;
        EXPECT_FLOAT_EQ(fill.color.red, 0.25f);
        EXPECT_EQ(text.kind, "text");
        EXPECT_EQ(text.text, box.label);
        EXPECT_EQ(text.alignment, kDRAWBOT_TextAlignment_Center);
        EXPECT_FLOAT_EQ(text.origin.x, box.left + 0.5f + (box.right - box.left) / 2.0f) << b;
        EXPECT_FLOAT_EQ(text.origin.y, box.top + 0.5f + 14) << b;
        EXPECT_FLOAT_EQ(text.color.green, b == 0 ? 0.9f : 1.0f) << b;
    }
    EXPECT_EQ(s.host.OutstandingObjects(), 0u);
    const auto out = s.host.Log().Of("event_out");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().Number("evt_out_flags"), PF_EO_HANDLED_EVENT);
}

TEST_F(Panel, ANarrowPanelKeepsTheGrid192Wide)
{
    BuildSession s(FxHostKind::AfterEffects, bundle);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    ASSERT_EQ(s.host.Draw(s.instance, 1, PF_LRect{0, 0, 120, 66}), PF_Err_NONE);
    const std::vector<FxHostDrawOp>& ops = s.host.Drawing();
    ASSERT_EQ(ops.size(), 22u);
    EXPECT_FLOAT_EQ(ops[1].rect.width, 188);           // box 0: 0 to 192 - 4
    EXPECT_FLOAT_EQ(ops[1 + 3 * 3].rect.left, 128.5f);  // box 3 starts at 2 x 64
}

TEST_F(Panel, AReleaseOverABoxRunsItsCommandAndAGapRunsNothing)
{
    for (const FxHostKind kind : kHosts) {
        BuildSession s(kind, bundle);
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        s.host.SetLayerPicture(1, FxHostWorld(1920, 1080, s.host.Format(), s.host.Premiere()));
        helpers.NoAnswer();
        const int before = helpers.Calls();
        // Pressed on "Save", released on "Open".
        ASSERT_EQ(s.host.Click(s.instance, 1, kFrame, PF_Point{60, 70}, {PF_Point{100, 70}, PF_Point{260, 50}}),
            PF_Err_NONE);
        EXPECT_EQ(helpers.Calls(), before + 1);
        EXPECT_EQ(helpers.Arguments(), (std::vector<std::string>{StandInHelpers::MenuHelper(), "TL", TransitionLibrary()}));
        const auto out = s.host.Log().Of("event_out");
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out.back().Number("evt_out_flags"), PF_EO_HANDLED_EVENT | PF_EO_UPDATE_NOW);
        // The first drag wrote the preview frames.
        const std::string preview = ReadWholeFile(UserFolder() + "/hp1.bmp");
        ASSERT_EQ(preview.size(), 54u + 640u * 360u * 4u);
        EXPECT_EQ(preview.substr(0, 2), "BM");
        EXPECT_TRUE(std::filesystem::exists(UserFolder() + "/hp2.bmp"));

        // Released in the gap between "Recent" and "Menu": nothing runs.
        ASSERT_EQ(s.host.Click(s.instance, 1, kFrame, PF_Point{60, 50}, {PF_Point{108, 50}}), PF_Err_NONE);
        EXPECT_EQ(helpers.Calls(), before + 1);
        EXPECT_EQ(s.host.Log().Of("event_out").back().Number("evt_out_flags"), PF_EO_HANDLED_EVENT);
    }
}


TEST_F(Panel, PreviewFramesHoldBothLayersInFileOrderInEveryHostAndDepth)
{
    const FxHostKind kinds[] = {FxHostKind::AfterEffects, FxHostKind::PremierePro, FxHostKind::PremiereElements11,
        FxHostKind::PremiereElements12};
    for (const FxHostKind kind : kinds) {
        for (const int depth : {8, 16, 32}) {
            BuildSession s(kind, bundle);
            s.host.SetDepth(depth);
            ASSERT_EQ(s.SetUp(), PF_Err_NONE);
            s.host.SetLayerPicture(1, Solid(s.host, 960, 540, FxHostColor{1, 1, 0, 0}));
            // The second layer in another size: copied into the first layer's size first.
            s.host.SetLayerPicture(2, Solid(s.host, 64, 36, FxHostColor{1, 0, 0, 1}));
            s.instance->params[4].stream.layerId = 2;
            helpers.NoAnswer();
            ASSERT_EQ(s.host.Click(s.instance, 1, kFrame, PF_Point{60, 50}, {PF_Point{108, 50}}), PF_Err_NONE);
            const std::string first = ReadWholeFile(UserFolder() + "/hp1.bmp");
            const std::string second = ReadWholeFile(UserFolder() + "/hp2.bmp");
            ASSERT_EQ(first.size(), 54u + 480u * 270u * 4u) << int(kind) << " " << depth;
            ASSERT_EQ(second.size(), first.size());
            // Blue, green, red, alpha: red, then blue.
            EXPECT_EQ(first.substr(54, 4), std::string("\0\0\xff\xff", 4)) << int(kind) << " " << depth;
            EXPECT_EQ(second.substr(first.size() - 4), std::string("\xff\0\0\xff", 4)) << int(kind) << " " << depth;
            EXPECT_EQ(s.host.OutstandingCheckouts(), 0);
            EXPECT_EQ(s.host.OutstandingObjects(), 0u);
        }
    }
}

TEST_F(Panel, TheCursorPointsOverBoxesOnly)
{
    BuildSession s(FxHostKind::AfterEffects, bundle);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    const std::pair<PF_Point, int32_t> cases[] = {
        {{150, 30}, PF_Cursor_FINGER_POINTER}, {{11, 43}, PF_Cursor_FINGER_POINTER}, {{10, 43}, PF_Cursor_NONE},
        {{106, 60}, PF_Cursor_FINGER_POINTER}, {{108, 50}, PF_Cursor_NONE}, {{150, 84}, PF_Cursor_NONE},
    };
    for (const auto& [point, expected] : cases) {
        int32_t cursor = -1;
        ASSERT_EQ(s.host.AdjustCursor(s.instance, 1, kFrame, point, cursor), PF_Err_NONE);
        EXPECT_EQ(cursor, expected) << point.x << "," << point.y;
    }
}

TEST_F(Panel, BeforeTheResourceLoadsThePanelDrawsNothing)
{
    BuildSession s(FxHostKind::AfterEffects, MakeBundle("TessaroG", ""));
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    ASSERT_EQ(s.host.Draw(s.instance, 1, kFrame), PF_Err_NONE);
    EXPECT_TRUE(s.host.Drawing().empty());
    EXPECT_EQ(s.host.Log().Of("event_out").back().Number("evt_out_flags"), PF_EO_HANDLED_EVENT);
}

TEST_F(Panel, TheHostCanGiveUpWaitingForTheBrowser)
{
    BuildSession s(FxHostKind::AfterEffects, bundle);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    helpers.Hang();
    // The user asks to stop once the browser runs.
    s.host.SetAbort([] { return std::filesystem::exists(StandInHelpers::State() + "/pid"); });
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(helpers.Arguments(), (std::vector<std::string>{StandInHelpers::Browser(), TransitionLibrary(), "TW"}));
    EXPECT_EQ(s.host.Log().Count("abort"), 1u);
    EXPECT_NE(kill(helpers.Pid(), 0), 0);
}

// A menu or file panel of the helper that never answers: the user cancels in the host, and the
// request ends long before the helper's limit with nothing chosen and the helper ended.
TEST_F(Panel, TheUserCanCancelAMenuOrPanelWhoseHelperNeverAnswers)
{
    BuildSession s(FxHostKind::AfterEffects, bundle);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    helpers.Hang();
    helpers.AnswerPath(TransitionLibrary() + "/Soft.qivt");
    struct Case {
        const char* name;
        bool shift, command, option;
        const char* letters;
    };
    const Case cases[] = {
        {"save panel", true, false, false, "TW"},
        {"open panel", true, false, true, "TL"},
        {"preset menu", true, true, false, "TSxxxxxx0000000000000000"},
    };
    // The user cancels once the helper runs.
    s.host.SetAbort([] { return std::filesystem::exists(StandInHelpers::State() + "/pid"); });
    for (const Case& c : cases) {
        std::filesystem::remove(StandInHelpers::State() + "/pid");
        const size_t aborts = s.host.Log().Count("abort");
        const size_t loads = s.host.Log().Count("param_changed");
        s.host.SetKeys(c.shift, c.command, c.option);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE) << c.name;
        // Far below the helper's own limit of five minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << c.name;
        EXPECT_EQ(helpers.Arguments().at(1), c.letters) << c.name;
        EXPECT_GE(s.host.Log().Count("abort"), aborts + 1) << c.name;
        EXPECT_NE(kill(helpers.Pid(), 0), 0) << c.name;
        // Nothing was chosen: no preset was loaded (a cancelled pop-up marks only the preset
        // data changed).
        EXPECT_LE(s.host.Log().Count("param_changed"), loads + 1) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(TransitionLibrary() + "/Soft.qivt"));
}

TEST_F(Panel, OptionsButtonCommandsRunEndToEnd)
{
    const auto opener = UseStandInOpener();
    BuildSession s(FxHostKind::AfterEffects, bundle);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    const std::string favorites = TransitionLibrary() + "/--My Favorites--";
    std::filesystem::create_directories(favorites);

    // Shift: save the current settings.
    helpers.AnswerPath(favorites + "/Mine.qivt");
    s.host.SetKeys(true, false, false);
    ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);
    EXPECT_EQ(helpers.Arguments(), (std::vector<std::string>{StandInHelpers::MenuHelper(), "TW", favorites}));
    const std::string saved = ReadWholeFile(favorites + "/Mine.qivt");
    ASSERT_GT(saved.size(), 32u + 256u);
    EXPECT_EQ(saved.substr(0, 32), PresetSignature());
    EXPECT_EQ(saved.substr(32, 4), std::string("EFX\0", 4));
    tagFX_FILE_HEADER header{};
    std::memcpy(&header, saved.data() + 32, sizeof header);
    EXPECT_EQ(saved.size(), 32u + header.totalSize);
    EXPECT_EQ(header.flags & FX_BLOCK_HAS_SOURCE, 0u);
    struct stat status {};
    ASSERT_EQ(stat((favorites + "/Mine.qivt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666u);

    // Shift and Option: open a preset; it goes to the recent list.
    ASSERT_TRUE(WriteWholeFile(TransitionLibrary() + "/Soft.qivt", saved));
    for (const char* name : {"/Soft.qivt", "/--My Favorites--/Mine.qivt"}) {
        helpers.AnswerPath(TransitionLibrary() + name);
        s.host.SetKeys(true, false, true);
        ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);
    }
    EXPECT_EQ(RecentList(TransitionList(), "MRU_Tessaro Glass"),
        (std::vector<std::string>{favorites + "/Mine.qivt", TransitionLibrary() + "/Soft.qivt"}));
    const std::string list = ReadWholeFile(TransitionList());
    EXPECT_NE(list.find("KEY:MRU_Tessaro Glass\\file1\r\n"), std::string::npos) << list;

    // Shift and Command: a cancelled pop-up loads nothing but marks the preset data changed.
    helpers.NoAnswer();
    s.host.SetKeys(true, true, false);
    const size_t changes = s.host.Log().Count("param_changed");
    ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);
    EXPECT_EQ(helpers.Arguments()[1], "TSxxxxxx0000000000000000");
    EXPECT_EQ(s.host.Log().Count("param_changed"), changes + 1);
    EXPECT_EQ(s.host.Log().Of("param_changed").back().Number("index"), 1);

    // All three keys: the product help page through the opener.
    s.host.SetKeys(true, true, true);
    const int before = helpers.Calls();
    ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);
    ASSERT_TRUE(helpers.AwaitRun(before + 1));
    EXPECT_EQ(helpers.Arguments(),
        (std::vector<std::string>{StandInOpener(), SharedFolder() + "/Help/help/tsg-help-adobe-after-effects.htm"}));
}

} // namespace
