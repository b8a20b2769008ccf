/*
 * Tests a key and value store with a machine half (LM) and a user half (CU), kept in memory or in
 * text files of KEY: and VAL: lines. SetMode chooses the mode, the two read-only flags and the two
 * paths, and must succeed before the typed reads and writes. Changes stay in memory until SaveLM,
 * SaveCU or the destructor writes them, which is why many tests close a store in an inner scope
 * before looking at the file. The sticky-folder tests repeat saves as another user, to check
 * ownership, links and full disks.
 */
#include "common/TemporaryRoot.h"
#include "foundation/Fx3DSettings.h"
#include "foundation/FxRegistry.h"
#include "foundation/FxRoot.h"
#include "support/OtherUser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// In a file, the subkey, a backslash and the value's name together form one key line.
constexpr const char* kKey = "SOFTWARE\\Velquin Software\\Virtuon";

class FxRegistryFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the test, and its path contains the word that SetMode demands
        // of a store path.
        m_folder = std::string(FxRootPath("/Users/Shared/Velquin/Tavelline/System")) + "/" +
                   testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(m_folder);
        m_lm = m_folder + "/lm.reg";
        m_cu = m_folder + "/cu.reg";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // A store whose machine file is writable and holds the given text.
    void OpenMachineStore(CFxRegistry& reg, const std::string& text)
    {
        ASSERT_TRUE(WriteWholeFile(m_lm, text));
        // Mode 0 works with files; the zero after it leaves the machine half writable, and the
        // null path means there is no user file.
        ASSERT_EQ(reg.SetMode(0, 0, 0, m_lm.c_str(), nullptr), 1u);
    }
    std::string ReadLM(CFxRegistry& reg, const char* name, size_t limit = 4096)
    {
        // The marker tells an absent key from an empty value. It works because a failed read
        // leaves the string as it was, so the result code is not needed.
        std::string value = "(missing)";
        reg.FxFileReadStringLM(kKey, name, value, limit);
        return value;
    }

    std::string m_folder, m_lm, m_cu;
};

TEST(FxRegistry, ByteBlocksTravelAsLetterPairs)
{
    // Each byte becomes two letters counted from 'A', the low half first: 0x1F gives 15, which is
    // 'P', and then 1, which is 'B'.
    const unsigned char bytes[] = { 0x00, 0xFF, 0x1F };
    CFxString text;
    ASSERT_EQ(CFxRegistry::toHEX(text, bytes, 3), 1u);
    EXPECT_EQ(text.str(), "AAPPPB");
    EXPECT_EQ(CFxRegistry::toHEX(text, nullptr, 3), 0u);

    struct Case {
        const char* text;
        unsigned size;
        unsigned result;
        std::string bytes; // the first bytes of the buffer afterwards (starts as "xxxx")
    } cases[] = {
        { "AAPPPB", 3, 1, std::string("\x00\xFF\x1F" "x", 4) },
        { "AAPPPBC", 3, 1, std::string("\x00\xFF\x1F" "x", 4) }, // odd last letter ignored
        { "aA", 1, 1, std::string("\x20xxx", 4) },                 // 'a' - 'A' = 32, kept to 8 bits
        { "AAPPPB", 2, 0, "xxxx" },                                 // buffer below half the text
        { "", 4, 0, "xxxx" },
        { "AA", 0, 0, "xxxx" },
    };
    // The buffer has one byte more than the longest result, so a write past the decoded bytes
    // would change the last 'x'. A refused call must leave all four alone.
    for (const Case& c : cases) {
        char buffer[4] = { 'x', 'x', 'x', 'x' };
        EXPECT_EQ(CFxRegistry::fromHEX(buffer, c.text, c.size), c.result) << c.text;
        EXPECT_EQ(std::string(buffer, 4), c.bytes) << c.text;
    }
    EXPECT_EQ(CFxRegistry::fromHEX(nullptr, "AA", 1), 0u);
}

TEST(FxRegistry, NumbersReadBackByTheirOwnRules)
{
    // The unsigned read takes the base from the prefix, so \"0x10\" is 16 and \"010\" is 8. The
    // signed read is always decimal and stops at the 'x', giving 0 and 10. Results are cut to 32
    // bits: -5 wraps to 4294967291 and 4294967296 becomes 0. Text without a number reads as 0 and
    // still counts as success.
    struct Case {
        const char* text;
        uint32_t dword;
        int integer;
    } cases[] = {
        { "0x10", 16, 0 }, { "010", 8, 10 }, { "-5", 4294967291u, -5 },
        { "  42abc", 42, 42 }, { "abc", 0, 0 }, { "4294967296", 0, 0 },
    };
    CFxRegistry reg;
    ASSERT_EQ(reg.SetMode(1, 0, 0, nullptr, nullptr), 1u);
    for (const Case& c : cases) {
        ASSERT_EQ(reg.WriteStringLM(kKey, "N", c.text), 1u);
        // The start value 7 is no expected result, so a read that reports success without storing
        // anything is caught.
        uint32_t dword = 7;
        int integer = 7;
        EXPECT_EQ(reg.ReadDWORDLM(kKey, "N", dword), 1u);
        EXPECT_EQ(reg.ReadIntLM(kKey, "N", integer, 0), 1u);
        EXPECT_EQ(dword, c.dword) << c.text;
        EXPECT_EQ(integer, c.integer) << c.text;
    }
    uint32_t untouched = 7;
    EXPECT_EQ(reg.ReadDWORDLM(kKey, "Missing", untouched), 0u);
    EXPECT_EQ(untouched, 7u);
}

