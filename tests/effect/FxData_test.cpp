/*
 * Exercises a parameter set as a whole: its capacity and id lookup, key edits that spread through
 * groups, and its binary and text forms. Most tests fill a CFxData with the same three parameters,
 * write it as a legacy block, change or cut the bytes, and read them into a second set that holds
 * different defaults. A block is a 20-byte header followed by records, each with a 16-byte header
 * and its keys. Ordinary reading fills parameters that already exist, so the receiving set must be
 * built first; the rebuild call creates them from the records instead.
 */
#include "support/ParamBuilders.h"

#include "effect/FxData.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Serves both as the version stamped into written blocks and as the highest version the reader
// accepts.
constexpr int kVersion = 0x40000000;

// The parameters an effect might define: an animated double, a colour word, a text field.
void FillTypicalSet(CFxData& data, double first, uint32_t colour, const char* text)
{
    // The set owns a parameter once AddParam returns 1, so release() is right only while there is
    // room. This one has three keys, which the block tests count on for their offsets.
    data.AddParam(NewDoubleParam(1, { { 0, first }, { 0.4, 2 }, { 1, 3 } }, 0x20406080).release());
    data.AddParam(NewParam(2, 5, 0, &colour).release());
    // The zeroed array and the limit of 79 characters keep the text terminated, however long the
    // argument is.
    char field[80] = {};
    std::strncpy(field, text, sizeof(field) - 1);
    data.AddParam(NewParam(3, 11, 80, field).release());
}

// The bytes of a legacy block in a heap buffer of exactly `held` bytes, so that the
// sanitizer build reports any read past what the caller holds.
std::unique_ptr<unsigned char[]> Held(const std::vector<unsigned char>& bytes, size_t held)
{
    auto buffer = std::make_unique<unsigned char[]>(held);
    // Copies the smaller of the two sizes; when more is held than given, the rest stays zero from
    // make_unique.
    std::memcpy(buffer.get(), bytes.data(), held < bytes.size() ? held : bytes.size());
    return buffer;
}

