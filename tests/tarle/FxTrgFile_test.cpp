/*
 * Checks the reader of .trg files and the command line tool that writes and renders them. Blocks
 * are filled in this process, turned into bytes and written out, then read back by FxReadTrgFile
 * or by the tool, so both are held to the same layout of a 32-byte signature field and the raw
 * block. The tool runs as a program of its own and is judged by its exit status, its messages and
 * the files it leaves. Exit status 1 means a file failed, 2 a command line it does not accept.
 */
#include "tarle/FxGenPipeline.h"
#include "tarle/FxTrgFile.h"

#include "common/RunProgram.h"
#include "common/TemporaryRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Scratch(const std::string& name) { return std::string(std::getenv("VELQUIN_ROOT")) + "/" + name; }

// Gives the block's memory as it stands, so comparing two results compares every byte of the
// blocks and not just chosen fields.
std::string BlockBytes(const tagFULL_GEN_DATA& block)
{
    return std::string(reinterpret_cast<const char*>(&block), sizeof block);
}

// Fills the field with x, so whatever follows the terminating zero must not matter to the reader.
// Without the zero the text runs straight on into the x's.
std::string Signature(const char* text, bool withZero = true)
{
    std::string s(32, 'x');
    std::memcpy(s.data(), text, std::strlen(text));
    if (withZero)
        s[std::strlen(text)] = '\0';
    return s;
}

// The default block with the first generator's bFit set: the same bytes the tool has to write for
// two1.gen1.gen.bFit=1.
tagFULL_GEN_DATA FittedDefault()
{
    tagFULL_GEN_DATA block;
    fFullFillDefault(&block);
    block.two1.gen1.gen.data1.bFit = 1;
    return block;
}

// Runs the tool without a shell; its exit status, or -1 when it did not exit normally.
int RunTool(const std::vector<std::string>& args)
{
    return RunProgram(TRGTOOL_PATH, args);
}

}  // namespace

TEST(FxTrgFile, ReaderStatusCodes)
{
    const std::string good = Signature(sgGGHeader1) + BlockBytes(FittedDefault());
    struct Case {
        const char* name;
        std::string bytes;
        int status;
    };
    // Bytes after the block are ignored, while one byte too few is refused, and so is a signature
    // without its zero. The 31 bytes of tiny.trg do not even fill the signature field.
    const Case cases[] = {
        {"exact.trg", good, 0},
        {"longer.trg", good + "trailing bytes", 0},
        {"second.trg", Signature(sgGGHeader2) + BlockBytes(FittedDefault()), 0},
        {"short.trg", good.substr(0, 4439), 3},
        {"tiny.trg", good.substr(0, 31), 3},
        {"nozero.trg", Signature(sgGGHeader1, false) + BlockBytes(FittedDefault()), 3},
        {"other.trg", Signature("TRG Gradient Generator C1.0") + BlockBytes(FittedDefault()), 3},
    };
    for (const Case& c : cases) {
        const std::string path = Scratch(c.name);
        ASSERT_TRUE(WriteWholeFile(path, c.bytes));
        tagFULL_GEN_DATA block;
        // Fills the block with a pattern first, so any byte the reader fails to set shows up in
        // the comparison.
        std::memset(&block, 0xAB, sizeof block);
        EXPECT_EQ(FxReadTrgFile(path.c_str(), &block), c.status) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(BlockBytes(block), BlockBytes(FittedDefault())) << c.name;
        }
    }
    tagFULL_GEN_DATA block;
    // An empty path has a code of its own, 1; a missing file and a folder both give 2.
    EXPECT_EQ(FxReadTrgFile("", &block), 1);
    EXPECT_EQ(FxReadTrgFile(Scratch("missing.trg").c_str(), &block), 2);
    EXPECT_EQ(FxReadTrgFile(std::getenv("VELQUIN_ROOT"), &block), 2);  // a folder
}

