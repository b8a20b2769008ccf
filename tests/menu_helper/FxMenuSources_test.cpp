/*
 * Checks the functions that fill a menu, and the one that maps a preset folder to its recent list.
 * AddFolder, AddRecent and AddPlugin share a contract: each path they append goes with one
 * numbered item, the caller's tag moves on by one for it, and the result is 1 or 0 for whether
 * anything was added, not a count. Where nothing is found, AddFolder leaves the menu empty, while
 * AddRecent and AddPlugin put in a disabled line with tag 0.
 */
#include "menu_helper/FxMenuSources.h"

#include "foundation/FxExchangeFile.h"
#include "foundation/FxRecentFileList.h"
#include "foundation/FxRegistry.h"
#include "support/MenuHelperFixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Paths(const CFxStringArray& paths)
{
    std::vector<std::string> list;
    for (int i = 0; i < paths.GetCount(); ++i)
        list.push_back(paths[i].str());
    return list;
}

// Each call of Tree starts with an empty path list and tag 1, so the expected tags depend on that
// call alone, even when a test builds several trees.
class FxMenuSources : public MenuHelperFolders {
protected:
    // The preset tree of the folder: its text, and the tag counter afterwards.
    std::string Tree(const std::string& folder, const char* extension, int depth, int* result = nullptr)
    {
        FxMenu menu("Presets Menu");
        m_paths.RemoveAll();
        m_tag = 1;
        const int added = AddFolder(menu, m_paths, folder.c_str(), extension, depth, m_tag);
        if (result)
            *result = added;
        return menu.Describe();
    }

    CFxStringArray m_paths;
    int m_tag = 1;
};

// Sorting goes by file name, not by shown title: 01 C comes before B because the byte 0 is lower.
// A title loses at most two leading digits and the space after them, so 123 Edge becomes 3 Edge
// and 7Edge becomes Edge. Inside --My Favorites-- the digits stay, as 01 Soft Edge shows.
TEST_F(FxMenuSources, FoldersComeFirstThenPresetsInByteOrderWithShortTitles)
{
    // The extension is compared without regard to case, so x.QIVT is listed; qivt has no dot and
    // does not match. Empty holds no match, so its folder line is left out.
    for (const char* file : { "B.qivt", "a.qivt", "01 C.qivt", "x.QIVT", "123 Edge.qivt", "7Edge.qivt", "notes.txt",
                              "qivt", "Sub/01 Soft Edge.qivt", "Empty/readme.txt", "--My Favorites--/01 Soft Edge.qivt",
                              ".hidden/.dot.qivt" })
        Touch(file);
    // Both links lead to things that would match, yet neither may appear in the menu.
    fs::create_symlink(m_presets + "/B.qivt", m_presets + "/Link.qivt");
    fs::create_directory_symlink(m_presets + "/Sub", m_presets + "/Linked folder");

    int added = 0;
    EXPECT_EQ(Tree(m_presets, ".QIVT", 3, &added), "  folder --My Favorites--\n"
                                                   "    item 1 01 Soft Edge\n"
                                                   "  folder .hidden\n"
                                                   "    item 2 .dot\n"
                                                   "  folder Sub\n"
                                                   "    item 3 Soft Edge\n"
                                                   "  item 4 C\n"
                                                   "  item 5 3 Edge\n"
                                                   "  item 6 Edge\n"
                                                   "  item 7 B\n"
                                                   "  item 8 a\n"
                                                   "  item 9 x\n");
    EXPECT_EQ(added, 1);
    EXPECT_EQ(m_tag, 10);
    EXPECT_EQ(Paths(m_paths), (std::vector<std::string>{
                                  m_presets + "/--My Favorites--/01 Soft Edge.qivt", m_presets + "/.hidden/.dot.qivt",
                                  m_presets + "/Sub/01 Soft Edge.qivt", m_presets + "/01 C.qivt",
                                  m_presets + "/123 Edge.qivt", m_presets + "/7Edge.qivt", m_presets + "/B.qivt",
                                  m_presets + "/a.qivt", m_presets + "/x.QIVT" }));
}

