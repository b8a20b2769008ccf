// Packed shader text: zlib bytes written as letter pairs, low nibble first, and its fallbacks.
#include "support/GLEffectTester.h"

#include "EffectTexts.h"
#include "foundation/FxErrors.h"
#include "foundation/FxZLib.h"
#include "shader/PackedShaderText.h"

namespace {

// Each byte of the zlib stream as two capital letters, low nibble first.
std::string PackLetters(const std::string& text)
{
    unsigned int capacity = FxCompressBound(static_cast<unsigned int>(text.size()));
    std::vector<unsigned char> packed(capacity);
    EXPECT_EQ(FxCompress(packed.data(), &capacity, reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<unsigned int>(text.size())),
        0);
    std::string letters;
    for (unsigned int i = 0; i < capacity; ++i) {
        letters += static_cast<char>('A' + (packed[i] & 15));
        letters += static_cast<char>('A' + (packed[i] >> 4));
    }
    return letters;
}

const std::string kShader = "uniform vec4 xcColour1;\nvoid main() { gl_FragColor = xcColour1; }\n";

} // namespace

TEST(PackedShaderText, UnpacksOrFallsBackToTheLetters)
{
    const std::string letters = PackLetters(kShader);
    const std::string length = std::to_string(kShader.size());
    const struct {
        std::string letters;
        std::string sSrc;
        bool unpacked;
    } rows[] = {
        {letters, "S" + length, true},
        {letters + "Q", "S" + length, true},               // an odd last letter is ignored
        {letters, "S999999999999999999999", true},         // bounded before allocating
        {letters, "S" + std::to_string(kShader.size() - 1), false},  // declared shorter than the text
        {letters, "", false},
        {letters, "S", false},
        {letters, "S0", false},
        {letters, "S-5", false},
        {letters, "X" + length, false},
        {letters, "s" + length, false},
        {"ABCDEFGH", "S100", false},                        // not a zlib stream
        {"", "S100", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sSrc);
        std::string text = "untouched";
        EXPECT_EQ(FxUnpackShaderText(row.letters, row.sSrc, text), row.unpacked);
        EXPECT_EQ(text, row.unpacked ? kShader : "untouched");
    }
}

TEST(PackedShaderText, ReadsLetterPairsLowNibbleFirst)
{
    // "BA" is the byte 0x01 and "AB" the byte 0x10: pack two bytes by hand and compare.
    const std::string letters = PackLetters(std::string("\x01\x10", 2));
    std::string text;
    ASSERT_TRUE(FxUnpackShaderText(letters, "S2", text));
    EXPECT_EQ(text, std::string("\x01\x10", 2));
    EXPECT_EQ(PackLetters(std::string()).substr(0, 4), "IHMJ");  // the zlib header 0x78 0x9C
}

class PackedShaderEffectTest : public GLTest {};

TEST_F(PackedShaderEffectTest, CompilesPackedFunctionsAndListsTheLettersWhenUnpackingFails)
{
    CErrorsContainer::GetInstance().ClearErrors();
    const std::string letters = PackLetters(kShader);
    const auto effect = [&](const std::string& sSrc) {
        return EffectDocument("", "<Code><Functions><PSPacked Parameters=\"cColour\"><GLSLF S_SRC=\"" + sSrc + "\">" +
                letters + "</GLSLF></PSPacked></Functions><Techniques><T><P><PS ID=\"PSPacked\" "
                          "Parameters=\"0.5\"/></P></T></Techniques></Code>");
    };
    GLEffectTester tester(1, 1, 1);
    ASSERT_TRUE(tester.Ready());
    ASSERT_TRUE(tester.Load(effect("S" + std::to_string(kShader.size()))));
    EXPECT_TRUE(CErrorsContainer::GetInstance().GetString().IsEmpty());
    ASSERT_TRUE(tester.Run());
    ExpectPixelsNear<uint8_t>(tester.Read<uint8_t>(), {0, 0, 128, 0}, 1);

    ASSERT_TRUE(tester.Load(effect("S10")));
    EXPECT_TRUE(tester.Effect().Shaders().empty());
    EXPECT_FALSE(CErrorsContainer::GetInstance().GetString().IsEmpty());
    EXPECT_FALSE(tester.Run());
}
