// Instance blocks between engines: what the writers put into a block, what the readers apply,
// and that forged blocks are refused without touching memory outside them.
#include "InstanceDataTest.h"

#include "foundation/FxBlockReader.h"

#include <cstdlib>
#include <functional>

using namespace FxHostProfile;

namespace {

// One expected key. The time is compared exactly after a round trip, the value within 0.0005, and
// the handles bit for bit.
struct KeySpec {
    double time;
    double value;
    // The four handle coordinates, one byte each from the lowest up: KbX, KbY, KaX, KaY. The
    // malformed-document test shows the order, where KbX above 1 gives 0xFF in the lowest byte.
    unsigned handles;
};

// Keys of the Speed parameter; two of them lie closer together than four digits can tell.
const KeySpec kSpeedKeys[] = {
    {0.0, -1.5, 0x11223344},
    {0.25, 0.5, 0x7F7F7F7F},
    {0.50001, 1.25, 0x00FF80C0},
    {0.50004, 1.5, 0x3F3F3F3F},
    {1.0, 2.0, 0x01020304},
};

// Void because ASSERT_EQ returns from the function it stands in. A failed insertion therefore ends
// this helper but not the calling test, which runs on with fewer keys and fails at its own key
// count.
void SetSpeedKeys(DataEngine& engine)
{
    // Keys must be switched on first. The loop then relies on key 0 being there: it inserts from
    // index 1 on and merely overwrites the point at index 0.
    engine.m_Data.SetKeysState(kSpeed, 3);
    for (size_t k = 0; k < std::size(kSpeedKeys); ++k) {
        double value = kSpeedKeys[k].value;
        if (k > 0) {
            ASSERT_EQ(engine.m_Data.InsertKey(kSpeed, static_cast<int>(k), kSpeedKeys[k].time, &value, 0), 1);
        }
        // InsertKey gets just the time and value from the table, so the whole point is written
        // again afterwards to bring in the handles.
        CFxKeyPoint point(kSpeedKeys[k].time, value, kSpeedKeys[k].handles);
        engine.m_Data.SetKeyPoint(kSpeed, static_cast<int>(k), &point);
    }
}

const std::string kTopicDocument = R"(<Qivra><Effect><Parameters><Gain><ID>100</ID>
    <UIData TopicID="%ID%" TopicState="C;" TopicSel="abc"/></Gain></Parameters></Effect></Qivra>)";

// Adds a topic marker whose text starts as "O;". The definition is built in a scratch parameter,
// whose data block and UI record are then handed to the engine as a pair.
void AddMarker(DataEngine& engine, int id)
{
    // The marker gets the full buffer size rather than the length of "O;", because a topic state
    // applied later can be longer, such as "C;abc". The rest of the array is zero.
    char text[FX_MARKER_TEXT_SIZE] = "O;";
    CFxParam scratch;
    ASSERT_EQ(scratch.Create(id, id, id, 11, "Topic", "Topic Info", 0, 0, 0, 0, text, FX_MARKER_TEXT_SIZE), 1);
    ASSERT_EQ(engine.AddParam(const_cast<tagPARAM_DEF*>(scratch.GetDataBlock()),
                  const_cast<tagPUI_DEF*>(scratch.GetUIRecord())), 1);
}

// Replaces the first occurrence and leaves the caller's string alone, as the text is taken by
// value. The searched text must be present: otherwise find returns npos and replace throws
// std::out_of_range.
std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    text.replace(text.find(what), what.size(), with);
    return text;
}

} // namespace

// The printed "Debug output LoadFX" line serves as the compile counter here: one line means one
// compilation, an empty output means values were applied to the effect already held.
TEST_F(InstanceDataTest, RoundTripReproducesValuesAndKeysAndCompilesOnce)
{
    auto source = NewEngine("fx/Round.pqiv", DataEffect());
    source->SetValue(kGain, 0, 0.625);
    source->SetValue(kTint + 1, 0, 0.875);
    source->SetValue(kMode, 0, 2u);
    source->SetValue(kMap + 2, 0, -0.5);
    SetText(*source, kMap + 3, "10100<TFFolder>/Soft.trg");
    SetSpeedKeys(*source);

    // The target starts without an effect, so a drawn pixel further down can only come from the
    // code the block brought along.
    auto target = NewEngine();
    bool applied = false;
    EXPECT_EQ(Apply(*target, Block(*source), &applied), "Debug output LoadFX\n");
    EXPECT_TRUE(applied);
    // The block names its effect by file name, without the writer's folders.
    EXPECT_EQ(target->GetEffectFileName(), "Round");
    EXPECT_EQ(DocumentText(*source).find(docPath.str()), std::string::npos);
    EXPECT_EQ(target->GetSourceCheckSum(), source->GetHeader().sourceChecksum);
    // The description holds no code: the effect comes from the block's source area and draws.
    EXPECT_EQ(DrawnPixel(*target), (std::vector<uint8_t>{0, 0, 255, 255}));

    // Speed is missing from this list because it is keyed; its keys are compared one by one below.
    // Mode and the fourth Map entry are an integer and a text, so they need their own readers.
    for (int id : {kGain, kTint, kTint + 1, kTint + 2, kMap, kMap + 1, kMap + 2})
        EXPECT_NEAR(Number(*target, id), Number(*source, id), 0.0005) << id;
    EXPECT_EQ(Integer(*target, kMode), 2);
    EXPECT_EQ(Text(*target, kMap + 3), "10100<TFFolder>/Soft.trg");
    ASSERT_EQ(target->GetKeyCount(kSpeed), static_cast<int>(std::size(kSpeedKeys)));
    // Times must match exactly. With four digits the keys at 0.50001 and 0.50004 would both become
    // 0.5000 and could no longer be told apart or kept in order.
    for (int k = 0; k < target->GetKeyCount(kSpeed); ++k) {
        CFxKeyPoint point;
        target->GetKeyPoint(kSpeed, k, &point);
        EXPECT_EQ(point.m_Time, kSpeedKeys[k].time) << k;
        EXPECT_NEAR(point.m_Value, kSpeedKeys[k].value, 0.0005) << k;
        EXPECT_EQ(point.m_Bezier, kSpeedKeys[k].handles) << k;
    }

    // A later block of the same effect is applied without compiling again.
    source->SetValue(kGain, 0, 0.125);
    EXPECT_EQ(Apply(*target, Block(*source), &applied), "");
    EXPECT_TRUE(applied);
    EXPECT_NEAR(Number(*target, kGain), 0.125, 0.0005);
}

