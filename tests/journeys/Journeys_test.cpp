// The product as an editor uses it, installed: the simulated host applies an installed plug-in
// build, the plug-in starts the installed menu helper, browser and controller and render
// server (or loads the render library), and the journey answers the helpers' windows on the X
// display as a user would. Screenshots of each window the user meets go to the build folder.
#include "JourneyDesktop.h"
#include "JourneySession.h"

#include "browser_app/SettingsDialog.h"
#include "browser_app/UiSettingsDialog.h"
#include "common/ChildProcesses.h"
#include "common/QtWidgetDriver.h"
#include "common/TemporaryRoot.h"
#include "foundation/FxBlock.h"
#include "foundation/FxExchangeFile.h"
#include "foundation/FxFileHeader.h"
#include "foundation/FxRegistry.h"
#include "support/WatchedSegment.h"

#include <gtest/gtest.h>

#include <QTabBar>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using namespace journey;

namespace {

// What every journey needs: the X display and the installed system.
void StartJourney()
{
    TestApplication();
    ASSERT_TRUE(OnXDisplay()) << "the journeys run on an X display (xvfb-run)";
    ASSERT_EQ(Install(), "");
    MovePointerAway();
}

bool IsPreset(const fs::path& path) { return path.extension().string().rfind(".qiv", 0) == 0; }

// The keys that reach a preset of a library's pop-up menu, given by its path inside the
// library: at each level the folders that hold presets come first, then the presets, each group
// sorted by name; Down moves into the menu, Right opens a folder's sub-menu on its first item.
std::vector<std::string> MenuKeys(const std::string& library, const std::string& preset)
{
    std::vector<std::string> keys;
    fs::path folder = library;
    bool top = true;
    for (const fs::path& part : fs::path(preset)) {
        std::vector<std::string> folders, files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory()) {
                for (const auto& inside : fs::recursive_directory_iterator(entry.path()))
                    if (IsPreset(inside.path())) {
                        folders.push_back(name);
                        break;
                    }
            } else if (IsPreset(entry.path())) {
                files.push_back(name);
            }
        }
        std::sort(folders.begin(), folders.end());
        std::sort(files.begin(), files.end());
        folders.insert(folders.end(), files.begin(), files.end());
        const auto at = std::find(folders.begin(), folders.end(), part.string());
        if (at == folders.end())
            return {};
        keys.insert(keys.end(), static_cast<size_t>(at - folders.begin()) + (top ? 1 : 0), "Down");
        folder /= part;
        if (fs::is_directory(folder))
            keys.push_back("Right");
        top = false;
    }
    return keys;
}

// Answers a menu the menu helper shows with the keys that reach an item, then Return.
void ChooseFromMenu(const std::string& screenshot, const std::vector<std::string>& keys)
{
    MovePointerAway();
    const std::string menu = WaitForWindow("VelquinFxUI");
    ASSERT_FALSE(menu.empty()) << "no menu appeared";
    ASSERT_FALSE(keys.empty()) << "the menu holds no such item";
    PressKeys(keys);
    Pause(300);
    EXPECT_TRUE(Screenshot(screenshot));
    PressKeys({"Return"});
}

// The panel's browser box: the browser opens on one of the library's category folders with its
// first preset chosen; the keys move through the folder tree (sorted by name, "--My
// Favorites--" first) to the folder whose first preset the user wants, and once its thumbnails
// and animation have rendered, Return opens that preset.
void OpenFromBrowser(Session& s, const std::string& title, const std::vector<std::string>& folderKeys,
    const std::string& screenshot)
{
    Background browse([&] { return s.Click(PanelBox::Browser); });
    const std::string window = WaitForWindow("Velquin FX");
    ASSERT_FALSE(window.empty()) << "no browser appeared";
    EXPECT_EQ(WindowName(window), title);
    ASSERT_TRUE(FocusWindow(window)) << "the browser never took the keyboard";
    // The folder tree is filled in the background: the keys move through it once it shows.
    ASSERT_TRUE(WaitForSteadyRegion(window, 12, 12, 100, 280)) << "the browser's folders never showed";
    PressKeys(folderKeys);
    Pause(2000);
    EXPECT_TRUE(Screenshot(screenshot));
    PressKeys({"Return"});
    ASSERT_EQ(browse.Finish(), PF_Err_NONE);
}

