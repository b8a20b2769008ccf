// Presets and settings files: the checks that name why a file is refused, preset loading with
// its description text, and the default preset of an effect.
#include "InstanceDataTest.h"

#include <filesystem>

#include <sys/stat.h>

using namespace FxHostProfile;

namespace {

// Joins a name to the test's document root and creates nothing, so each test makes the file,
// folder, link or pipe itself.
std::string Preset(const std::string& relative) { return docPath.str() + "/" + relative; }

} // namespace

// Each row gets one step further than the row whose message it must not produce. The extension is
// judged before the file is opened: ".qiv" names no file, yet gets the extension message. An empty
// path and a file that ends inside the header both return 0 without writing a message. The
// headless row has only 100 bytes after the signature, while the 256 bytes of the magic row are
// enough to reach the version check. The last row shows that the case of the extension does not
// matter.
TEST_F(InstanceDataTest, CheckPresetNamesWhyAFileIsRefused)
{
    auto source = NewEngine("fx/Round.pqiv", DataEffect());
    const std::string good = Container(Block(*source));
    // A folder with an accepted extension passes the name check, so the refusal has to come from
    // opening it.
    std::filesystem::create_directories(Preset("p/folder.qiva"));
    const struct {
        std::string path;
        std::string bytes;   // written unless empty
        const char* message; // "keep": left as it was
        int result;
    } rows[] = {
        {"", "", "keep", 0},
        {".qiv", "", "Bad file extesion!", 0},
        {Preset("p/a.txt"), good, "Bad file extesion!", 0},
        {Preset("p/missing.qiva"), "", "Can't open file!", 0},
        {Preset("p/folder.qiva"), "", "Can't open file!", 0},
        {Preset("p/tiny.qiva"), std::string(20, 'Q'), "Can't read file header!", 0},
        {Preset("p/other.qiva"), Container(std::vector<unsigned char>(256), "Other Settings"), "Bad file header!", 0},
        {Preset("p/headless.qivs"), good.substr(0, FX_SIGNATURE_SIZE + 100), "keep", 0},
        {Preset("p/magic.qiva"), Container(std::vector<unsigned char>(256)), "Bad header version!", 0},
        {Preset("p/good.QIVT"), good, "Looks good!", 1},
    };
    for (const auto& row : rows) {
        // Rows without bytes must stay unwritten: one path has to be missing, one has to remain a
        // folder, and two are refused by name alone.
        if (!row.bytes.empty()) {
            ASSERT_TRUE(WriteWholeFile(row.path, row.bytes));
        }
        CFxString path = row.path;
        CFxString message = "keep";
        EXPECT_EQ(source->CheckPreset(path, message), row.result) << row.path;
        EXPECT_EQ(message, row.message) << row.path;
    }
}

// The description is read from the preset's path with ".txt" appended. Of its 3000 characters the
// first 2047 are kept, so no 'b' may appear in the result.
TEST_F(InstanceDataTest, LoadPresetAppliesItsBlockAndKeepsTheStartOfItsDescription)
{
    auto source = NewEngine("fx/Round.pqiv", DataEffect());
    source->SetValue(kGain, 0, 0.875);
    const std::string path = Preset("p/Warm.qiva");
    ASSERT_TRUE(WriteWholeFile(path, Container(Block(*source))));
    ASSERT_TRUE(WriteWholeFile(path + ".txt", std::string(2047, 'a') + std::string(953, 'b')));

    auto engine = NewEngine("fx/Round.pqiv", DataEffect());
    EXPECT_EQ(engine->LoadPreset(CFxString(path)), 1);
    EXPECT_NEAR(Number(*engine, kGain), 0.875, 0.0005);
    EXPECT_EQ(engine->m_strPresetInfo, std::string(2047, 'a'));
    EXPECT_EQ(engine->SavePreset(CFxString(path)), 0);
}

// A refused preset must leave the engine as it was. Every usable block holds a gain of 0.875, so
// reading 0.25 afterwards proves that nothing was applied. The foreign block comes from the same
// effect text loaded under another path, and the cut one lacks just its last byte.
TEST_F(InstanceDataTest, LoadPresetReportsAPresetThatWasNotApplied)
{
    auto other = NewEngine("fx/Other.pqiv", DataEffect());
    other->SetValue(kGain, 0, 0.875);
    const std::string foreign = Container(Block(*other));
    auto own = NewEngine("fx/Round.pqiv", DataEffect());
    own->SetValue(kGain, 0, 0.875);
    const std::string mine = Container(Block(*own));
    const struct {
        const char* path;
        std::string bytes;
    } rows[] = {
        {"p/foreign.qiva", foreign},
        {"p/cut.qiva", mine.substr(0, mine.size() - 1)},
        {"p/signature.qiva", Container(Block(*own), "Qivra Setings V1.1")},
        {"p/extension.qvia", mine},
        {"p/empty.qiva", mine.substr(0, FX_SIGNATURE_SIZE)},
        // Never read through a link or from a pipe: the name may be another user's.
        {"p/link.qiva", ""},
        {"p/pipe.qiva", ""},
    };
    // The link points at a complete preset of the right effect, so only the link itself can be the
    // reason for refusal.
    ASSERT_TRUE(WriteWholeFile(Preset("p/target.qiva"), mine));
    for (const auto& row : rows) {
        const std::string path = Preset(row.path);
        // Opening a pipe for blocking reads waits until a writer appears. A loader that tried it
        // would hang this test instead of failing an expectation.
        if (std::string(row.path) == "p/link.qiva")
            std::filesystem::create_symlink(Preset("p/target.qiva"), path);
        else if (std::string(row.path) == "p/pipe.qiva")
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            ASSERT_TRUE(WriteWholeFile(path, row.bytes));
        // A description exists for every row, so "earlier" can survive only if the loader leaves
        // the text alone when the preset fails.
        ASSERT_TRUE(WriteWholeFile(path + ".txt", "description"));
        auto engine = NewEngine("fx/Round.pqiv", DataEffect());
        engine->m_strPresetInfo = "earlier";
        EXPECT_EQ(engine->LoadPreset(CFxString(path)), 0) << row.path;
        EXPECT_NEAR(Number(*engine, kGain), 0.25, 0.0005) << row.path;
        EXPECT_EQ(engine->m_strPresetInfo, "earlier") << row.path;
    }
}