// Bit 0x020 of the flags marks a compressed payload, so 0x011 is raw text and 0x031 a stream. The
// rows sit on both sides of the switch: 24576 characters is the first compressed length for host
// 0, 15745 for host 8.
TEST_F(InstanceDataTest, PayloadIsCompressedFromTheTextLengthOfItsHost)
{
    const struct {
        int host;
        size_t characters;
        uint32_t payloadFlags;
    } rows[] = {
        {0, 24575, 0x011},
        {0, 24576, 0x031},
        {8, 15744, 0x011},
        {8, 15745, 0x031},
    };
    // g_NLE is global, so the host is changed just around the call of the writer and put back at
    // once. Building engines, applying blocks and later tests then run under the host that was set
    // before.
    const int savedHost = g_NLE;
    for (const auto& row : rows) {
        // The description text grows with the effect's description, one character each (the
        // checksum of the effect file may take a digit more or less).
        std::unique_ptr<DataEngine> engine;
        size_t described = 1;
        // Each round builds an engine, measures its text and corrects the filler by the
        // difference. If a filler of 1 gave 3000 characters, the next would be 1 + 24575 - 3000 =
        // 21576. A text that is too long gives a wrapped unsigned difference, which still
        // subtracts correctly. The correction of the last round is not built, hence the assertion
        // after the loop.
        for (int attempt = 0; attempt < 4; ++attempt) {
            engine = NewEngine("fx/Long.pqiv",
                DataEffect("<SasEffectDescription>" + std::string(described, 'x') + "</SasEffectDescription>"));
            described += row.characters - DocumentText(*engine).size();
        }
        ASSERT_EQ(DocumentText(*engine).size(), row.characters);

        g_NLE = row.host;
        const std::vector<unsigned char> block = Block(*engine);
        g_NLE = savedHost;
        const tagFX_FILE_HEADER header = Header(block);
        SCOPED_TRACE(testing::Message() << row.host << " " << row.characters);
        EXPECT_EQ(header.flags & 0x031, row.payloadFlags);
        // Raw text is stored with its terminating zero, so 24575 characters give a stored size of
        // 24576 and one is taken off. For a stream the stored size says nothing about the text,
        // and payloadTextLength counts the characters without a zero.
        const uint32_t length = row.payloadFlags == 0x011 ? header.payloadStoredSize - 1 : header.payloadTextLength;
        EXPECT_EQ(length, row.characters);
        // Blocks of the small-block host never carry the source area.
        EXPECT_EQ((header.flags & FX_BLOCK_HAS_SOURCE) != 0, row.host != 8);
        // A fresh engine needs code from somewhere. Blocks of host 8 bring none and no compiled
        // effect file is written in this test, so they are not applied.
        if (row.host != 8) {
            // A compressed text has no zero byte of its own; the reader adds it.
            bool applied = false;
            Apply(*NewEngine(), block, &applied);
            EXPECT_TRUE(applied);
        }
    }
}

// A whole instance is asked for with a null list and a count of 0. A null list with a count of 1
// is a different request and must leave the source area out, just like a real list.
TEST_F(InstanceDataTest, OnlyTheWholeInstanceCarriesTheSourceArea)
{
    auto engine = NewEngine("fx/Round.pqiv", DataEffect());
    int gain[] = {kGain};
    const struct {
        int* ids;
        int n;
        bool source;
    } rows[] = {
        {nullptr, 0, true},
        {nullptr, 1, false},  // the compiled-effect "_U" form
        {gain, 1, false},
    };
    for (const auto& row : rows) {
        const std::vector<unsigned char> block = Block(*engine, row.ids, row.n);
        ASSERT_FALSE(block.empty());
        const tagFX_FILE_HEADER header = Header(block);
        // The expected block size is the exact sum of header, stored payload and area, so padding
        // or a stray area would show. In the flags, 0x002 is the source bit that tells 0x013 from
        // 0x011.
        const uint32_t area = row.source ? engine->GetFullSrcSize() : 0;
        EXPECT_EQ(header.flags & 0x033, row.source ? 0x013u : 0x011u) << row.n;
        EXPECT_EQ(block.size(), FX_BLOCK_HEADER_SIZE + header.payloadStoredSize + area) << row.n;
    }
    // A listed block holds the values of the listed parameters only.
    const std::string listed = DocumentText(*engine, gain, 1);
    // This search alone would also be met by the data of a later parameter. The next one closes
    // that gap by finding no data from Tint onwards.
    EXPECT_NE(listed.find("<Data>", listed.find("<Gain")), std::string::npos);
    EXPECT_EQ(listed.find("<Data>", listed.find("<Tint")), std::string::npos);
}

// A whole block already ends with the source area. GetFullData must therefore come out at the same
// size; a larger one would mean that the area was added a second time.
TEST_F(InstanceDataTest, FullDataAppendsTheSourceAreaOnce)
{
    unsigned int none = 0;
    // Without a loaded effect there is nothing to write, and the result is null.
    EXPECT_EQ(NewEngine()->GetFullData(none), nullptr);
    auto engine = NewEngine("fx/Round.pqiv", DataEffect());
    const std::vector<unsigned char> whole = Block(*engine);
    unsigned int size = 0;
    void* full = engine->GetFullData(size);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(size, whole.size());
    // The result is an untyped buffer, so the flags are read by their offset in the header rather
    // than through a struct pointer. The caller owns the buffer and releases it with std::free.
    EXPECT_TRUE(FxHeaderWord(full, offsetof(tagFX_FILE_HEADER, flags)) & FX_BLOCK_HAS_SOURCE);
    std::free(full);
}

// With 26 equally likely letters a character carries about 4.7 bits, so 150000 of them need
// roughly 88000 bytes even when packed ideally, more than the 65536 bytes of a block.
TEST_F(InstanceDataTest, DescriptionThatCannotBeStoredFailsTheWriter)
{
    // Letters drawn at random do not compress into the room of a block.
    std::string noise(150000, 'a');
    // A fixed seed gives the same noise in each run. The letters are taken from bit 16 upwards
    // because the low bits of such a generator repeat after short periods and would compress well.
    unsigned state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>('a' + (state >> 16) % 26);
    }
    auto engine = NewEngine("fx/Noise.pqiv", DataEffect("<SasEffectDescription>" + noise + "</SasEffectDescription>"));
    std::vector<unsigned char> block(0x10000);
    // The two writers report failure differently: GetExtData returns a size of 0, GetFullData a
    // null pointer.
    EXPECT_EQ(engine->GetExtData(block.data(), nullptr, 0), 0);
    unsigned int size = 0;
    EXPECT_EQ(engine->GetFullData(size), nullptr);
}

