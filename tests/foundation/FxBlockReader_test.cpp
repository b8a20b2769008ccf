/*
 * Checks that FxReadBlock takes apart a well-formed block and answers a damaged one with a result
 * code, and that the text and effect source inside come out only when their sizes hold up. Tests
 * build a sample block, often overwrite some of its bytes, and read it into an FxBlockView. The
 * view points into the block's own bytes, so the block has to stay alive and unmoved while the
 * view is used. A source record goes through FxReadSourceRecord before FxUnpackSourceRecord.
 */
#include "foundation/FxBlockReader.h"
#include "support/BlockSamples.h"

#include "foundation/FxZLib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A full-form block with a text payload and a 40-byte source area, as the engine writes one.
std::vector<unsigned char> BlockWithSource()
{
    // FxAppendSourceArea writes behind the payload in place, so the vector first grows to the
    // block limit and then shrinks to the new total, 256 + 9 + 40 = 305 bytes.
    std::vector<unsigned char> block = TextBlock("<Qivra/>");
    block.resize(FX_BLOCK_LIMIT);
    const std::string area(40, 's');
    FxAppendSourceArea(block.data(), area.data(), 40);
    block.resize(WordAt(block, TOTAL_SIZE));
    return block;
}

TEST(FxBlockReader, ReadsABlockTheEngineWrote)
{
    const std::vector<unsigned char> block = BlockWithSource();
    FxBlockView view;
    ASSERT_EQ(FxReadBlock(block.data(), block.size(), view), FX_BLOCK_OK);
    EXPECT_FALSE(view.shortForm);
    EXPECT_EQ(view.header.hostVersion, 100u);
    EXPECT_EQ(view.header.nameHash, GetFileNameHash("Sample"));
    EXPECT_EQ(view.header.totalSize, 256u + 9 + 40);
    EXPECT_EQ(FxGetEffectName(view.header), "[sys]Tests\\Sample");
    EXPECT_EQ(view.payload, block.data() + 256);
    // Eight characters of text take 9 bytes because the stored zero byte counts; the text read
    // back omits it.
    EXPECT_EQ(view.payloadSize, 9u);
    EXPECT_EQ(view.sourceArea, block.data() + 265);
    EXPECT_EQ(view.sourceAreaSize, 40u);
    std::string text;
    ASSERT_TRUE(FxGetPayloadText(view, text));
    EXPECT_EQ(text, "<Qivra/>");

    // The view is reused, so the read must set its payload size back to 0. An empty payload counts
    // as no text, not as empty text.
    const std::vector<unsigned char> bare = TextBlock("");  // header only
    ASSERT_EQ(bare.size(), 256u);
    ASSERT_EQ(FxReadBlock(bare.data(), bare.size(), view), FX_BLOCK_OK);
    EXPECT_EQ(view.payloadSize, 0u);
    EXPECT_FALSE(FxGetPayloadText(view, text));
}