TEST(FxRegistry, ReadStringNeedsRoomForTheTerminatingZero)
{
    // The size must exceed the length: 7 characters fit in 8 bytes, 8 do not. A size of 1025 is
    // refused even for a single character.
    struct Case {
        const char* value;
        unsigned size;
        unsigned result;
    } cases[] = {
        { "12345678", 8, 0 }, { "1234567", 8, 1 }, { "", 1, 1 }, { "", 0, 0 }, { "x", 1025, 0 },
    };
    CFxRegistry reg;
    ASSERT_EQ(reg.SetMode(1, 0, 0, nullptr, nullptr), 1u);
    for (const Case& c : cases) {
        ASSERT_EQ(reg.WriteStringLM(kKey, "S", c.value), 1u);
        std::string buffer(1100, '#');
        EXPECT_EQ(reg.ReadStringLM(kKey, "S", buffer.data(), c.size), c.result) << c.value << " in " << c.size;
        // On success the rest of the given size is filled with zeros and the byte after it stays
        // '#'; on failure nothing in the buffer changes.
        if (c.result)
            EXPECT_EQ(buffer.substr(0, c.size + 1), c.value + std::string(c.size - std::strlen(c.value), '\0') + "#");
        else
            EXPECT_EQ(buffer, std::string(1100, '#'));
    }
}

TEST(FxRegistry, ByteBlocksRoundTripAndRefuseTooSmallBuffers)
{
    CFxRegistry reg;
    ASSERT_EQ(reg.SetMode(1, 0, 0, nullptr, nullptr), 1u);
    const unsigned char bytes[] = { 1, 2, 0xAB };
    ASSERT_EQ(reg.WriteBinCU(kKey, "B", bytes, 3), 1u);
    unsigned char back[3] = {};
    EXPECT_EQ(reg.ReadBinCU(kKey, "B", back, 3), 1u);
    EXPECT_EQ(std::memcmp(back, bytes, 3), 0);

    // Three stored bytes do not fit in two, and the refusal comes before anything is copied.
    unsigned char small[2] = { 9, 9 };
    EXPECT_EQ(reg.ReadBinCU(kKey, "B", small, 2), 0u);
    EXPECT_EQ(small[0], 9);
    EXPECT_EQ(reg.ReadBinCU(kKey, "Missing", back, 3), 0u);
    // A block of 1025 bytes is refused both ways. For the read, the size itself is the reason,
    // since the stored value has just three bytes.
    unsigned char big[1025] = {};
    EXPECT_EQ(reg.WriteBinCU(kKey, "Big", big, 1025), 0u);
    EXPECT_EQ(reg.ReadBinCU(kKey, "B", big, 1025), 0u);
}

TEST(FxRegistry, MemoryModeKeepsValuesAndOtherModesRefuseThem)
{
    CFxRegistry reg;
    ASSERT_EQ(reg.SetMode(1, 0, 0, nullptr, nullptr), 1u);
    EXPECT_EQ(reg.CheckLM(), 1u);
    EXPECT_EQ(reg.WriteDWORDCU(kKey, "D", 5), 1u);
    uint32_t value = 0;
    EXPECT_EQ(reg.ReadDWORDCU(kKey, "D", value), 1u);
    EXPECT_EQ(value, 5u);
    // Memory mode has no file, so saving reports 0 although the values are there.
    EXPECT_EQ(reg.SaveCU(), 0u);
    EXPECT_EQ(reg.DeleteValueCU(kKey, "D"), 1u);
    EXPECT_EQ(reg.DeleteValueCU(kKey, "D"), 0u);
    // Defaults of SetMode with a mode other than 0: the read-only flags as given.
    ASSERT_EQ(reg.SetMode(1, 1, 0, nullptr, nullptr), 1u);
    // The read-only flags hold in memory mode too, and here the machine half is locked.
    EXPECT_EQ(reg.WriteDWORDLM(kKey, "D", 5), 0u);

    // In mode 2 writes, reads and deletes all return 0.
    ASSERT_EQ(reg.SetMode(2, 0, 0, nullptr, nullptr), 1u);
    char buffer[8];
    EXPECT_EQ(reg.WriteStringCU(kKey, "S", "x"), 0u);
    EXPECT_EQ(reg.ReadStringCU(kKey, "S", buffer, 8), 0u);
    EXPECT_EQ(reg.DeleteValueCU(kKey, "S"), 0u);
}