// Both effects have the same parameters, so the value of Gain tells whether the block was applied:
// 0.25 is the default, 0.875 comes from the other engine. Import takes the values but keeps the
// effect, while multi-effect mode swaps the effect too, which needs the flag on both sides.
TEST_F(InstanceDataTest, ForeignBlocksApplyOnlyByImportOrInMultiEffectMode)
{
    const std::string multi = "<Flags>multi_fx</Flags>";
    const struct {
        const char* name;
        std::string loaded;   // globals of the effect the engine holds
        std::string foreign;  // globals of the effect whose block arrives
        bool import;
        bool applied;
        bool replaced;
    } rows[] = {
        {"another effect", "", "", false, false, false},
        {"import", "", "", true, true, false},
        {"multi-effect block", multi, multi, false, true, true},
        {"plain block in multi-effect mode", multi, "", false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto engine = NewEngine("fx/One.pqiv", DataEffect(row.loaded));
        auto other = NewEngine("fx/Two.pqiv", DataEffect(row.foreign));
        other->SetValue(kGain, 0, 0.875);
        const std::vector<unsigned char> block = Block(*other);
        const CFxString before = engine->GetEffectFileName();

        // The output has to be captured by hand here, because the two calls take the block without
        // its length and do not go through the Apply helper.
        testing::internal::CaptureStdout();
        if (row.import)
            engine->ImportData(const_cast<unsigned char*>(block.data()), nullptr, 0);
        else
            engine->SetData(const_cast<unsigned char*>(block.data()), nullptr, 0);
        const std::string printed = testing::internal::GetCapturedStdout();

        EXPECT_NEAR(Number(*engine, kGain), row.applied ? 0.875 : 0.25, 0.0005);
        EXPECT_EQ(engine->GetEffectFileName(), row.replaced ? CFxString("Two") : before);
        EXPECT_EQ(printed, row.replaced ? "Debug output LoadFX\n" : "");
    }
}

// The IDs are decimal in the document: 65408 is 0xFF80 and 65409 is 0xFF81. The first is accepted,
// and state and selection are joined to "C;abc". The second lies outside the range and is ignored
// even though a marker with that ID exists.
TEST_F(InstanceDataTest, TopicStateAppliesOnlyToMarkersInTheTopicRange)
{
    const struct {
        const char* id;
        const char* first;   // marker 0xFF80 afterwards
        const char* second;  // marker 0xFF81 afterwards
    } rows[] = {
        {"65408", "C;abc", "O;"},
        {"65409", "O;", "O;"},
    };
    for (const auto& row : rows) {
        auto engine = NewEngine("fx/Round.pqiv", DataEffect());
        AddMarker(*engine, 0xFF80);
        AddMarker(*engine, 0xFF81);
        // SetXMLData takes a writable buffer, so each row works on its own copy and the shared
        // constant keeps its placeholder.
        std::string document = Replaced(kTopicDocument, "%ID%", row.id);
        engine->SetXMLData(document.data(), nullptr, 0);
        EXPECT_EQ(Text(*engine, 0xFF80), row.first) << row.id;
        EXPECT_EQ(Text(*engine, 0xFF81), row.second) << row.id;
    }
}

// The effect text itself starts the marker at "C;". The source is moved away to "O;7", so when the
// target changes from "C;" to "O;7" the value must have come through the document, where it is
// split into state "O;" and selection "7" under ID 65280, which is 0xFF00.
TEST_F(InstanceDataTest, DocumentTopicStateRoundTripsThroughTheMarkers)
{
    const std::string parameters = R"(<Gain Type="float"><UIWidget>slider</UIWidget><ID>100</ID>
        <UITopic>_TOPIC:Look;Look help;TWIRLC</UITopic></Gain>)";
    auto engine = NewEngine("fx/Topic.pqiv", EngineEffect("", parameters));
    SetText(*engine, FX_TOPIC_MARKER_FIRST, "O;7");
    const std::string text = DocumentText(*engine);
    EXPECT_NE(text.find(R"(TopicID="65280" TopicState="O;" TopicSel="7")"), std::string::npos) << text;

    auto target = NewEngine("fx/Topic.pqiv", EngineEffect("", parameters));
    EXPECT_EQ(Text(*target, FX_TOPIC_MARKER_FIRST), "C;");
    std::string copy = text;
    target->SetXMLData(copy.data(), nullptr, 0);
    EXPECT_EQ(Text(*target, FX_TOPIC_MARKER_FIRST), "O;7");
}

TEST_F(InstanceDataTest, KeyedValueKeepsAtMost128Keys)
{
    std::string keys;
    // The times run evenly from 0 to 1 in steps of 1/129, about 0.00775. The six decimals of
    // std::to_string keep them distinct, so the two lost keys are lost to the limit and not to
    // equal times.
    for (int k = 0; k < 130; ++k)
        keys += "<Key" + std::to_string(k) + " V=\"0.5\" T=\"" + std::to_string(k / 129.0)
            + "\" KbX=\"0.5\" KbY=\"0.5\" KaX=\"0.5\" KaY=\"0.5\"/>";
    std::string document = "<Qivra><Effect><Parameters><Speed><ID>130</ID><Data><v0 HaveKeys=\"true\">" + keys
        + "</v0></Data></Speed></Parameters></Effect></Qivra>";
    auto engine = NewEngine("fx/Round.pqiv", DataEffect());
    engine->SetXMLData(document.data(), nullptr, 0);
    EXPECT_EQ(engine->GetKeyCount(kSpeed), 128);

    // The engine's own document is checked as well, so that the writer cannot list more keys than
    // the engine holds.
    CFxXML written;
    engine->GetEffectXML(written, nullptr, 0);
    EXPECT_EQ(written.GetParameterDataKeysNum(written.GetParameterByName("Speed"), 0), 128u);
}