TEST(FxTrgFile, FifoIsRefusedWithoutBlocking)
{
    const std::string path = Scratch("pipe.trg");
    // An ASSERT, because a missing file also gives 2 and the test would then pass without a pipe.
    // No writer ever opens it, so a blocking open would wait forever.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    tagFULL_GEN_DATA block;
    EXPECT_EQ(FxReadTrgFile(path.c_str(), &block), 2);
}

TEST(FxTrgFile, InvalidBlockIsRefusedWithItsVerdict)
{
    tagFULL_GEN_DATA bad = FittedDefault();
    bad.two1.gen1.gen.data1.dScale = std::numeric_limits<double>::quiet_NaN();
    const std::string path = Scratch("nan.trg");
    ASSERT_TRUE(WriteWholeFile(path, Signature(sgGGHeader1) + BlockBytes(bad)));
    tagFULL_GEN_DATA block;
    FxGenBlockCheck check;
    EXPECT_EQ(FxReadTrgFile(path.c_str(), &block, &check), 3);
    EXPECT_EQ(check.status, FxGenBlockStatus::NotFinite);
    // The offset counts from the start of the block, not of the file: the first generator's values
    // begin at 1656 and dScale lies 40 bytes further on. In the file that is 32 bytes later, at
    // 1728.
    EXPECT_EQ(check.offset, 1656u + 40u);
}

TEST(FxTrgFile, RandomlyCorruptedBlocksAreRefusedOrDrawnSafely)
{
    // Overwrites a few words of the default block with hostile values; every block must
    // either be refused (nothing written) or draw within its buffers.
    std::mt19937 random(20261217);
    const double hostile[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -1e300, 1e300, 0.0, -0.0, 1e-310, 4096.5, -7.0};
    const int32_t words[] = {0, -1, 1, 2, 3, 4, 5, 34, 35, 4096, 4097, 0x7FFFFFFF, INT32_MIN};
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        tagFULL_GEN_DATA block = FittedDefault();
        block.two1.mix.dBalance = 0.3;
        block.mix.dBalance = 0.6;
        auto* bytes = reinterpret_cast<unsigned char*>(&block);
        for (int k = 0; k < 4; ++k) {
            // Picks a place on a 4-byte boundary. Doubles go only to multiples of 8, where they
            // cover a whole field and cannot run past the end of the block.
            const size_t at = (random() % (sizeof block / 4)) * 4;
            if (random() % 2 && at % 8 == 0) {
                const double v = hostile[random() % std::size(hostile)];
                std::memcpy(bytes + at, &v, 8);
            } else {
                const int32_t v = words[random() % std::size(words)];
                std::memcpy(bytes + at, &v, 4);
            }
        }
        // One byte more than the 24 x 18 picture needs; it must still be 0xEE afterwards, or the
        // drawing ran past its end.
        std::vector<unsigned char> out(24 * 18 + 1, 0xEE);
        GenTarle_8(24, 18, 24, &block, out.data(), 1.0, 0);
        EXPECT_EQ(out.back(), 0xEE);
        // The check is asked separately and must agree with the drawing: a block it refuses leaves
        // the whole buffer at 0xEE.
        if (!FxCheckGenBlock(block).ok()) {
            ++refused;
            EXPECT_EQ(out, std::vector<unsigned char>(out.size(), 0xEE));
        }
    }
    // Without this the test could pass even if none of the changes ever made a block invalid.
    EXPECT_GT(refused, 0);
}