TEST(FxBlockReader, RefusesForgedFullBlocks)
{
    // The untouched block has 305 bytes. Some sizes go one past the end: payload 50 gives 256 + 50
    // = 306, source area 41 gives 265 + 41 = 306. Others wrap: in 32 bits 265 + 0xFFFFFFF8 is 257,
    // which would look like a fit.
    const struct {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> forge;
        FxBlockResult result;
    } cases[] = {
        {"three bytes", [](auto& b) { b.resize(3); }, FX_BLOCK_TOO_SHORT},
        {"wrong magic", [](auto& b) { b[2] = 'Y'; }, FX_BLOCK_BAD_MAGIC},
        {"shorter than a short header", [](auto& b) { b.resize(127); }, FX_BLOCK_TOO_SHORT},
        {"shorter than a full header", [](auto& b) { b.resize(255); }, FX_BLOCK_TOO_SHORT},
        {"host version too high", [](auto& b) { PutWord(b, 12, 0x40000001); }, FX_BLOCK_BAD_VERSION},
        {"total below the header", [](auto& b) { PutWord(b, 4, 255); }, FX_BLOCK_BAD_SIZE},
        {"total longer than held", [](auto& b) { PutWord(b, 4, uint32_t(b.size() + 1)); }, FX_BLOCK_BAD_SIZE},
        {"total wrapped", [](auto& b) { PutWord(b, 4, 0xFFFFFFFF); }, FX_BLOCK_BAD_SIZE},
        {"cut short of its total", [](auto& b) { b.pop_back(); }, FX_BLOCK_BAD_SIZE},
        {"payload past the total", [](auto& b) { PutWord(b, 44, 9 + 41); }, FX_BLOCK_BAD_PAYLOAD},
        {"payload wrapping 32 bits", [](auto& b) { PutWord(b, 44, 0xFFFFFF00); }, FX_BLOCK_BAD_PAYLOAD},
        {"source area past the total", [](auto& b) { PutWord(b, 52, 41); }, FX_BLOCK_BAD_SOURCE},
        {"source area wrapping 32 bits", [](auto& b) { PutWord(b, 52, 0xFFFFFFF8); }, FX_BLOCK_BAD_SOURCE},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> block = BlockWithSource();
        c.forge(block);
        // Held in a buffer of exactly its size, so any read past it is caught.
        std::vector<unsigned char> held(block);
        FxBlockView view;
        EXPECT_EQ(FxReadBlock(held.data(), held.size(), view), c.result) << c.what;
        // A refused block leaves the payload pointer null, so no address into the rejected bytes
        // gets out.
        EXPECT_EQ(view.payload, nullptr) << c.what;
    }
    FxBlockView view;
    EXPECT_EQ(FxReadBlock(nullptr, 300, view), FX_BLOCK_NULL);
}

TEST(FxBlockReader, SourceAreaSizeCountsOnlyWithItsFlag)
{
    std::vector<unsigned char> block = TextBlock("<Qivra/>");
    PutWord(block, SOURCE_AREA_SIZE, 0xFFFFFFFF);  // stale word, flag 0x002 clear
    FxBlockView view;
    ASSERT_EQ(FxReadBlock(block.data(), block.size(), view), FX_BLOCK_OK);
    EXPECT_EQ(view.sourceArea, nullptr);
    EXPECT_EQ(view.sourceAreaSize, 0u);
}

TEST(FxBlockReader, CompressedTextLengthIsCheckedBeforeUse)
{
    const std::string text = "<Qivra>" + std::string(30000, 'p') + "</Qivra>";
    const std::vector<unsigned char> block = TextBlock(text);
    // Bit 0x20 marks a compressed payload. For raw text the length word is ignored, and the cases
    // below would test nothing.
    ASSERT_EQ(WordAt(block, FLAGS), 0x031u);
    const uint32_t stored = WordAt(block, PAYLOAD_SIZE);
    // Deflate expands at most about 1032 to 1, so a length above stored x 1032 can be refused
    // without unpacking. 0xFFFFFFFF plus one for a zero byte would wrap to 0. A length too large
    // by 100 passes, and the text still has its true size.
    const struct {
        uint32_t textLength;
        bool unpacks;
    } cases[] = {
        {uint32_t(text.size()), true},
        {uint32_t(text.size() + 100), true},  // the text ends where the stream does
        {uint32_t(text.size() - 1), false},   // the stream holds more than stated
        {stored * 1032 + 1, false},           // no stream of that size unpacks to this
        {0xFFFFFFFF, false},                  // would wrap the buffer size
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> forged(block);
        PutWord(forged, TEXT_LENGTH, c.textLength);
        FxBlockView view;
        // Reading the block accepts any of these text lengths; the check belongs to
        // FxGetPayloadText.
        ASSERT_EQ(FxReadBlock(forged.data(), forged.size(), view), FX_BLOCK_OK);
        std::string back;
        EXPECT_EQ(FxGetPayloadText(view, back), c.unpacks) << c.textLength;
        EXPECT_EQ(back, c.unpacks ? text : "") << c.textLength;
    }

    // Flips bits in the middle of the stream and leaves the header alone, so the block still reads
    // and only unpacking can notice.
    std::vector<unsigned char> damaged(block);
    damaged[256 + stored / 2] ^= 0x5A;
    FxBlockView view;
    ASSERT_EQ(FxReadBlock(damaged.data(), damaged.size(), view), FX_BLOCK_OK);
    std::string back;
    EXPECT_FALSE(FxGetPayloadText(view, back));
}

