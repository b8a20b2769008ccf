// The product as an editor uses it, installed: the simulated host applies an installed plug-in
// build, the plug-in starts the installed menu helper, browser and controller and render
// server (or loads the render library), and the journey answers the helpers' windows on the X
// display as a user would. Screenshots of each window the user meets go to the build folder.
#include "JourneyDesktop.h"
#include "JourneySession.h"

#include "engine/FxBlock.h"
#include "foundation/FxFileHeader.h"
#include "support/QtWidgetDriver.h"
#include "support/TemporaryRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace journey;

namespace {

// What every journey needs: the X display and the installed system.
void StartJourney()
{
    TestApplication();
    ASSERT_TRUE(OnXDisplay()) << "the journeys run on an X display (xvfb-run)";
    ASSERT_EQ(Install(), "");
}

// The number of Down presses that reach a preset of a library's pop-up menu: the folder items
// come first, then the presets, each group sorted by name.
int MenuSteps(const std::string& folder, const std::string& preset)
{
    std::vector<std::string> folders, files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory())
            folders.push_back(name);
        else if (entry.path().extension().string().rfind(".qiv", 0) == 0)
            files.push_back(name);
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    const auto at = std::find(files.begin(), files.end(), preset);
    return at == files.end() ? -1 : static_cast<int>(folders.size() + (at - files.begin()) + 1);
}

// Answers the preset pop-up the menu helper shows: the preset `steps` items down.
void ChooseFromMenu(const std::string& screenshot, int steps)
{
    const std::string menu = WaitForWindow("VelquinFxUI");
    ASSERT_FALSE(menu.empty()) << "no menu appeared";
    std::vector<std::string> keys(static_cast<size_t>(steps), "Down");
    PressKeys(keys);
    Pause(300);
    EXPECT_TRUE(Screenshot(screenshot));
    PressKeys({"Return"});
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

} // namespace

// Save a custom preset into My Favorites: the save panel opens there and keeps what the user
// types; the browser opened from the panel lists the preset in My Favorites and hands it back;
// the preset pop-up and the recent list show it, and a choice from the recent list loads it.
TEST(Journey, FavoriteShowsInRecentListAndBrowser)
{
    StartJourney();
    Session s(FxHostKind::AfterEffects, "Tessaro", 10);
    ASSERT_EQ(s.SetUp(), "");
    const std::string library = TransitionLibrary("Tessaro");
    const std::string mine = library + "/--My Favorites--/Mine.qivt";
    const std::string soft = library + "/01 Soft Wipe.qivt";

    // The save box: the save panel in My Favorites; the user types a name and presses Return.
    {
        Background save([&] { return s.Click(PanelBox::Save); });
        const std::string panel = WaitForWindow("VelquinFxUI");
        ASSERT_FALSE(panel.empty()) << "no save panel appeared";
        EXPECT_EQ(WindowName(panel), "Save Custom Preset");
        FocusWindow(panel);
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

    // The browser box: the browser opens on My Favorites, the only folder of the library with
    // presets it lists, with the new preset chosen; Return opens it and the plug-in loads it.
    {
        Background browse([&] { return s.Click(PanelBox::Browser); });
        const std::string window = WaitForWindow("Velquin FX");
        ASSERT_FALSE(window.empty()) << "no browser appeared";
        EXPECT_EQ(WindowName(window), "Velquin Effscope -- Tessaro");
        FocusWindow(window);
        Pause(2000);  // the thumbnails and the animation render
        EXPECT_TRUE(Screenshot("journey-browser-favorites"));
        PressKeys({"Return"});
        ASSERT_EQ(browse.Finish(), PF_Err_NONE);
    }
    EXPECT_EQ(RecentTransitions("Tessaro"), std::vector<std::string>{mine});
    EXPECT_FALSE(fs::exists(SharedSystemFolder() + "/preset.qivi"));
    EXPECT_FALSE(fs::exists(SharedSystemFolder() + "/preset.qivo"));

    // The menu box: the pop-up lists My Favorites, then the library's presets; "Soft Wipe".
    {
        Background menu([&] { return s.Click(PanelBox::Menu); });
        ChooseFromMenu("journey-preset-menu", MenuSteps(library, "01 Soft Wipe.qivt"));
        ASSERT_EQ(menu.Finish(), PF_Err_NONE);
    }
    EXPECT_EQ(RecentTransitions("Tessaro"), (std::vector<std::string>{soft, mine}));

    // The recent box: the recent list, most recent first; the second entry is the favourite.
    {
        Background recent([&] { return s.Click(PanelBox::Recent); });
        ChooseFromMenu("journey-recent-list", 2);
        ASSERT_EQ(recent.Finish(), PF_Err_NONE);
    }
    EXPECT_EQ(RecentTransitions("Tessaro"), (std::vector<std::string>{mine, soft}));
    EXPECT_TRUE(VisibleWindows("VelquinFxUI").empty());
    EXPECT_TRUE(VisibleWindows("Velquin FX").empty());
}
