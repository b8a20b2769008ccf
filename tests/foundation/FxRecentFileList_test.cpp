/*
 * Tests a newest-first list of paths, at first in memory without a store and then through a
 * settings file. In memory, ListWith builds a ten-slot list and Slots copies it out for comparison
 * with a padded expectation. With a file, Update runs the whole cycle of open, ReadList, change,
 * WriteList and save, and Reload opens a fresh store, so that what reached the disk is compared.
 * Slot 0 is stored under number 1.
 */
#include "common/TemporaryRoot.h"
#include "foundation/FxRecentFileList.h"
#include "foundation/FxRegistry.h"
#include "foundation/FxRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Slots(CFxRecentFileList& list)
{
    std::vector<std::string> slots;
    for (int i = 0; i < list.GetSize(); ++i)
        slots.push_back(list[i].str());
    return slots;
}

// The slots the paths give, then empty ones up to ten.
std::vector<std::string> Expected(std::initializer_list<std::string> paths)
{
    std::vector<std::string> slots(paths);
    // Slots returns unused slots as well, so an expectation must have all ten entries to compare
    // equal.
    slots.resize(10);
    return slots;
}

// A ten-slot list without a store, after adding the paths in order.
std::unique_ptr<CFxRecentFileList> ListWith(std::initializer_list<const char*> added)
{
    auto list = std::make_unique<CFxRecentFileList>(0, "MRU_Tessaro", "file%d", 10, nullptr);
    for (const char* path : added)
        list->Add(path);
    return list;
}

TEST(FxRecentFileList, AddPutsThePathOnTopWithoutDuplicates)
{
    // When a path is added again, it leaves its old slot and the ones above it move down: c, b, a
    // plus \"b\" becomes b, c, a. With ten slots full, a new path pushes out the last one, but
    // adding the path from the last slot loses nothing.
    struct Case {
        const char* what;
        std::initializer_list<const char*> added;
        std::vector<std::string> slots;
    } cases[] = {
        { "newest first", { "a", "b", "c" }, Expected({ "c", "b", "a" }) },
        { "a duplicate moves up", { "a", "b", "c", "b" }, Expected({ "b", "c", "a" }) },
        { "case counts", { "/p/x.qivt", "/p/X.qivt" }, Expected({ "/p/X.qivt", "/p/x.qivt" }) },
        { "the oldest falls off", { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11" },
          { "11", "10", "9", "8", "7", "6", "5", "4", "3", "2" } },
        { "the last slot moves up", { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "1" },
          { "1", "10", "9", "8", "7", "6", "5", "4", "3", "2" } },
        { "null is ignored", { "a", nullptr }, Expected({ "a" }) },
        { "an empty path fills the top", { "a", "" }, Expected({ "", "a" }) },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Slots(*ListWith(c.added)), c.slots) << c.what;
    }
}

TEST(FxRecentFileList, RemoveClosesTheGap)
{
    auto list = ListWith({ "a", "b", "c" });
    // Indexes outside 0 to 9 are ignored and shift nothing.
    list->Remove(10);
    list->Remove(-1);
    EXPECT_EQ(Slots(*list), Expected({ "c", "b", "a" }));
    list->Remove(0);
    EXPECT_EQ(Slots(*list), Expected({ "b", "a" }));

    auto full = ListWith({ "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" });
    // The last slot has no successor to move up, so it is simply emptied.
    full->Remove(9);
    EXPECT_EQ(Slots(*full), Expected({ "10", "9", "8", "7", "6", "5", "4", "3", "2" }));
}

TEST(FxRecentFileList, SlotsOutsideTheListAreAnEmptyScratchString)
{
    auto list = ListWith({ "a" });
    (*list)[10] = "planted";
    // The write to slot 10 went to a scratch string, which must read as empty again on the next
    // access outside the list.
    EXPECT_STREQ((*list)[-1], "");
    EXPECT_EQ(Slots(*list), Expected({ "a" }));

    // A negative size gives a list of no slots, on which Add and Remove do nothing and even slot 0
    // is the scratch string.
    CFxRecentFileList none(0, "MRU_x", "file%d", -3, static_cast<CFxRegistry*>(nullptr));
    EXPECT_EQ(none.GetSize(), 0);
    none.Add("a");
    none.Remove(0);
    EXPECT_STREQ(none[0], "");
}

