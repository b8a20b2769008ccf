/*
 * Checks the byte layout of an effect block: a 256-byte header, the payload text behind it and an
 * optional area of source records behind that. Headers are filled through the struct, copied into
 * a byte vector and read back as 32-bit words at fixed offsets, so a moved field fails even if
 * writer and reader still agree with each other. Other tests take texts the whole way, from
 * storing or packing to reading them back. The payload is stored before a source area is appended,
 * because the area begins where the payload ends.
 */
#include "foundation/FxBlock.h"
#include "foundation/FxBlockReader.h"
#include "support/BlockSamples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The hash covers the name after the last separator of either kind. A path that ends in a
// backslash leaves an empty name, which hashes to 0 just as an empty or null path does.
TEST(FxBlock, NameHashOfFileNames)
{
    const struct {
        const char* path;
        uint32_t hash;
    } cases[] = {
        {"abc", 0x3025F862},
        {"\xE9", 0xFFFFFFE9},         // the byte counts as -23
        {"x\\abc", 0x3025F862},       // only the name after the last backslash
        {"a\\b\\abc", 0x3025F862},
        {"\\abc", 0xE898FD06},        // a backslash at index 0 is part of the name
        {"/opt/fx/abc", 0x3025F862},  // a path given with '/' names the same effect
        {"x/y\\abc", 0x3025F862},
        {"x\\y/abc", 0x3025F862},
        {"x\\", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileNameHash(c.path), c.hash) << (c.path ? c.path : "(null)");
}

TEST(FxBlock, CheckSumWeightsBytesByIndex)
{
    // Each byte is multiplied by its index: 0 * 97 + 1 * 98 + 2 * 99 = 296.
    EXPECT_EQ(CalcEffectCheckSum("abc", 3), 296u);
    EXPECT_EQ(CalcEffectCheckSum("z", 1), 0u);  // the first byte never counts
    EXPECT_EQ(CalcEffectCheckSum("abc", 0), 0u);
    EXPECT_EQ(CalcEffectCheckSum(nullptr, 3), 0u);
    // Bytes have to count as 255 and not as -1: 255 times the sum of 0 to 99999 is 1274987250000,
    // which leaves 0xDB298150 modulo 2^32.
    const std::vector<unsigned char> high(100000, 0xFF);
    EXPECT_EQ(CalcEffectCheckSum(high.data(), 100000), 0xDB298150u);  // wraps modulo 2^32
}

TEST(FxBlock, BuiltHeaderHasItsWordsAtTheirOffsets)
{
    tagFX_FILE_HEADER header;
    // Garbage goes in first, so the zeros expected below in words this test never sets show that
    // they are cleared and not just left over.
    std::memset(&header, 0xAA, sizeof header);
    FxInitBlockHeader(&header);
    header.flags = FX_BLOCK_MULTI_FX;
    header.hostVersion = 100;
    header.effectType = 16;
    header.mediaCaps = 3;
    header.tilingCaps = 128;
    header.nameHash = 0x3025F862;
    header.effectId = 77;
    FxSetEffectName(&header, "[sys]Blur", "fx\\Soft");
    std::vector<unsigned char> block(FX_BLOCK_LIMIT, 0xAA);
    std::memcpy(block.data(), &header, sizeof header);
    const std::string text = "<Qivra/>";
    // Eight characters and the terminating zero make 9 stored bytes. The block was filled with
    // 0xAA, so that zero has to be written by the call.
    ASSERT_EQ(FxStorePayload(block.data(), text.data(), text.size(), false), 9);

    EXPECT_EQ(std::memcmp(block.data(), "EFX", 4), 0);
    // The flags word 0x211 is the flag set above together with the 0x011 that storing raw text
    // adds. Offsets 44 and 48 both hold 9, because raw text counts its zero in the stored size and
    // in the text length.
    const struct {
        size_t offset;
        uint32_t value;
    } words[] = {
        {0, 0x00584645}, {4, 256 + 9}, {8, 0x211}, {12, 100}, {16, 16}, {20, 3}, {24, 128},
        {28, 0}, {32, 0}, {36, 0x3025F862}, {40, 0}, {44, 9}, {48, 9}, {52, 0}, {56, 0}, {60, 77},
    };
    // Little-endian reading turns the bytes 'E', 'F', 'X', 0 into 0x00584645.
    for (const auto& w : words)
        EXPECT_EQ(WordAt(block, w.offset), w.value) << "offset " << w.offset;
    // The folder part of the second argument is dropped: "fx\Soft" adds only "Soft" to the name.
    EXPECT_STREQ(reinterpret_cast<const char*>(&block[64]), "[sys]Blur\\Soft");
    EXPECT_EQ(std::memcmp(&block[256], "<Qivra/>", 9), 0);
    for (size_t i = 192; i < 256; ++i)
        ASSERT_EQ(block[i], 0) << "reserved byte " << i;
}

TEST(FxBlock, EffectNameIsCutAt126Characters)
{
    tagFX_FILE_HEADER header;
    std::memset(&header, 0x55, sizeof header);
    const std::string folder(100, 'f');
    const std::string file(39, 'n');  // folder, backslash and name: 140 characters
    FxSetEffectName(&header, folder.c_str(), ("a\\b\\" + file).c_str());
    // The cut keeps the 100 letters of the folder, the backslash and 25 of the 39 letters of the
    // file name.
    const std::string expected = (folder + "\\" + file).substr(0, 126);
    std::vector<unsigned char> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[64])), expected);
    // The field spans bytes 64 to 191, so even the longest name is followed by two zero bytes. The
    // 0x55 fill shows that they are written.
    for (size_t i = 64 + 126; i < 192; ++i)
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_EQ(bytes[192], 0x55);  // nothing written past the field
    EXPECT_EQ(FxGetEffectName(header), expected.c_str());

    FxSetEffectName(&header, "[sys]Blur", "/opt/effects/Soft");
    EXPECT_STREQ(FxGetEffectName(header), "[sys]Blur\\Soft");

    // Reading must stop at the end of the 128-byte field when it holds no zero.
    std::memset(header.effectName, 'z', sizeof header.effectName);  // no zero byte from outside
    EXPECT_EQ(FxGetEffectName(header).GetLength(), 128);
}

