// Preset files loaded into an instance: end to end through a build's options button and the
// stand-in browser, and in process for the files that must change nothing.
#include "support/ParamSession.h"

#include "plugin/helpers/FxPresetRoutes.h"
#include "support/PanelInstance.h"

#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace {

const std::string kParams = Param("Amount", "float", "slider") +
    Param("Centre", "float", "slider", "<UIControl>point</UIControl>" + Range("0", "1"), Vector(2)) +
    Param("Turn", "float", "angle") + Param("Map", "int", "ctarle");

// Each value is a single key in the nested form Data, v0, Key0, and Centre needs a v1 for its
// second component. The reference goes into an XML attribute unescaped, so it must not hold quotes
// or markup characters.
std::string PresetValues(const std::string& reference)
{
    return Description("<Amount><Data><v0><Key0 V=\"0.25\"/></v0></Data></Amount>"
                       "<Centre><Data><v0><Key0 V=\"0.5\"/></v0><v1><Key0 V=\"0.5\"/></v1></Data></Centre>"
                       "<Turn><Data><v0><Key0 V=\"0.25\"/></v0></Data></Turn>"
                       "<Map><Data><v0><Key0 V=\"" + reference + "\"/></v0></Data></Map>");
}

struct PresetFiles : testing::Test {
    StandInHelpers helpers;
    std::string path = TransitionLibrary() + "/Chosen.qivt";
};

