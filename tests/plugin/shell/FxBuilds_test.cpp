// The nineteen builds: one table of identities, each build a bundle whose object loads its own
// resource effect and defines its parameters in every host.
#include "support/BuildSession.h"

#include "plugin/FxBuilds.h"

#include <algorithm>
#include <set>

namespace {

// Checks that the file name and bundle ID of each row follow from its build name, and that no
// identity is used twice.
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
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(std::string(row.lpFxResource).rfind("/Contents/Resources/", 0), 0u) << build;
        // Compares addresses: the lookup must return the row of the table itself. A second row
        // with the same build name could not pass as well.
        EXPECT_EQ(FxFindBuild(build), &row);
    }
    // Sets drop repeats, so in a table of nineteen rows a shared name would leave fewer entries.
    EXPECT_EQ(bundles.size(), 19u);
    EXPECT_EQ(ids.size(), 19u);
    EXPECT_EQ(aegp.size(), 19u);
}

// What each kind of build answers the host with.
struct KindExpectation {
    FxBuildKind kind;
    size_t sequenceSize;
    uint32_t outFlags;
    bool ownParamsOnlyProgress;  // the definition adds "Progress" and the pop-up only
    bool customPanel;
};
// The browser kinds differ from the others in lacking the flag 0x20 and the custom panel. A new
// kind needs a row here, or it is judged by the first one.
constexpr KindExpectation kKinds[] = {
    {FxBuildKind::transition, 324, 0x6008026, false, true},
    {FxBuildKind::effect, 324, 0x6008026, false, true},
    {FxBuildKind::threeD, 65860, 0x6008026, true, true},
    {FxBuildKind::transitionBrowser, 65988, 0x6008006, true, false},
    {FxBuildKind::effectBrowser, 65988, 0x6008006, true, false},
};

// The fallback to the transition row gives the function something to return for a kind that has no
// row.
const KindExpectation& ExpectationOf(FxBuildKind kind)
{
    for (const KindExpectation& e : kKinds)
        if (e.kind == kind)
            return e;
    return kKinds[0];
}