// Depth counts the folder levels below the start: with 3 the walk enters A, B and C but not D, so
// p4 is absent, and with 0 only p0 is left. Tags follow the display order, so the deepest file
// comes first.
TEST_F(FxMenuSources, TreeReachesThreeFolderLevelsBelowTheFolder)
{
    for (const char* file : { "p0.qivt", "A/p1.qivt", "A/B/p2.qivt", "A/B/C/p3.qivt", "A/B/C/D/p4.qivt" })
        Touch(file);
    EXPECT_EQ(Tree(m_presets + "/", ".qivt", 3), "  folder A\n"
                                                 "    folder B\n"
                                                 "      folder C\n"
                                                 "        item 1 p3\n"
                                                 "      item 2 p2\n"
                                                 "    item 3 p1\n"
                                                 "  item 4 p0\n");
    EXPECT_EQ(Tree(m_presets, ".qivt", 0), "  item 1 p0\n");
}

// A folder line appears only if something below it matches, so Sub with its lone .qiva file adds
// nothing for .QIVT. A missing folder, an empty path and a plain file given as the folder end the
// same way.
TEST_F(FxMenuSources, FolderWithoutMatchesAddsNothing)
{
    Touch("Sub/preset.qiva");
    Touch("notes.txt");
    struct Case {
        std::string folder;
        const char* extension;
    } cases[] = {
        { m_presets, ".QIVT" },
        { m_presets + "/Missing", ".QIVT" },
        { "", ".QIVT" },
        { m_presets + "/notes.txt", "" },
    };
    for (const Case& c : cases) {
        int added = -1;
        EXPECT_EQ(Tree(c.folder, c.extension, 3, &added), "") << c.folder;
        EXPECT_EQ(added, 0) << c.folder;
        EXPECT_EQ(m_tag, 1) << c.folder;
    }
    // Without an extension every file counts, titled by its whole name.
    EXPECT_EQ(Tree(m_presets, "", 3), "  folder Sub\n    item 1 preset.qiva\n  item 2 notes.txt\n");
}

// Some file systems give DT_UNKNOWN instead of a type, and the walk must then find out by itself
// what each entry is. The link has to stay out here too, so that lookup may not follow links.
TEST_F(FxMenuSources, AFileSystemThatReportsNoEntryTypesStillGivesTheMenus)
{
    Touch("Wipes/01 Soft.qivt");
    Touch("Wipes/Deep/02 Hard.qivt");
    Touch("03 Iris.qivt");
    fs::create_symlink(m_presets + "/03 Iris.qivt", m_presets + "/04 Link.qivt");
    const std::string expected = Tree(m_presets, ".QIVT", 3);
    // The same folders through a listing that reports every entry's type as unknown.
    FxSetFolderListing([](const std::string& folder, std::vector<FxFolderEntry>& entries) {
        if (!FxReadFolder(folder, entries))
            return false;
        for (FxFolderEntry& entry : entries)
            entry.type = DT_UNKNOWN;
        return true;
    });
    const std::string untyped = Tree(m_presets, ".QIVT", 3);
    FxSetFolderListing(nullptr);
    EXPECT_EQ(expected, untyped);
    EXPECT_EQ("  folder Wipes\n"
              "    folder Deep\n"
              "      item 1 Hard\n"
              "    item 2 Soft\n"
              "  item 3 Iris\n",
              untyped);
}

// Of the four paths added, the last comes first. /p/folder/ has no file name and takes neither a
// line nor a tag, so the tags run from 1000 to 1002 without a gap.
TEST_F(FxMenuSources, RecentListShowsFileNamesMostRecentFirst)
{
    const std::string recentPath = FxUserExchangeFolder() + "/Fx/Transitions/" +
                                   testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(fs::path(recentPath).parent_path());
    {
        // The block ends the store and the list before AddRecent is called, which is given the
        // list's path alone.
        CFxRegistry store;
        ASSERT_EQ(store.SetMode(0, 1, 0, nullptr, (recentPath + ".mru").c_str()), 1u);
        CFxRecentFileList list(0, ("MRU_" + fs::path(recentPath).filename().string()).c_str(), "file%d", 10, &store);
        for (const char* path : { "/p/01 Soft.qivt", "/p/folder/", "/p/a.qvt", "/p/B&W.qivt" })
            list.Add(path);
        list.WriteList();
    }

    FxMenu menu("Recent Menu");
    CFxStringArray paths;
    int tag = 1000;
    EXPECT_EQ(AddRecent(menu, paths, recentPath.c_str(), tag), 1);
    // No digits are dropped here, and a slot without a file name is skipped.
    EXPECT_EQ(menu.Describe(), "  item 1000 B&W\n  item 1001 a.qvt\n  item 1002 01 Soft\n");
    EXPECT_EQ(Paths(paths), (std::vector<std::string>{ "/p/B&W.qivt", "/p/a.qvt", "/p/01 Soft.qivt" }));
    EXPECT_EQ(tag, 1003);

    FxMenu none("Recent Menu");
    tag = 1;
    EXPECT_EQ(AddRecent(none, paths, (recentPath + "-missing").c_str(), tag), 0);
    EXPECT_EQ(none.Describe(), "  disabled 0 empty\n");
    EXPECT_EQ(tag, 1);
    fs::remove(recentPath + ".mru");
}