TEST_F(PresetFiles, ASavedPresetLoadsBackIntoABuildsParameters)
{
    // The build with the angle offset, through its options button: Shift saves, the browser loads.
    ParamSession p(kParams, FxHostKind::AfterEffects, "Tessaro");
    ASSERT_TRUE(p.ready);
    FxHost& host = p.Host();
    // Amount, Centre and Turn go in as host parameters, but the map's reference is text in the
    // sequence data and has to be written there under a lock. The handle is unlocked again before
    // the plugin runs.
    const auto set = [&](double amount, double x, double y, double turn, const std::string& reference) {
        p.Set("Amount", {amount});
        p.Set("Centre", {x, y});
        p.Set("Turn", {turn});
        auto* record = static_cast<my_sequence_data*>(host.LockHandle(p.s.instance->sequenceData));
        // Clearing first does two jobs: no tail of a longer earlier reference survives, as when
        // "other.trg" replaces the 259 letters, and the copy, which brings no terminator, ends in
        // a zero. The reference must therefore be shorter than the field.
        std::memset(record->tarle, 0, sizeof record->tarle);
        std::memcpy(record->tarle, reference.data(), reference.size());
        host.UnlockHandle(p.s.instance->sequenceData);
    };
    // 259 characters is the length to which GradientMapsByExtension expects an overlong reference
    // to be cut, so the round trip runs at that limit.
    const std::string reference(259, 'm');
    set(25, 960, 540, 180, reference);
    const std::string saved = SharedFolder() + "/Transitions/Tessaro/--My Favorites--/Mine.qivt";
    std::filesystem::create_directories(std::filesystem::path(saved).parent_path());
    helpers.AnswerPath(saved);
    host.SetKeys(true, false, false);
    ASSERT_EQ(host.DoDialog(p.s.instance), PF_Err_NONE);
    ASSERT_TRUE(std::filesystem::exists(saved));

    set(70, 0, 0, 0, "other.trg");
    // Parameter 3 is not in kParams, so it is reached by index. Starting from 99 makes the load
    // step over the wrap instead of simply adding one.
    p.Set(3, {99});
    host.SetKeys(false, false, false);
    helpers.AnswerPath(saved, "preset.qivo");
    ASSERT_EQ(host.DoDialog(p.s.instance), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(host.ValueAt(p.s.instance, p.Index("Amount"), 0)[0], 25);
    // The point and the angle may pick up a little rounding on their way through the file, hence
    // the tolerances.
    EXPECT_NEAR(host.ValueAt(p.s.instance, p.Index("Centre"), 0)[0], 960, 1e-3);
    EXPECT_NEAR(host.ValueAt(p.s.instance, p.Index("Centre"), 0)[1], 540, 1e-3);
    EXPECT_NEAR(host.ValueAt(p.s.instance, p.Index("Turn"), 0)[0], 180, 1e-4);
    // The bytes are kept in a named vector because the cast below points into them.
    const std::vector<uint8_t> sequence = p.s.Sequence();
    EXPECT_EQ(std::string(reinterpret_cast<const my_sequence_data*>(sequence.data())->tarle), reference);
    // The hidden progress value wraps from 99 to 0 and the host renders again.
    EXPECT_EQ(host.ValueAt(p.s.instance, 3, 0)[0], 0);
    EXPECT_TRUE(host.LastOut().out_flags & PF_OutFlag_FORCE_RERENDER);
    // Saving and then loading the same path must leave one entry, not two.
    EXPECT_EQ(RecentList(UserFolder() + "/Fx/Transitions/Tessaro.mru", "MRU_Tessaro"), (std::vector<std::string>{saved}));
}

// LoadPresetFile in process on a session's instance.
int Load(ParamSession& p, const std::string& file)
{
    // Returns 1 when the preset was applied and 0 when it was refused. The output record is local,
    // so flags set in it are not seen by the tests.
    PF_OutData out{};
    return p.Command([&](PF_InData& in, PF_ParamDef** array) { return LoadPresetFile(&in, &out, array, file.c_str()); });
}

// Amount stands at 40 while the preset would make it 25, so a refused file that was applied anyway
// would show. Most bad files are the good one with a single change, which leaves one cause for
// each refusal.
TEST_F(PresetFiles, RefusedPresetsChangeNothing)
{
    ParamSession p(kParams);
    ASSERT_TRUE(p.ready);
    p.Set("Amount", {40});
    // The block header starts at byte 32 of the file, so the offsets below written as 32 + n
    // address byte n of that header.
    const std::string good = ResourceFile(PresetValues("x.trg"));
    std::string foreign = good;
    foreign[32 + 36] = 7;  // the file-name hash of another effect
    std::string broken = ResourceFile(PresetValues("x.trg"), 16, true);
    // The xor changes the byte whatever it held, and the header stays intact, so the file gets as
    // far as inflating.
    broken[broken.size() - 8] ^= 0x55;  // a payload that no longer inflates
    std::string noText = good;
    // Only a header bit is cleared. The text itself is still in the file and must not be used.
    noText[32 + 8] &= ~0x10;
    std::string longText = good;
    // 65536 bytes is far more than this small file holds, so the length in the header cannot be
    // believed.
    const uint32_t length = 65536;
    std::memcpy(&longText[32 + 48], &length, 4);
    std::string signature = good;
    // Byte 4 lies in the 32 bytes before the block, which itself stays whole.
    signature[4] = 'X';
    // The "short" case keeps 40 bytes: the 32 in front of the block and only 8 of its header.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"foreign", foreign}, {"not inflating", broken}, {"no text", noText}, {"text too long", longText},
        {"signature", signature}, {"short", good.substr(0, 40)}, {"empty", ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteWholeFile(path, c.bytes));
        EXPECT_EQ(Load(p, path), 0) << c.name;
        EXPECT_EQ(p.Host().ValueAt(p.s.instance, p.Index("Amount"), 0)[0], 40) << c.name;
    }
    EXPECT_EQ(Load(p, TransitionLibrary()), 0);
    EXPECT_EQ(Load(p, ""), 0);
    // A pipe under a preset's name is refused without waiting for a writer.
    const std::string pipe = TransitionLibrary() + "/Pipe.qivt";
    // Nothing opens the other end, so a blocking open would hang the test here rather than fail
    // it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(Load(p, pipe), 0);
    // Nor is a preset read through a link: the name may be another user's.
    const std::string link = TransitionLibrary() + "/Link.qivt";
    // The last case left an empty file at this path. With the good preset written back, the link
    // is the only reason left for a refusal.
    ASSERT_TRUE(WriteWholeFile(path, good));
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    EXPECT_EQ(Load(p, link), 0);
    EXPECT_EQ(p.Host().ValueAt(p.s.instance, p.Index("Amount"), 0)[0], 40);
    // The same preset whole, compressed or not, applies.
    for (const bool compress : {false, true}) {
        // Without this reset the second pass would find the 25 left by the first and succeed even
        // if nothing was loaded.
        p.Set("Amount", {40});
        ASSERT_TRUE(WriteWholeFile(path, ResourceFile(PresetValues("x.trg"), 16, compress)));
        EXPECT_EQ(Load(p, path), 1);
        EXPECT_DOUBLE_EQ(p.Host().ValueAt(p.s.instance, p.Index("Amount"), 0)[0], 25);
    }
}

