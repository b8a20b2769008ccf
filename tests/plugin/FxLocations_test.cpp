/*
 * Checks how the folder lookups choose between a stored override and a built-in folder. Tests
 * write a small key and value file, load it into the global FxReg and then call the readers, which
 * return a status and fill a string. FxReg and lpSubKey outlive a single test, so tear-down resets
 * both. Other tests cover the slash conversion and the mapping of a preset folder to the user's
 * own recent-list folder.
 */
#include "plugin/FxLocations.h"

#include "common/TemporaryRoot.h"
#include "foundation/FxRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

using namespace FxShellHost;

namespace {

namespace fs = std::filesystem;

using Reader = int (*)(CFxString&);

// The install settings store as the global set-up opens it: read-only, below GetRegLocation.
class InstallStore : public testing::Test {
protected:
    void SetUp() override
    {
        // Both store files sit below the folder GetRegLocation reports, because SetMode refuses a
        // file from elsewhere.
        CFxString reg;
        GetRegLocation(reg);
        m_lm = std::string(reg) + "/System/lm.reg";
        m_cu = std::string(reg) + "/System/cu.reg";
        m_scratch = FxRootPrefix() + "/scratch";
        fs::create_directories(m_scratch);
    }
    void TearDown() override
    {
        // The loaded values and the host key are global: without these two resets, one test's
        // overrides or its switch to lpSubKeyAE would leak into the next.
        FxReg.Clear();
        lpSubKey = lpSubKeyPP;
        fs::remove(m_lm);
        fs::remove_all(m_scratch);
    }

    // Writes the machine file with these values (key, value name, text) and opens the store.
    void Open(const std::vector<std::tuple<std::string, std::string, std::string>>& values)
    {
        std::string text;
        // Key and value name are joined by a backslash, so the part after the last one is the
        // name: key SOFTWARE\A with name Location gives KEY:SOFTWARE\A\Location, followed by its
        // VAL line.
        for (const auto& [key, name, value] : values)
            text += "KEY:" + key + "\\" + name + "\r\nVAL:" + value + "\r\n";
        ASSERT_TRUE(WriteWholeFile(m_lm, text));
        // SetMode answers 1 when it takes the files. The second path is passed although the
        // fixture writes no file there.
        ASSERT_EQ(FxReg.SetMode(0, 1, 1, m_lm.c_str(), m_cu.c_str()), 1u);
    }
    std::string Folder(const std::string& name)
    {
        const std::string path = m_scratch + "/" + name;
        fs::create_directories(path);
        return path;
    }

