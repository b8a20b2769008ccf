// Engine construction and effect loading: the engine's own parameters, locating effect files,
// the header and source slot of a loaded effect, the error file, and the state a failed load
// or a release leaves.
#include "EngineTest.h"
#include "foundation/FxBlock.h"
#include "foundation/FxZLib.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace FxHostProfile;

namespace {

// Lists the ids in index order, so the comparisons in these tests also fix the order of the
// parameters, not just which ones exist.
std::vector<int> ParamIDs(CFxEngine& engine)
{
    std::vector<int> ids;
    for (int i = 0; i < engine.GetNumParams(); ++i)
        ids.push_back(engine.GetParamID(i));
    return ids;
}

std::string PathValue(CFxEngine& engine)
{
    const unsigned char* value = engine.GetValuePtr(FX_PARAM_EFFECT_FILE);
    return value ? std::string(reinterpret_cast<const char*>(value)) : "<none>";
}

// Reads the first four bytes of the value, although the parameter is eight bytes long. The
// parameter must exist, because the pointer is not checked before the copy.
uint32_t CheckSumValue(CFxEngine& engine)
{
    uint32_t word = 0;
    std::memcpy(&word, engine.GetValuePtr(FX_PARAM_CHECKSUM), sizeof word);
    return word;
}

// Compares the whole structure byte by byte, so one leftover byte in any field, reserved ones
// included, makes the result false.
bool HeaderIsZero(const tagFX_FILE_HEADER& header)
{
    const tagFX_FILE_HEADER zero{};
    return std::memcmp(&header, &zero, sizeof zero) == 0;
}

} // namespace

// This is the state that failed loads and releases return to: ids 1 and 2, an all-zero header and
// no loaded effect. The sizes 262 and 8 are the room each parameter has for its value, not the
// length of what it holds now.
TEST_F(EngineTest, NewEngineHoldsOnlyItsTwoParameters)
{
    EXPECT_EQ(ParamIDs(*engine), (std::vector<int>{1, 2}));
    const struct {
        int id, group, type, length;
        const char *name, *longName;
    } rows[] = {
        {1, 1, 11, 262, "FXFile", "FX Effect File"},
        {2, 2, 4, 8, "FXCheckSum", "FX Effect Check Sum"},
    };
    for (const auto& row : rows) {
        const CFxParam* p = engine->m_Data.GetParam(row.id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetGroupID(), row.group);
        EXPECT_EQ(p->GetControlID(), 0);
        EXPECT_EQ(p->GetDataType(), row.type);
        EXPECT_EQ(p->GetValueSize(), row.length);
        EXPECT_EQ(p->GetColorActive(), 0xFFFF00FFu);
        EXPECT_EQ(p->GetColorVisible(), 0xFF800080u);
        EXPECT_STREQ(engine->GetName(row.id), row.name);
        EXPECT_STREQ(engine->GetLongName(row.id), row.longName);
    }
    EXPECT_EQ(engine->IsEffectLoadedOK(), 0);
    EXPECT_TRUE(HeaderIsZero(engine->GetHeader()));
    // The value stays -1 until the setting is read, which the constructor does not do.
    EXPECT_EQ(engine->GetFullRange(), -1);
    EXPECT_EQ(engine->GetVersion(), 0x40000000);
}