TEST_F(InstanceDataTest, MalformedDocumentElementsAreSkippedOneByOne)
{
    // The document mixes unknown IDs, a HaveKeys that is neither true nor false, and numbers that
    // are no numbers. Gain must stay at its default of 0.25, and the Speed key with an empty KaY
    // is dropped, which leaves two of three.
    auto engine = NewEngine("fx/Round.pqiv", DataEffect());
    std::string document = R"(<Qivra><Effect><Parameters>
        <A><ID>0</ID><Data><v0 HaveKeys="false"><Key0 V="9"/></v0></Data></A>
        <B><ID>999</ID><Data><v0 HaveKeys="false"><Key0 V="9"/></v0></Data></B>
        <Gain><ID>100</ID><Data><v0 HaveKeys="maybe"><Key0 V="0.9"/></v0></Data></Gain>
        <Speed><ID>130</ID><Data><v0 HaveKeys="true"><Key0 V="1e308" T="nan" KbX="1e300" KbY="-7" KaX="inf" KaY="0"/>
            <Key1 V="0.5" T="1" KbX="2" KbY="-1" KaX="0.5" KaY="0.5"/>
            <Key2 V="0.5" T="1" KbX="2" KbY="-1" KaX="0.5" KaY=""/></v0></Data></Speed>
        <Tint><ID>110</ID><Data><v0 HaveKeys="false"><Key0 V=" 0.75"/></v0><v1 HaveKeys="false"><Key0 V="x"/></v1>
            <v2 HaveKeys="false"><Key0 V="+0.5e0"/></v2></Data></Tint>
        </Parameters></Effect></Qivra>)";
    engine->SetXMLData(document.data(), nullptr, 0);
    EXPECT_NEAR(Number(*engine, kGain), 0.25, 0.0005);
    // Out-of-range numbers are kept within the time line, the bounds and the handle bytes.
    ASSERT_EQ(engine->GetKeyCount(kSpeed), 2);
    CFxKeyPoint point;
    engine->GetKeyPoint(kSpeed, 0, &point);
    EXPECT_EQ(point.m_Time, 0.0);
    EXPECT_EQ(point.m_Value, 2.0);
    // Traced from the low byte: KbX 1e300 is cut to 1 and gives FF, KbY -7 is cut to 0 and gives
    // 00, KaX inf gives FF and KaY 0 gives 00. The time "nan" became 0 and the value 1e308 the
    // upper bound 2.
    EXPECT_EQ(point.m_Bezier, 0x00FF00FFu);
    engine->GetKeyPoint(kSpeed, 1, &point);
    // KbX 2 gives FF, KbY -1 gives 00, and each 0.5 gives 80, so the bytes read 0x808000FF from
    // high to low.
    EXPECT_EQ(point.m_Bezier, 0x808000FFu);
    // A leading space, a plus sign and an exponent are accepted in numbers, whereas "x" is not,
    // and that component reads 0.
    EXPECT_NEAR(Number(*engine, kTint), 0.75, 0.0005);
    EXPECT_NEAR(Number(*engine, kTint + 1), 0.0, 0.0005);
    EXPECT_NEAR(Number(*engine, kTint + 2), 0.5, 0.0005);
}

TEST_F(InstanceDataTest, DifferentEffectIsToldByNameHashOrLegacyPath)
{
    auto engine = NewEngine("fx/Round.pqiv", DataEffect());
    auto empty = NewEngine();
    std::vector<unsigned char> text = Block(*engine);
    std::vector<unsigned char> other = text;
    tagFX_FILE_HEADER header = Header(other);
    // One flipped bit in the name hash is enough to make it another effect, although the rest of
    // the block is unchanged.
    header.nameHash ^= 1;
    std::memcpy(other.data(), &header, sizeof header);
    // A slot of zeros has no valid magic. An engine that holds an effect calls it different, but
    // one without an effect does not.
    std::vector<unsigned char> wrong(0x10000, 0);

    // A short-form block whose legacy parameter block names an effect path in parameter 1.
    const auto legacy = [&](const char* path, int count = 2) {
        // This engine holds no effect. It merely carries a path in the effect file parameter, so
        // that GetData writes it in the legacy layout.
        auto named = NewEngine();
        SetText(*named, FX_PARAM_EFFECT_FILE, path);
        std::vector<unsigned char> block(0x10000, 0);
        tagFX_FILE_HEADER shortHeader{};
        shortHeader.magic = kFxFileMagic;
        // A host version of 2 selects the short form. The flags stay 0, so the block has neither a
        // text payload nor a source record and the parameter block follows the short header
        // directly.
        shortHeader.hostVersion = 2;
        std::memcpy(block.data(), &shortHeader, FX_BLOCK_SHORT_HEADER_SIZE);
        int ids[] = {FX_PARAM_EFFECT_FILE, FX_PARAM_CHECKSUM};
        // The list is cut from its front: a count of 2 passes both IDs, a count of 1 starts at the
        // second and passes the checksum alone. The latter yields a block that names no effect.
        EXPECT_GT(named->GetData(block.data() + FX_BLOCK_SHORT_HEADER_SIZE, ids + 2 - count, count), 0);
        return block;
    };
    std::vector<unsigned char> samePath = legacy(engine->GetEffectFileName());
    std::vector<unsigned char> otherPath = legacy("fx/Elsewhere");
    std::vector<unsigned char> noPath = legacy("", 1);

    EXPECT_EQ(engine->IsDifferentEffect(nullptr, nullptr, 0), 1);
    EXPECT_EQ(engine->IsDifferentEffect(wrong.data(), nullptr, 0), 1);
    EXPECT_EQ(empty->IsDifferentEffect(wrong.data(), nullptr, 0), 0);
    EXPECT_EQ(engine->IsDifferentEffect(text.data(), nullptr, 0), 0);
    EXPECT_EQ(engine->IsDifferentEffect(other.data(), nullptr, 0), 1);
    EXPECT_EQ(engine->IsDifferentEffect(samePath.data(), nullptr, 0), 0);
    EXPECT_EQ(engine->IsDifferentEffect(otherPath.data(), nullptr, 0), 1);
    // Asking has a side effect: the path found in the legacy block is kept as the pending effect.
    // A block without a path must clear it again, as the last check shows, or the older path would
    // linger.
    EXPECT_EQ(engine->m_strPendingEffect, "fx/Elsewhere");
    EXPECT_EQ(engine->IsDifferentEffect(noPath.data(), nullptr, 0), 1);
    EXPECT_EQ(engine->m_strPendingEffect, "");
}