// Overwrites one header word in the machine's byte order. memcpy avoids any alignment demand on
// the offset, but nothing checks it: at + 4 must lie within the vector.
void PutWord(std::vector<unsigned char>& bytes, size_t at, int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// Counterpart of PutWord, with the same demand that four bytes exist at the offset.
int32_t WordAt(const std::vector<unsigned char>& bytes, size_t at)
{
    int32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Gives the tests a valid block whose values (1.5, 0xFF112233, "stored") differ from the defaults
// used on the reading side, so that each applied record can be recognised.
std::vector<unsigned char> WriteTypicalBlock()
{
    CFxData data;
    FillTypicalSet(data, 1.5, 0xFF112233, "stored");
    std::vector<unsigned char> bytes(kFxMaxLegacyBlock);
    const int size = data.WriteLegacyBlock(bytes.data(), static_cast<int>(bytes.size()), kVersion, 0, 30, nullptr, 0);
    // Cut to the bytes really written, because the tests take the vector's size as the block's
    // size.
    bytes.resize(static_cast<size_t>(size));
    return bytes;
}

// Fills the set to its limit of 128 and then checks the refusal. Ids start at 1, so index 127
// holds id 128, and an index past the end reports id 0.
TEST(FxData, SetHoldsAtMost128ParametersAndFindsTheFirstId)
{
    CFxData data;
    for (int i = 0; i < kFxMaxParams; ++i)
        ASSERT_EQ(data.AddParam(NewDoubleParam(i + 1, { { 0, 0 } }).release()), 1);
    // Passed with get() and not release(): a refused parameter must still be freed by this
    // pointer.
    auto extra = NewDoubleParam(500, { { 0, 0 } });
    EXPECT_EQ(data.AddParam(extra.get()), 0) << "the caller keeps a parameter the full set refuses";
    EXPECT_EQ(data.AddParam(nullptr), 0);
    EXPECT_EQ(data.GetParamCount(), 128);
    EXPECT_EQ(data.GetParamID(127), 128);
    EXPECT_EQ(data.GetParamID(128), 0);

    // Duplicate ids are accepted. Lookup stops at the first one, but the size covers both: a
    // 16-byte record header plus 20 bytes for the single key, twice, makes 72.
    CFxData twins;
    twins.AddParam(NewDoubleParam(9, { { 0, 1 } }).release());
    twins.AddParam(NewDoubleParam(9, { { 0, 2 } }).release());
    EXPECT_EQ(twins.GetParam(9)->GetDouble(0), 1.0);
    EXPECT_EQ(twins.GetDataSize(nullptr, 0), 2 * (16 + 20)) << "the writer takes both";
}

TEST(FxData, UnknownIdsGiveNeutralResults)
{
    CFxData data;
    FillTypicalSet(data, 1, 2, "x");
    // Values no neutral result would produce, so a write to the outputs would show.
    double min = 5, max = 6;
    EXPECT_EQ(data.GetParamBounds(77, min, max), 0);
    EXPECT_EQ(min, 5) << "outputs untouched";
    EXPECT_EQ(data.GetKeyTime(77, 0), 0.0);
    EXPECT_EQ(data.GetValuePtr(77), nullptr);
    EXPECT_EQ(data.GetName(77), nullptr);
    EXPECT_EQ(data.SetParamActiveKey(77, 0), 0);
    EXPECT_EQ(data.SetKeysState(77, 3), 0);
    EXPECT_EQ(data.InsertKey(77, 0.5), 0);
    // With 0 as first argument the second one is an id: id 1 has three keys, whereas index 1 would
    // be the colour with its single key.
    EXPECT_EQ(data.GetParameterDataKeysNum(0, 1), 3);
    EXPECT_EQ(data.GetParameterDataKeysState(0, 2), 0);
}

// Checks both edges of the filter: a null list, a count of 0 and a count of 128 all select the
// whole set, while 127 is still a real filter.
TEST(FxData, IdFilterSelectsEveryParameterUnlessItHolds1To127Ids)
{
    CFxData data;
    FillTypicalSet(data, 1, 2, "x");
    const int all = data.GetDataSize(nullptr, 0);
    // Every entry names id 2, so a working filter gives one record of 16 + 4 = 20 bytes and an
    // ignored one gives the full size.
    std::vector<int> many(128, 2);
    const int two[] = { 2, 2 };
    struct Case {
        const int* ids;
        int n;
        int size;
    } cases[] = {
        { nullptr, 5, all },
        { two, 0, all },
        { many.data(), 128, all },
        { many.data(), 127, 16 + 4 },
        { two, 2, 16 + 4 }, // named twice, counted once
    };
    for (const Case& c : cases)
        EXPECT_EQ(data.GetDataSize(c.ids, c.n), c.size) << c.n;
}

// Parameters 1 and 2 share group 10 and parameter 3 sits alone in group 11, so each edit is
// checked on a fellow member and on an outsider.
TEST(FxData, GroupOperationsReachEveryMember)
{
    CFxData data;
    data.AddParam(NewDoubleParam(1, { { 0, 0 }, { 0.5, 1 }, { 1, 2 } }, kFxStraightBezier, 10).release());
    data.AddParam(NewDoubleParam(2, { { 0, 0 }, { 0.5, 1 }, { 1, 2 } }, kFxStraightBezier, 10).release());
    data.AddParam(NewDoubleParam(3, { { 0, 0 }, { 0.5, 1 }, { 1, 2 } }, kFxStraightBezier, 11).release());

    EXPECT_EQ(data.SetParamActiveKey(2, 1), 1);
    EXPECT_EQ(data.GetActiveKey(1), 1);
    EXPECT_EQ(data.GetActiveKey(3), 0);

    // Moving a key passes its new time to the whole group so that the members' keys stay aligned.
    // The value 5 goes to parameter 1 alone.
    CFxKeyPoint point(0.7, 5, kFxStraightBezier);
    EXPECT_EQ(data.SetKeyPoint(1, 1, &point), 1);
    EXPECT_EQ(data.GetKeyTime(2, 1), 0.7);
    EXPECT_EQ(data.GetKeyTime(3, 1), 0.5);
    EXPECT_EQ(data.GetParam(2)->GetDouble(1), 1.0) << "only the named parameter takes the value";

    // Removes key 1 from both members, because the active key was set for the group above; three
    // keys become two.
    EXPECT_EQ(data.DeleteActiveKey(2), 1);
    EXPECT_EQ(data.GetKeyCount(1), 2);
    EXPECT_EQ(data.GetKeyCount(3), 3);

    data.SetActiveParam(1);
    EXPECT_EQ(data.GetActiveParamID(), 1);
    EXPECT_EQ(data.IsParamActive(2), 0);
    // State 4 takes the keys away. Parameter 3 is not the active one, so the active id stays 1.
    EXPECT_EQ(data.SetKeysState(3, 4), 1);
    EXPECT_EQ(data.GetActiveParamID(), 1);
    EXPECT_EQ(data.SetKeysState(2, 4), 1);
    EXPECT_EQ(data.HaveKeys(1), 0);
    EXPECT_EQ(data.HaveKeys(3), 0);
}

// When the active parameter loses its keys, activity falls back to id 1; giving it keys again with
// state 3 makes it active once more.
TEST(FxData, StaticStateOnTheActiveParameterActivatesId1)
{
    CFxData data;
    data.AddParam(NewDoubleParam(1, { { 0, 0 } }).release());
    data.AddParam(NewDoubleParam(2, { { 0, 0 } }).release());
    data.SetActiveParam(2);
    EXPECT_EQ(data.GetActiveParamIndex(), 1);
    data.SetKeysState(2, 4);
    EXPECT_EQ(data.GetActiveParamID(), 1);
    EXPECT_EQ(data.SetKeysState(2, 3), 1);
    EXPECT_EQ(data.GetActiveParamID(), 2);
}

// Five 32-bit words open the block: version at 0, a zero at 4, the duration at 8, the size of all
// records at 12 and the number of parameters at 16. The total is therefore 20 plus the data size.
TEST(FxData, LegacyBlockRoundTripGivesIdenticalDataBlocks)
{
    CFxData written;
    FillTypicalSet(written, 1.5, 0xFF112233, "stored");
    std::vector<unsigned char> block(kFxMaxLegacyBlock);
    const int size = written.WriteLegacyBlock(block.data(), kFxMaxLegacyBlock, kVersion, 0, 30, nullptr, 0);
    const int data = written.GetDataSize(nullptr, 0);
    ASSERT_EQ(size, 20 + data);
    EXPECT_EQ(WordAt(block, 0), kVersion);
    EXPECT_EQ(WordAt(block, 4), 0);
    EXPECT_EQ(WordAt(block, 8), 30);
    EXPECT_EQ(WordAt(block, 12), data);
    EXPECT_EQ(WordAt(block, 16), 3);

    CFxData read;
    // The same ids and value lengths as the source, but other values, so that a record that was
    // not applied cannot pass as equal.
    FillTypicalSet(read, 0, 0, "default");
    // The temporary buffer is freed at the end of this statement, so the comparisons below cannot
    // lean on the block's memory.
    read.ReadLegacyBlock(Held(block, static_cast<size_t>(size)).get(), size, kVersion, nullptr, 0);
    for (int id = 1; id <= 3; ++id) {
        const CFxParam* a = written.GetParam(id);
        const CFxParam* b = read.GetParam(id);
        ASSERT_EQ(a->GetDataSize(), b->GetDataSize()) << id;
        // Compares the raw bytes of the data block, which is stricter than comparing values. The
        // sizes must match first, or memcmp could run past the shorter block.
        EXPECT_EQ(std::memcmp(a->GetDataBlock(), b->GetDataBlock(), static_cast<size_t>(a->GetDataSize())), 0) << id;
    }
    EXPECT_STREQ(reinterpret_cast<char*>(read.GetValuePtr(3)), "stored");
}

// Three ways to get 0: a filter that matches no parameter, a buffer too small for the records, and
// a null buffer.
TEST(FxData, WriterRefusesEmptySelectionsAndSmallBuffers)
{
    CFxData data;
    FillTypicalSet(data, 1, 2, "x");
    std::vector<unsigned char> out(kFxMaxLegacyBlock, 0xAB);
    const int none[] = { 99 };
    EXPECT_EQ(data.WriteLegacyBlock(out.data(), kFxMaxLegacyBlock, kVersion, 0, 1, none, 1), 0);
    EXPECT_EQ(out[0], 0xAB) << "untouched";
    // 40 bytes hold the header but not the first record, which alone needs 16 + 3 * 20 = 76.
    EXPECT_EQ(data.WriteLegacyBlock(out.data(), 40, kVersion, 0, 1, nullptr, 0), 0);
    EXPECT_EQ(data.WriteLegacyBlock(nullptr, kFxMaxLegacyBlock, kVersion, 0, 1, nullptr, 0), 0);

    // Five parameters with seven keys of 1000 bytes come to 35000 bytes of values, so the block
    // exceeds the format's limit even though the buffer has the full permitted size.
    CFxData big;
    for (int id = 1; id <= 5; ++id) {
        std::vector<unsigned char> text(1000, 'a');
        auto p = NewParam(id, 11, 1000, text.data(), kFxDataKeyed);
        // Key 0 exists already, so inserting starts at index 1; the times 1/8 to 6/8 rise with the
        // index.
        for (int k = 1; k < 7; ++k)
            p->InsertKey(k, k / 8.0, text.data(), 0);
        big.AddParam(p.release());
    }
    EXPECT_GT(big.GetDataSize(nullptr, 0), kFxMaxLegacyBlock - 20);
    EXPECT_EQ(big.WriteLegacyBlock(out.data(), kFxMaxLegacyBlock, kVersion, 0, 1, nullptr, 0), 0);
}

// Each case damages a copy of a good block in one place and names the records that must still
// arrive. Reading stops at the first record that makes no sense or does not fit the bytes held,
// and the records before it stay applied.
TEST(FxData, MalformedLegacyBlocksAreReadSafely)
{
    const std::vector<unsigned char> good = WriteTypicalBlock();
    // Record offsets 20, 96 and 116: a double record takes 16 + 3 * 20 = 76 bytes and the colour
    // 16 + 4 = 20. Within a record the value length is at + 8 and the key count at + 12. The
    // offsets are constants, which lets the captureless lambdas below use them.
    const size_t first = 20, second = first + 16 + 3 * 20, third = second + 16 + 4;
    struct Case {
        const char* what;
        void (*forge)(std::vector<unsigned char>&);
        // The other codes: 1 drops the last byte, 2 keeps the 20-byte header alone, 3 keeps 19
        // bytes.
        size_t held; // 0: the whole block
        bool first, second, third; // records applied
    } cases[] = {
        { "intact", [](std::vector<unsigned char>&) {}, 0, true, true, true },
        { "count 0", [](std::vector<unsigned char>& b) { PutWord(b, 16, 0); }, 0, false, false, false },
        { "count 129", [](std::vector<unsigned char>& b) { PutWord(b, 16, 129); }, 0, false, false, false },
        { "negative count", [](std::vector<unsigned char>& b) { PutWord(b, 16, -1); }, 0, false, false, false },
        { "count above the records", [](std::vector<unsigned char>& b) { PutWord(b, 16, 100); }, 0, true, true, true },
        { "key count 0 stops the reading",
            [](std::vector<unsigned char>& b) { PutWord(b, second + 12, 0); }, 0, true, false, false },
        { "forged key count beyond the bytes held",
            [](std::vector<unsigned char>& b) { PutWord(b, second + 12, 128); }, 0, true, false, false },
        { "forged length beyond the bytes held",
            [](std::vector<unsigned char>& b) { PutWord(b, third + 8, 1024); }, 0, true, true, false },
        { "negative length", [](std::vector<unsigned char>& b) { PutWord(b, first + 8, -8); }, 0, false, false, false },
        { "data size is not used", [](std::vector<unsigned char>& b) { PutWord(b, 12, 7); }, 0, true, true, true },
        { "last record cut short", [](std::vector<unsigned char>&) {}, 1, true, true, false },
        { "header only", [](std::vector<unsigned char>&) {}, 2, false, false, false },
        { "shorter than a header", [](std::vector<unsigned char>&) {}, 3, false, false, false },
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = good;
        c.forge(bytes);
        size_t held = bytes.size();
        if (c.held == 1)
            held -= 1;
        else if (c.held == 2)
            held = 20;
        else if (c.held == 3)
            held = 19;
        // A new set with known defaults for each case, so a value equal to the stored one proves
        // that its record was applied.
        CFxData data;
        FillTypicalSet(data, 0, 0, "default");
        data.SetData(Held(bytes, held).get(), static_cast<int>(held), nullptr, 0);
        EXPECT_EQ(data.GetParam(1)->GetDouble(0) == 1.5, c.first) << c.what;
        EXPECT_EQ(*reinterpret_cast<uint32_t*>(data.GetValuePtr(2)) == 0xFF112233, c.second) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data.GetValuePtr(3))) == "stored", c.third) << c.what;
    }
}