// The file is looked up under the name as given, and the result is that name without its
// extension. A missing file and an empty path both give an empty string.
TEST_F(EngineTest, LocatesEffectFilesByPathWithoutExtension)
{
    const std::string root = docPath.str();
    WriteEffect("Fx/Wipe.pqiv", "x");
    WriteEffect("Fx/Plain", "x");
    WriteEffect("Fx.d/Plain", "x");
    // This file exists, so when "a.b" is refused below the cause is its length after the cut, one
    // character, and not a missing file.
    WriteEffect("a.b", "x");
    const std::string folder = root.substr(0, root.rfind('/'));
    const struct {
        std::string path, located;
    } rows[] = {
        {root + "/Fx/Wipe.pqiv", root + "/Fx/Wipe"},
        {root + "/Fx/Plain", root + "/Fx/Plain"},
        // The last dot of the whole path counts, also in a folder name.
        {root + "/Fx.d/Plain", root + "/Fx"},
        {root + "/Fx/Missing.pqiv", ""},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(engine->LocateEffectFile(row.path).str(), row.located) << row.path;

    // Three characters or fewer once the extension is cut: not an effect path. A dot at
    // index 0 is no extension.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(root);
    EXPECT_EQ(engine->LocateEffectFile("a.b").str(), "");
    EXPECT_EQ(engine->LoadEffect("a.b"), 0);
    WriteEffect(".abcd", "x");
    EXPECT_EQ(engine->LocateEffectFile(".abcd").str(), ".abcd");
    std::filesystem::current_path(previous);
}

// Follows one file load through everything it fills: the header, the packed source slot and the
// engine's two parameters. The same checksum has to appear in the header and in the checksum
// parameter, and the located path in both the file name and the path parameter.
TEST_F(EngineTest, LoadedEffectFillsHeaderSourceSlotAndParameters)
{
    const std::string text = EngineEffect("<EffectID>327937</EffectID><EffectName>Soft</EffectName>");
    const std::string path = WriteEffect("Fx\\Soft Wipe.pqiv", text);
    ASSERT_EQ(engine->LoadEffect(path), 1) << CErrorsContainer::GetInstance().GetString().str();
    EXPECT_EQ(engine->IsEffectLoadedOK(), 1);
    // Five is the length of ".pqiv"; the engine keeps the path without it.
    const std::string located = path.substr(0, path.size() - 5);
    EXPECT_EQ(engine->GetEffectFileName().str(), located);

    const tagFX_FILE_HEADER& h = engine->GetHeader();
    EXPECT_EQ(h.magic, kFxFileMagic);
    EXPECT_EQ(h.totalSize, 256u);
    EXPECT_EQ(h.flags, 0u);
    EXPECT_EQ(h.hostVersion, 3u);
    EXPECT_EQ(h.effectType, 16u);
    EXPECT_EQ(h.mediaCaps, 1u);
    EXPECT_EQ(h.tilingCaps, 1u);
    EXPECT_EQ(h.effectId, 327937u);
    EXPECT_EQ(h.nameHash, GetFileNameHash(located.c_str()));
    // Hashing the full path and hashing the bare name give the same value, so the folder does not
    // take part in the hash.
    EXPECT_EQ(h.nameHash, GetFileNameHash("Soft Wipe"));
    EXPECT_STREQ(h.effectName, "[sys]/xFx\\Soft Wipe");
    EXPECT_EQ(h.sourceMask, 1u);
    EXPECT_EQ(h.sourceSize, text.size());
    EXPECT_EQ(h.sourceChecksum, CalcEffectCheckSum(text.data(), static_cast<unsigned>(text.size())));

    // One source slot: its record, then the zlib stream whose first word is XOR-ed with the
    // stored size.
    ASSERT_EQ(engine->GetSourceAreaSize(), h.sourceAreaSize);
    // Checked with ASSERT because the copy of the record below reads these bytes. The slot has to
    // be larger than its 20-byte record, or there would be no stream to unpack.
    ASSERT_GT(h.sourceAreaSize, 20u);
    tagFX_SOURCE_RECORD record;
    std::memcpy(&record, engine->GetSource(), sizeof record);
    EXPECT_EQ(record.marker, 1u);
    EXPECT_EQ(record.flags, FX_SLOT_ZLIB | FX_SLOT_LAST);
    EXPECT_EQ(record.slotBit, 1u);
    EXPECT_EQ(record.uncompressedSize, text.size());
    EXPECT_EQ(h.sourceAreaSize, 20 + record.storedSize);
    // Works on a copy, since undoing the XOR in place would change the engine's own source slot.
    // Applying the XOR with the stored size a second time restores the original first word.
    std::vector<unsigned char> stream(engine->GetSource() + 20, engine->GetSource() + 20 + record.storedSize);
    uint32_t first;
    std::memcpy(&first, stream.data(), 4);
    first ^= record.storedSize;
    std::memcpy(stream.data(), &first, 4);
    std::vector<unsigned char> unpacked(text.size());
    // Passed by address: it tells the unpacker how much room the buffer has. The record's
    // uncompressedSize was checked above to be exactly this size.
    unsigned int capacity = static_cast<unsigned int>(unpacked.size());
    ASSERT_EQ(FxUncompress(unpacked.data(), &capacity, stream.data(), record.storedSize), 0);
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), text);

    // Members that only blocks and short-form texts set stay 0 after a file load.
    EXPECT_EQ(engine->GetSourceSize(), 0u);
    EXPECT_EQ(engine->GetSourceCheckSum(), 0u);
    EXPECT_EQ(PathValue(*engine), located);
    EXPECT_EQ(CheckSumValue(*engine), h.sourceChecksum);
}