// The 32-byte signature and the instance block of a preset file.
struct PresetFile {
    std::string signature;
    tagFX_FILE_HEADER header{};
    size_t size = 0;
};

PresetFile ReadPreset(const std::string& path)
{
    const std::string bytes = ReadWholeFile(path);
    PresetFile file;
    file.size = bytes.size();
    if (bytes.size() >= 32 + sizeof file.header) {
        file.signature = bytes.substr(0, 32);
        std::memcpy(&file.header, bytes.data() + 32, sizeof file.header);
    }
    return file;
}

// The plug-in's frame is the engine's own frame; a mismatch leaves both pictures beside the
// screenshots for a person to look at.
void ExpectEngineFrame(const FxToolPicture& drawn, const FxToolPicture& alone, const std::string& label)
{
    const int difference = LargestDifference(drawn, alone);
    EXPECT_LE(difference, 1) << label;
    if (difference > 1) {
        fs::create_directories(FX_SCREENSHOT_DIR);
        FxWritePng(std::string(FX_SCREENSHOT_DIR) + "/mismatch-" + label + "-plugin.png", drawn);
        FxWritePng(std::string(FX_SCREENSHOT_DIR) + "/mismatch-" + label + "-engine.png", alone);
    }
}

// Every frame of the clip as the plug-in renders it: drawn, and the engine's own frame of the
// preset at the completion the host holds for that frame.
void ExpectClipOfPreset(Session& s, const std::string& preset, const std::string& what)
{
    for (int n = 0; n < s.frames; ++n) {
        FxHostWorld output;
        ASSERT_EQ(s.Render(n, output), PF_Err_NONE) << what << " frame " << s.ClipFrame(n);
        const FxToolPicture drawn = FxPictureOf(output);
        ASSERT_FALSE(AllMarker(drawn)) << what << " frame " << s.ClipFrame(n) << " was not drawn";
        FxToolPicture alone;
        ASSERT_TRUE(RenderPresetAlone(preset, s.Completion(n), alone, s.size)) << preset;
        ExpectEngineFrame(drawn, alone, what + "-" + std::to_string(s.ClipFrame(n)));
    }
}

// The renderer the machine's render settings name: 0 the render server, 1 the render library.
void ChooseRendererInStore(unsigned mode)
{
    CFxRegistry store;
    store.SetMode(0, 0, 1, (SharedSystemFolder() + "/lm.reg").c_str(), nullptr);
    store.WriteDWORDLM("SOFTWARE\\Velquin Software\\Virtuon", "RenderServer", mode);
    store.SaveLM();
}

unsigned RendererInStore()
{
    CFxRegistry store;
    store.SetMode(0, 1, 1, (SharedSystemFolder() + "/lm.reg").c_str(), nullptr);
    uint32_t mode = 99;
    store.ReadDWORDLM("SOFTWARE\\Velquin Software\\Virtuon", "RenderServer", mode);
    return mode;
}

// Where the controller's widgets lie in its window: the same code lays out a copy here, on the
// same display, without showing it.
struct ControllerLayout {
    QPoint renderTab, renderMode, ok;
};

ControllerLayout LayOutController()
{
    SettingsDialog copy;
    copy.setAttribute(Qt::WA_DontShowOnScreen);
    copy.initUI();
    copy.show();
    Settle(200);
    auto centre = [&](QWidget* widget) { return widget->mapTo(&copy, widget->rect().center()); };
    ControllerLayout layout;
    QTabBar* tabs = copy.ui->tabWidget->tabBar();
    for (int tab = 0; tab < tabs->count(); ++tab)
        if (tabs->tabText(tab) == "Render Controller")
            layout.renderTab = tabs->mapTo(&copy, tabs->tabRect(tab).center());
    copy.ui->tabWidget->setCurrentWidget(copy.ui->comboBox_rs->parentWidget());
    Settle(100);
    layout.renderMode = centre(copy.ui->comboBox_rs);
    layout.ok = centre(copy.ui->pushButton_ok);
    copy.hide();
    return layout;
}

