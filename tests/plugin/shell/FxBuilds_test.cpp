// The nineteen builds: one table of identities, each build a bundle whose object loads its own
// resource effect and defines its parameters in every host.
#include "BuildSession.h"

#include <set>

namespace {

TEST(Builds, TheTableHoldsNineteenDistinctIdentities)
{
    std::set<std::string> bundles, ids, aegp;
    for (const FxBuild& row : kFxBuilds) {
        const std::string build = row.build;
        bundles.insert(build);
        ids.insert(row.lpFxBundleID);
        aegp.insert(row.lpFxAEGP);
        EXPECT_EQ(std::string(row.lpFxFileName), "/" + build + ".plugin");
        EXPECT_EQ(std::string(row.lpFxBundleID), "com.velquin.tvln." + build);
        EXPECT_EQ(std::string(row.lpFxResource).rfind("/Contents/Resources/", 0), 0u) << build;
        EXPECT_EQ(FxFindBuild(build), &row);
    }
    EXPECT_EQ(bundles.size(), 19u);
    EXPECT_EQ(ids.size(), 19u);
    EXPECT_EQ(aegp.size(), 19u);
}

TEST(Builds, EveryPackagedBuildLoadsItsResourceAndDefinesItsParameters)
{
    for (const FxBuild& row : kFxBuilds) {
        for (const FxHostKind kind : {FxHostKind::AfterEffects, FxHostKind::PremierePro}) {
            BuildSession s(kind, BuiltBundle(row.build));
            ASSERT_TRUE(s.loaded) << row.build;
            ASSERT_EQ(s.SetUp(), PF_Err_NONE) << row.build;
            const my_global_data global = s.Global();
            EXPECT_EQ(global.loaded, 1) << row.build;
            EXPECT_EQ(global.fxtype, FxHeaderWord(global.block, offsetof(tagFX_FILE_HEADER, effectType))) << row.build;
            EXPECT_GE(global.numparams, 2u) << row.build;
            EXPECT_EQ(s.instance->params.size(), 5u + global.numparams) << row.build;
            EXPECT_EQ(s.instance->params[5].name, "Progress") << row.build;
            EXPECT_EQ(s.instance->params[5].def.ui_flags, row.hvprogress ? 0 : 512) << row.build;
            if (kind == FxHostKind::AfterEffects) {
                const auto registered = s.host.Log().Of("register_aegp");
                ASSERT_EQ(registered.size(), 1u);
                EXPECT_EQ(registered[0].Text("name"), row.lpFxAEGP);
            }
            EXPECT_EQ(s.host.Log().Count("num_params_mismatch"), 0u) << row.build;
            EXPECT_EQ(s.host.OutstandingObjects(), 0u) << row.build;
        }
    }
}

TEST(Builds, ABuildOutsideItsBundleReadsTheInstalledResource)
{
    namespace fs = std::filesystem;
    // The object under another bundle name cannot tell its own bundle.
    const fs::path foreign = fs::path(FxRootPrefix()) / "elsewhere" / "Renamed.plugin" / "Contents" / "MacOS";
    fs::create_directories(foreign);
    fs::copy_file(fs::path(BuiltBundle("Fuzzan")) / "Contents" / "MacOS" / "Fuzzan.so", foreign / "Renamed.so");
    {
        BuildSession s(FxHostKind::AfterEffects, foreign.parent_path().parent_path().string());
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        EXPECT_EQ(s.Global().loaded, 0);
    }
    const std::string installed =
        std::string(FxRootPath(kFxPluginFolder)) + "/Fuzzan.plugin/Contents/Resources/MBFZ.qiva";
    WriteWholeFile(installed, ResourceFile(Description(R"(<A Type="float"><Name>A</Name><UIType>slider</UIType></A>)")));
    BuildSession s(FxHostKind::AfterEffects, foreign.parent_path().parent_path().string());
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    EXPECT_EQ(s.Global().loaded, 1);
    EXPECT_EQ(s.instance->params.size(), 8u);
    std::filesystem::remove(installed);
}

} // namespace