// Sets up each build in both hosts with a new session each time, then checks the flags, the
// parameters and the sequence data against the row of its kind and the host.
TEST(Builds, EveryPackagedBuildLoadsItsResourceAndDefinesItsParameters)
{
    for (const FxBuild& row : kFxBuilds) {
        const KindExpectation& expected = ExpectationOf(row.kind);
        for (const FxHostKind kind : {FxHostKind::AfterEffects, FxHostKind::PremierePro}) {
            const bool premiere = kind == FxHostKind::PremierePro;
            // Names the build and the host in each failure, as the same expectations run for every
            // pair.
            SCOPED_TRACE(std::string(row.build) + (premiere ? " in Premiere" : " in After Effects"));
            BuildSession s(kind, BuiltBundle(row.build));
            ASSERT_TRUE(s.loaded);
            ASSERT_EQ(s.SetUp(), PF_Err_NONE);
            EXPECT_EQ(s.host.OutFlags(), expected.outFlags);
            const my_global_data global = s.Global();
            EXPECT_EQ(global.loaded, 1);
            EXPECT_EQ(global.fxtype, FxHeaderWord(global.block, offsetof(tagFX_FILE_HEADER, effectType)));
            if (expected.ownParamsOnlyProgress)
                EXPECT_EQ(global.numparams, 2u);
            else
                EXPECT_GE(global.numparams, 2u);
            // Five parameters come before the definition's own, so global.params[0] is the host's
            // params[5] and global.params[1] its params[6]. A definition with just the two makes
            // seven in all.
            EXPECT_EQ(s.instance->params.size(), 5u + global.numparams);
            EXPECT_EQ(s.instance->params[5].name, "Progress");
            EXPECT_EQ(s.instance->params[5].def.ui_flags, row.hvprogress ? 0 : 512);
            // In Premiere the pop-up has the same name as the parameter before it, so a lookup by
            // name would not tell them apart.
            EXPECT_EQ(s.instance->params[6].name, premiere ? "Progress" : "Progress Presets");
            EXPECT_EQ(s.instance->uiRegistered, expected.customPanel);

            // The progress pop-up is marked for hiding in every host by the effect builds.
            const uint32_t popupFlags = FxIsEffectBuild(row.kind) || !premiere ? 0x10080 : 0x80;
            // Bit 0x10000 depends on the host and the kind, so it is masked out for the check that
            // covers every build: 0x10080 and 0x80 both leave 0x80.
            EXPECT_EQ(global.params[1].flags & ~0x10000u, 0x80u);
            if (expected.ownParamsOnlyProgress) {
                EXPECT_EQ(global.params[0].flags, FxIsEffectBuild(row.kind) ? 0x10040u : 0x140u);
                EXPECT_EQ(global.params[1].flags, popupFlags);
                EXPECT_EQ(global.progress, FxIsEffectBuild(row.kind) ? 0u : 5u);
            } else if (!(global.params[0].flags & 0x100)) {
                // Where the definition brings parameters of its own, the exact pop-up flags are
                // compared only if "Progress" lacks the flag 0x100. Otherwise the masked check
                // above is the only one.
                EXPECT_EQ(global.params[1].flags, popupFlags);
            }

            // The sequence data, and in the builds that store it, the resource block marked as
            // carrying its own effect.
            const std::vector<uint8_t> sequence = s.Sequence();
            ASSERT_EQ(sequence.size(), expected.sequenceSize);
            if (FxStoresBlock(row.kind)) {
                std::vector<uint8_t> block(global.block, global.block + sizeof global.block);
                EXPECT_NE(FxHeaderWord(block.data(), offsetof(tagFX_FILE_HEADER, flags)) & FX_BLOCK_MULTI_FX, 0u);
                // The stored copy has to match the whole global block, so the flag checked above
                // is in the sequence data too.
                EXPECT_TRUE(std::equal(block.begin(), block.end(), sequence.begin() + FX_STORED_BLOCK_OFFSET));
            }
            if (FxIsBrowserBuild(row.kind)) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(sequence.data()) + FX_LIBRARY_NAME_OFFSET), "Not Selected");
                EXPECT_EQ(s.instance->params[1].name, "Presets");
                EXPECT_EQ(s.instance->params[1].def.param_type, PF_Param_BUTTON);
                EXPECT_EQ(s.instance->params[1].label, "Click here to load...");
                EXPECT_EQ(s.instance->params[1].def.ui_flags, 0);
                EXPECT_EQ(s.instance->params[2].name, "More");
                EXPECT_EQ(s.instance->params[2].label, "Help");
                EXPECT_EQ(s.instance->params[2].def.flags, PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY);
            } else {
                EXPECT_EQ(s.instance->params[1].def.param_type, PF_Param_ARBITRARY_DATA);
            }
            // An input is registered only in Premiere, for effect type 16 and outside the effect
            // builds. Its index, 4, is the parameter just before "Progress"; in all other cases it
            // stays at -1.
            const bool registersInput = premiere && global.fxtype == 16 && !FxIsEffectBuild(row.kind);
            EXPECT_EQ(s.instance->transitionInput, registersInput ? 4 : -1);

            if (kind == FxHostKind::AfterEffects) {
                const auto registered = s.host.Log().Of("register_aegp");
                ASSERT_EQ(registered.size(), 1u);
                EXPECT_EQ(registered[0].Text("name"), row.lpFxAEGP);
            }
            EXPECT_EQ(s.host.Log().Count("num_params_mismatch"), 0u);
            // The session is still open here, so setup itself must have given back what it took
            // from the host.
            EXPECT_EQ(s.host.OutstandingObjects(), 0u);
        }
    }
}