// The block is put together by hand in the order the short form has: short header, text with its
// zero, source record, effect text. The sizes in header and record must match these pieces, as the
// reader finds each one from the size of the piece before it.
TEST_F(InstanceDataTest, ShortFormBlockCompilesItsSourceRecordOnce)
{
    const std::string effect = DataEffect();
    const std::string document = R"(<Qivra><Effect FxFile="Short"><Parameters><Gain><ID>100</ID>
        <Data><v0 HaveKeys="false"><Key0 V="0.375"/></v0></Data></Gain></Parameters></Effect></Qivra>)";
    std::vector<unsigned char> block(FX_BLOCK_SHORT_HEADER_SIZE);
    tagFX_FILE_HEADER header{};
    header.magic = kFxFileMagic;
    header.hostVersion = 1;
    header.flags = FX_BLOCK_HAS_PAYLOAD | FX_BLOCK_HAS_SOURCE | FX_BLOCK_TEXT;
    header.nameHash = GetFileNameHash("Short");
    header.sourceSize = static_cast<uint32_t>(effect.size());
    header.sourceChecksum = CalcEffectCheckSum(effect.data(), static_cast<unsigned>(effect.size()));
    header.payloadStoredSize = header.payloadTextLength = static_cast<uint32_t>(document.size() + 1);
    std::memcpy(block.data(), &header, FX_BLOCK_SHORT_HEADER_SIZE);
    block.insert(block.end(), document.c_str(), document.c_str() + document.size() + 1);
    // Both sizes are the same because the effect text follows as it is, without packing.
    const tagFX_SOURCE_RECORD record{1, 0, 0, header.sourceSize, header.sourceSize};
    const unsigned char* words = reinterpret_cast<const unsigned char*>(&record);
    block.insert(block.end(), words, words + sizeof record);
    block.insert(block.end(), effect.begin(), effect.end());

    auto engine = NewEngine();
    bool applied = false;
    Apply(*engine, block, &applied);
    EXPECT_TRUE(applied);
    EXPECT_EQ(engine->IsEffectLoadedOK(), 1);
    EXPECT_NEAR(Number(*engine, kGain), 0.375, 0.0005);
    EXPECT_EQ(engine->GetEffectFileName(), "Short");

    // The same effect again: values only, no second compilation.
    engine->SetValue(kGain, 0, 0.0);
    // The document lists Gain alone. Gain must return to 0.375 while Tint keeps the 0.5 set here,
    // which shows that the parameters were not rebuilt by another load.
    engine->SetValue(kTint, 0, 0.5);
    EXPECT_TRUE(engine->SetData(block.data(), block.size(), nullptr, 0));
    EXPECT_NEAR(Number(*engine, kGain), 0.375, 0.0005);
    EXPECT_NEAR(Number(*engine, kTint), 0.5, 0.0005);
}

// The folder in the effect leads to the compiled file: [sys] stands for System/Fx below the root.
// In the second row two steps up from there reach Escape, and a valid file really lies in that
// place, so the failure comes from refusing the folder and not from a missing file.
TEST_F(InstanceDataTest, BlockWithoutSourceTakesTheCodeFromTheCompiledEffectFile)
{
    const struct {
        const char* folder;
        const char* compiled;  // where the compiled file is written, below the root folder
        bool applied;
    } rows[] = {
        {"[sys]\\xFx", "System/Fx/xFx/Zed.qivs", true},
        {"[sys]\\..\\..\\Escape", "Escape/Zed.qivs", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder);
        // The compiled file is found as Zed.qivs, so the part of the file name before the
        // backslash does not count.
        auto source = NewEngine("fx/Pack\\Zed.pqiv", DataEffect(std::string("<EffectFolder>") + row.folder + "</EffectFolder>"));
        source->SetValue(kGain, 0, 0.875);
        unsigned int size = 0;
        unsigned char* full = static_cast<unsigned char*>(source->GetFullData(size));
        ASSERT_NE(full, nullptr);
        // A compiled effect file is a full block, source area included, inside a container. That
        // area is what supplies the code in the first row.
        ASSERT_TRUE(WriteWholeFile(docPath.str() + "/" + row.compiled, Container({full, full + size})));
        std::free(full);

        // Listing a single parameter makes the writer leave out the source area, which forces the
        // target to look for the code elsewhere.
        int gain[] = {kGain};
        const std::vector<unsigned char> block = Block(*source, gain, 1);
        ASSERT_FALSE(Header(block).flags & FX_BLOCK_HAS_SOURCE);
        auto target = NewEngine();
        bool applied = false;
        EXPECT_EQ(Apply(*target, block, &applied), row.applied ? "Debug output LoadFX\n" : "");
        EXPECT_EQ(applied, row.applied);
        EXPECT_EQ(target->IsEffectLoadedOK(), row.applied ? 1 : 0);
        if (row.applied) {
            EXPECT_NEAR(Number(*target, kGain), 0.875, 0.0005);
            EXPECT_EQ(DrawnPixel(*target), (std::vector<uint8_t>{0, 0, 255, 255}));
        }
    }
}

TEST_F(InstanceDataTest, PayloadTextOfEverySizeTheWritersProduce)
{
    // A raw payload above 57344 bytes, the largest a block's room allows.
    std::string text = "<Qivra/>" + std::string(FX_BLOCK_PAYLOAD_ROOM - 10, ' ');
    std::vector<unsigned char> block(FX_BLOCK_HEADER_SIZE);
    tagFX_FILE_HEADER header{};
    header.magic = kFxFileMagic;
    header.hostVersion = 3;
    header.flags = FX_BLOCK_HAS_PAYLOAD | FX_BLOCK_HAS_SOURCE | FX_BLOCK_TEXT;
    header.payloadStoredSize = header.payloadTextLength = static_cast<uint32_t>(text.size() + 1);
    header.totalSize = FX_BLOCK_HEADER_SIZE + header.payloadStoredSize;
    std::memcpy(block.data(), &header, sizeof header);
    block.insert(block.end(), text.c_str(), text.c_str() + text.size() + 1);
    // GetUSrc is given no length and may count on a full 64 KB slot, so the vector must really be
    // that large.
    block.resize(0x10000);

    auto engine = NewEngine();
    unsigned int size = 0;
    // The text comes back as a separate buffer that the caller frees, and its size counts the
    // terminating zero.
    char* payload = static_cast<char*>(engine->GetUSrc(block.data(), size));
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(size, text.size() + 1);
    EXPECT_EQ(std::string(payload), text);
    std::free(payload);
}