TEST_F(PresetFiles, ARawTextEndsAtItsLengthAndSourcesPastTheBufferAreDropped)
{
    ParamSession p(kParams);
    ASSERT_TRUE(p.ready);
    // The text length stops before a second, wrong document behind the first.
    std::string first = PresetValues("x.trg");
    std::string bytes = ResourceFile(first + "<junk>");
    // The count leaves out "<junk>", which follows directly with no zero between, so the reader
    // has to stop by length and not by a terminator.
    const uint32_t length = static_cast<uint32_t>(first.size());
    std::memcpy(&bytes[32 + 48], &length, 4);
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    EXPECT_EQ(Load(p, path), 1);
    EXPECT_DOUBLE_EQ(p.Host().ValueAt(p.s.instance, p.Index("Amount"), 0)[0], 25);

    // A block with embedded sources longer than the 64 KiB read keeps its header and payload.
    p.Set("Amount", {40});
    bytes = ResourceFile(PresetValues("x.trg"));
    // The header is copied out, changed and copied back, since the string's bytes need not be
    // aligned for the struct.
    tagFX_FILE_HEADER header;
    std::memcpy(&header, bytes.data() + 32, sizeof header);
    const std::string sources(70000, 's');
    header.flags |= FX_BLOCK_HAS_SOURCE;
    header.sourceAreaSize = static_cast<uint32_t>(sources.size());
    // The total has to grow by the same 70000 bytes as the source area, or the header would
    // contradict itself.
    header.totalSize += header.sourceAreaSize;
    std::memcpy(bytes.data() + 32, &header, sizeof header);
    ASSERT_TRUE(WriteWholeFile(path, bytes + sources));
    EXPECT_EQ(Load(p, path), 1);
    EXPECT_DOUBLE_EQ(p.Host().ValueAt(p.s.instance, p.Index("Amount"), 0)[0], 25);
}

// An image is referenced by its own path, while a .qivs file supplies the reference as text up to
// its first zero byte. A refused file must leave the old reference alone.
TEST_F(PresetFiles, GradientMapsByExtension)
{
    PanelInstance instance;
    const std::string folder = SharedFolder() + "/Tarles/Irises";
    // The contents are not real images: the result rests on the extension, in either case, and on
    // the file being there.
    ASSERT_TRUE(WriteWholeFile(folder + "/Iris.PNG", "png"));
    ASSERT_TRUE(WriteWholeFile(folder + "/Iris.Jpeg", "jpg"));
    ASSERT_TRUE(WriteWholeFile(folder + "/Iris.gif", "gif"));
    // The zero is added as a character because a literal holding it would be cut off there.
    ASSERT_TRUE(WriteWholeFile(folder + "/With.qivs", std::string("x.trg") + '\0' + "rest"));
    ASSERT_TRUE(WriteWholeFile(folder + "/Without.qivs", "x.trg"));
    ASSERT_TRUE(WriteWholeFile(folder + "/Empty.qivs", ""));
    ASSERT_TRUE(WriteWholeFile(folder + "/Long.qivs", std::string(600, 'a')));
    // The long .png path has 1 + 255 + 4 = 260 characters, one over the 259 that Long.qivs is cut
    // to. A path is expected to be refused, not shortened.
    const struct {
        std::string path;
        int result;
        std::string reference;
    } cases[] = {
        {folder + "/Iris.PNG", 1, folder + "/Iris.PNG"},
        {folder + "/Iris.Jpeg", 1, folder + "/Iris.Jpeg"},
        {folder + "/Iris.gif", 0, ""},
        {folder + "/Gone.png", 0, ""},
        {folder + "/Preset.qiva", 0, ""},
        {folder + "/With.qivs", 1, "x.trg"},
        {folder + "/Without.qivs", 1, "x.trg"},
        {folder + "/Empty.qivs", 0, ""},
        {folder + "/Long.qivs", 1, std::string(259, 'a')},
        {"/" + std::string(255, 'p') + ".png", 0, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        // Set anew for each case, so that an untouched buffer can be told from an emptied one and
        // from the previous case's result.
        std::strcpy(instance.sequence.tarle, "before");
        EXPECT_EQ(LoadTarleFile(&instance.in, nullptr, nullptr, c.path.c_str()), c.result) << c.path;
        EXPECT_EQ(std::string(instance.sequence.tarle), c.result ? c.reference : "before") << c.path;
    }
}

} // namespace