TEST(FxRegistry, NullArgumentsFail)
{
    CFxRegistry reg;
    ASSERT_EQ(reg.SetMode(1, 0, 0, nullptr, nullptr), 1u);
    char buffer[8];
    uint32_t dword = 0;
    int integer = 0;
    // A null in any of these positions gives 0, whether it stands for the subkey, the name, the
    // value or the buffer.
    EXPECT_EQ(reg.WriteStringCU(nullptr, "n", "v"), 0u);
    EXPECT_EQ(reg.WriteStringCU(kKey, nullptr, "v"), 0u);
    EXPECT_EQ(reg.WriteStringCU(kKey, "n", nullptr), 0u);
    EXPECT_EQ(reg.ReadStringCU(kKey, "n", nullptr, 8), 0u);
    EXPECT_EQ(reg.ReadStringCU(nullptr, "n", buffer, 8), 0u);
    EXPECT_EQ(reg.ReadDWORDCU(kKey, nullptr, dword), 0u);
    EXPECT_EQ(reg.ReadIntLM(nullptr, "n", integer, 0), 0u);
    EXPECT_EQ(reg.WriteBinCU(kKey, "n", nullptr, 1), 0u);
    EXPECT_EQ(reg.ReadBinCU(kKey, "n", nullptr, 1), 0u);
    EXPECT_EQ(reg.DeleteValueCU(kKey, nullptr), 0u);
}

TEST(FxRegistry, ValueOrKeyWithLineBreakIsRefused)
{
    // The file format is made of lines, so a break inside a value would start a line of its own,
    // and the first value here would be loaded as another key. A lone carriage return is refused
    // as well, and the check covers subkey and name.
    struct Case {
        const char* subkey;
        const char* name;
        const char* value;
    } cases[] = {
        { kKey, "Name", "1\nKEY:SOFTWARE\\Evil" }, { kKey, "Name", "1\r" },
        { kKey, "Na\nme", "1" }, { "SOFT\rWARE", "Name", "1" },
    };
    CFxRegistry reg;
    ASSERT_EQ(reg.SetMode(1, 0, 0, nullptr, nullptr), 1u);
    ASSERT_EQ(reg.WriteStringCU(kKey, "Name", "old"), 1u);
    for (const Case& c : cases)
        EXPECT_EQ(reg.WriteStringCU(c.subkey, c.name, c.value), 0u) << c.subkey << "|" << c.name << "|" << c.value;
    std::string value;
    // A refused write must also keep the value that was there.
    ASSERT_EQ(reg.FxFileReadStringCU(kKey, "Name", value, 100), 1u);
    EXPECT_EQ(value, "old");
}

TEST_F(FxRegistryFiles, MachinePathMustNameVelquin)
{
    // The word is matched without regard to case, and a file that does not exist is no error. A
    // refused machine path stops before the user path is tried, so both states stay none. A
    // refused user path comes later, when the machine half is already set up.
    struct Case {
        std::string lm;
        const char* cu;
        unsigned result;
        int lmState;
        int cuState;
    } cases[] = {
        { "/tmp/other/lm.reg", "/tmp/velquin/cu.reg", 0, CFxRegistry::stateNone, CFxRegistry::stateNone },
        { "/tmp/vElQuIn/missing.reg", nullptr, 1, CFxRegistry::stateMissing, CFxRegistry::stateNone },
        { m_folder + "/none.reg", "/tmp/other/cu.reg", 0, CFxRegistry::stateMissing, CFxRegistry::stateNone },
    };
    for (const Case& c : cases) {
        CFxRegistry reg;
        EXPECT_EQ(reg.SetMode(0, 1, 0, c.lm.c_str(), c.cu), c.result) << c.lm;
        EXPECT_EQ(reg.GetStateLM(), c.lmState) << c.lm;
        EXPECT_EQ(reg.GetStateCU(), c.cuState) << c.lm;
    }
    CFxRegistry reg;
    // Two null paths are accepted, but there is then no store behind either half, so checks and
    // writes give 0.
    ASSERT_EQ(reg.SetMode(0, 1, 0, nullptr, nullptr), 1u);
    EXPECT_EQ(reg.CheckLM(), 0u);
    EXPECT_EQ(reg.WriteStringCU(kKey, "x", "y"), 0u);
}

