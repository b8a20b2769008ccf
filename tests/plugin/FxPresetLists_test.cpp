// Preset pop-up lists: display names, items of a folder and its dotted sub-folders, the
// 128-item limit, choices resolved against the list that was shown, and gradient-map names.
#include "common/TemporaryRoot.h"
#include "plugin/helpers/FxFileList.h"
#include "plugin/helpers/FxPresetLists.h"

#include "foundation/FxRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace {

// Each test lists a folder of its own: the lists shown are remembered by folder for the life
// of the process.
struct PresetLists : testing::Test {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    // Built from name, so name must stay declared before it.
    std::string folder = FxRootPrefix() + "/Presets/" + name;
    // A failed ASSERT returns from Add alone; the calling test still runs on.
    void Add(const std::string& name) { ASSERT_TRUE(WriteWholeFile(folder + "/" + name, "x")); }
    // The items after the two fixed ones.
    std::vector<std::string> Items(const std::string& text)
    {
        std::vector<std::string> items;
        size_t start = 0;
        for (;;) {
            const size_t bar = text.find('|', start);
            // For the last item bar is npos, so the length asked for exceeds what is left and
            // substr stops at the end of the text. "----------|(-|Soft" comes back as the single
            // item "Soft".
            items.push_back(text.substr(start, bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        EXPECT_GE(items.size(), 2u);
        EXPECT_EQ(items[0], "----------");
        EXPECT_EQ(items[1], "(-");
        return std::vector<std::string>(items.begin() + 2, items.end());
    }
};

// The extension is a fixed five characters, whatever they are: "notes.qiva.bak" loses "a.bak", and
// "a.qiv" loses everything. After that at most two leading digits go, then one space, each if
// present: "123 Wipe" loses "12" and keeps "3 Wipe", while " Lead" has no digits and loses just
// its space.
TEST(PresetDisplayName, DropsTheExtensionUpToTwoDigitsAndASpace)
{
    const std::pair<const char*, const char*> cases[] = {
        {"01 Soft.qivt", "Soft"},
        {"3D Cube.qivt", "D Cube"},
        {"123 Wipe.qiva", "3 Wipe"},
        {" Lead.qivs", "Lead"},
        {"notes.qiva.bak", "notes.qiv"},
        {"a.qiv", ""},
    };
    for (const auto& [file, name] : cases)
        EXPECT_EQ(FxPresetDisplayName(file), name) << file;
}

// Four of the seven files stay out: "a.qiv" lacks the last letter of a preset extension,
// ".hidden.qivt" is hidden, "readme.txt" is another kind, and "Set2" has no dot in its name, so
// its preset is not offered.
TEST_F(PresetLists, ListsFolderPresetsThenDottedSubFoldersAndResolvesEachIndex)
{
    Add("01 Soft.qivt");
    Add("3D Cube.qivt");
    Add("a.qiv");
    Add(".hidden.qivt");
    Add("readme.txt");
    Add("Set.2/X.qivt");
    Add("Set2/Y.qivt");
    CFxString text;
    const int count = GetPresets(folder.c_str(), text);
    const std::vector<std::string> items = Items(text.str());
    // The count includes the two fixed items: 2 + 3 presets.
    EXPECT_EQ(count, 5);
    ASSERT_EQ(items.size(), 3u);
    // The order of files within one folder is left open, hence the multiset; that sub-folder items
    // come after them is fixed.
    EXPECT_EQ(std::multiset<std::string>(items.begin(), items.begin() + 2), (std::multiset<std::string>{"Soft", "D Cube"}));
    EXPECT_EQ(items[2], "Set.2 > X");
    const std::map<std::string, std::string> files = {
        {"Soft", "01 Soft.qivt"}, {"D Cube", "3D Cube.qivt"}, {"Set.2 > X", "Set.2/X.qivt"}};
    // A choice index starts at the first preset, not at the fixed items, and is looked up through
    // the item shown at that place.
    for (int index = 0; index < 3; ++index) {
        CFxString path;
        EXPECT_EQ(GetPresetFile(folder.c_str(), path, index), 1);
        EXPECT_EQ(path.str(), folder + "/" + files.at(items[static_cast<size_t>(index)]));
    }
    // Starts non-empty so that a refused index can be seen to clear the path.
    CFxString path = "x";
    EXPECT_EQ(GetPresetFile(folder.c_str(), path, 3), 0);
    EXPECT_EQ(path.str(), "");
}

TEST_F(PresetLists, AnEmptyOrMissingFolderKeepsTheTwoFixedItems)
{
    CFxString text;
    // An empty folder name returns 1 and a missing folder 2, although both produce the same text
    // with the two fixed items.
    EXPECT_EQ(GetPresets("", text), 1);
    EXPECT_EQ(text.str(), "----------|(-");
    EXPECT_EQ(GetPresets((folder + "/none").c_str(), text), 2);
    EXPECT_EQ(text.str(), "----------|(-");
    CFxString path;
    EXPECT_EQ(GetPresetFile("", path, 0), 0);
    EXPECT_EQ(GetPresetFile((folder + "/none").c_str(), path, 0), 0);
}

TEST_F(PresetLists, StopsAt128Items)
{
    for (int i = 0; i < 130; ++i)
        Add("P" + std::to_string(i) + ".qivt");
    CFxString text;
    // The limit counts the fixed items too, so 126 of the 130 presets are listed.
    EXPECT_EQ(GetPresets(folder.c_str(), text), 128);
    EXPECT_EQ(Items(text.str()).size(), 126u);
}

TEST_F(PresetLists, ABarInANameCannotShiftTheChoices)
{
    // The bar separates items in the list text. Left in place, "A|B" would split into two items
    // and move each later choice by one, so it is shown as a dash while the path keeps the real
    // name.
    Add("A|B.qivt");
    Add("Set.1/C|D.qivt");
    CFxString text;
    EXPECT_EQ(GetPresets(folder.c_str(), text), 4);
    const std::vector<std::string> items = Items(text.str());
    EXPECT_EQ(items, (std::vector<std::string>{"A-B", "Set.1 > C-D"}));
    CFxString path;
    EXPECT_EQ(GetPresetFile(folder.c_str(), path, 1), 1);
    EXPECT_EQ(path.str(), folder + "/Set.1/C|D.qivt");
}

TEST_F(PresetLists, AChoiceLoadsThePresetThatWasShownWhateverChangedSince)
{
    Add("B.qivt");
    CFxString text;
    GetPresets(folder.c_str(), text);
    // Presets added after the list was built are not in it, and cannot take a shown index.
    Add("A.qivt");
    Add("C.qivt");
    CFxString path;
    EXPECT_EQ(GetPresetFile(folder.c_str(), path, 0), 1);
    EXPECT_EQ(path.str(), folder + "/B.qivt");
    // The list shown held one preset, so index 1 lies past its end even though the folder now has
    // three files.
    EXPECT_EQ(GetPresetFile(folder.c_str(), path, 1), 0);
}

// Every item names the file its choice loads: a name holding a '\\' is that one file, and
// only the three preset kinds are listed (a preset's description beside it is none).
TEST_F(PresetLists, ListsExactlyTheFilesItsChoicesLoad)
{
    const std::map<std::string, std::string> presets = {
        {"Back\\slash", "Back\\slash.qivt"}, {"Wipe", "Wipe.qivt"}, {"Set.1 > In\\side", "Set.1/In\\side.qivs"},
        {"A\\Set.2 > X", "A\\Set.2/X.qiva"}};
    // Each file contains its own relative name, so reading a resolved path back proves which file
    // the choice reached.
    for (const auto& [item, file] : presets)
        ASSERT_TRUE(WriteWholeFile(folder + "/" + file, file));
    // "Back" is what would remain of "Back\slash.qivt" if the backslash were taken as a separator;
    // the others carry a preset extension that is not at the end of the name.
    for (const char* other : {"Wipe.qivt.txt", "notes.qiv.txt", "notes.qiva.bak", "Set.1/Wipe.qivs.txt", "Back"})
        Add(other);
    CFxString text;
    EXPECT_EQ(GetPresets(folder.c_str(), text), 6);
    const std::vector<std::string> items = Items(text.str());
    ASSERT_EQ(items.size(), presets.size());
    for (size_t index = 0; index < items.size(); ++index) {
        // The listing order is not fixed, so each item is looked up by its text; the assertion
        // also keeps at() from throwing on an unknown one.
        ASSERT_EQ(presets.count(items[index]), 1u) << items[index];
        CFxString path;
        ASSERT_EQ(GetPresetFile(folder.c_str(), path, static_cast<int>(index)), 1) << items[index];
        EXPECT_EQ(path.str(), folder + "/" + presets.at(items[index]));
        EXPECT_EQ(ReadWholeFile(path.str()), presets.at(items[index]));
    }
}

TEST_F(PresetLists, FolderArgumentsMayUseBackslashes)
{
    Add("Sub.x/Z.qivs");
    CFxString path;
    // In a folder argument the backslash is a separator, unlike in the names found inside a
    // folder. No list was built for this folder before, so the call has to make one itself, and
    // the path comes back with forward slashes.
    EXPECT_EQ(GetPresetFile((FxRootPrefix() + "\\Presets\\" + name).c_str(), path, 0), 1);
    EXPECT_EQ(path.str(), folder + "/Sub.x/Z.qivs");
}

TEST(FileList, FiltersByTheNameTextOfAWildcardAndSkipsHiddenEntries)
{
    const std::string folder = FxRootPrefix() + "/List";
    for (const char* name : {"a.qivt", ".b.qivt", "c.txt"})
        ASSERT_TRUE(WriteWholeFile(folder + "/" + name, "x"));
    std::filesystem::create_directories(folder + "/d.qivx");
    CFxFileList list;
    // The filter applies to folders as well as files: "d.qivx" matches, "c.txt" does not, and
    // ".b.qivt" matches but is hidden.
    ASSERT_TRUE(list.FindFile((folder + "/*.qiv?").c_str()));
    std::set<std::string> names;
    std::set<std::string> folders;
    // FindFile only starts the search; FindNextFile must succeed before the first entry can be
    // read.
    while (list.FindNextFile())
        (list.IsDirectory() ? folders : names).insert(list.GetFileName());
    EXPECT_EQ(names, (std::set<std::string>{"a.qivt"}));
    EXPECT_EQ(folders, (std::set<std::string>{"d.qivx"}));
    // Without a wildcard every entry comes, "." and ".." included.
    ASSERT_TRUE(list.FindFile(folder.c_str()));
    int entries = 0;
    while (list.FindNextFile())
        ++entries;
    // The three files, the folder, "." and "..": the hidden file counts here as well.
    EXPECT_EQ(entries, 6);
    EXPECT_FALSE(list.FindFile(nullptr));
    EXPECT_FALSE(list.FindFile((folder + "/missing/*.*").c_str()));
    EXPECT_FALSE(list.FindNextFile());
}

// Either slash ends the folder part. A reference without an extension, or with nothing before it,
// is refused. Names of up to 23 characters stay whole, as a to w does; the 24 letters a to x
// become the first 21 plus two dots, which is 23 again.
TEST(TarleName, IsTheFileNameWithoutExtensionCutTo21AndTwoDots)
{
    struct Case {
        const char* reference;
        bool result;
        const char* name;
    };
    const Case cases[] = {
        {"Tarles\\Irises1\\Iris 3.bmp", true, "Iris 3"},
        {"/Users/Shared/Tarles/Irises1/Iris 3.bmp", true, "Iris 3"},
        {"wave", false, "kept"},
        {".bmp", false, "kept"},
        {"", false, "kept"},
        {"abcdefghijklmnopqrstuvw.png", true, "abcdefghijklmnopqrstuvw"},
        {"abcdefghijklmnopqrstuvwx.png", true, "abcdefghijklmnopqrstu.."},
        {"abcdefghijklmnopqrstuvwxyz0123.trg", true, "abcdefghijklmnopqrstu.."},
    };
    for (const Case& c : cases) {
        // A refused reference must leave the name untouched, which this starting value makes
        // visible.
        CFxString name = "kept";
        EXPECT_EQ(GetTarleName(c.reference, name), c.result) << c.reference;
        EXPECT_EQ(name.str(), c.name) << c.reference;
    }
    CFxString name = "kept";
    EXPECT_FALSE(GetTarleName(nullptr, name));
}

} // namespace