TEST(FxRecentFileList, SetKeyEndsThePrefixInOneBackslash)
{
    struct Case {
        const char* prefix;
        const char* expected;
    } cases[] = {
        { "Root", "Root\\" },
        { "Root\\", "Root\\" },
        { "", "" },
    };
    for (const Case& c : cases) {
        auto list = ListWith({});
        list->SetKey(c.prefix);
        EXPECT_STREQ(list->GetKeyPrefix(), c.expected) << c.prefix;
    }
    auto list = ListWith({});
    list->SetKey("Root");
    // Null keeps the earlier prefix, unlike an empty string, which is accepted as a prefix and
    // gets no backslash.
    list->SetKey(nullptr);
    EXPECT_STREQ(list->GetKeyPrefix(), "Root\\");
}

// A list file in the shared recent-list folder, opened as the plug-in opens it: no machine
// file, the ".mru" file as writable user file.
class FxRecentFileListFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // The test's name goes into the file name, so tests do not share a file, and a leftover
        // from a broken run is removed before the start.
        m_base = std::string(FxRootPath("/Users/Shared/Velquin/Tavelline/System/Fx/Transitions")) + "/" +
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        m_file = m_base + ".mru";
        fs::create_directories(fs::path(m_file).parent_path());
        fs::remove(m_file);
    }
    void TearDown() override { fs::remove(m_file); }

    std::unique_ptr<CFxRegistry> OpenStore()
    {
        auto store = std::make_unique<CFxRegistry>();
        // EXPECT is used because the ASSERT macros cannot return from a function with a result.
        EXPECT_EQ(store->SetMode(0, 1, 0, nullptr, m_file.c_str()), 1u);
        return store;
    }
    const char* Section() const { return "MRU_Tessaro"; }

    // Reads the list, applies the change, writes it back and saves the file.
    template <typename Change> void Update(Change change)
    {
        // The store is declared before the list that points to it, so it is destroyed after it;
        // its destructor then writes the file.
        auto store = OpenStore();
        CFxRecentFileList list(0, Section(), "file%d", 10, store.get());
        list.ReadList();
        change(list);
        list.WriteList();
    }
    std::vector<std::string> Reload()
    {
        auto store = OpenStore();
        CFxRecentFileList list(0, Section(), "file%d", 10, store.get());
        list.ReadList();
        return Slots(list);
    }

    std::string m_base, m_file;
};

TEST_F(FxRecentFileListFiles, FileRoundTripsByteForByte)
{
    Update([](CFxRecentFileList& list) {
        list.Add("/Users/Shared/Velquin/Tavelline/Transitions/Tessaro/01 Soft.qivt");
        list.Add("/a/b.qivt");
        list.Add("/a/c d.qivt");
    });
    // The newest path gets file1, so the numbers run against the order of adding.
    const std::string expected = "KEY:MRU_Tessaro\\file1\r\nVAL:/a/c d.qivt\r\n"
                                 "KEY:MRU_Tessaro\\file2\r\nVAL:/a/b.qivt\r\n"
                                 "KEY:MRU_Tessaro\\file3\r\n"
                                 "VAL:/Users/Shared/Velquin/Tavelline/Transitions/Tessaro/01 Soft.qivt\r\n";
    EXPECT_EQ(ReadWholeFile(m_file), expected);
    EXPECT_EQ(fs::status(m_file).permissions() & fs::perms::all, fs::perms(0666));

    // Reading and writing back without a change must give the same bytes.
    Update([](CFxRecentFileList&) {});
    EXPECT_EQ(ReadWholeFile(m_file), expected);

    // A duplicate moves to the top: the values change in place, the keys keep their order.
    Update([](CFxRecentFileList& list) { list.Add("/a/b.qivt"); });
    EXPECT_EQ(Reload(), Expected({ "/a/b.qivt", "/a/c d.qivt",
                                   "/Users/Shared/Velquin/Tavelline/Transitions/Tessaro/01 Soft.qivt" }));
}