TEST_F(FxRegistryFiles, SavesPairsWithCrLfReadableByEveryone)
{
    {
        CFxRegistry reg;
        ASSERT_EQ(reg.SetMode(0, 0, 0, m_lm.c_str(), m_cu.c_str()), 1u);
        EXPECT_EQ(reg.GetStateCU(), CFxRegistry::stateMissing);
        EXPECT_EQ(reg.WriteDWORDLM(kKey, "RenderServer", 1), 1u);
        EXPECT_EQ(reg.WriteIntLM(kKey, "Offset", -3), 1u);
        // Writing an existing key again changes its value in place, so RenderServer stays the
        // first pair in the file.
        EXPECT_EQ(reg.WriteDWORDLM(kKey, "RenderServer", 0), 1u);
        EXPECT_EQ(reg.WriteStringCU("A", "b", "text with spaces"), 1u);
    } // the destructor saves both changed stores
    EXPECT_EQ(ReadWholeFile(m_lm),
              "KEY:SOFTWARE\\Velquin Software\\Virtuon\\RenderServer\r\nVAL:0\r\n"
              "KEY:SOFTWARE\\Velquin Software\\Virtuon\\Offset\r\nVAL:-3\r\n");
    EXPECT_EQ(ReadWholeFile(m_cu), "KEY:A\\b\r\nVAL:text with spaces\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(m_lm.c_str(), &info), 0);
    // All users must be able to write the store, so the mode is expected in full and not reduced
    // by the umask.
    EXPECT_EQ(info.st_mode & 0777, 0666u);
    // Just the two stores may be there; a third entry would be a leftover of the saving.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_folder))
        ++files;
    EXPECT_EQ(files, 2u) << "no temporary file may stay behind";
}

TEST_F(FxRegistryFiles, LoaderPairsLinesAndSkipsTheRest)
{
    // A key line where a value is due, blank lines, comments, a value line where a key is
    // due, CR LF and bare LF ends, and a last key without a value line.
    CFxRegistry reg;
    // A and D have no value line of their own and become empty values. The comment, the blank line
    // and the stray value are dropped, so they are gone after the next save.
    OpenMachineStore(reg, "KEY:A\nKEY:B\nVAL:2\n# comment\n\nVAL:stray\nKEY:C\r\nVAL:3\r\nKEY:D");
    // A new pair goes after the loaded ones, which keep the order of the file.
    ASSERT_EQ(reg.WriteStringLM("E", "f", "4"), 1u);
    ASSERT_EQ(reg.SaveLM(), 1u);
    EXPECT_EQ(ReadWholeFile(m_lm), "KEY:A\r\nVAL:\r\nKEY:B\r\nVAL:2\r\nKEY:C\r\nVAL:3\r\nKEY:D\r\nVAL:\r\nKEY:E\\f\r\nVAL:4\r\n");
}

TEST_F(FxRegistryFiles, KeyWithoutValueReadsEmpty)
{
    const std::string prefix = std::string("KEY:") + kKey + "\\";
    CFxRegistry reg;
    OpenMachineStore(reg, prefix + "A\n" + prefix + "B\nVAL:2\n");
    // A must not take the value that follows B's key, and deleting A must not shift the values of
    // the keys after it.
    EXPECT_EQ(ReadLM(reg, "A"), "");
    EXPECT_EQ(ReadLM(reg, "B"), "2");
    EXPECT_EQ(reg.DeleteValueLM(kKey, "A"), 1u);
    EXPECT_EQ(ReadLM(reg, "B"), "2");
}

TEST_F(FxRegistryFiles, ManyKeysSurviveLoadSaveLoad)
{
    std::string text;
    for (int i = 0; i < 1100; ++i)
        text += "KEY:" + std::string(kKey) + "\\K" + std::to_string(i) + "\r\nVAL:" + std::to_string(i * 7) + "\r\n";
    {
        CFxRegistry reg;
        OpenMachineStore(reg, text);
        EXPECT_EQ(ReadLM(reg, "K1099"), "7693");
        // K0 already holds 0 (0 * 7), so this marks the store as changed without changing its
        // text, and the file must come out byte for byte as it went in.
        ASSERT_EQ(reg.WriteDWORDLM(kKey, "K0", 0), 1u); // dirty: saved on destruction
    }
    EXPECT_EQ(ReadWholeFile(m_lm), text);
    CFxRegistry again;
    ASSERT_EQ(again.SetMode(0, 1, 0, m_lm.c_str(), nullptr), 1u);
    EXPECT_EQ(ReadLM(again, "K1099"), "7693");
}

TEST_F(FxRegistryFiles, LongLinesAreReadInPiecesOfTheLineBuffer)
{
    // One read takes the buffer size less the terminating zero, and \"VAL:\" uses four of those
    // characters: 268 - 1 - 4 = 263, and 528 - 1 - 4 = 523. The rest of a longer line arrives as a
    // further piece without a prefix and is skipped, so the next pair still loads.
    struct Case {
        unsigned lineBuffer;
        size_t length;
        size_t kept;
    } cases[] = { { 268, 263, 263 }, { 268, 300, 263 }, { 528, 400, 400 }, { 528, 600, 523 } };
    for (const Case& c : cases) {
        const std::string value(c.length, 'v');
        const std::string text = "KEY:" + std::string(kKey) + "\\Long\r\nVAL:" + value + "\r\nKEY:" +
                                 std::string(kKey) + "\\Next\r\nVAL:n\r\n";
        ASSERT_TRUE(WriteWholeFile(m_lm, text));
        CFxRegistry reader(c.lineBuffer);
        ASSERT_EQ(reader.SetMode(0, 1, 1, m_lm.c_str(), nullptr), 1u);
        EXPECT_EQ(ReadLM(reader, "Long"), value.substr(0, c.kept)) << c.length << " in " << c.lineBuffer;
        EXPECT_EQ(ReadLM(reader, "Next"), "n");
    }
}

TEST_F(FxRegistryFiles, TextsLongerThanOneReadAreRefusedOnWrite)
{
    // The key is the subkey, a backslash and the name.
    const std::string subkey(200, 's');
    // Key and value have the same limit as one read. With the buffer of 268, a subkey of 200, the
    // backslash and a name of 62 make 263 and fit; a name of 63 makes 264 and is refused.
    struct Case {
        unsigned lineBuffer;
        size_t valueLength;
        size_t nameLength;
        unsigned written;
    } cases[] = {
        { 268, 263, 1, 1 }, { 268, 264, 1, 0 }, { 268, 1000, 1, 0 }, { 528, 523, 1, 1 }, { 528, 524, 1, 0 },
        { 268, 1, 62, 1 },  { 268, 1, 63, 0 },
    };
    for (const Case& c : cases) {
        const std::string value(c.valueLength, 'v');
        const std::string name(c.nameLength, 'n');
        {
            // The writer must be destroyed before the reader opens the file, because its
            // destructor does the saving.
            CFxRegistry writer(c.lineBuffer);
            OpenMachineStore(writer, "");
            EXPECT_EQ(writer.WriteStringLM(subkey.c_str(), name.c_str(), value.c_str()), c.written)
                << c.valueLength << " " << c.nameLength << " in " << c.lineBuffer;
        }
        CFxRegistry reader(c.lineBuffer);
        ASSERT_EQ(reader.SetMode(0, 1, 1, m_lm.c_str(), nullptr), 1u);
        std::string read = "(missing)";
        reader.FxFileReadStringLM(subkey.c_str(), name.c_str(), read, 4096);
        EXPECT_EQ(read, c.written ? value : "(missing)");
    }

    // A value that would carry a key line of its own past the end of the first read.
    CFxRegistry writer;
    OpenMachineStore(writer, "");
    ASSERT_EQ(writer.WriteStringLM(kKey, "Mode", "1"), 1u);
    // The first 263 letters would fill one read exactly, so the next piece would begin with
    // \"KEY:\" and be loaded as a second Mode key. Refusing the long value on write prevents that.
    const std::string planted = std::string(263, 'v') + "KEY:" + kKey + "\\Mode";
    EXPECT_EQ(writer.WriteStringLM(kKey, "Note", planted.c_str()), 0u);
    uint32_t bytes = 0;
    EXPECT_EQ(writer.WriteBinLM(kKey, "Bytes", &bytes, 4), 1u);
    // A block takes two letters per byte, so 132 bytes need 264 letters, one more than the limit,
    // while the 4 bytes above need only 8.
    const std::string block(132, 'b');
    EXPECT_EQ(writer.WriteBinLM(kKey, "Block", block.data(), 132), 0u);
    ASSERT_EQ(writer.SaveLM(), 1u);
    CFxRegistry reader;
    ASSERT_EQ(reader.SetMode(0, 1, 1, m_lm.c_str(), nullptr), 1u);
    EXPECT_EQ(ReadLM(reader, "Mode"), "1");
    EXPECT_EQ(ReadLM(reader, "Note"), "(missing)");
}

TEST_F(FxRegistryFiles, LargeStoreLoadsWhole)
{
    // 16 MiB of short pairs (its load time is measured by the settings store benchmark).
    std::string text;
    size_t pairs = 0;
    // The margin of 64 bytes is more than one pair needs, so the text stays below 16 MiB.
    while (text.size() < (16u << 20) - 64)
        text += "KEY:S\\K" + std::to_string(pairs) + "\r\nVAL:" + std::to_string(pairs * 7) + "\r\n", ++pairs;
    ASSERT_TRUE(WriteWholeFile(m_lm, text));
    CFxRegistry reader;
    ASSERT_EQ(reader.SetMode(0, 1, 1, m_lm.c_str(), nullptr), 1u);
    // The last pair is checked because it is found only if loading went through to the end.
    const std::string last = "K" + std::to_string(pairs - 1);
    std::string value;
    ASSERT_EQ(reader.FxFileReadStringLM("S", last.c_str(), value, 100), 1u);
    EXPECT_EQ(value, std::to_string((pairs - 1) * 7));
}

TEST_F(FxRegistryFiles, ReadOnlyStoreReadsAndDeletesInMemoryOnly)
{
    const std::string text = "KEY:" + std::string(kKey) + "\\A\r\nVAL:1\r\n";
    ASSERT_TRUE(WriteWholeFile(m_lm, text));
    {
        CFxRegistry reg;
        ASSERT_EQ(reg.SetMode(0, 1, 0, m_lm.c_str(), nullptr), 1u);
        EXPECT_EQ(reg.WriteStringLM(kKey, "A", "2"), 0u);
        EXPECT_EQ(ReadLM(reg, "A"), "1");
        // Deleting is allowed on a read-only store, but it affects just the copy in memory: SaveLM
        // reports success and the file keeps the pair.
        EXPECT_EQ(reg.DeleteValueLM(kKey, "A"), 1u);
        EXPECT_EQ(ReadLM(reg, "A"), "(missing)");
        EXPECT_EQ(reg.SaveLM(), 1u);
    }
    EXPECT_EQ(ReadWholeFile(m_lm), text);
}

TEST_F(FxRegistryFiles, SaveReplacesSymbolicLinkInsteadOfWritingThroughIt)
{
    const std::string target = m_folder + "/elsewhere.txt";
    ASSERT_TRUE(WriteWholeFile(target, "precious"));
    // The store's name is a link to a file that must not change. Saving has to put a new regular
    // file in the link's place, not open the name and write to its target.
    fs::create_symlink(target, m_cu);
    {
        CFxRegistry reg;
        ASSERT_EQ(reg.SetMode(0, 1, 0, nullptr, m_cu.c_str()), 1u);
        ASSERT_EQ(reg.WriteStringCU("A", "b", "c"), 1u);
        EXPECT_EQ(reg.SaveCU(), 1u);
    }
    EXPECT_EQ(ReadWholeFile(target), "precious");
    EXPECT_FALSE(fs::is_symlink(m_cu));
    EXPECT_EQ(ReadWholeFile(m_cu), "KEY:A\\b\r\nVAL:c\r\n");
}

// A shared folder with the sticky bit, as the system's shared folder is: everybody may create
// files, only a file's owner may replace or remove it.
class FxRegistrySticky : public testing::Test {
protected:
    static constexpr uid_t kOwner = 4242;  // the user who made the store

    void SetUp() override
    {
        FX_REQUIRE_OTHER_USER();
        // mkdtemp replaces the X letters in the array itself, so this cannot be a constant string.
        // The folder is created for its owner alone, which is why the mode is set afterwards.
        char folder[] = "/tmp/velquin-sticky-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
        ASSERT_EQ(::chmod(m_folder.c_str(), 01777), 0);
        m_store = m_folder + "/cu.reg";
    }
    void TearDown() override
    {
        if (!m_folder.empty())
            fs::remove_all(m_folder);
    }

    // Saves one value into the store as another user (RunAsOtherUser), whose files may grow to at most
    // fileLimit bytes (a disk that fills up); the save's result.
    int SaveAsOtherUser(const std::string& value = "new", rlim_t fileLimit = RLIM_INFINITY)
    {
        // The result is 1 for a save, 0 for a refused one and 101 when the preparation failed, so
        // a broken setup is not mistaken for a refusal. The signal for passing the file size limit
        // is ignored, because by default it ends the process; the write then fails with an error,
        // as on a full disk.
        return RunAsOtherUser([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileLimit, fileLimit};
            CFxRegistry reg;
            if (reg.SetMode(0, 1, 0, nullptr, m_store.c_str()) != 1 || reg.WriteStringCU("A", "b", value.c_str()) != 1 ||
                ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 101;
            return static_cast<int>(reg.SaveCU());
        });
    }

    std::string m_folder, m_store;
};

TEST_F(FxRegistrySticky, StoreOfAnotherUserIsWrittenInPlace)
{
    ASSERT_TRUE(WriteWholeFile(m_store, "KEY:A\\b\r\nVAL:old\r\nKEY:C\\d\r\nVAL:kept\r\n"));
    // In a sticky folder another user cannot rename a new file over this one, so the save has to
    // write into the existing file. Owner and mode therefore stay, and the pair that was not
    // changed must survive.
    ASSERT_EQ(::chown(m_store.c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(::chmod(m_store.c_str(), 0666), 0);

    EXPECT_EQ(SaveAsOtherUser(), 1);
    EXPECT_EQ(ReadWholeFile(m_store), "KEY:A\\b\r\nVAL:new\r\nKEY:C\\d\r\nVAL:kept\r\n");
    struct stat status;
    ASSERT_EQ(::stat(m_store.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kOwner);
    EXPECT_EQ(status.st_mode & 07777, 0666u);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1); // no leftovers
}

TEST_F(FxRegistrySticky, AFullDiskNeverCutsAStoreWrittenInPlace)
{
    // The old text has 37 bytes and the limit allows 46, but the new text needs 234. The save must
    // find out that there is no room before it touches the old content.
    const std::string old = "KEY:A\\b\r\nVAL:old\r\nKEY:C\\d\r\nVAL:kept\r\n";
    const std::string longer(200, 'n');
    struct Case {
        mode_t folder;      // sticky and shared, or one the other user may not add files to
        rlim_t limit;
        int saved;
        std::string content;
    } cases[] = {
        {01777, old.size() + 9, 0, old},
        {0755, old.size() + 9, 0, old},
        {0755, RLIM_INFINITY, 1, "KEY:A\\b\r\nVAL:" + longer + "\r\nKEY:C\\d\r\nVAL:kept\r\n"},
    };
    for (const Case& c : cases) {
        // The trace prints the mode in decimal: 1023 is 01777 and 493 is 0755.
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(WriteWholeFile(m_store, old));
        ASSERT_EQ(::chown(m_store.c_str(), kOwner, kOwner), 0);
        ASSERT_EQ(::chmod(m_store.c_str(), 0666), 0);
        // With 0755 the other user cannot create a file beside the store either, so no second file
        // is possible there, yet a save with enough room must still succeed.
        ASSERT_EQ(::chmod(m_folder.c_str(), c.folder), 0);
        EXPECT_EQ(SaveAsOtherUser(longer, c.limit), c.saved);
        EXPECT_EQ(ReadWholeFile(m_store), c.content);
        EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1); // no leftovers
        ASSERT_EQ(::chmod(m_folder.c_str(), 01777), 0);
    }
}

TEST_F(FxRegistrySticky, LinkOfAnotherUserIsNeverWrittenThrough)
{
    const std::string target = m_folder + "/elsewhere.txt";
    ASSERT_TRUE(WriteWholeFile(target, "precious"));
    // Both targets are writable by everyone, so a refused save is due to the link and not to
    // missing permissions.
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    const std::string hardTarget = m_folder + "/hard.txt";
    ASSERT_TRUE(WriteWholeFile(hardTarget, "precious too"));
    ASSERT_EQ(::chmod(hardTarget.c_str(), 0666), 0);

    fs::create_symlink(target, m_store);
    // lchown changes the owner of the link itself; chown would follow it to the target.
    ASSERT_EQ(::lchown(m_store.c_str(), kOwner, kOwner), 0);
    EXPECT_EQ(SaveAsOtherUser(), 0);
    EXPECT_EQ(ReadWholeFile(target), "precious");
    EXPECT_TRUE(fs::is_symlink(m_store));

    fs::remove(m_store);
    // A hard link is a second name for the same file, so it cannot be told by its type as a
    // symbolic link can. The save must refuse it all the same, since writing in place would change
    // hard.txt.
    fs::create_hard_link(hardTarget, m_store);
    ASSERT_EQ(::chown(m_store.c_str(), kOwner, kOwner), 0);
    EXPECT_EQ(SaveAsOtherUser(), 0);
    EXPECT_EQ(ReadWholeFile(hardTarget), "precious too");
}

TEST_F(FxRegistryFiles, AnythingButARegularFileAtTheNameIsAbsentWithOneWarning)
{
    const std::string target = m_folder + "/elsewhere.reg";
    ASSERT_TRUE(WriteWholeFile(target, "KEY:" + std::string(kKey) + "\\A\r\nVAL:1\r\n"));
    // Each kind of entry is passed over without being opened as a store: SetMode succeeds, the
    // state is missing and no key is found. The device case is reached through a link, so the link
    // is the reason given.
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;
        const char* why;
    } cases[] = {
        { "pipe", [](const std::string& p) { return mkfifo(p.c_str(), 0666) == 0; }, "a named pipe" },
        { "link", [&](const std::string& p) { return symlink(target.c_str(), p.c_str()) == 0; }, "a symbolic link" },
        { "folder", [](const std::string& p) { return mkdir(p.c_str(), 0777) == 0; }, "a folder" },
        { "device", [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; }, "a symbolic link" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs a path of its own, since the warning is given once for a path.
        const std::string path = m_folder + "/" + c.name + ".reg";
        ASSERT_TRUE(c.make(path));
        testing::internal::CaptureStderr();
        // The second load uses a new object, so the memory of the warning must outlive a single
        // store.
        for (int load = 1; load <= 2; ++load) {
            CFxRegistry reg;
            EXPECT_EQ(reg.SetMode(0, 1, 1, path.c_str(), nullptr), 1u);
            EXPECT_EQ(reg.GetStateLM(), CFxRegistry::stateMissing);
            EXPECT_EQ(ReadLM(reg, "A"), "(missing)");
        }
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string warning = "warning: settings file \"" + path + "\" is taken as absent: " + c.why + "\n";
        EXPECT_EQ(said, warning) << "one warning for both loads";
    }
    // A missing file is no matter for a warning.
    testing::internal::CaptureStderr();
    CFxRegistry reg;
    EXPECT_EQ(reg.SetMode(0, 1, 1, (m_folder + "/none.reg").c_str(), nullptr), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(FxRegistrySticky, AnotherUsersPipeOrLinkAtTheRenderSettingsNeitherHangsNorFeedsThem)
{
    // The other user's own settings, which a followed link would read: the library mode.
    const std::string text = "KEY:" + std::string(kKey) + "\\RenderServer\r\nVAL:2\r\n";
    struct Case {
        const char* name;
        std::function<bool(const std::string& settings, const std::string& theirs)> plant;
    } cases[] = {
        { "pipe", [](const std::string& settings, const std::string&) { return mkfifo(settings.c_str(), 0666) == 0; } },
        { "link", [&](const std::string& settings, const std::string& theirs) {
              return WriteWholeFile(theirs, text) && symlink(theirs.c_str(), settings.c_str()) == 0; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = m_folder + "/" + c.name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
        // mkdir is subject to the umask, so the shared and sticky mode is set explicitly; without
        // it the other user could not plant anything.
        ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
        const std::string settings = folder + "/lm.reg";
        ASSERT_EQ(RunAsOtherUser([&] { return c.plant(settings, folder + "/theirs.reg") ? 0 : 1; }), 0);
        testing::internal::CaptureStderr();
        CFx3DSettings render;
        // The folder is passed and the settings are looked up in its lm.reg, which is the planted
        // entry.
        EXPECT_EQ(render.SetSettingsPath(folder.c_str()), 1u);
        EXPECT_EQ(render.GetMode(), 1u) << "the default render mode stands";
        EXPECT_NE(testing::internal::GetCapturedStderr().find("\"" + settings + "\" is taken as absent"), std::string::npos);
    }
}

TEST_F(FxRegistryFiles, FailedSaveKeepsChangesForTheNextSave)
{
    const std::string path = m_folder + "/missing-folder/cu.reg";
    CFxRegistry reg;
    ASSERT_EQ(reg.SetMode(0, 1, 0, nullptr, path.c_str()), 1u);
    ASSERT_EQ(reg.WriteStringCU("A", "b", "c"), 1u);
    // The folder does not exist yet, so nothing can be written. The store must keep both the value
    // and its mark as changed, or the save after the folder is made would have nothing to write.
    EXPECT_EQ(reg.SaveCU(), 0u);
    std::string value;
    EXPECT_EQ(reg.FxFileReadStringCU("A", "b", value, 10), 1u);
    fs::create_directories(m_folder + "/missing-folder");
    EXPECT_EQ(reg.SaveCU(), 1u);
}

TEST_F(FxRegistryFiles, OversizedStoreIsNeverSaved)
{
    std::string text = "KEY:A\\b\r\nVAL:first\r\n";
    // The filler alone is as large as the limit, so the second pair lies beyond what is read; b is
    // found and c is not.
    text.append(static_cast<size_t>(CFxRegistry::kMaxFileBytes), '#');
    text += "\r\nKEY:A\\c\r\nVAL:beyond\r\n";
    CFxRegistry reg;
    OpenMachineStore(reg, text);
    std::string value;
    EXPECT_EQ(reg.FxFileReadStringLM("A", "b", value, 10), 1u);
    EXPECT_EQ(reg.FxFileReadStringLM("A", "c", value, 10), 0u);
    ASSERT_EQ(reg.WriteStringLM("A", "d", "new"), 1u);
    testing::internal::CaptureStderr();
    // Saving would replace the file with the part that was read and lose the rest, so it is
    // refused and the size on disk stays the same.
    EXPECT_EQ(reg.SaveLM(), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not read whole"), std::string::npos);
    EXPECT_EQ(fs::file_size(m_lm), text.size());
}

TEST_F(FxRegistryFiles, StoreOfTheLargestSizeIsReadWholeAndOneByteMoreIsNot)
{
    const std::string head = "KEY:A\\b\r\nVAL:first\r\n";
    struct Case {
        long size;
        unsigned saved;
    } cases[] = { { CFxRegistry::kMaxFileBytes, 1 }, { CFxRegistry::kMaxFileBytes + 1, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        CFxRegistry reg;
        // The filler is neither a key nor a value and is skipped on loading, so the size can be
        // set to the byte: exactly the limit may be saved, one byte more may not.
        OpenMachineStore(reg, head + std::string(static_cast<size_t>(c.size) - head.size(), '#'));
        ASSERT_EQ(reg.WriteStringLM("A", "d", "new"), 1u);
        testing::internal::CaptureStderr();
        EXPECT_EQ(reg.SaveLM(), c.saved);
        testing::internal::GetCapturedStderr();
        std::string value;
        EXPECT_EQ(reg.FxFileReadStringLM("A", "b", value, 10), 1u);
    }
}

TEST_F(FxRegistryFiles, NumbersAreWrittenTheSameUnderAnyLocale)
{
    // The name is copied at once, because a later setlocale call may overwrite the returned text.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    {
        CFxRegistry reg;
        // The store is destroyed inside this scope, so formatting and saving both happen under the
        // German locale, where grouping would turn 1234567 into 1.234.567.
        OpenMachineStore(reg, "");
        reg.WriteDWORDLM("A", "u", 4294967295u);
        // The smallest int is written as a difference, since 2147483648 does not fit in an int.
        reg.WriteIntLM("A", "i", -2147483647 - 1);
        reg.WriteIntLM("A", "k", 1234567);
    }
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(ReadWholeFile(m_lm), "KEY:A\\u\r\nVAL:4294967295\r\nKEY:A\\i\r\nVAL:-2147483648\r\nKEY:A\\k\r\nVAL:1234567\r\n");
}

} // namespace