TEST_F(InstanceDataTest, ForgedBlocksAreRefusedWhole)
{
    auto source = NewEngine("fx/Round.pqiv", DataEffect());
    source->SetValue(kGain, 0, 0.875);
    const std::vector<unsigned char> valid = Block(*source);
    // Overwrites one 32-bit header word at a byte offset. Offset 4 is the total size, 8 the flags,
    // 12 the host version, 44 the stored payload size, 48 the text length and 52 the source area
    // size.
    const auto word = [](std::vector<unsigned char>& block, size_t offset, uint32_t value) {
        std::memcpy(block.data() + offset, &value, sizeof value);
    };
    const struct {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> forge;
        size_t cut;  // bytes taken off the end of what is held
        // True unless a row says otherwise, so a new row counts as refused by default. The last
        // row is the exception: its name hash is untouched, so the engine holding the effect still
        // takes the values.
        bool refused = true;
    } rows[] = {
        {"truncated", [](auto&) {}, 1},
        {"total size beyond the bytes", [&](auto& b) { word(b, 4, 0xFFFFFFFF); }, 0},
        {"payload beyond the block", [&](auto& b) { word(b, 44, 0xFFFFFFF0); }, 0},
        {"source area beyond the block", [&](auto& b) { word(b, 52, 0xFFFFFF00); }, 0},
        {"raw text read as a stream", [&](auto& b) { word(b, 8, FxHeaderWord(b.data(), 8) | 0x020); }, 0},
        {"stream of impossible length",
            [&](auto& b) { word(b, 8, FxHeaderWord(b.data(), 8) | 0x020); word(b, 48, 0xFFFFFFFF); }, 0},
        {"host version too high", [&](auto& b) { word(b, 12, 0x40000001); }, 0},
        {"short form with a long payload", [&](auto& b) { word(b, 12, 2); word(b, 44, 0x7FFFFFFF); }, 0},
        {"short form with a broken record",
            [&](auto& b) { word(b, 12, 2); word(b, 44, 16); word(b, 144, 1); word(b, 156, 0xFFFF); }, 0},
        {"short form legacy block",
            [&](auto& b) { word(b, 12, 2); word(b, 8, 0); word(b, 128, 1); word(b, 132, 1); word(b, 140, 0x7000); }, 0},
        // Well formed for the engine that holds its effect; the others find no compiled file.
        {"name without end and no source",
            [&](auto& b) { std::memset(b.data() + 64, 'A', 128); word(b, 8, FxHeaderWord(b.data(), 8) & ~2u); }, 0,
            false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<unsigned char> block = valid;
        row.forge(block);
        const size_t held = block.size() - row.cut;
        // Held exactly: any read past the bytes would be caught by the sanitizer build.
        std::vector<unsigned char> exact(block.begin(), block.begin() + static_cast<long>(held));
        // Two receivers take different ways through the reader: one already holds the effect and
        // could apply the values, the other would have to get its code from the block. A refused
        // block must leave the first at 0.25, with nothing half applied, and the second without an
        // effect.
        auto loaded = NewEngine("fx/Round.pqiv", DataEffect());
        auto fresh = NewEngine();
        Apply(*loaded, exact);
        Apply(*fresh, exact);
        EXPECT_NEAR(Number(*loaded, kGain), row.refused ? 0.25 : 0.875, 0.0005);
        EXPECT_EQ(fresh->IsEffectLoadedOK(), 0);
    }
}

// The effect is loaded as text, so the writer has the text at hand and appends it. Flag 0x004
// marks it as packed: the long run of one letter gives 0x017, the short text stays raw with 0x013.
TEST_F(InstanceDataTest, ShortFormWriterAppendsTheEffectTextRawOrPacked)
{
    for (const size_t described : {size_t(10), size_t(40000)}) {
        std::string effect = DataEffect("<SasEffectDescription>" + std::string(described, 'x') + "</SasEffectDescription>");
        auto engine = NewEngine();
        ASSERT_EQ(engine->LoadEffectFromMemoryCL(effect.data(), static_cast<unsigned int>(effect.size())), 0);
        std::vector<unsigned char> block(0x10000);
        const int size = engine->GetExtDataCL(block.data(), nullptr, 0);
        const tagFX_FILE_HEADER header = Header(block);
        const bool packed = described > 10;
        SCOPED_TRACE(described);
        EXPECT_EQ(header.flags & 0x037, packed ? 0x017u : 0x013u);
        // Size and checksum in the header describe the unpacked text in both forms, so they do not
        // depend on how it is stored.
        EXPECT_EQ(header.sourceSize, effect.size());
        EXPECT_EQ(header.sourceChecksum, CalcEffectCheckSum(effect.data(), static_cast<unsigned>(effect.size())));

        FxSourceRecord record;
        // The record starts right behind the payload. The reader gets just the bytes left from
        // there, and the block must end exactly where the stored text ends.
        const size_t at = FX_BLOCK_HEADER_SIZE + header.payloadStoredSize;
        ASSERT_TRUE(FxReadSourceRecord(block.data() + at, static_cast<size_t>(size) - at, record));
        EXPECT_EQ(static_cast<size_t>(size), at + sizeof(tagFX_SOURCE_RECORD) + record.words.storedSize);
        std::string text;
        ASSERT_TRUE(FxUnpackSourceRecord(record, false, text));
        EXPECT_EQ(text, effect);
    }
}

TEST_F(InstanceDataTest, ShortFormWriterNeverCopiesASourceAreaAsText)
{
    // The engine takes over the packed source area of the block it applies; the text it
    // stands for is several times longer than the area held.
    auto source = NewEngine("fx/Round.pqiv",
        DataEffect("<SasEffectDescription>" + std::string(20000, 'x') + "</SasEffectDescription>"));
    auto target = NewEngine();
    Apply(*target, Block(*source));
    // These two checks secure the case under test: an area is held, and it is smaller than the
    // text it stands for. Copying GetSourceSize bytes from it would read past its end.
    ASSERT_NE(target->GetSourceAreaSize(), 0u);
    ASSERT_GT(target->GetSourceSize(), target->GetSourceAreaSize());

    std::vector<unsigned char> block(0x10000);
    const int size = target->GetExtDataCL(block.data(), nullptr, 0);
    const tagFX_FILE_HEADER header = Header(block);
    // The writer leaves the source out instead, and the block ends with its payload.
    EXPECT_EQ(header.flags & FX_BLOCK_HAS_SOURCE, 0u);
    EXPECT_EQ(static_cast<uint32_t>(size), FX_BLOCK_HEADER_SIZE + header.payloadStoredSize);
}

TEST_F(InstanceDataTest, BlockWithoutItsSizeIsReadWithinItsSlot)
{
    auto source = NewEngine("fx/Round.pqiv", DataEffect());
    source->SetValue(kGain, 0, 0.875);
    std::vector<unsigned char> slot = Block(*source);
    // The header claims a source area far beyond the 64 KB slot that holds the block.
    tagFX_FILE_HEADER header = Header(slot);
    // Total size and area size are raised together to 0x90000, that is 589824 bytes, so the header
    // agrees with itself. Only the 65536 bytes of the slot can show that the claim is too large.
    header.totalSize = 0x90000;
    header.sourceAreaSize = 0x90000 - FX_BLOCK_HEADER_SIZE - header.payloadStoredSize;
    std::memcpy(slot.data(), &header, sizeof header);
    slot.resize(0x10000);

    auto fresh = NewEngine();
    testing::internal::CaptureStdout();
    fresh->SetData(slot.data(), nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(fresh->IsEffectLoadedOK(), 0);
    // A damaged area does not spoil the rest: the block is still recognised as the same effect,
    // and its payload, which lies inside the slot, can still be read below.
    EXPECT_EQ(source->IsDifferentEffect(slot.data(), nullptr, 0), 0);
    unsigned int size = 0;
    char* text = static_cast<char*>(fresh->GetUSrc(slot.data(), size));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, header.payloadStoredSize);
    std::free(text);
}

TEST_F(InstanceDataTest, LegacyBlockLoadsTheEffectItNamesInTheEffectFolderOnly)
{
    // A short-form block whose legacy parameter block comes from an engine holding another
    // effect: the receiving engine loads that effect by its path and takes its values.
    const auto legacyBlock = [&](const std::string& relative) {
        auto source = NewEngine(relative, DataEffect());
        source->SetValue(kGain, 0, 0.75);
        std::vector<unsigned char> block(0x10000, 0);
        tagFX_FILE_HEADER header{};
        header.magic = kFxFileMagic;
        header.hostVersion = 2;
        std::memcpy(block.data(), &header, FX_BLOCK_SHORT_HEADER_SIZE);
        // A null list with a count of 0 writes the parameters of the whole engine, and with them
        // the path of its effect file.
        EXPECT_GT(source->GetData(block.data() + FX_BLOCK_SHORT_HEADER_SIZE, nullptr, 0), 0);
        return std::make_pair(block, source->GetEffectFileName().str());
    };
    const auto [inside, insidePath] = legacyBlock("System/Fx/xFx/Other");
    const auto [outside, outsidePath] = legacyBlock("fx/Outside");

    // This effect has no parameters of its own, so a Gain of 0.75 at the end can only belong to
    // the effect loaded through the block.
    auto engine = NewEngine("fx/Round.pqiv", EngineEffect(""));
    const std::string roundPath = engine->GetEffectFileName().str();
    // Each block is first passed to IsDifferentEffect, which leaves its path as the pending
    // effect, and then to SetDataCL. Keep the two calls paired in this order for both blocks.
    EXPECT_EQ(engine->IsDifferentEffect(const_cast<unsigned char*>(outside.data()), nullptr, 0), 1);
    EXPECT_EQ(engine->SetDataCL(outside.data(), outside.size(), nullptr, 0), false);
    EXPECT_EQ(engine->GetEffectFileName().str(), roundPath) << "a path outside the effect folder is not loaded";
    EXPECT_EQ(engine->IsEffectLoadedOK(), 1);

    EXPECT_EQ(engine->IsDifferentEffect(const_cast<unsigned char*>(inside.data()), nullptr, 0), 1);
    EXPECT_EQ(engine->SetDataCL(inside.data(), inside.size(), nullptr, 0), true);
    EXPECT_EQ(engine->GetEffectFileName().str(), insidePath);
    EXPECT_EQ(engine->IsEffectLoadedOK(), 1);
    EXPECT_EQ(Number(*engine, kGain), 0.75);
    EXPECT_EQ(Text(*engine, FX_PARAM_EFFECT_FILE), insidePath);
}

TEST_F(InstanceDataTest, ValuesKeepTheirFullPrecisionThroughABlock)
{
    // A position across a 3840-pixel frame needs more than three decimals to land on a pixel.
    const double position = 1234.5 / 3840.0;
    // The position is 0.321484375. Cut to 0.321 it would give 0.321 * 3840 = 1232.64 instead of
    // 1234.5, almost two pixels off.
    auto source = NewEngine("fx/Round.pqiv", DataEffect());
    source->SetValue(kGain, 0, position);
    source->m_Data.SetKeysState(kSpeed, 3);
    double second = -1.0 / 3.0;
    ASSERT_EQ(source->m_Data.InsertKey(kSpeed, 1, 0.5, &second, 0), 1);
    CFxKeyPoint first(0.0, 1.0 / 7.0, 0x7F7F7F7F);
    source->m_Data.SetKeyPoint(kSpeed, 0, &first);
    const std::string text = DocumentText(*source);
    // Seven decimals are enough to show that the text is not cut to three, and the check leaves
    // the last digits to the writer.
    EXPECT_NE(text.find("0.3214843"), std::string::npos) << text;

    auto engine = NewEngine("fx/Round.pqiv", DataEffect());
    bool applied = false;
    Apply(*engine, Block(*source), &applied);
    ASSERT_TRUE(applied);
    EXPECT_EQ(Number(*engine, kGain), position);
    // The comparison is exact on purpose. 1/7 and -1/3 have no finite binary form, so a text with
    // too few digits would come back as a neighbouring number. Time 1.0 lies behind the last key
    // at 0.5 and reads that key's value.
    EXPECT_EQ(Number(*engine, kSpeed, 0.0), 1.0 / 7.0);
    EXPECT_EQ(Number(*engine, kSpeed, 1.0), -1.0 / 3.0);

    // The three-decimal form of older documents reads as before.
    const std::string older = R"(<Qivra><Effect><Parameters><Gain><ID>100</ID>
        <Data><v0 HaveKeys="false"><Key0 V="0.321"/></v0></Data></Gain></Parameters></Effect></Qivra>)";
    std::string copy = older;
    engine->SetXMLData(copy.data(), nullptr, 0);
    EXPECT_EQ(Number(*engine, kGain), 0.321);
}