TEST(FxBlock, PayloadIsStoredRawOrCompressedBySize)
{
    // Each pair of lengths sits on both sides of a limit: compression begins at 24576 characters,
    // or above 15744 when small blocks are asked for. The last case shows that 15745 stays raw
    // without that request.
    const struct {
        size_t length;
        bool smallBlocks;
        uint32_t flags;
    } cases[] = {
        {24575, false, 0x011},
        {24576, false, 0x031},
        {15744, true, 0x011},  // 15744 + 256 = 16000 still fits a small block
        {15745, true, 0x031},
        {15745, false, 0x011},
    };
    for (const auto& c : cases) {
        const std::string text = NoisyText(c.length);
        std::vector<unsigned char> block = TextBlock("");
        block.resize(FX_BLOCK_LIMIT);
        const int stored = FxStorePayload(block.data(), text.data(), text.size(), c.smallBlocks);
        SCOPED_TRACE(c.length);
        EXPECT_EQ(WordAt(block, FLAGS), c.flags);
        EXPECT_EQ(WordAt(block, PAYLOAD_SIZE), uint32_t(stored));
        EXPECT_EQ(WordAt(block, TOTAL_SIZE), 256u + stored);
        // Raw text counts its terminating zero in both sizes. A compressed payload records the
        // plain length without it, and only the stored size tells how long the stream is.
        if (c.flags == 0x011) {
            EXPECT_EQ(stored, int(c.length + 1));
            EXPECT_EQ(WordAt(block, TEXT_LENGTH), c.length + 1);
        } else {
            EXPECT_EQ(WordAt(block, TEXT_LENGTH), c.length);
        }
        FxBlockView view;
        // The block is cut to its used bytes, so the reader has to manage with exactly the size
        // the header states.
        block.resize(256 + stored);
        ASSERT_EQ(FxReadBlock(block.data(), block.size(), view), FX_BLOCK_OK);
        std::string back;
        ASSERT_TRUE(FxGetPayloadText(view, back));
        EXPECT_TRUE(back == text);
    }
}