TEST(FxBlockReader, RawTextWithoutZeroByteStopsAtThePayloadEnd)
{
    std::vector<unsigned char> block = TextBlock("<Qivra/>");
    block.back() = '!';                                     // the stored zero byte replaced
    PutWord(block, TEXT_LENGTH, 0xFFFFFFFF);        // and a raw length never trusted
    FxBlockView view;
    ASSERT_EQ(FxReadBlock(block.data(), block.size(), view), FX_BLOCK_OK);
    std::string text;
    // With the closing zero gone, the stored size of 9 bounds the text, so all nine bytes come
    // back.
    ASSERT_TRUE(FxGetPayloadText(view, text));
    EXPECT_EQ(text, "<Qivra/>!");
}

// A short-form block: 128-byte header, the payload, then the bytes given as `tail`.
std::vector<unsigned char> ShortBlock(uint32_t flags, const std::string& payload, const std::string& tail)
{
    // Sets the magic at 0, flags at 8, host version at 12 and payload size at 44. The total at 4
    // stays zero, and the short form is still accepted.
    std::vector<unsigned char> block(128);
    PutWord(block, 0, kFxFileMagic);
    PutWord(block, 8, flags);
    PutWord(block, 12, 2);
    PutWord(block, 44, uint32_t(payload.size()));
    block.insert(block.end(), payload.begin(), payload.end());
    block.insert(block.end(), tail.begin(), tail.end());
    return block;
}

// Builds a source record: a 20-byte head with the marker 1 at 0, flags at 4 (1 for a packed
// stream, 0 for raw text), the stored size at 12 and the unpacked size at 16, then the bytes. The
// unpacked size is a parameter so that a test can state a false one.
std::string Record(uint32_t flags, const std::string& bytes, uint32_t uncompressed)
{
    std::vector<unsigned char> record(20);
    PutWord(record, 0, 1);
    PutWord(record, 4, flags);
    PutWord(record, 12, uint32_t(bytes.size()));
    PutWord(record, 16, uncompressed);
    return std::string(record.begin(), record.end()) + bytes;
}

// Compresses the text and XORs the first four bytes with the compressed length, low byte first. A
// length of 0x22 changes only the first byte, since its other three bytes are zero.
std::string XoredStream(const std::string& text)
{
    std::string stream(FxCompressBound(unsigned(text.size())), '\0');
    unsigned length = unsigned(stream.size());
    FxCompress(reinterpret_cast<unsigned char*>(stream.data()), &length,
        reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()));
    stream.resize(length);
    for (int i = 0; i < 4; ++i)
        stream[i] = static_cast<char>(stream[i] ^ (length >> (8 * i)));
    return stream;
}

TEST(FxBlockReader, ShortFormFindsItsSourceRecord)
{
    const std::string effect = "technique T { pass P { } }";
    const std::string xml = "<Qivra/>";
    // The record starts where the payload ends, at 128 + 9 = 137 after the text. A parameter block
    // is a 20-byte head, with its data size at offset 12, and the data: 20 + 3 = 23 bytes here,
    // stated because the literal contains zeros.
    const struct {
        const char* what;
        uint32_t flags;
        std::string payload;
        std::string record;
    } cases[] = {
        {"raw record after text", 0x012, xml + '\0', Record(0, effect, uint32_t(effect.size()))},
        {"packed record after text", 0x01A, xml + '\0', Record(1, XoredStream(effect), uint32_t(effect.size()))},
        {"record after a parameter block", 0x000,
            std::string("\x01\0\0\0\x01\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0abc", 23),
            Record(0, effect, uint32_t(effect.size()))},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> block = ShortBlock(c.flags, c.payload, c.record);
        FxBlockView view;
        ASSERT_EQ(FxReadBlock(block.data(), block.size(), view), FX_BLOCK_OK) << c.what;
        EXPECT_TRUE(view.shortForm);
        EXPECT_EQ(view.payload, block.data() + 128);
        // The header kept is the block's 128 bytes followed by 128 zero bytes.
        std::vector<unsigned char> kept(sizeof view.header);
        std::memcpy(kept.data(), &view.header, kept.size());
        EXPECT_TRUE(std::equal(kept.begin(), kept.begin() + 128, block.begin()));
        EXPECT_EQ(std::count(kept.begin() + 128, kept.end(), 0), 128);
        ASSERT_EQ(view.sourceRecord, block.data() + 128 + c.payload.size()) << c.what;
        FxSourceRecord record;
        ASSERT_TRUE(FxReadSourceRecord(view.sourceRecord, view.sourceRecordAvailable, record)) << c.what;
        std::string text;
        // The flag in the block header, not in the record, tells whether the start of the stream
        // was XORed.
        ASSERT_TRUE(FxUnpackSourceRecord(record, view.header.flags & FX_BLOCK_SOURCE_XOR, text)) << c.what;
        EXPECT_EQ(text, effect) << c.what;
    }
}