// The file name is the effect's name plus .qivt, or .qiva once filter mode is on. The two files
// carry different gains, 0.125 and 0.625, so the value read back tells which one was loaded. The
// mode has to be set before the load.
TEST_F(InstanceDataTest, DefaultPresetIsNamedAfterTheEffectAndTheFilterMode)
{
    // Without an effect the call reports success, although no default file has been written yet;
    // an effect whose file is missing gets 0, as the last check shows.
    EXPECT_EQ(NewEngine()->LoadDefaultPreset(), 1);

    auto source = NewEngine("fx/Round.pqiv", DataEffect());
    for (const auto& [extension, gain] : {std::pair{".qivt", 0.125}, std::pair{".qiva", 0.625}}) {
        source->SetValue(kGain, 0, gain);
        ASSERT_TRUE(WriteWholeFile(docPath.str() + "/System/Default Settings/Round" + extension, Container(Block(*source))));
    }
    auto transition = NewEngine("fx/Round.pqiv", DataEffect());
    EXPECT_EQ(transition->LoadDefaultPreset(), 1);
    EXPECT_NEAR(Number(*transition, kGain), 0.125, 0.0005);

    auto filter = NewEngine("fx/Round.pqiv", DataEffect());
    filter->SetFilterMode(1);
    EXPECT_EQ(filter->LoadDefaultPreset(), 1);
    EXPECT_NEAR(Number(*filter, kGain), 0.625, 0.0005);

    auto missing = NewEngine("fx/Lone.pqiv", DataEffect());
    EXPECT_EQ(missing->LoadDefaultPreset(), 0);
}

TEST_F(InstanceDataTest, EffectsOfHostVersionOneAndTwoReadBackTheirOwnBlocksAndPresets)
{
    for (const char* version : {"1", "2"}) {
        SCOPED_TRACE(version);
        std::string text = DataEffect();
        const std::string declared = "<HostVersion>3</HostVersion>";
        // DataEffect() must contain this exact element. If it did not, find would return npos and
        // replace would throw.
        text.replace(text.find(declared), declared.size(), std::string("<HostVersion>") + version + "</HostVersion>");
        auto source = NewEngine("fx/Old" + std::string(version) + ".pqiv", text);
        ASSERT_EQ(source->GetRenderer().GetEffectHostVersion(), static_cast<unsigned>(std::atoi(version)));
        // The block is taken at 0.625 and the engine is then moved to 0.125, so a block that was
        // ignored cannot pass for one that was applied.
        source->SetValue(kGain, 0, 0.625);
        const std::vector<unsigned char> block = Block(*source);
        ASSERT_FALSE(block.empty());

        // The same engine, after a change; a fresh engine, which compiles the block's source.
        source->SetValue(kGain, 0, 0.125);
        bool applied = false;
        Apply(*source, block, &applied);
        EXPECT_TRUE(applied);
        EXPECT_NEAR(Number(*source, kGain), 0.625, 1e-9);
        // This engine starts without an effect, so both the source and the gain have to come from
        // the block. Drawing a pixel then shows that the effect works and is not merely marked as
        // loaded.
        auto fresh = NewEngine();
        Apply(*fresh, block, &applied);
        EXPECT_TRUE(applied);
        EXPECT_EQ(fresh->IsEffectLoadedOK(), 1);
        EXPECT_NEAR(Number(*fresh, kGain), 0.625, 1e-9);
        EXPECT_EQ(DrawnPixel(*fresh), (std::vector<uint8_t>{0, 0, 255, 255}));

        // A preset file of that block.
        const std::string path = Preset(std::string("p/Old") + version + ".qiva");
        ASSERT_TRUE(WriteWholeFile(path, Container(block)));
        source->SetValue(kGain, 0, 0.125);
        EXPECT_EQ(source->LoadPreset(CFxString(path)), 1);
        EXPECT_NEAR(Number(*source, kGain), 0.625, 1e-9);
    }
}