// The name is the folder, a backslash and the last part of the path, with "[sys]/xFx" standing in
// when the effect names no folder. In the long row the prefix "[sys]/xFx\" takes 10 characters, so
// 116 of the 140 letters remain. Index 127 has to be zero in every row, which keeps the field
// terminated.
TEST_F(EngineTest, HeaderNameTakesFolderAndLastPathPartCutTo126Characters)
{
    const std::string longName(140, 'n');
    const struct {
        std::string folder, file, name;
    } rows[] = {
        {"<EffectFolder>[sys]/Mine</EffectFolder>", "x\\y\\Name.pqiv", "[sys]/Mine\\Name"},
        {"", "Deep\\Name.pqiv", "[sys]/xFx\\Name"},
        {"", "Fx\\" + longName + ".pqiv", ("[sys]/xFx\\" + longName).substr(0, 126)},
    };
    for (const auto& row : rows) {
        const std::string path = WriteEffect(row.file, EngineEffect(row.folder));
        ASSERT_EQ(engine->LoadEffect(path), 1) << row.file;
        EXPECT_EQ(std::string(engine->GetHeader().effectName), row.name);
        EXPECT_EQ(engine->GetHeader().effectName[127], 0);
    }
}

// The flag is found as one word among others. The header must equal the flag exactly, so the
// unknown word "x" adds no bit of its own.
TEST_F(EngineTest, MultiEffectFlagComesFromTheEffectFlags)
{
    EXPECT_EQ(engine->IsMultiFx(), 0u);
    ASSERT_EQ(engine->LoadEffect(WriteEffect("Multi.pqiv", EngineEffect("<Flags>x multi_fx</Flags>"))), 1);
    EXPECT_EQ(engine->GetHeader().flags, FX_BLOCK_MULTI_FX);
    EXPECT_EQ(engine->IsMultiFx(), 1u);
}

// Reporting a problem and failing a load are separate things: this effect has a function that does
// not compile and an empty Globals block, yet LoadEffect returns 1. Both messages have to be in
// the file by the time the call returns.
TEST_F(EngineTest, LoadProblemsGoToTheErrorFile)
{
    const std::string errorFile = docPath.str() + "/.System/err.txt";
    EXPECT_EQ(CFxEngine::ErrorFilePath().str(), errorFile);
    // Removing the folder ensures that the text read below was written by this load, and that the
    // engine creates the folder when it is missing.
    std::filesystem::remove_all(docPath.str() + "/.System");

    // A function that does not compile is reported; the effect still loads.
    const std::string reported = "<Qivra><Effect><Globals/><Parameters/><Code><Textures><Result/></Textures>"
                                 "<Functions><PSBad><GLSLF>void main() { not glsl }</GLSLF></PSBad></Functions>"
                                 "<Techniques><T output=\"Result\"><P0><PS ID=\"PSBad\"/></P0></T></Techniques>"
                                 "</Code></Effect></Qivra>";
    EXPECT_EQ(engine->LoadEffect(WriteEffect("Reported.pqiv", reported)), 1);
    const std::string written = ReadWholeFile(errorFile);
    EXPECT_NE(written.find("error"), std::string::npos) << written;
    EXPECT_NE(written.find(" - Bad or missing SasGlobal block.\n"), std::string::npos) << written;
    // The file lies in the folder, not beside it under a name that holds a backslash.
    EXPECT_FALSE(std::filesystem::exists(docPath.str() + "/.System\\err.txt"));

    // A clean load leaves the file of the last problem alone.
    ASSERT_EQ(engine->LoadEffect(WriteEffect("Good.pqiv", EngineEffect(""))), 1);
    EXPECT_EQ(ReadWholeFile(errorFile), written);
}