// A product is listed only if its bundle is a folder and its preset folder exists too. Cubrix
// lacks the preset folder and Brumelo's bundle is a plain file, so both stay out. The two names
// can differ, as SmirloPro and Smirlo Pro do, and the order is not alphabetical.
TEST_F(FxMenuSources, ProductsNeedTheirBundleAndPresetFolder)
{
    const std::string bundles = Rooted("/Library/Application Support/Adobe/Common/Plug-ins/7.0/MediaCore/Velquin/fxp/");
    const std::string prefix = m_presets + "/";
    FxMenu none("Recent Menu");
    CFxStringArray paths;
    int tag = 1;
    EXPECT_EQ(AddPlugin(none, paths, prefix.c_str(), tag), 0);
    EXPECT_EQ(none.Describe(), "  disabled 0 No Velquin FX Installed\n");

    for (const char* bundle : { "SmirloPro", "Tessaro", "Cubrix" })
        fs::create_directories(bundles + bundle + ".plugin");
    ASSERT_TRUE(WriteWholeFile(bundles + "Brumelo.plugin", "not a bundle folder"));
    for (const char* folder : { "Smirlo Pro", "Tessaro", "Brumelo" })
        fs::create_directories(prefix + folder);

    FxMenu menu("Recent Menu");
    EXPECT_EQ(AddPlugin(menu, paths, prefix.c_str(), tag), 1);
    EXPECT_EQ(menu.Describe(), "  item 1 Tessaro\n  item 2 Smirlo Pro\n");
    EXPECT_EQ(Paths(paths), (std::vector<std::string>{ prefix + "Tessaro", prefix + "Smirlo Pro" }));
    fs::remove_all(Rooted("/Library/Application Support/Adobe"));
}

// What follows the last /Velquin/Tavelline/ is put behind the recent lists' folder, so the doubled
// path gives /B/C. Case and the closing slash both count; without a match the result is 0 and the
// output string keeps its value.
TEST(FxMenuSourcesPaths, GetTempFolderMapsPresetFoldersToRecentLists)
{
    // The user's exchange folder depends on the System folder, which this test makes itself
    // because it runs without the fixture.
    fs::create_directories(FxRootPath("/Users/Shared/Velquin/Tavelline/System").str());
    const std::string lists = FxUserExchangeFolder() + "/Fx";
    struct Case {
        const char* folder;
        int result;
        std::string recentPath;
    } cases[] = {
        { "/Users/Shared/Velquin/Tavelline/Transitions/Tessaro", 1, lists + "/Transitions/Tessaro" },
        { "/x/Velquin/Tavelline/A/Velquin/Tavelline/B/C", 1, lists + "/B/C" },
        { "/Volumes/Velquin/Tavelline/", 1, lists + "/" },
        { "/Users/Shared/Velquin/Tavelline", 0, "unchanged" },
        { "/Users/Shared/velquin/tavelline/A", 0, "unchanged" },
        { "", 0, "unchanged" },
    };
    for (const Case& c : cases) {
        CFxString recentPath = "unchanged";
        EXPECT_EQ(GetTempFolder(c.folder, recentPath), c.result) << c.folder;
        EXPECT_EQ(recentPath.str(), c.recentPath) << c.folder;
    }
}

} // namespace
