// The host profile is process-wide and set only once, so every case runs in a child process
// of its own and reports its mismatches through its exit status and error output.
#include "effect/FxHostProfile.h"

#include "foundation/FxRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace FxHostProfile;

namespace {

// Value of lpSubKey before a host is accepted; hosts 3 and 5 leave it in place.
const char* const kInitialSubKey = "SOFTWARE\\Velquin Software\\VirtuonP";

// One SetNLE call with its expected return value and the globals expected right after it.
struct Step {
    unsigned argument;
    int result;
    int nle;
    int mfx;
    const char* subKey;
};

// Collects mismatches; the child exits with 0 only when there are none.
struct ChildReport {
    std::string text;
    void Check(bool ok, const std::string& what)
    {
        if (!ok)
            text += what + "\n";
    }
    [[noreturn]] void Exit() const
    {
        std::fputs(text.c_str(), stderr);
        // _exit does not flush stdio buffers, so the report is pushed out first.
        std::fflush(stderr);
        _exit(text.empty() ? 0 : 1);  // no exit(): the parent's globals are not ours to tear down
    }
};

// Runs all steps in one process, so each call meets the state left by the ones before it. A
// mismatch is noted and the run goes on, which lets one report show the whole sequence.
[[noreturn]] void RunSteps(const std::vector<Step>& steps)
{
    ChildReport report;
    for (const Step& s : steps) {
        const std::string at = "SetNLE(" + std::to_string(s.argument) + "): ";
        const int result = SetNLE(s.argument);
        report.Check(result == s.result, at + "result " + std::to_string(result));
        report.Check(g_NLE == s.nle, at + "g_NLE " + std::to_string(g_NLE));
        report.Check(g_MFX == s.mfx, at + "g_MFX " + std::to_string(g_MFX));
        report.Check(std::strcmp(lpSubKey, s.subKey) == 0, at + "lpSubKey " + lpSubKey);
    }
    report.Exit();
}

// SetNLE returns 0 when it takes a host, the host already held when one is set, and 9 for a code
// it refuses. The multi-effect bit is handled apart from the code: after 0x10001, a call with 1
// returns 1 and clears g_MFX, and 0x10004 sets it again while g_NLE stays 1. Refused codes, and 0,
// which also returns 0, leave the profile open for a later call.
TEST(FxHostProfileDeathTest, FirstAcceptedHostArgumentFixesTheProfile)
{
    const struct {
        const char* name;
        std::vector<Step> steps;
    } sequences[] = {
        {"2 then 1 keeps 2", {{2, 0, 2, 0, lpSubKeyAE}, {1, 2, 2, 0, lpSubKeyAE}}},
        {"multi-effect bit follows every call",
         {{0x10001, 0, 1, 0x10000, lpSubKeyAP}, {1, 1, 1, 0, lpSubKeyAP}, {0x10004, 1, 1, 0x10000, lpSubKeyAP}}},
        {"12 is refused, 2 is taken after", {{12, 9, 0, 0, kInitialSubKey}, {2, 0, 2, 0, lpSubKeyAE}}},
        {"9 is refused but sets the multi-effect bit", {{0x10009, 9, 0, 0x10000, kInitialSubKey}, {9, 9, 0, 0, kInitialSubKey}}},
        {"3 keeps the initial keys", {{3, 0, 3, 0, kInitialSubKey}, {2, 3, 3, 0, kInitialSubKey}}},
        {"0 leaves the profile unset", {{0, 0, 0, 0, kInitialSubKey}, {4, 0, 4, 0, lpSubKeyPS}}},
        {"bits above the multi-effect bit are ignored", {{0x20006, 0, 6, 0, lpSubKeyMV}}},
    };
    // Each child starts from a state where no host is set, so the sequences cannot affect each
    // other.
    for (const auto& sequence : sequences)
        EXPECT_EXIT(RunSteps(sequence.steps), ::testing::ExitedWithCode(0), "") << sequence.name;
}

// The return value of SetNLE is left to the sequences above. lpSysH is compared with one constant
// because it is the same for each host tested.
[[noreturn]] void CheckHostKeys(unsigned code, const char* subKey, const char* setKey)
{
    ChildReport report;
    SetNLE(code);
    report.Check(std::strcmp(lpSubKey, subKey) == 0, std::string("lpSubKey ") + lpSubKey);
    report.Check(std::strcmp(lpSetKey, setKey) == 0, std::string("lpSetKey ") + lpSetKey);
    report.Check(std::strcmp(lpSysH, "\\System\\CR") == 0, std::string("lpSysH ") + lpSysH);
    report.Exit();
}

TEST(FxHostProfileDeathTest, EachHostReadsItsOwnKeys)
{
    // In the rows before the last, the set key is the sub key without its SOFTWARE prefix. Host 5
    // breaks that pattern: it keeps the initial sub key but has a set key ending in Virtuon.
    const struct {
        unsigned code;
        const char* subKey;
        const char* setKey;
    } hosts[] = {
        {1, "SOFTWARE\\Velquin Software\\Tavelline PP", "Velquin Software\\Tavelline PP"},
        {2, "SOFTWARE\\Velquin Software\\Tavelline AE", "Velquin Software\\Tavelline AE"},
        {4, "SOFTWARE\\Velquin Software\\Tavelline PS", "Velquin Software\\Tavelline PS"},
        {6, "SOFTWARE\\Velquin Software\\Ofelline", "Velquin Software\\Ofelline"},
        {7, "SOFTWARE\\Velquin Software\\VirtuonM", "Velquin Software\\VirtuonM"},
        {8, "SOFTWARE\\Velquin Software\\VirtuonC", "Velquin Software\\VirtuonC"},
        {5, kInitialSubKey, "Velquin Software\\Virtuon"},
    };
    for (const auto& host : hosts)
        EXPECT_EXIT(CheckHostKeys(host.code, host.subKey, host.setKey), ::testing::ExitedWithCode(0), "")
            << "host " << host.code;
}

// Needs the store file with Probe = 7 that the test writes beforehand. The first read must come
// before SetNLE, as setting the host is what opens FxReg.
[[noreturn]] void CheckStoreOpensReadOnly()
{
    ChildReport report;
    uint32_t value = 0;
    report.Check(FxReg.ReadDWORDLM(lpSubKeyAE, "Probe", value) == 0, "store readable before a host is set");
    // Host 2 makes lpSubKey equal to lpSubKeyAE, the key under which the probe was stored.
    SetNLE(2);
    report.Check(FxReg.ReadDWORDLM(lpSubKey, "Probe", value) == 1 && value == 7, "probe value not read");
    report.Check(FxReg.WriteDWORDLM(lpSubKey, "Probe", 8) == 0, "machine store writable");
    report.Check(FxReg.WriteDWORDCU(lpSubKey, "Probe", 8) == 0, "user store writable");
    report.Exit();
}

TEST(FxHostProfileDeathTest, SettingTheHostOpensTheSystemStoreReadOnly)
{
    {
        std::filesystem::create_directories(std::filesystem::path(FxSystemStorePath().str()).parent_path());
        // A separate store object writes the file and goes out of scope before the child starts,
        // so FxReg is not involved in this process.
        CFxRegistry store;
        ASSERT_EQ(store.SetMode(0, 0, 0, FxSystemStorePath(), nullptr), 1u);
        ASSERT_EQ(store.WriteDWORDLM(lpSubKeyAE, "Probe", 7), 1u);
        ASSERT_EQ(store.SaveLM(), 1u);
    }
    EXPECT_EXIT(CheckStoreOpensReadOnly(), ::testing::ExitedWithCode(0), "");
}

TEST(FxHostProfile, FoldersLieUnderTheRootPrefix)
{
    // The test root is in force before the folders were formed at load time.
    ASSERT_FALSE(FxRootPrefix().empty());
    const std::string root = FxRootPrefix() + "/Library/Application Support/Velquin/Tavelline";
    for (const CFxString* folder : {&docPath, &basePath, &tempPath, &dataPath})
        EXPECT_EQ(folder->str(), root);
    EXPECT_EQ(FxSystemStorePath().str(), FxRootPrefix() + "/Users/Shared/Velquin/Tavelline/System/kfx.reg");
    EXPECT_EQ(g_NLE, 0);  // nothing in this process set a host
}

} // namespace