// A good effect is loaded first so that the failed load has something to clear. The failure must
// not bring the old effect back or leave parts of it behind: the source pointer is null, and the
// path parameter still exists but is empty.
TEST_F(EngineTest, BrokenEffectLeavesNoEffect)
{
    ASSERT_EQ(engine->LoadEffect(WriteEffect("Good.pqiv", EngineEffect(""))), 1);
    EXPECT_EQ(engine->LoadEffect(WriteEffect("Broken.pqiv", "<Qivra><Effect")), 0);
    EXPECT_EQ(engine->IsEffectLoadedOK(), 0);
    EXPECT_TRUE(engine->GetEffectFileName().IsEmpty());
    EXPECT_TRUE(HeaderIsZero(engine->GetHeader()));
    EXPECT_EQ(engine->GetSource(), nullptr);
    EXPECT_EQ(engine->GetSourceAreaSize(), 0u);
    EXPECT_EQ(ParamIDs(*engine), (std::vector<int>{1, 2}));
    EXPECT_EQ(PathValue(*engine), "");
    EXPECT_EQ(CheckSumValue(*engine), 0u);
}

// Covers failures before any text is parsed: an empty path, a missing file and a file that cannot
// be opened.
TEST_F(EngineTest, FailedFileLoadsLeaveNoEffect)
{
    const std::string good = WriteEffect("Good.pqiv", EngineEffect(""));
    const std::string unreadable = WriteEffect("Locked.pqiv", EngineEffect(""));
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    // Has to be asked after the permissions are removed. The file is not empty, so an empty result
    // means it could not be read. Where it can still be read, its row is replaced by a second
    // empty path, since that load would succeed.
    const bool canOpenLocked = !ReadWholeFile(unreadable).empty();  // true when run as root
    const std::string rows[] = {"", docPath.str() + "/Missing.pqiv", canOpenLocked ? "" : unreadable};
    for (const std::string& path : rows) {
        // Loaded again in each round, because the row before has already cleared the engine and a
        // leftover could not show otherwise.
        ASSERT_EQ(engine->LoadEffect(good), 1);
        EXPECT_EQ(engine->LoadEffect(path), 0) << path;
        EXPECT_EQ(engine->IsEffectLoadedOK(), 0) << path;
        EXPECT_TRUE(engine->GetEffectFileName().IsEmpty()) << path;
        EXPECT_TRUE(HeaderIsZero(engine->GetHeader())) << path;
        EXPECT_EQ(PathValue(*engine), "") << path;
    }
}

// Effect parameters follow the engine's own two, and the single one here gets id 0x8010. A release
// drops it together with the header, the source and the renderer's parameters.
TEST_F(EngineTest, ReleaseKeepsOnlyTheEngineParameters)
{
    const std::string parameters = R"(<Gain Type="float"><UIWidget>slider</UIWidget></Gain>)";
    ASSERT_EQ(engine->LoadEffect(WriteEffect("Gain.pqiv", EngineEffect("", parameters))), 1);
    EXPECT_EQ(ParamIDs(*engine), (std::vector<int>{1, 2, 0x8010}));
    engine->ReleaseEffect();
    EXPECT_EQ(engine->IsEffectLoadedOK(), 0);
    EXPECT_EQ(ParamIDs(*engine), (std::vector<int>{1, 2}));
    EXPECT_TRUE(HeaderIsZero(engine->GetHeader()));
    EXPECT_TRUE(engine->GetEffectFileName().IsEmpty());
    EXPECT_EQ(engine->GetSource(), nullptr);
    EXPECT_EQ(engine->GetRenderer().GetEffectParameters(), nullptr);
    // Releasing an engine without effect changes nothing.
    engine->ReleaseEffect();
    EXPECT_EQ(ParamIDs(*engine), (std::vector<int>{1, 2}));
}