TEST(TrgTool, WritesAndRendersTheDefaultBlock)
{
    const std::string trg = Scratch("default.trg"), pgm = Scratch("default.pgm");
    ASSERT_EQ(RunTool({"write", trg, "two1.gen1.gen.bFit=1"}), 0);
    // The tool fills the rest of the signature field with zeros where Signature uses x, so the
    // last four bytes are replaced before comparing.
    EXPECT_EQ(ReadWholeFile(trg), Signature(sgGGHeader1).substr(0, 28) + std::string(4, '\0') + BlockBytes(FittedDefault()));
    ASSERT_EQ(RunTool({"render", trg, "4", "2", "8", pgm}), 0);
    // Each row is 117 73 73 117 (0x75, 0x49): dark in the middle and the same from both sides.
    EXPECT_EQ(ReadWholeFile(pgm), std::string("P5\n4 2\n255\n") + "\x75\x49\x49\x75\x75\x49\x49\x75");
    ASSERT_EQ(RunTool({"render", trg, "8", "4", "8", pgm}), 0);
    const std::string outer = "\xAE\x94\x7F\x73\x73\x7F\x94\xAE";  // 174 148 127 115 ...
    const std::string inner = "\x89\x66\x44\x2A\x2A\x44\x66\x89";  // 137 102 68 42 ...
    EXPECT_EQ(ReadWholeFile(pgm), "P5\n8 4\n255\n" + outer + inner + inner + outer);
    // A single pixel sits exactly on the centre, where the gradient is 0, so its 16-bit level is
    // two zero bytes. The last argument is the aspect, which the runs above leave out.
    ASSERT_EQ(RunTool({"render", trg, "1", "1", "16", pgm, "1.0"}), 0);
    EXPECT_EQ(ReadWholeFile(pgm), std::string("P5\n1 1\n65535\n") + std::string(2, '\0'));
}

TEST(TrgTool, AppliesNamedFieldsAndKindDefaults)
{
    const std::string trg = Scratch("polygon.trg");
    ASSERT_EQ(RunTool({"write", trg, "two1.gen1.gen.nType=3", "two1.gen1.gen.nSides=6", "two1.gen1.gen.bFit=1",
                       "mix.dBalance=0.25", "tile.aMirror[3].nFlipY=1"}),
              0);
    tagFULL_GEN_DATA expected;
    fFullFillDefault(&expected);
    expected.two1.gen1.gen.nType = 3;
    // Same order as the tool must follow: the kind first, then that kind's defaults, then the
    // named fields. Filling the defaults last would wipe out nSides and bFit.
    fGenFillDefault(&expected.two1.gen1.gen);
    expected.two1.gen1.gen.data4.nSides = 6;
    expected.two1.gen1.gen.data4.bFit = 1;
    expected.mix.dBalance = 0.25;
    expected.tile.aMirror[3].nFlipY = 1;
    tagFULL_GEN_DATA read;
    ASSERT_EQ(FxReadTrgFile(trg.c_str(), &read), 0);
    EXPECT_EQ(BlockBytes(read), BlockBytes(expected));
}

TEST(TrgTool, RefusesBadArgumentsAndCorruptedFiles)
{
    const std::string good = Scratch("good.trg"), out = Scratch("out.pgm");
    ASSERT_EQ(RunTool({"write", good}), 0);
    const std::string bytes = ReadWholeFile(good);
    // Returns the good file with n bytes replaced. The place counts from the start of the block,
    // hence the 32 added for the signature field.
    auto patched = [&](size_t at, const void* value, size_t n) {
        std::string b = bytes;
        std::memcpy(&b[32 + at], value, n);
        return b;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), zero = 0.0;
    const int32_t minusOne = -1, huge = 0x7FFFFFFF;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case files[] = {
        {"nan.trg", patched(1656 + 40, &nan, 8)},      // two1.gen1 dScale
        {"count.trg", patched(280 + 64, &minusOne, 4)}, // whole-map nCountX
        {"huge.trg", patched(1240 + 68, &huge, 4)},     // cell nCountY
        {"ratio.trg", patched(1656, &zero, 8)},         // two1.gen1 dRatio
        {"repeat.trg", patched(688 + 16, &nan, 8)},     // whole-map dRepeat
        {"short.trg", bytes.substr(0, 4439)},
        {"unsigned.trg", std::string(32, '\0') + bytes.substr(32)},
    };
    for (const Case& c : files) {
        const std::string path = Scratch(c.name);
        ASSERT_TRUE(WriteWholeFile(path, c.bytes));
        EXPECT_EQ(RunTool({"render", path, "8", "4", "8", out}), 1) << c.name;
    }
    // Unreadable files fail (1); arguments out of range are a wrong command line (2).
    const struct {
        std::vector<std::string> args;
        int status;
    } runs[] = {
        {{"render", Scratch("absent.trg"), "8", "4", "8", out}, 1},
        {{"render", good, "8", "4", "7", out}, 2},
        {{"render", good, "0", "4", "8", out}, 2},
        {{"render", good, "16385", "4", "8", out}, 2},
        {{"render", good, "100000", "100000", "8", out}, 2},
        {{"render", good, "8", "4", "8", out, "0"}, 2},
        {{"render", good, "8", "4", "8", out, "nan"}, 2},
        {{"write", good, "no.such.field=1"}, 2},
        {{"write", good, "mix.dBalance=half"}, 2},
        {{"frobnicate"}, 2},
    };
    for (const auto& run : runs) {
        std::string line;
        for (const std::string& arg : run.args)
            line += arg + " ";
        std::string errors;
        EXPECT_EQ(RunProgramErrors(TRGTOOL_PATH, run.args, errors), run.status) << line;
        // All the runs share one output path, so a file left behind by any failed run, those on
        // corrupted files included, is noticed here.
        EXPECT_FALSE(std::filesystem::exists(out)) << line;
    }
    std::string errors;
    RunProgramErrors(TRGTOOL_PATH, {"render", good, "100000", "100000", "8", out}, errors);
    EXPECT_NE(errors.find("size 100000x100000 is larger than the engine's largest map, 16384x16384"), std::string::npos)
        << errors;
}