// The user opens the controller, picks the render mode (0 "Local Server", 1 "Render Library")
// and presses OK.
void SwitchRendererInController(unsigned mode, const std::string& screenshot)
{
    const ControllerLayout layout = LayOutController();
    const std::string program = InstallFolder() + "/System/UI/Velquin FX.app/Contents/MacOS/Velquin FX";
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t controller = 0;
    ASSERT_EQ(posix_spawn(&controller, program.c_str(), nullptr, nullptr, argv, environ), 0);
    const std::string window = WaitForWindow("Velquin FX");
    if (window.empty()) {
        kill(controller, SIGTERM);
        waitpid(controller, nullptr, 0);
        FAIL() << "no controller appeared";
    }
    FocusWindow(window);
    ClickInWindow(window, layout.renderTab.x(), layout.renderTab.y());
    ClickInWindow(window, layout.renderMode.x(), layout.renderMode.y());
    PressKeys({mode == 0 ? "Home" : "End", "Return"});
    Pause(300);
    EXPECT_TRUE(Screenshot(screenshot));
    ClickInWindow(window, layout.ok.x(), layout.ok.y());
    int status = -1;
    for (int wait = 0; wait < 100 && waitpid(controller, &status, WNOHANG) == 0; ++wait)
        Pause(100);
    if (status == -1) {
        kill(controller, SIGTERM);
        waitpid(controller, &status, 0);
        FAIL() << "the controller did not close on OK";
    }
    EXPECT_EQ(RendererInStore(), mode);
}

} // namespace

// Apply a transition build, open its preset pop-up through the menu helper, choose "01 Soft
// Wipe" and render a clip: every frame is the engine's own frame of that preset.
TEST(Journey, PresetPopUpRendersAClip)
{
    StartJourney();
    Session s(FxHostKind::AfterEffects, "Tessaro", 8);
    ASSERT_EQ(s.SetUp(), "");
    const std::string library = TransitionLibrary("Tessaro");
    const std::string soft = library + "/Wipes/01 Soft Wipe.qivt";
    {
        Background menu([&] { return s.Click(PanelBox::Menu); });
        ChooseFromMenu("journey-soft-wipe-menu", MenuKeys(library, "Wipes/01 Soft Wipe.qivt"));
        ASSERT_EQ(menu.Finish(), PF_Err_NONE);
    }
    EXPECT_EQ(RecentTransitions("Tessaro"), std::vector<std::string>{soft});
    ExpectClipOfPreset(s, soft, "soft-wipe");
    // The clip runs from the first picture to the second.
    FxHostWorld first, last;
    ASSERT_EQ(s.Render(0, first), PF_Err_NONE);
    ASSERT_EQ(s.Render(s.frames - 1, last), PF_Err_NONE);
    EXPECT_GT(LargestDifference(FxPictureOf(first), FxPictureOf(last)), 64);
}

// Open the browser from the panel in Premiere Pro, choose a preset: the plug-in loads the
// browser's answer and the next frame shows it.
TEST(Journey, BrowserChoiceShowsInTheNextFrame)
{
    StartJourney();
    Session s(FxHostKind::PremierePro, "Tessaro", 8);
    ASSERT_EQ(s.SetUp(), "");
    // The library's "Shapes" folder, next after "--My Favorites--": its "Glowing Star".
    const std::string library = TransitionLibrary("Tessaro AP");
    const std::string star = library + "/Shapes/02 Glowing Star.qivt";
    FxHostWorld before;
    ASSERT_EQ(s.Render(3, before), PF_Err_NONE);
    OpenFromBrowser(s, "Velquin Effscope -- Tessaro AP", { "Home", "Down" }, "journey-browser-premiere");
    EXPECT_EQ(RecentTransitions("Tessaro AP"), std::vector<std::string>{star});
    FxHostWorld after;
    ASSERT_EQ(s.Render(3, after), PF_Err_NONE);
    FxToolPicture alone;
    ASSERT_TRUE(RenderPresetAlone(star, s.Completion(3), alone, s.size));
    ExpectEngineFrame(FxPictureOf(after), alone, "browser-choice");
    EXPECT_GT(LargestDifference(FxPictureOf(after), FxPictureOf(before)), 16);
}