// The memory loaders report differently from LoadEffect: 0 is success and a negative value is
// failure. The casts allow the signed results to be compared with the unsigned error code. Null
// text is refused even with a length of 5, and empty text is refused too.
TEST_F(EngineTest, LoadFromMemoryResultsAndShortFormSource)
{
    EXPECT_EQ(static_cast<uint32_t>(engine->LoadEffectFromMemory(nullptr, 5)), FX_E_NO_TEXT);
    char empty[] = "";
    EXPECT_EQ(static_cast<uint32_t>(engine->LoadEffectFromMemory(empty, 0)), FX_E_NO_TEXT);
    EXPECT_EQ(static_cast<uint32_t>(engine->LoadEffectFromMemoryCL(nullptr, 5)), FX_E_NO_TEXT);
    EXPECT_LT(LoadText("<Qivra><Effect"), 0);
    EXPECT_EQ(engine->IsEffectLoadedOK(), 0);

    std::string text = EngineEffect("");
    EXPECT_EQ(engine->LoadEffectFromMemoryCL(text.data(), static_cast<unsigned>(text.size())), 0);
    EXPECT_EQ(engine->IsEffectLoadedOK(), 1);
    EXPECT_EQ(engine->GetSourceSize(), text.size());
    EXPECT_EQ(engine->GetSourceCheckSum(), CalcEffectCheckSum(text.data(), static_cast<unsigned>(text.size())));
    ASSERT_NE(engine->GetSource(), nullptr);
    // The short form keeps the text as it is, with a terminating zero that this comparison relies
    // on. It is not packed into a slot, so the source area size stays 0 while the source size is
    // set.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(engine->GetSource())), text);
    EXPECT_EQ(engine->GetSourceAreaSize(), 0u);
}

// Both functions return 0 for a null target and otherwise fill the caller's structure. The full
// header carries the id, hash and name but a source mask of 0, although a loaded effect's own
// header has 1 there. The short header is the reverse: mask 1, with id, hash and name left at zero
// even though this effect has id 7.
TEST_F(EngineTest, FillsFullAndShortHeaders)
{
    EXPECT_EQ(engine->FillFileHeader(nullptr), 0);
    EXPECT_EQ(engine->FillFileHeaderCL(nullptr), 0);
    ASSERT_EQ(engine->LoadEffect(WriteEffect("Fx\\Head.pqiv", EngineEffect("<EffectID>7</EffectID>"))), 1);
    tagFX_FILE_HEADER full;
    // Filling the target with 0xAB first means that a field the function forgets cannot pass for a
    // zero it wrote.
    std::memset(&full, 0xAB, sizeof full);
    ASSERT_EQ(engine->FillFileHeader(&full), 1);
    EXPECT_EQ(full.sourceMask, 0u);
    EXPECT_EQ(full.effectId, 7u);
    EXPECT_EQ(full.nameHash, GetFileNameHash("Head"));
    EXPECT_STREQ(full.effectName, "[sys]/xFx\\Head");
    EXPECT_EQ(full.reserved1[63], 0);

    tagFX_FILE_HEADER shortForm;
    std::memset(&shortForm, 0xAB, sizeof shortForm);
    ASSERT_EQ(engine->FillFileHeaderCL(&shortForm), 1);
    EXPECT_EQ(shortForm.magic, kFxFileMagic);
    EXPECT_EQ(shortForm.totalSize, 256u);
    EXPECT_EQ(shortForm.sourceMask, 1u);
    EXPECT_EQ(shortForm.effectType, 16u);
    EXPECT_EQ(shortForm.hostVersion, 3u);
    EXPECT_EQ(shortForm.nameHash, 0u);
    EXPECT_EQ(shortForm.effectId, 0u);
    EXPECT_EQ(shortForm.effectName[0], 0);
}