TEST_F(InstanceDataTest, BlockWithoutCodeToDrawIsRefusedByAnEngineWithoutItsEffect)
{
    // An effect file that compiles but has nothing to draw: its block's description and its
    // source area hold no technique.
    const std::string parametersOnly = R"(<Qivra><Effect><Globals><TilingCaps>any</TilingCaps>
        <HostVersion>3</HostVersion><Type>transition</Type><MediaCaps>video</MediaCaps><Flags>multi_fx</Flags></Globals>
        <Parameters>)" + kDataParameters + "</Parameters></Effect></Qivra>";
    auto source = NewEngine("fx/Empty.pqiv", parametersOnly);
    source->SetValue(kGain, 0, 0.875);
    const std::vector<unsigned char> block = Block(*source);
    ASSERT_TRUE(Header(block).flags & FX_BLOCK_HAS_SOURCE);

    auto fresh = NewEngine();
    // Starts as true, so the false checked afterwards must have been set by Apply.
    bool applied = true;
    EXPECT_EQ(Apply(*fresh, block, &applied), "");
    EXPECT_FALSE(applied);
    EXPECT_EQ(fresh->IsEffectLoadedOK(), 0);

    // An engine in multi-effect mode, where such a block would replace its effect, keeps its
    // effect and values.
    auto other = NewEngine("fx/Round.pqiv", DataEffect("<Flags>multi_fx</Flags>"));
    other->SetValue(kGain, 0, 0.5);
    // Engine and block must both be in multi-effect mode. Otherwise the block would be turned away
    // as foreign, and the test would pass without reaching the check for a technique.
    ASSERT_EQ(other->IsMultiFx(), 1u);
    ASSERT_TRUE(Header(block).flags & FX_BLOCK_MULTI_FX);
    EXPECT_EQ(Apply(*other, block, &applied), "");
    EXPECT_FALSE(applied);
    EXPECT_EQ(other->IsEffectLoadedOK(), 1);
    EXPECT_EQ(Number(*other, kGain), 0.5);
    EXPECT_EQ(DrawnPixel(*other), (std::vector<uint8_t>{0, 0, 255, 255}));
}

