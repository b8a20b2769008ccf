#include "foundation/FxBlockWriter.h"

#include "foundation/FxBlock.h"
#include "foundation/FxBlockReader.h"
#include "foundation/FxRandom.h"
#include "foundation/FxZLib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

uint32_t Word(const Bytes& bytes, size_t offset) { return FxHeaderWord(bytes.data(), offset); }
void SetWord(Bytes& bytes, size_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }

enum : size_t { TOTAL = 4, FLAGS = 8, STORED = 44, TEXT_LENGTH = 48, EXTRA = 52 };

// Padding characters: a repeating phrase (compresses well) or letters and digits drawn from
// the seeded generator (compresses to about three quarters).
std::string Filler(size_t length, bool noisy)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string text(length, ' ');
    FxSrand(2718);
    for (size_t i = 0; i < length; ++i)
        text[i] = noisy ? alphabet[FxRand() % 62] : "Quiet glass "[i % 12];
    return text;
}

std::string Markup(size_t padding, bool noisy)
{
    return "<Qivra><Effect><Globals/><Parameters><Pad Type=\"text\" v=\"" + Filler(padding, noisy)
        + "\"/></Parameters></Effect></Qivra>";
}

// An effect description whose printed text is exactly `length` bytes.
void Describe(CFxXML& doc, size_t length, bool noisy)
{
    CFxXML probe;
    probe.Load(Markup(0, false).c_str());
    std::string text;
    const size_t bare = probe.GetText(&text);
    ASSERT_GE(length, bare);
    doc.Load(Markup(length - bare, noisy).c_str());
    ASSERT_EQ(doc.GetText(&text), length);
}

size_t CompressedSize(size_t length)
{
    CFxXML doc;
    Describe(doc, length, true);
    std::string text;
    doc.GetText(&text);
    Bytes packed(FxCompressBound(unsigned(text.size())));
    unsigned capacity = unsigned(packed.size());
    EXPECT_EQ(FxCompress(packed.data(), &capacity, reinterpret_cast<const unsigned char*>(text.data()),
                  unsigned(text.size())),
        0);
    return capacity;
}

// The length of a noisy description that compresses to exactly `target` bytes.
size_t NoisyLengthCompressingTo(size_t target)
{
    static std::map<size_t, size_t> found;
    if (found.count(target))
        return found[target];
    size_t low = 60000, high = 100000;
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (CompressedSize(middle) < target)
            low = middle + 1;
        else
            high = middle;
    }
    for (size_t length = low > 40 ? low - 40 : 0; length < low + 40; ++length)
        if (CompressedSize(length) == target)
            return found[target] = length;
    ADD_FAILURE() << "no description compresses to " << target << " bytes";
    return 0;
}

// A template block in a 64 KiB area: an effect's header, a short raw payload and, behind it,
// `extraHeld` bytes of extra block; its word at 52 says `extraWord`.
Bytes Template(uint32_t flags, uint32_t extraWord, size_t extraHeld)
{
    tagFX_FILE_HEADER header;
    FxInitBlockHeader(&header);
    header.flags = flags;
    header.hostVersion = 100;
    header.effectType = 16;
    header.tilingCaps = 1;
    header.nameHash = GetFileNameHash("Glass");
    header.effectId = 77;
    FxSetEffectName(&header, "[sys]Transitions", "fx\\Glass");
    header.payloadStoredSize = header.payloadTextLength = 9;
    header.sourceAreaSize = extraWord;
    header.totalSize = uint32_t(256 + 9 + extraHeld);
    Bytes area(FX_TEMPLATE_AREA, 0);
    std::memcpy(area.data(), &header, sizeof header);
    std::memcpy(area.data() + 256, "old text", 9);
    for (size_t i = 0; i < extraHeld; ++i)
        area[256 + 9 + i] = static_cast<unsigned char>(i * 7 + 1);
    return area;
}

// The written block reads back through the strict block reader with the document's text,
// and keeps every header word of the template but the four the writer owns.
void ExpectReadsBack(const Bytes& block, int total, CFxXML& doc, const Bytes& templ)
{
    FxBlockView view;
    ASSERT_EQ(FxReadBlock(block.data(), size_t(total), view), FX_BLOCK_OK);
    std::string text, expected;
    doc.GetText(&expected);
    ASSERT_TRUE(FxGetPayloadText(view, text));
    EXPECT_EQ(text, expected);
    for (size_t offset = 0; offset < 256; offset += 4) {
        if (offset != TOTAL && offset != FLAGS && offset != STORED && offset != TEXT_LENGTH) {
            EXPECT_EQ(Word(block, offset), Word(templ, offset)) << "header word at " << offset;
        }
    }
}