TEST(FxBlockReader, ShortFormRefusesWhatItDoesNotHold)
{
    std::vector<unsigned char> block = ShortBlock(0x012, "<Qivra/>", "");
    // The block holds 128 + 8 = 136 bytes, and a payload of 9 would end at 137.
    PutWord(block, 44, 9);  // one byte more than held
    FxBlockView view;
    EXPECT_EQ(FxReadBlock(block.data(), block.size(), view), FX_BLOCK_BAD_PAYLOAD);

    // A parameter block shorter than its own 20-byte header.
    block = ShortBlock(0x000, std::string(19, '\0'), "");
    EXPECT_EQ(FxReadBlock(block.data(), block.size(), view), FX_BLOCK_BAD_PAYLOAD);

    // A parameter block whose data size reaches past the bytes held has no record.
    std::string legacy(20, '\0');
    // Head and stated data need 20 + 50 = 70 bytes, but 20 + 49 = 69 are held. The block still
    // reads because its payload size of 20 fits; only the record is absent.
    legacy[4] = 1;
    legacy[12] = 50;
    block = ShortBlock(0x000, legacy, std::string(49, 'd'));
    ASSERT_EQ(FxReadBlock(block.data(), block.size(), view), FX_BLOCK_OK);
    EXPECT_EQ(view.sourceRecord, nullptr);
}

TEST(FxBlockReader, RefusesForgedSourceRecords)
{
    const std::string effect = "technique T { pass P { } }";
    const std::string stream = XoredStream(effect);
    // The two results are kept apart: FxReadSourceRecord compares the stored size with the bytes
    // held, whereas a false unpacked size shows only in FxUnpackSourceRecord.
    const struct {
        const char* what;
        std::string record;
        size_t cut;  // bytes dropped from the end of what is held
        bool reads;
        bool unpacks;
    } cases[] = {
        {"well formed", Record(1, stream, uint32_t(effect.size())), 0, true, true},
        {"cut inside its bytes", Record(1, stream, uint32_t(effect.size())), 1, false, false},
        {"cut inside the record", Record(1, stream, uint32_t(effect.size())).substr(0, 19), 0, false, false},
        {"raw text longer than stored", Record(0, effect, uint32_t(effect.size() + 1)), 0, true, false},
        {"wrapping uncompressed size", Record(1, stream, 0xFFFFFFFF), 0, true, false},
        {"text shorter than its stream", Record(1, stream, uint32_t(effect.size() - 1)), 0, true, false},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> held(c.record.begin(), c.record.end() - c.cut);
        FxSourceRecord record;
        ASSERT_EQ(FxReadSourceRecord(held.data(), held.size(), record), c.reads) << c.what;
        std::string text;
        // Runs after a failed read too, when the record must not unpack.
        EXPECT_EQ(FxUnpackSourceRecord(record, true, text), c.unpacks) << c.what;
    }

    std::string wrongMarker = Record(1, stream, uint32_t(effect.size()));
    wrongMarker[0] = 2;
    std::string huge = Record(1, stream, uint32_t(effect.size()));
    // Byte 14 is the third byte of the stored size at 12, so setting it adds 0x10000. The call
    // below states 0x20000 bytes more than the string has, enough to cover that, so the refusal
    // must come from the size itself.
    huge[14] = 1;  // stored size 0x10000 + length
    for (const std::string& forged : {wrongMarker, huge}) {
        FxSourceRecord record;
        EXPECT_FALSE(FxReadSourceRecord(forged.data(), forged.size() + 0x20000, record));
    }
}

} // namespace