// The version passed to the reader is an upper bound: an equal or lower one is accepted, and one
// step above rejects every record.
TEST(FxData, VersionAboveTheInstanceIsIgnoredWhole)
{
    struct Case {
        // Signed, which is why -5 counts as older and is applied.
        int32_t version;
        bool applied;
    } cases[] = { { kVersion, true }, { kVersion + 1, false }, { -5, true }, { 0, true } };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = WriteTypicalBlock();
        PutWord(bytes, 0, c.version);
        CFxData data;
        FillTypicalSet(data, 0, 0, "default");
        data.ReadLegacyBlock(bytes.data(), static_cast<int>(bytes.size()), kVersion, nullptr, 0);
        EXPECT_EQ(data.GetParam(1)->GetDouble(0) == 1.5, c.applied) << c.version;
    }
}

// Id 1 is a 4-byte word in the source but an 8-byte double in the receiver. The reader must step
// over that record by the record's own length, or it would miss the one for id 2.
TEST(FxData, RecordOfAnotherValueLengthIsSkippedAndReadingGoesOn)
{
    CFxData source;
    const uint32_t word = 5;
    source.AddParam(NewParam(1, 5, 0, &word).release());
    source.AddParam(NewParam(2, 5, 0, &word).release());
    std::vector<unsigned char> block(kFxMaxLegacyBlock);
    const int size = source.WriteLegacyBlock(block.data(), kFxMaxLegacyBlock, kVersion, 0, 1, nullptr, 0);

    CFxData data;
    FillTypicalSet(data, 0, 0, "default");
    data.SetData(Held(block, static_cast<size_t>(size)).get(), size, nullptr, 0);
    EXPECT_EQ(data.GetParam(1)->GetKeyCount(), 3) << "the 8-byte parameter refuses a 4-byte record";
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(data.GetValuePtr(2)), 5u);
}