// Compares only the return values of a call on the engine and a call through a reference to its
// base class, with the same frames.
TEST_F(EngineTest, SingleFramesReachTheBase)
{
    CFxFrame source1, source2, destination;
    EXPECT_EQ(engine->SetFrames(&source1, &source2, &destination, 0),
        static_cast<CFxEffect&>(*engine).SetFrames(&source1, &source2, &destination, 0));
}

// The path is taken over as the effect's file name, but nothing is loaded: the engine has no
// effect and only its own parameters until a load is made.
TEST_F(EngineTest, RetryConstructorTakesThePath)
{
    auto retry = std::make_unique<tagDialogRetryData>();
    retry->m_sPath = "x\\Retry";
    TestEngine retried(*retry);
    EXPECT_EQ(retried.GetEffectFileName().str(), "x\\Retry");
    EXPECT_EQ(retried.IsEffectLoadedOK(), 0);
    EXPECT_EQ(ParamIDs(retried), (std::vector<int>{1, 2}));
}

// Construction does not read the setting, so the value is still -1 although 3 is already stored.
// ReleaseEffect reads it as a side effect and gives 1. After 2 is stored the value changes to 0
// only through Init.
TEST_F(EngineTest, FullRangeSettingTakesEffectFromTheNextInit)
{
    ASSERT_NE(FxReg.SetMode(1, 0, 0, nullptr, nullptr), 0u);
    ASSERT_NE(FxReg.WriteDWORDLM(lpSubKey, "FullRange", 3), 0u);
    TestEngine fresh;
    EXPECT_EQ(fresh.GetFullRange(), -1);
    fresh.ReleaseEffect();
    EXPECT_EQ(fresh.GetFullRange(), 1);
    ASSERT_NE(FxReg.WriteDWORDLM(lpSubKey, "FullRange", 2), 0u);
    fresh.Init();
    EXPECT_EQ(fresh.GetFullRange(), 0);
    FxReg.Clear();
}

// The settings texts are the same for every host, while the names of the two recent lists end in a
// suffix chosen by g_NLE. Hosts 0 and 2 share the names without a suffix.
TEST_F(EngineTest, SettingsTextsAndRecentListsByHost)
{
    EXPECT_STREQ(engine->m_lpEffectName, "Qivra");
    // The spelling is part of the file format. A preset whose signature differs, even in the last
    // digit, is refused, so changing this text would shut out existing files.
    EXPECT_STREQ(engine->m_lpSignature, "Qivra Setings V1.0");
    EXPECT_STREQ(engine->m_lpExtension, "qivs");
    EXPECT_STREQ(engine->m_lpFilter, "Qivra Settings |*.qiv?||");
    EXPECT_STREQ(engine->m_lpDefaultFolder, "/System/Default Settings");
    EXPECT_STREQ(engine->m_lpDefaultFile, "DefaultQIVSettings.qivs");
    EXPECT_EQ(engine->m_lpKeyPath, lpSubKey);
    const struct {
        int host;
        const char *presets, *tarles;
    } rows[] = {
        {0, "QIV_MRU_PresetList_", "QIV_MRU_TarleList_"},
        {1, "QIV_MRU_PresetList_P", "QIV_MRU_TarleList_P"},
        {2, "QIV_MRU_PresetList_", "QIV_MRU_TarleList_"},
        {4, "QIV_MRU_PresetList_PS", "QIV_MRU_TarleList_PS"},
        {6, "QIV_MRU_PresetList_V", "QIV_MRU_TarleList_V"},
    };
    // g_NLE is global and Init reads it, so each row sets it before the call and the old value is
    // put back at the end. A failed EXPECT in the loop does not prevent that.
    const int saved = g_NLE;
    for (const auto& row : rows) {
        g_NLE = row.host;
        engine->Init();
        EXPECT_STREQ(engine->m_lpRecentPresets, row.presets) << row.host;
        EXPECT_STREQ(engine->m_lpRecentTarles, row.tarles) << row.host;
    }
    g_NLE = saved;
}