TEST(UpdateData, WritesBlocksTheEngineReadsBack)
{
    const size_t at65272 = NoisyLengthCompressingTo(FX_COMPRESSED_PAYLOAD_MAX);
    ASSERT_GT(at65272, 0u);
    const struct {
        const char* name;
        size_t textLength;
        bool noisy;
        uint32_t templFlags;
        uint32_t extra;         // template's word 52 and the bytes it holds
        int total;              // expected result; 0 for a refusal
        uint32_t stored;        // expected stored size; 0: compressed, checked by reading back
        uint32_t flags;         // expected flags word
    } cases[] = {
        { "32767 bytes stay raw", 32767, false, 0x131, 0, 256 + 32768, 32768, 0x111 },
        { "32768 bytes are compressed", 32768, false, 0x111, 0, -1, 0, 0x131 },
        { "without 0x02 the extra word is ignored", 1000, false, 0x131, 4000, 256 + 1001, 1001, 0x111 },
        { "extra block appended", 1000, false, 0x133, 4000, 256 + 1001 + 4000, 1001, 0x113 },
        { "extra block up to 65528", 30000, false, 0x013, 65528 - 256 - 30001, 65528, 30001, 0x013 },
        { "extra block one past 65528 dropped", 30000, false, 0x013, 65528 - 256 - 30000, 256 + 30001, 30001, 0x011 },
        { "compressed payload of 65272", at65272, true, 0x111, 0, 65528, 65272, 0x131 },
        { "65272 leaves no room for an extra block", at65272, true, 0x113, 1, 65528, 65272, 0x131 },
        { "compressed payload of 65273 refused", 0, true, 0x111, 0, 0, 0, 0 },
        { "incompressible text refused", 100000, true, 0x111, 0, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t length = c.textLength;
        if (length == 0)
            length = NoisyLengthCompressingTo(FX_COMPRESSED_PAYLOAD_MAX + 1);
        CFxXML doc;
        Describe(doc, length, c.noisy);
        const Bytes templ = Template(c.templFlags, c.extra, c.extra);
        Bytes block(FX_WRITTEN_BLOCK_MAX, 0xCD);
        const int total = UpdateData(block.data(), templ.data(), &doc);
        if (c.total == 0) {
            EXPECT_EQ(total, 0);
            EXPECT_EQ(block, Bytes(FX_WRITTEN_BLOCK_MAX, 0xCD)) << "the caller's buffer was written";
            continue;
        }
        if (c.total > 0) {
            EXPECT_EQ(total, c.total);
        }
        ASSERT_GT(total, 256);
        EXPECT_EQ(Word(block, TOTAL), uint32_t(total));
        EXPECT_EQ(Word(block, FLAGS), c.flags);
        EXPECT_EQ(Word(block, EXTRA), c.extra);
        // Raw text counts its terminating zero, compressed text does not.
        EXPECT_EQ(Word(block, TEXT_LENGTH), (c.flags & 0x20) ? length : length + 1);
        if (c.stored) {
            EXPECT_EQ(Word(block, STORED), c.stored);
        }
        if (c.flags & 0x02) {
            const size_t at = 256 + Word(block, STORED);
            EXPECT_EQ(size_t(total), at + c.extra);
            EXPECT_TRUE(std::equal(block.begin() + at, block.begin() + total, templ.begin() + 256 + 9));
        } else {
            EXPECT_EQ(uint32_t(total), 256 + Word(block, STORED));
        }
        ExpectReadsBack(block, total, doc, templ);
    }
}

TEST(UpdateData, RefusesWithoutTouchingTheBlock)
{
    CFxXML doc;
    Describe(doc, 500, false);
    Bytes templ = Template(0x111, 0, 0);
    Bytes notEfx = templ;
    SetWord(notEfx, 0, 0x00584646);
    const Bytes untouched(FX_WRITTEN_BLOCK_MAX, 0xCD);
    Bytes block = untouched;
    EXPECT_EQ(UpdateData(block.data(), notEfx.data(), &doc), 0);
    EXPECT_EQ(UpdateData(block.data(), templ.data(), &doc, 255), 0);
    EXPECT_EQ(UpdateData(block.data(), nullptr, &doc), 0);
    EXPECT_EQ(UpdateData(block.data(), templ.data(), nullptr), 0);
    EXPECT_EQ(block, untouched);
    EXPECT_EQ(UpdateData(nullptr, templ.data(), &doc), 0);
}

TEST(UpdateData, ExtraBlockOutsideTheTemplateBytesIsLeftOut)
{
    // A damaged resource block whose payload size points the extra block past the template
    // area: the block is written without it rather than from bytes beyond the template.
    CFxXML doc;
    Describe(doc, 1000, false);
    Bytes templ = Template(0x113, 4000, 4000);
    SetWord(templ, STORED, 63000);
    Bytes block(FX_WRITTEN_BLOCK_MAX, 0);
    const int total = UpdateData(block.data(), templ.data(), &doc);
    EXPECT_EQ(total, 256 + 1001);
    EXPECT_EQ(Word(block, FLAGS), 0x111u);
    ExpectReadsBack(block, total, doc, templ);

    // Within a smaller held template the same extra block is out of reach too.
    templ = Template(0x113, 4000, 4000);
    EXPECT_EQ(UpdateData(block.data(), templ.data(), &doc, 256 + 9 + 3999), 256 + 1001);
    EXPECT_EQ(UpdateData(block.data(), templ.data(), &doc, 256 + 9 + 4000), 256 + 1001 + 4000);
}

} // namespace