TEST(FxData, FilterLimitsWhichRecordsApply)
{
    const std::vector<unsigned char> bytes = WriteTypicalBlock();
    CFxData data;
    FillTypicalSet(data, 0, 0, "default");
    // Names the last record, so the reader has to walk past two unselected ones to reach it.
    const int only[] = { 3 };
    data.SetData(bytes.data(), static_cast<int>(bytes.size()), only, 1);
    EXPECT_EQ(data.GetParam(1)->GetDouble(0), 0.0);
    EXPECT_STREQ(reinterpret_cast<char*>(data.GetValuePtr(3)), "stored");
}

// Records of a hand-made block: header words and `count` values of `length` bytes.
void AppendRecord(std::vector<unsigned char>& bytes, int id, int length, int count, unsigned char fill)
{
    // Record header order: id, a zero word, value length, key count. No times or handles follow,
    // only the values.
    const int32_t header[4] = { id, 0, length, count };
    const auto* h = reinterpret_cast<const unsigned char*>(header);
    bytes.insert(bytes.end(), h, h + 16);
    bytes.insert(bytes.end(), static_cast<size_t>(length * count), fill);
}

// With record headers the sizes are 16 + 1022 * 8 = 8192 and 16 + 814 * 5 = 4086. Three and two of
// them give 32748, and the 20-byte block header brings the total to 32768.
TEST(FxData, RecordEndingAtTheBlockLimitIsRead)
{
    // Three records of 8192 bytes and two of 4086 fill the 32768 bytes exactly.
    struct Record {
        int id, length, count;
    } records[] = { { 1, 1022, 8 }, { 2, 1022, 8 }, { 3, 1022, 8 }, { 4, 814, 5 }, { 5, 814, 5 } };
    std::vector<unsigned char> bytes(20, 0);
    for (const Record& r : records)
        AppendRecord(bytes, r.id, r.length, r.count, static_cast<unsigned char>('a' + r.id));
    ASSERT_EQ(bytes.size(), 32768u);
    PutWord(bytes, 0, kVersion);
    PutWord(bytes, 12, 32748);
    PutWord(bytes, 16, 5);

    // Once with exactly the block held and once with more, since the limit has to come from the
    // format and not only from the caller's size.
    for (size_t held : { size_t { 32768 }, size_t { 40000 } }) {
        std::vector<unsigned char> padded = bytes;
        if (held > bytes.size()) {
            // A sixth record beyond the format's limit is never read, whatever is held.
            PutWord(padded, 16, 6);
            AppendRecord(padded, 6, 8, 1, 'z');
            padded.resize(held, 0);
        }
        CFxData data;
        for (const Record& r : records) {
            std::vector<unsigned char> text(static_cast<size_t>(r.length), 0);
            // Each receiver starts with one key of zeros, so five keys filled with 'f' in
            // parameter 5 can only come from the last record.
            data.AddParam(NewParam(r.id, 11, r.length, text.data()).release());
        }
        const double zero = 0;
        data.AddParam(NewParam(6, 1, 8, &zero).release());
        data.SetData(Held(padded, held).get(), static_cast<int>(held), nullptr, 0);
        EXPECT_EQ(data.GetKeyCount(5), 5) << held;
        EXPECT_EQ(data.GetDataPtr(5, 4)[0], 'a' + 5) << held;
        EXPECT_EQ(data.GetKeyCount(6), 1) << held;
        // The key count alone would not tell, because the sixth record has one key as well; a byte
        // of 'z' here would mean it was read.
        EXPECT_EQ(data.GetParam(6)->GetDataPtr(0)[0], 0) << held;
    }
}

