// The plug-in shell and the engine each keep a host profile under the same names (host kind,
// multi-effect word, settings keys, settings store, renderer folder), each in its own scope:
// one program holds both, and setting one leaves the other as it was.
#include "effect/FxHostProfile.h"
#include "plugin/FxIdentity.h"
#include "plugin/FxLocations.h"
#include "plugin/commands/FxShell.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ShellAndEngine, KeepTheirOwnHostProfileInOneProcess)
{
    const int shellHost = FxShellHost::g_NLE;
    const char* const shellKey = FxShellHost::lpSubKey;
    FxShellHost::g_NLE = 1;
    FxShellHost::lpSubKey = FxShellHost::lpSubKeyPP;

    // The engine takes After Effects (2); the shell stays with Premiere Pro (1).
    ASSERT_EQ(SetNLE(2), 0);
    EXPECT_EQ(FxHostProfile::g_NLE, 2);
    EXPECT_STREQ(FxHostProfile::lpSubKey, FxHostProfile::lpSubKeyAE);
    EXPECT_EQ(FxShellHost::g_NLE, 1);
    EXPECT_STREQ(FxShellHost::lpSubKey, FxShellHost::lpSubKeyPP);

    // And the other way round: the shell's set-up values leave the engine's alone.
    FxShellHost::g_NLE = 3;
    FxShellHost::lpSubKey = FxShellHost::lpSubKeyAE;
    EXPECT_EQ(FxHostProfile::g_NLE, 2);
    EXPECT_STREQ(FxHostProfile::lpSubKey, FxHostProfile::lpSubKeyAE);

    // Same names, other objects and other words.
    EXPECT_NE(&FxShellHost::FxReg, &FxHostProfile::FxReg);
    EXPECT_NE(static_cast<const void*>(&FxShellHost::g_MFX), static_cast<const void*>(&FxHostProfile::g_MFX));
    EXPECT_STRNE(FxShellHost::lpSubKeyAE, FxHostProfile::lpSubKeyAE);
    EXPECT_STRNE(FxShellHost::lpDataSysFxFolder, FxHostProfile::lpDataSysFxFolder);

    FxShellHost::g_NLE = shellHost;
    FxShellHost::lpSubKey = shellKey;
}

} // namespace
