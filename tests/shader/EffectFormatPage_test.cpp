// The effect-format page renders: every effect example on it loads without a line of complaint
// and draws the centre pixel it says, and every mistake on it draws the lines it shows.
#include "common/RunProgram.h"
#include "common/TemporaryRoot.h"
#include "support/GLTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One fenced block of the page: its info words after the language and its text.
struct Block {
    std::string kind;   // "effect-example", "effect-mistake", "effect-message"
    std::string centre; // "R,G,B,A" or empty
    std::string text;
    int line = 0;
};

std::vector<Block> PageBlocks(const std::string& page)
{
    std::vector<Block> blocks;
    std::istringstream lines(page);
    std::string line;
    int number = 0;
    Block* open = nullptr;
    while (std::getline(lines, line)) {
        ++number;
        if (open) {
            if (line == "```")
                open = nullptr;
            else
                open->text += line + "\n";
            continue;
        }
        if (line.rfind("```", 0) != 0)
            continue;
        std::istringstream words(line.substr(3));
        std::string language, kind, option;
        words >> language >> kind;
        Block block;
        block.kind = kind;
        block.line = number;
        while (words >> option) {
            if (option.rfind("centre=", 0) == 0)
                block.centre = option.substr(7);
        }
        blocks.push_back(block);
        open = &blocks.back();
    }
    return blocks;
}

std::string Scratch(const std::string& name)
{
    return std::string(std::getenv("VELQUIN_ROOT")) + "/" + name;
}

constexpr int kSide = 16;

// A raw picture of one opaque colour, as BGRA bytes.
std::string PlainPicture(uint8_t r, uint8_t g, uint8_t b)
{
    std::string bytes;
    for (int i = 0; i < kSide * kSide; ++i)
        bytes += {char(b), char(g), char(r), char(255)};
    return bytes;
}

// Renders the effect text as the page says its examples are rendered; the standard error in
// errors, the frame in frame.
int Render(const std::string& effect, std::string& errors, std::string& frame)
{
    if (!WriteWholeFile(Scratch("effect.xml"), effect) || !WriteWholeFile(Scratch("a.raw"), PlainPicture(192, 64, 0)) ||
        !WriteWholeFile(Scratch("b.raw"), PlainPicture(32, 96, 160)))
        return -1;
    const int status = RunProgramErrors(FXRENDER_PATH,
        {"--raw-input", Scratch("a.raw"), "--raw-input", Scratch("b.raw"), "--size",
            std::to_string(kSide) + "x" + std::to_string(kSide), "--completion", "0.5", "--raw", "--output",
            Scratch("out.raw"), Scratch("effect.xml")},
        errors);
    frame = ReadWholeFile(Scratch("out.raw"));
    return status;
}

} // namespace

using EffectFormatPage = GLTest;

TEST_F(EffectFormatPage, EveryExampleRendersWithoutComplaintAndDrawsWhatThePageSays)
{
    const std::vector<Block> blocks = PageBlocks(ReadWholeFile(FX_EFFECT_FORMAT_PAGE));
    int examples = 0;
    for (const Block& block : blocks) {
        if (block.kind != "effect-example")
            continue;
        ++examples;
        SCOPED_TRACE("example at line " + std::to_string(block.line));
        std::string errors, frame;
        ASSERT_EQ(Render(block.text, errors, frame), 0) << errors;
        // The engine's lines all begin with " - ".
        EXPECT_EQ(errors.find("\n - "), std::string::npos) << errors;
        ASSERT_EQ(frame.size(), size_t(kSide) * kSide * 4);
        if (block.centre.empty())
            continue;
        int rgba[4] = {-1, -1, -1, -1};
        ASSERT_EQ(std::sscanf(block.centre.c_str(), "%d,%d,%d,%d", &rgba[0], &rgba[1], &rgba[2], &rgba[3]), 4);
        const size_t at = (size_t(kSide / 2) * kSide + kSide / 2) * 4;
        const int bgra[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(int(uint8_t(frame[at + c])), bgra[c], 1) << "BGRA channel " << c;
    }
    // Every part of the format has its example.
    EXPECT_GE(examples, 7);
}

TEST_F(EffectFormatPage, EveryMistakeShownDrawsTheLinesThePageShows)
{
    const std::vector<Block> blocks = PageBlocks(ReadWholeFile(FX_EFFECT_FORMAT_PAGE));
    int mistakes = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].kind != "effect-mistake")
            continue;
        ++mistakes;
        SCOPED_TRACE("mistake at line " + std::to_string(blocks[i].line));
        ASSERT_LT(i + 1, blocks.size());
        ASSERT_EQ(blocks[i + 1].kind, "effect-message");
        std::string errors, frame;
        Render(blocks[i].text, errors, frame);
        // The lines come in the order shown, each whole.
        size_t from = 0;
        std::istringstream lines(blocks[i + 1].text);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t at = errors.find("\n" + line + "\n", from);
            ASSERT_NE(at, std::string::npos) << line << "\n" << errors;
            from = at + line.size() + 1;
        }
    }
    EXPECT_GE(mistakes, 2);
}