// SetDataCL discards the existing parameters and creates new ones from the block. Values of 8, 4
// and 200 bytes come back as types 1, 5 and 11.
TEST(FxData, RebuildFromBlockTypesParametersByTheirRecords)
{
    CFxData source;
    const double d = 0.5;
    const uint32_t w = 7;
    std::vector<unsigned char> text(200, 'q');
    text.back() = 0;
    source.AddParam(NewParam(4, 1, 8, &d, kFxDataInterpolate).release());
    source.AddParam(NewParam(5, 5, 4, &w).release());
    source.AddParam(NewParam(6, 11, 200, text.data(), kFxDataInterpolate).release());
    std::vector<unsigned char> block(kFxMaxLegacyBlock);
    const int size = source.WriteLegacyBlock(block.data(), kFxMaxLegacyBlock, kVersion, 0, 1, nullptr, 0);

    CFxData rebuilt;
    // A parameter the block does not contain, added to show that the old set is dropped and not
    // merged.
    rebuilt.AddParam(NewDoubleParam(99, { { 0, 0 } }).release());
    rebuilt.SetDataCL(Held(block, static_cast<size_t>(size)).get(), size);
    ASSERT_EQ(rebuilt.GetParamCount(), 3);
    EXPECT_EQ(rebuilt.GetParam(99), nullptr);
    EXPECT_EQ(rebuilt.GetParam(4)->GetDataType(), 1);
    EXPECT_EQ(rebuilt.GetParam(5)->GetDataType(), 5);
    EXPECT_EQ(rebuilt.GetParam(6)->GetDataType(), 11);
    EXPECT_EQ(*reinterpret_cast<double*>(rebuilt.GetValuePtr(4)), 0.5);
}