// Saves an instance, then reopens it from the same data with one byte changed, from data cut short
// and from data that is too long.
TEST(Builds, StoredBlocksTravelWithTheProjectAndOlderDataKeepsWhatItHas)
{
    for (const char* build : {"Cubrix", "Transcope"}) {
        SCOPED_TRACE(build);
        const FxBuild& row = *FxFindBuild(build);
        BuildSession s(FxHostKind::AfterEffects, BuiltBundle(build));
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        std::vector<uint8_t> saved;
        ASSERT_EQ(s.host.Flatten(s.instance, saved), PF_Err_NONE);
        ASSERT_EQ(saved.size(), FxSequenceSize(row.kind));
        // Xor with a nonzero number changes the byte whatever it held. The reopened data can then
        // match only if the saved block was kept and not replaced by the one from the bundle.
        saved[FX_STORED_BLOCK_OFFSET + 200] ^= 0x5a;  // a stored block of another preset
        PF_Err result = PF_Err_NONE;
        FxHostInstance* reopened = s.host.Reopen(s.instance, saved, result);
        ASSERT_EQ(result, PF_Err_NONE);
        EXPECT_EQ(s.host.HandleBytes(reopened->sequenceData), saved);

        // Data of a build that ends before the library name: the block stays, the name is empty.
        std::vector<uint8_t> older(saved.begin(), saved.begin() + FX_LIBRARY_NAME_OFFSET);
        FxHostInstance* fromOlder = s.host.Reopen(s.instance, older, result);
        const std::vector<uint8_t> now = s.host.HandleBytes(fromOlder->sequenceData);
        // Short data is brought up to the full size of the kind, not kept at its old length.
        ASSERT_EQ(now.size(), FxSequenceSize(row.kind));
        // The comparison begins at byte 4, so nothing is demanded of the first four bytes here,
        // unlike in the comparisons with the whole of saved.
        EXPECT_TRUE(std::equal(older.begin() + 4, older.end(), now.begin() + 4));
        if (FxIsBrowserBuild(row.kind)) {
            EXPECT_EQ(now[FX_LIBRARY_NAME_OFFSET], 0);
        }

        // Longer data: only the build's own bytes are taken.
        std::vector<uint8_t> longer = saved;
        // The 500 extra bytes have a fill of their own; equality with saved shows that neither
        // they nor the longer size get through.
        longer.resize(saved.size() + 500, 0x77);
        FxHostInstance* fromLonger = s.host.Reopen(s.instance, longer, result);
        EXPECT_EQ(s.host.HandleBytes(fromLonger->sequenceData), saved);
    }
}

TEST(Builds, ABuildOutsideItsBundleReadsTheInstalledResource)
{
    namespace fs = std::filesystem;
    // The object under another bundle name cannot tell its own bundle.
    const fs::path foreign = fs::path(FxRootPrefix()) / "elsewhere" / "Renamed.plugin" / "Contents" / "MacOS";
    fs::create_directories(foreign);
    // Only the object is copied, so the renamed bundle has no resource of its own to load.
    fs::copy_file(fs::path(BuiltBundle("Fuzzan")) / "Contents" / "MacOS" / "Fuzzan.so", foreign / "Renamed.so");
    {
        // Two steps up from MacOS lead to Renamed.plugin, the bundle path the session takes. The
        // inner scope ends this session before the resource is installed.
        BuildSession s(FxHostKind::AfterEffects, foreign.parent_path().parent_path().string());
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        // A missing resource does not make setup fail; only loaded tells that there was none.
        EXPECT_EQ(s.Global().loaded, 0);
    }
    const std::string installed =
        std::string(FxRootPath(kFxPluginFolder)) + "/Fuzzan.plugin/Contents/Resources/MBFZ.qiva";
    WriteWholeFile(installed, ResourceFile(Description(R"(<A Type="float"><Name>A</Name><UIType>slider</UIType></A>)")));
    BuildSession s(FxHostKind::AfterEffects, foreign.parent_path().parent_path().string());
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    EXPECT_EQ(s.Global().loaded, 1);
    // Five parameters before the definition's own, then "Progress", its pop-up and the one float A
    // from the description written above: 5 + 2 + 1 = 8.
    EXPECT_EQ(s.instance->params.size(), 8u);
    // If the file stayed, a later run under the same root would find it, and the check above that
    // nothing is loaded would fail.
    std::filesystem::remove(installed);
}

} // namespace