TEST(FxBlock, TextThatDoesNotFitLeavesNoPayload)
{
    const std::string text = NoisyText(90000);  // its stream exceeds 65272 bytes
    std::vector<unsigned char> block = TextBlock("");
    block.resize(FX_BLOCK_LIMIT);
    // Words left over from a header the block was copied from must not survive.
    PutWord(block, FLAGS, FX_BLOCK_MULTI_FX | 0x031);
    PutWord(block, PAYLOAD_SIZE, 500);
    PutWord(block, TEXT_LENGTH, 700);
    PutWord(block, TOTAL_SIZE, 756);
    // A failed store returns 0 and clears the payload bits and counts, but leaves the unrelated
    // flag alone. The total falls back to the bare 256-byte header.
    EXPECT_EQ(FxStorePayload(block.data(), text.data(), text.size(), false), 0);
    EXPECT_EQ(WordAt(block, FLAGS), FX_BLOCK_MULTI_FX);
    EXPECT_EQ(WordAt(block, PAYLOAD_SIZE), 0u);
    EXPECT_EQ(WordAt(block, TEXT_LENGTH), 0u);
    EXPECT_EQ(WordAt(block, TOTAL_SIZE), 256u);
}

TEST(FxBlock, SourceAreaIsAppendedOnlyBelow64KB)
{
    // Header, 8 further bytes, payload and area must stay below 65536 together: with a payload of
    // 1000, an area of 64271 fits and 64272 does not.
    EXPECT_TRUE(FxSourceAreaFits(1000, 0x10000 - 256 - 8 - 1000 - 1));
    EXPECT_FALSE(FxSourceAreaFits(1000, 0x10000 - 256 - 8 - 1000));
    // A 32-bit sum would wrap here to 262 and seem to fit.
    EXPECT_FALSE(FxSourceAreaFits(0xFFFFFFFF, 0xFFFFFFFF));

    std::vector<unsigned char> block = TextBlock("<Qivra/>");
    block.resize(FX_BLOCK_LIMIT);
    const std::string area(40, 's');
    FxAppendSourceArea(block.data(), area.data(), 40);
    // Appending adds bit 0x002 to the 0x011 of the raw payload. The area starts directly behind
    // the 9 payload bytes, at offset 265.
    EXPECT_EQ(WordAt(block, FLAGS), 0x013u);
    EXPECT_EQ(WordAt(block, SOURCE_AREA_SIZE), 40u);
    EXPECT_EQ(WordAt(block, TOTAL_SIZE), 256u + 9 + 40);
    EXPECT_EQ(std::memcmp(&block[256 + 9], area.data(), 40), 0);
}