// Switches to a locale with a decimal comma and expects points in the texts all the same.
// setlocale returns null when that locale isn't installed; the test then runs in the current one.
// Only EXPECT is used, since a failing ASSERT would leave before the locale is put back.
TEST(FxData, TextOutputsIgnoreTheProcessLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    CFxData data;
    data.AddParam(NewDoubleParam(1, { { 0, 0.5 }, { 0.25, 2 } }, 0xFF7F3F00).release());
    const uint32_t colour = 0x00FF8000;
    data.AddParam(NewParam(2, 5, 0, &colour).release());
    const char text[16] = "O;";
    data.AddParam(NewParam(3, 11, 16, text).release());

    std::string out = "unset";
    // With 1 as first argument the second one is an index, so 0, 1 and 2 walk through the double,
    // the colour and the text.
    EXPECT_EQ(data.GetParameterData(1, 0, &out), 1);
    EXPECT_EQ(out, "0.500");
    EXPECT_EQ(data.GetParameterData(1, 1, &out), 1);
    // The colour word as a decimal number: 0x00FF8000 is 16744448.
    EXPECT_EQ(out, "16744448");
    EXPECT_EQ(data.GetParameterData(1, 2, &out), 1);
    EXPECT_EQ(out, "O;");
    // A failed lookup still writes "0" to the output, so callers must test the result to tell it
    // from a real zero.
    EXPECT_EQ(data.GetParameterData(1, 5, &out), 0);
    EXPECT_EQ(out, "0");
    EXPECT_EQ(data.GetParameterData(7, 0, &out), 0);
    EXPECT_EQ(data.GetParameterData(1, 0, nullptr), 0);

    // Channels count from the lowest byte of 0x00FF8000, each divided by 255: 0x00 gives 0.000,
    // 0x80 gives 128 / 255 = 0.502 and 0xFF gives 1.000.
    struct Colour {
        int channel;
        const char* text;
    } channels[] = { { 0, "0.000" }, { 1, "0.502" }, { 2, "1.000" }, { 3, "0.000" } };
    for (const Colour& c : channels) {
        EXPECT_EQ(data.GetParameterColor(2, c.channel, &out), 1);
        EXPECT_EQ(out, c.text) << c.channel;
    }

    std::string value, time, h0, h1, h2, h3;
    // Key 1 of the double at index 0. The four handle texts are the bytes of 0xFF7F3F00 from the
    // lowest up, over 255: 0x3F is 63 / 255 = 0.247 and 0x7F is 127 / 255 = 0.498.
    EXPECT_EQ(data.GetParameterDataKey(1, 0, 1, &value, &time, &h0, &h1, &h2, &h3), 1);
    EXPECT_EQ(value, "2.000");
    EXPECT_EQ(time, "0.250");
    EXPECT_EQ(h0, "0.000");
    EXPECT_EQ(h1, "0.247");
    EXPECT_EQ(h2, "0.498");
    EXPECT_EQ(h3, "1.000");
    // One missing output makes the whole call fail, yet the outputs that exist are set to "0".
    EXPECT_EQ(data.GetParameterDataKey(1, 0, 1, &value, nullptr, &h0, &h1, &h2, &h3), 0);
    EXPECT_EQ(value, "0");
    EXPECT_EQ(data.GetParameterDataKey(1, 0, 2, &value, &time, &h0, &h1, &h2, &h3), 0);

    EXPECT_EQ(data.GetParameterColorKey(2, 1, 0, &value, &time, &h0, &h1, &h2, &h3), 1);
    EXPECT_EQ(value, "0.502");
    EXPECT_EQ(h0, "0.498") << "a colour without handles reports the straight 0x7F bytes";
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
}

} // namespace