// A short-form block of the effect text, its header stating the given source checksum.
std::vector<unsigned char> ShortBlock(const std::string& effect, uint32_t checksum)
{
    const std::string document = R"(<Qivra><Effect FxFile="Short"><Parameters><Gain><ID>100</ID>
        <Data><v0 HaveKeys="false"><Key0 V="0.625"/></v0></Data></Gain></Parameters></Effect></Qivra>)";
    std::vector<unsigned char> block(FX_BLOCK_SHORT_HEADER_SIZE);
    tagFX_FILE_HEADER header{};
    header.magic = kFxFileMagic;
    header.hostVersion = 1;
    header.flags = FX_BLOCK_HAS_PAYLOAD | FX_BLOCK_HAS_SOURCE | FX_BLOCK_TEXT;
    header.nameHash = GetFileNameHash("Short");
    header.sourceSize = static_cast<uint32_t>(effect.size());
    // The checksum comes from the caller and is not computed from the text, so two different texts
    // can be given the same one.
    header.sourceChecksum = checksum;
    header.payloadStoredSize = header.payloadTextLength = static_cast<uint32_t>(document.size() + 1);
    std::memcpy(block.data(), &header, FX_BLOCK_SHORT_HEADER_SIZE);
    block.insert(block.end(), document.c_str(), document.c_str() + document.size() + 1);
    const tagFX_SOURCE_RECORD record{1, 0, 0, header.sourceSize, header.sourceSize};
    const unsigned char* words = reinterpret_cast<const unsigned char*>(&record);
    block.insert(block.end(), words, words + sizeof record);
    block.insert(block.end(), effect.begin(), effect.end());
    return block;
}

TEST_F(InstanceDataTest, ABlockOfTheLoadedEffectWithOtherCodeIsCompiledAnew)
{
    // Two copies of one effect file of the same length: one with a function the driver does
    // not compile. Their blocks name the same effect; only their code tells them apart (the
    // short forms even state the same source size and checksum).
    const std::string sound = DataEffect();
    // The semicolon becomes a space, which breaks the shader function but keeps the length, so the
    // stated source size cannot tell the two apart.
    const std::string damaged = Replaced(sound, "1.0); }", "1.0)  }");
    ASSERT_EQ(damaged.size(), sound.size());
    auto damagedSource = NewEngine("fx/Round.pqiv", damaged);
    auto soundSource = NewEngine("fx/Round.pqiv", sound);
    soundSource->SetValue(kGain, 0, 0.625);
    const uint32_t checksum = CalcEffectCheckSum(sound.data(), static_cast<unsigned>(sound.size()));
    struct Form {
        const char* name;
        std::vector<unsigned char> damaged, sound;
    };
    const Form forms[] = {
        {"full form", Block(*damagedSource), Block(*soundSource)},
        {"short form", ShortBlock(damaged, checksum), ShortBlock(sound, checksum)},
    };
    const std::vector<uint8_t> red{0, 0, 255, 255};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        // Equal name hashes make sure that the steps compare code and not names.
        ASSERT_EQ(Header(form.damaged).nameHash, Header(form.sound).nameHash);
        struct Step {
            const std::vector<unsigned char>* block;
            bool compiles;
            bool draws;
        };
        // Each change of code must compile and each repeat must not, even a repeat of code that
        // failed. The damaged code also has to displace the working one, so drawing stops until
        // the sound block arrives again.
        const Step steps[] = {
            {&form.damaged, true, false},
            {&form.sound, true, true},
            {&form.sound, false, true},
            {&form.damaged, true, false},
            {&form.damaged, false, false},
            {&form.sound, true, true},
        };
        // One engine goes through the six steps, so each result depends on the block applied
        // before it. A fresh engine per step would compile each time and prove nothing.
        auto target = NewEngine();
        int index = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << "step " << index++);
            const std::string printed = Apply(*target, *step.block);
            // A full-form block that is compiled says so.
            if (Header(*step.block).hostVersion > 2) {
                // Short-form blocks print no such line, so for them the drawn pixel and the value
                // are the evidence.
                EXPECT_EQ(printed, step.compiles ? "Debug output LoadFX\n" : "");
            }
            EXPECT_EQ(DrawnPixel(*target) == red, step.draws);
            if (step.draws) {
                EXPECT_NEAR(Number(*target, kGain), 0.625, 0.0005);
            }
        }
    }
}