    std::string m_lm, m_cu, m_scratch;
};

// One row per reader: where its override is stored and which folder it must fall back to. The
// function name serves only to label a failure.
struct Location {
    const char* function;
    Reader read;
    const char* key;
    const char* name;
    std::string builtIn;
};

std::vector<Location> Locations()
{
    // The expected folders are built at call time because they depend on the root prefix in force.
    const std::string shared = FxRootPrefix() + "/Users/Shared/Velquin/Tavelline";
    const std::string install = FxRootPrefix() + "/Library/Application Support/Velquin/Tavelline";
    return {
        { "GetLocation", GetLocation, lpSubKeyF, "Location", install },
        { "GetHelpLocation", GetHelpLocation, lpSubKeyF, "HelpLocation", shared },
        { "GetTempLocation", GetTempLocation, lpSubKeyF, "TempLocation", shared },
        { "GetDocuments", GetDocuments, lpSubKeyF, "Documents", shared },
        { "GetSystem", GetSystem, lpSubKeyPP, "System", install },
    };
}

TEST_F(InstallStore, WithoutStoreEveryLocationIsItsBuiltInFolderBelowTheRoot)
{
    for (const Location& location : Locations()) {
        // The starting text proves that the reader writes the built-in folder itself and doesn't
        // merely report success.
        CFxString out = "unchanged";
        EXPECT_EQ(location.read(out), 1) << location.function;
        EXPECT_EQ(out.str(), location.builtIn) << location.function;
    }
    CFxString reg;
    EXPECT_EQ(GetRegLocation(reg), 1);
    EXPECT_EQ(reg.str(), FxRootPrefix() + "/Library/Application Support/Velquin/Tavelline");
}

TEST_F(InstallStore, OverrideNamingAnExistingDirectoryIsReturnedAsStored)
{
    std::vector<std::tuple<std::string, std::string, std::string>> values;
    // All overrides are collected before the single Open, since each Open rewrites the whole file
    // and would drop earlier values.
    for (const Location& location : Locations())
        values.emplace_back(location.key, location.name, Folder(location.name));
    Open(values);
    for (const Location& location : Locations()) {
        CFxString out;
        EXPECT_EQ(location.read(out), 1) << location.function;
        EXPECT_EQ(out.str(), m_scratch + "/" + location.name) << location.function;
    }
    // The store's own folder never moves.
    CFxString reg;
    EXPECT_EQ(GetRegLocation(reg), 1);
    EXPECT_EQ(reg.str(), FxRootPrefix() + "/Library/Application Support/Velquin/Tavelline");
}

TEST_F(InstallStore, OverrideThatIsNotTheAbsolutePathOfAnExistingDirectoryIsIgnored)
{
    const std::string file = m_scratch + "/presets.txt";
    ASSERT_TRUE(WriteWholeFile(file, "not a folder"));
    const std::string folder = Folder("Docs");
    // The same existing folder spelled with backslashes: the override is not converted, so it
    // names no absolute path here and is ignored.
    std::string backslashed = folder;
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    // Result 0 means an override was read but rejected, while 1 covers both an accepted override
    // and none at all. In either case the output is filled, with the built-in folder as the
    // fallback. The last row is one slash plus 259 letters, 260 characters, so the read itself
    // fails and the result is 1.
    const struct {
        std::string value;
        int result;
        std::string out;
    } cases[] = {
        { folder, 1, folder },
        { folder + "/", 1, folder + "/" },                      // as stored, separator and all
        { file, 0, FxRootPrefix() + "/Users/Shared/Velquin/Tavelline" },
        { m_scratch + "/missing", 0, FxRootPrefix() + "/Users/Shared/Velquin/Tavelline" },
        { backslashed, 0, FxRootPrefix() + "/Users/Shared/Velquin/Tavelline" },
        { "", 0, FxRootPrefix() + "/Users/Shared/Velquin/Tavelline" },
        // Relative paths of existing directories would move with the host's working folder.
        { ".", 0, FxRootPrefix() + "/Users/Shared/Velquin/Tavelline" },
        { fs::relative(folder).string(), 0, FxRootPrefix() + "/Users/Shared/Velquin/Tavelline" },
        // Too long for a location (260 characters or more): the read fails, no override.
        { "/" + std::string(259, 'a'), 1, FxRootPrefix() + "/Users/Shared/Velquin/Tavelline" },
    };
    for (const auto& c : cases) {
        // Reopening replaces the previous case's value, so each row is judged alone.
        Open({ { lpSubKeyF, "Documents", c.value } });
        CFxString out = "unchanged";
        EXPECT_EQ(GetDocuments(out), c.result) << c.value;
        EXPECT_EQ(out.str(), c.out) << c.value;
    }
}

TEST_F(InstallStore, StoreOutsideTheVelquinTreeIsNotRead)
{
    const std::string elsewhere = fs::temp_directory_path().string() + "/install-lm.reg";
    // The value names an existing directory that would be a valid override, so getting the
    // built-in folder back below shows that the file was not loaded.
    ASSERT_TRUE(WriteWholeFile(elsewhere, "KEY:SOFTWARE\\Velquin Software\\Tavelline\\Location\r\nVAL:/tmp\r\n"));
    EXPECT_EQ(FxReg.SetMode(0, 1, 1, elsewhere.c_str(), nullptr), 0u);
    CFxString out;
    EXPECT_EQ(GetLocation(out), 1);
    EXPECT_EQ(out.str(), FxRootPrefix() + "/Library/Application Support/Velquin/Tavelline");
    fs::remove(elsewhere);
}

TEST_F(InstallStore, SystemFolderIsReadUnderTheHostsKey)
{
    // Both keys hold a System value at once, so the answer depends on lpSubKey alone, which starts
    // at lpSubKeyPP.
    Open({ { lpSubKeyPP, "System", Folder("Premiere") }, { lpSubKeyAE, "System", Folder("Effects") } });
    CFxString out;
    EXPECT_EQ(GetSystem(out), 1);
    EXPECT_EQ(out.str(), m_scratch + "/Premiere");
    lpSubKey = lpSubKeyAE;
    EXPECT_EQ(GetSystem(out), 1);
    EXPECT_EQ(out.str(), m_scratch + "/Effects");
    EXPECT_STREQ(lpSubKeyAE, "SOFTWARE\\Velquin Software\\VirtuonA");
    EXPECT_STREQ(lpSubKeyPP, "SOFTWARE\\Velquin Software\\VirtuonP");
}

// The conversion works in place and leaves existing slashes and drive letters alone. An empty path
// gives 0 and stays empty.
TEST(PortFolder, TurnsBackslashesIntoSlashes)
{
    const struct {
        const char* in;
        int result;
        const char* out;
    } cases[] = {
        { "", 0, "" },
        { "\\System\\Fx", 1, "/System/Fx" },
        { "/already/fine", 1, "/already/fine" },
        { "C:\\a/b\\", 1, "C:/a/b/" },
    };
    for (const auto& c : cases) {
        CFxString path = c.in;
        EXPECT_EQ(PortFolder(path), c.result) << c.in;
        EXPECT_EQ(path.str(), c.out) << c.in;
    }
}

TEST_F(InstallStore, RecentListPathOfAPresetFolderIsInTheUsersOwnFolderWhateverTheOverride)
{
    const std::string shared = FxRootPrefix() + "/Users/Shared/Velquin/Tavelline";
    std::filesystem::create_directories(shared + "/System");
    // The menu helper reads the lists where the plug-in writes them: an install override of
    // the shared data folder moves neither.
    Open({ { lpSubKeyF, "TempLocation", Folder("Shared") } });
    // The per-user folder carries the effective user id, so user 501 would get user-501.
    const std::string user = shared + "/System/user-" + std::to_string(geteuid());
    // What follows the marker /Velquin/Tavelline/ is appended to the user's Fx folder, with
    // backslashes turned into slashes. The second row holds the marker twice and keeps only
    // Effects/Glow, so the last occurrence counts. A folder that ends right at the marker still
    // succeeds with an empty remainder.
    const struct {
        std::string folder;
        int result;
        std::string out;
    } cases[] = {
        { shared + "/Transitions/Tessaro Glass", 1, user + "/Fx/Transitions/Tessaro Glass" },
        { "/Volumes/Velquin/Tavelline/Library/Velquin/Tavelline/Effects/Glow", 1, user + "/Fx/Effects/Glow" },
        { shared + "/", 1, user + "/Fx/" },
        { "/Users/me/Velquin/Tavelline/Tarles\\Mine", 1, user + "/Fx/Tarles/Mine" },
        { "", 0, "unchanged" },
        { "/Users/me/Presets/Velquin/Tavelline", 0, "unchanged" },  // marker without its closing '/'
        { "/Users/me/Presets", 0, "unchanged" },
    };
    for (const auto& c : cases) {
        // On failure the output must keep this text, unlike the location readers, which fill in a
        // fallback.
        CFxString out = "unchanged";
        EXPECT_EQ(GetTempFolder(c.folder, out), c.result) << c.folder;
        EXPECT_EQ(out.str(), c.out) << c.folder;
    }
}

} // namespace