// Switch the renderer in the controller between the render server and the render library:
// once the host has started again, the next frame renders on the new one, byte for byte the
// same.
TEST(Journey, RendererSwitchRendersTheSameBytes)
{
    StartJourney();
    auto frameOn = [](const char* what, bool library, std::vector<uint8_t>& bytes) {
        Session s(FxHostKind::AfterEffects, "Tessaro", 8);
        ASSERT_EQ(s.SetUp(), "") << what;
        FxHostWorld output;
        ASSERT_EQ(s.Render(5, output), PF_Err_NONE) << what;
        ASSERT_FALSE(AllMarker(FxPictureOf(output))) << what << ": the frame was not drawn";
        EXPECT_EQ(RenderLibraryLoaded(), library) << what;
        EXPECT_EQ(ChildProcesses("QivServer").size(), library ? 0u : 1u) << what;
        const PF_EffectWorld& world = output.World();
        const auto* pixels = static_cast<const uint8_t*>(world.data);
        bytes.assign(pixels, pixels + static_cast<size_t>(world.rowbytes) * world.height);
    };
    std::vector<uint8_t> onServer, onLibrary, onServerAgain;
    SwitchRendererInController(0, "journey-controller-server");
    frameOn("render server", false, onServer);
    SwitchRendererInController(1, "journey-controller-library");
    frameOn("render library", true, onLibrary);
    SwitchRendererInController(0, "journey-controller-server-again");
    frameOn("render server again", false, onServerAgain);
    EXPECT_TRUE(onLibrary == onServer);
    EXPECT_TRUE(onServerAgain == onServer);
}

// Kill the render server in the middle of a clip: the frame it was drawing reports failure
// (the host's output keeps what it held), a new server draws the frames after it, and the clip
// finishes.
TEST(Journey, KilledServerFailsOneFrame)
{
    StartJourney();
    ChooseRendererInStore(0);
    const std::string size = "1280x720";
    Session s(FxHostKind::AfterEffects, "Tessaro", 12, size);
    ASSERT_EQ(s.SetUp(), "");
    const std::string resource = PluginBundle("Tessaro") + "/Contents/Resources/Tessaro.qivt";
    int failed = -1;
    pid_t killed = 0;
    for (int frame = 0; frame < s.frames; ++frame) {
        FxHostWorld output;
        PF_Err err = PF_Err_NONE;
        const std::vector<pid_t> servers = ChildProcesses("QivServer");
        if (frame >= 2 && failed < 0) {
            ASSERT_EQ(servers.size(), 1u) << "frame " << frame;
            // Killed while it holds the frame's render command. A frame it answered before the
            // watch caught it is tried again.
            const WatchedSegment segment(servers[0]);
            ASSERT_TRUE(segment.IsOpen());
            Background render([&] { return s.Render(frame, output); });
            const bool midFrame = segment.SignalDuringRenderCommand(servers[0], SIGKILL, [&] { return render.Done(); });
            if (midFrame)
                killed = servers[0];
            err = render.Finish();
            if (midFrame) {
                failed = frame;
                EXPECT_NE(err, PF_Err_NONE) << "frame " << frame;
                EXPECT_TRUE(AllMarker(FxPictureOf(output))) << "frame " << frame << " wrote into the output";
                continue;
            }
        } else {
            err = s.Render(frame, output);
        }
        ASSERT_EQ(err, PF_Err_NONE) << "frame " << frame;
        const FxToolPicture drawn = FxPictureOf(output);
        FxToolPicture alone;
        ASSERT_TRUE(RenderPresetAlone(resource, s.Completion(frame), alone, size));
        ExpectEngineFrame(drawn, alone, "killed-server-" + std::to_string(s.ClipFrame(frame)));
    }
    ASSERT_GE(failed, 0) << "the server finished every frame before it could be killed";
    const std::vector<pid_t> servers = ChildProcesses("QivServer");
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_NE(servers[0], killed);
}