TEST(FxBlock, SourceSlotsRoundTripThroughXorAndZlib)
{
    const std::string effect = "technique Main { pass P0 { } }\n" + NoisyText(3000);
    const std::string extra = "// second source text\n";
    // Slot 1 stays empty, so the records must carry the slot they came from and not their position
    // in the area.
    FxSourceSlot slots[FX_SOURCE_SLOTS];
    ASSERT_TRUE(FxPackSourceSlot(effect.data(), unsigned(effect.size()), slots[0]));
    ASSERT_TRUE(FxPackSourceSlot(extra.data(), unsigned(extra.size()), slots[2]));
    const uint32_t stored0 = uint32_t(slots[0].stored.size());
    const uint32_t stored2 = uint32_t(slots[2].stored.size());
    // Each record is 20 bytes of words followed by its stream, hence 40 for two records.
    ASSERT_EQ(FxSourceAreaSize(slots), 40 + stored0 + stored2);

    tagFX_FILE_HEADER written;
    FxInitBlockHeader(&written);
    std::vector<unsigned char> area(FxSourceAreaSize(slots));
    FxWriteSourceArea(slots, area.data(), &written);
    std::vector<unsigned char> header(sizeof written);
    std::memcpy(header.data(), &written, sizeof written);
    // Slots 0 and 2 set the bits 1 and 4.
    EXPECT_EQ(WordAt(header, SOURCE_MASK), 0x5u);
    EXPECT_EQ(WordAt(header, SOURCE_AREA_SIZE), area.size());
    EXPECT_EQ(WordAt(header, SOURCE_SIZE), effect.size() + extra.size());
    // The checksum is the sum over the plain texts, not over the compressed streams.
    EXPECT_EQ(WordAt(header, SOURCE_CHECKSUM),
        CalcEffectCheckSum(effect.data(), unsigned(effect.size())) + CalcEffectCheckSum(extra.data(), unsigned(extra.size())));

    // Record words, and the stream's first word stored XOR-ed with the stored size.
    const uint32_t first[] = {1, 1, 1, stored0, uint32_t(effect.size())};
    // The third word is the bit of the slot, 1 << 2 = 4 here. The top bit of the second word marks
    // the last record.
    const uint32_t second[] = {1, 0x80000001, 4, stored2, uint32_t(extra.size())};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(WordAt(area, 4 * i), first[i]) << i;
        EXPECT_EQ(WordAt(area, 20 + stored0 + 4 * i), second[i]) << i;
    }
    const std::vector<unsigned char> plain(slots[0].stored.begin(), slots[0].stored.end());
    // Only the first four bytes of the stream are changed, and only in the written area: the slot
    // keeps its plain stream, which serves as the reference here.
    EXPECT_EQ(WordAt(area, 20), WordAt(plain, 0) ^ stored0);
    EXPECT_EQ(std::memcmp(&area[24], slots[0].stored.data() + 4, stored0 - 4), 0);

    FxSourceRecord record;
    std::string text;
    ASSERT_TRUE(FxReadSourceRecord(area.data(), area.size(), record));
    EXPECT_FALSE(FxUnpackSourceRecord(record, false, text));  // the XOR must be undone first
    ASSERT_TRUE(FxUnpackSourceRecord(record, true, text));
    EXPECT_EQ(text, effect);
    // The next record begins after the 20 bytes of words and the stream of the first one.
    ASSERT_TRUE(FxReadSourceRecord(&area[20 + stored0], area.size() - 20 - stored0, record));
    ASSERT_TRUE(FxUnpackSourceRecord(record, true, text));
    EXPECT_EQ(text, extra);
}

TEST(FxBlock, OnlySlotZeroPresentGivesMaskOneAndLastFlag)
{
    const std::string effect = "float4 main() : COLOR { return 0; }";
    FxSourceSlot slots[FX_SOURCE_SLOTS];
    ASSERT_TRUE(FxPackSourceSlot(effect.data(), unsigned(effect.size()), slots[0]));
    tagFX_FILE_HEADER written;
    FxInitBlockHeader(&written);
    std::vector<unsigned char> area(FxSourceAreaSize(slots));
    FxWriteSourceArea(slots, area.data(), &written);
    std::vector<unsigned char> header(sizeof written);
    std::memcpy(header.data(), &written, sizeof written);
    EXPECT_EQ(WordAt(header, SOURCE_MASK), 1u);
    EXPECT_EQ(WordAt(header, SOURCE_AREA_SIZE), 20 + slots[0].stored.size());
    // A single record is also the last one, so the top bit is set on it.
    EXPECT_EQ(WordAt(area, 4), 0x80000001u);

    FxSourceSlot empty;
    EXPECT_FALSE(FxPackSourceSlot(nullptr, 10, empty));
    EXPECT_FALSE(FxPackSourceSlot(effect.data(), 0, empty));
}

} // namespace