TEST_F(FxRecentFileListFiles, KeepsTenNewestPathsAcrossReloads)
{
    // Every path goes through its own load and save, so the limit of ten must hold across files:
    // of 12 paths, 12 down to 3 remain.
    for (int i = 1; i <= 12; ++i)
        Update([i](CFxRecentFileList& list) { list.Add(("/p/" + std::to_string(i) + ".qivt").c_str()); });
    std::vector<std::string> expected;
    for (int i = 12; i >= 3; --i)
        expected.push_back("/p/" + std::to_string(i) + ".qivt");
    EXPECT_EQ(Reload(), expected);
    // Keys run from file1 to file10; an eleventh would mean that the overflow was written.
    EXPECT_EQ(ReadWholeFile(m_file).find("file11"), std::string::npos);
}

TEST_F(FxRecentFileListFiles, PathsOf260BytesOrMoreAreIgnored)
{
    // One slash and 258 letters make 259 bytes, the longest path accepted; one more letter makes
    // 260, and Add leaves the list as it was.
    const std::string longest = "/" + std::string(258, 'x');
    const std::string tooLong = longest + "x";
    ASSERT_EQ(longest.size(), 259u);
    Update([&](CFxRecentFileList& list) {
        list.Add(longest.c_str());
        list.Add(tooLong.c_str());
    });
    EXPECT_EQ(Reload(), Expected({ longest }));
}

TEST_F(FxRecentFileListFiles, ARemovalStaysRemovedAfterAReload)
{
    Update([](CFxRecentFileList& list) {
        for (const char* path : { "a", "b", "c" })
            list.Add(path);
    });
    // The list shrinks from c, b, a to b, a. The old file3 key must be deleted too, or its value
    // \"a\" would come back as a third entry on reload.
    Update([](CFxRecentFileList& list) { list.Remove(0); });
    EXPECT_EQ(Reload(), Expected({ "b", "a" }));
    EXPECT_EQ(ReadWholeFile(m_file), "KEY:MRU_Tessaro\\file1\r\nVAL:b\r\nKEY:MRU_Tessaro\\file2\r\nVAL:a\r\n");
}

TEST_F(FxRecentFileListFiles, ValuesTooLongForTheReadBufferLeaveTheirSlot)
{
    ASSERT_TRUE(WriteWholeFile(m_file, "KEY:MRU_Tessaro\\file1\r\nVAL:" + std::string(261, 'y') +
                                           "\r\nKEY:MRU_Tessaro\\file2\r\nVAL:" + std::string(260, 'z') + "\r\n"));
    auto store = OpenStore();
    CFxRecentFileList list(0, Section(), "file%d", 10, store.get());
    // This preset text reveals a skipped read: the value of 261 bytes leaves the slot alone, while
    // the one of 260 bytes still fits.
    list[0] = "kept";
    list.ReadList();
    EXPECT_EQ(Slots(list), Expected({ "kept", std::string(260, 'z') }));
}

TEST_F(FxRecentFileListFiles, NothingMovesWithoutStoreSectionOrUsableFormat)
{
    auto store = OpenStore();
    // The value is put in directly, past the list, and must survive each case below; the store is
    // shared, so a stray write would show.
    ASSERT_EQ(store->WriteStringCU("MRU_Tessaro", "file1", "stored"), 1u);
    // The format must hold exactly one number conversion. In each of these cases ReadList leaves
    // slot 0 empty and WriteList leaves the stored value alone.
    struct Case {
        const char* what;
        const char* section;
        const char* format;
        bool withStore;
    } cases[] = {
        { "no store", "MRU_Tessaro", "file%d", false },
        { "empty section", "", "file%d", true },
        { "empty format", "MRU_Tessaro", "", true },
        { "format without a number", "MRU_Tessaro", "file", true },
        { "format asking for text", "MRU_Tessaro", "file%s", true },
        { "format with two numbers", "MRU_Tessaro", "file%d%d", true },
    };
    for (const Case& c : cases) {
        CFxRecentFileList list(0, c.section, c.format, 10, c.withStore ? store.get() : nullptr);
        list.ReadList();
        EXPECT_STREQ(list[0], "") << c.what;
        list.Add("new");
        list.WriteList();
        char value[16] = {};
        EXPECT_EQ(store->ReadStringCU("MRU_Tessaro", "file1", value, sizeof value), 1u);
        EXPECT_STREQ(value, "stored") << c.what;
    }

    CFxRecentFileList later(0, "MRU_Tessaro", "file%d", 10, 0);
    // A list built without a store works normally once it is given one.
    later.SetFxReg(store.get());
    later.ReadList();
    EXPECT_STREQ(later[0], "stored");
}

} // namespace