// Save a custom preset into My Favorites: the save panel opens there and keeps what the user
// types; the browser opened from the panel lists the preset in My Favorites and hands it back;
// the preset pop-up and the recent list show it, and a choice from the recent list brings the
// saved settings back.
TEST(Journey, FavoriteShowsInRecentListAndBrowser)
{
    StartJourney();
    Session s(FxHostKind::AfterEffects, "Tessaro", 10);
    ASSERT_EQ(s.SetUp(), "");
    const std::string library = TransitionLibrary("Tessaro");
    const std::string mine = library + "/--My Favorites--/Mine.qivt";
    const std::string soft = library + "/Wipes/01 Soft Wipe.qivt";

    // The user's own softness, saved with the preset.
    const int softness = s.host.FindParam(s.instance, "Softness");
    ASSERT_GT(softness, 0);
    s.host.SetValue(s.instance, softness, {42, 0, 0, 0});

    // The save box: the save panel in My Favorites; the user types a name and presses Return.
    {
        Background save([&] { return s.Click(PanelBox::Save); });
        const std::string panel = WaitForWindow("VelquinFxUI");
        ASSERT_FALSE(panel.empty()) << "no save panel appeared";
        EXPECT_EQ(WindowName(panel), "Save Custom Preset");
        ASSERT_TRUE(FocusWindow(panel)) << "the save panel never took the keyboard";
        TypeText("Mine");
        Pause(300);
        EXPECT_TRUE(Screenshot("journey-save-panel"));
        PressKeys({"Return"});
        ASSERT_EQ(save.Finish(), PF_Err_NONE);
    }
    const PresetFile saved = ReadPreset(mine);
    ASSERT_GT(saved.size, 32u + sizeof saved.header) << mine;
    EXPECT_EQ(saved.signature, std::string("Qivra Setings V1.0") + std::string(14, '\0'));
    EXPECT_EQ(saved.header.magic, kFxFileMagic);
    EXPECT_EQ(saved.size, 32u + saved.header.totalSize);
    EXPECT_EQ(saved.header.flags & FX_BLOCK_HAS_SOURCE, 0u);
    struct stat status {};
    ASSERT_EQ(stat(mine.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666u);
    // The same effect as the library's own presets.
    EXPECT_STREQ(saved.header.effectName, ReadPreset(soft).header.effectName);

    // The browser box: in the browser's "--My Favorites--" the new preset is the one chosen;
    // Return opens it and the plug-in loads it.
    OpenFromBrowser(s, "Velquin Effscope -- Tessaro", { "Home" }, "journey-browser-favorites");
    EXPECT_EQ(RecentTransitions("Tessaro"), std::vector<std::string>{mine});
    EXPECT_FALSE(fs::exists(FxUserExchangeFile("preset.qivi")));
    EXPECT_FALSE(fs::exists(FxUserExchangeFile("preset.qivo")));

    // The menu box: the pop-up lists My Favorites, then the library's folders; "Wipes", "Soft
    // Wipe".
    {
        Background menu([&] { return s.Click(PanelBox::Menu); });
        ChooseFromMenu("journey-preset-menu", MenuKeys(library, "Wipes/01 Soft Wipe.qivt"));
        ASSERT_EQ(menu.Finish(), PF_Err_NONE);
    }
    EXPECT_EQ(RecentTransitions("Tessaro"), (std::vector<std::string>{soft, mine}));

    // "Soft Wipe" brought its own softness.
    EXPECT_NE(s.host.ValueAt(s.instance, softness, s.host.CurrentTime())[0], 42);

    // The recent box: the recent list, most recent first; the second entry is the favourite.
    {
        Background recent([&] { return s.Click(PanelBox::Recent); });
        ChooseFromMenu("journey-recent-list", { "Down", "Down" });
        ASSERT_EQ(recent.Finish(), PF_Err_NONE);
    }
    EXPECT_EQ(RecentTransitions("Tessaro"), (std::vector<std::string>{mine, soft}));
    // The favourite brought the user's softness back.
    EXPECT_EQ(s.host.ValueAt(s.instance, softness, s.host.CurrentTime())[0], 42);
    EXPECT_TRUE(WaitForNoWindow("VelquinFxUI"));
    EXPECT_TRUE(WaitForNoWindow("Velquin FX"));
}