TEST(TrgTool, AFailedWriteNamesTheFileAndLeavesNoFile)
{
    const std::string folder = Scratch("writes");
    std::filesystem::create_directories(folder);
    const std::string good = folder + "/written.trg";
    ASSERT_EQ(RunTool({"write", good}), 0);
    std::string errors;
    // Writing to /dev/full fails as a full disk does, although opening it succeeds, so the error
    // has to be caught at the write.
    EXPECT_EQ(RunProgramErrors(TRGTOOL_PATH, {"render", good, "64", "64", "16", "/dev/full"}, errors), 1);
    EXPECT_NE(errors.find("cannot write /dev/full: "), std::string::npos) << errors;
    const std::string out = folder + "/map.pgm";
    // The picture needs 64 * 64 * 2 = 8192 bytes of levels, twice the limit of 4096, so the write
    // fails part of the way through.
    EXPECT_EQ(RunProgramOnFullDisk(TRGTOOL_PATH, {"render", good, "64", "64", "16", out}, 4096, errors), 1);
    EXPECT_NE(errors.find("cannot write " + out + ": File too large"), std::string::npos) << errors;
    // A .trg file takes 4440 bytes, far more than the 100 allowed here.
    EXPECT_EQ(RunProgramOnFullDisk(TRGTOOL_PATH, {"write", folder + "/full.trg"}, 100, errors), 1);
    // The one good file must be all that is left: neither a partial output nor a temporary file
    // under another name.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string(), "written.trg");
}

TEST(TrgTool, WritesNoBlockItsOwnReaderWouldRefuse)
{
    const char* const refused[] = {"two1.gen1.gen.dScale=nan", "two1.gen1.gen.dRatio=0", "tile.nCountX=-1",
                                   "two1.gen1.tile.nCountY=2147483647", "mix.dRepeat=inf"};
    for (const char* assignment : refused) {
        const std::string path = Scratch("refused.trg");
        // Clears what an earlier case or run may have left, so a file found below can only come
        // from this call.
        std::remove(path.c_str());
        // A value the reader would refuse counts as a wrong command line, hence 2 and not 1, and
        // is turned down before any file appears.
        EXPECT_EQ(RunTool({"write", path, assignment}), 2) << assignment;
        EXPECT_FALSE(std::filesystem::exists(path)) << assignment;
    }
    // Every file it does write, its reader takes.
    const std::string written = Scratch("taken.trg");
    ASSERT_EQ(RunTool({"write", written, "two1.gen1.gen.dRatio=0.5", "tile.nCountX=3"}), 0);
    tagFULL_GEN_DATA read;
    EXPECT_EQ(FxReadTrgFile(written.c_str(), &read), 0);
}
