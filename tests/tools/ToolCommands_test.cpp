// What every command-line tool answers alike: its usage on standard output with exit 0 for
// --help and -h, its usage on standard error with exit 2 for a wrong option. And fxpackage,
// which the build runs, refuses an effect whose shader the OpenGL driver does not compile and
// takes away what it wrote before.
#include "common/RunProgram.h"
#include "common/TemporaryRoot.h"
#include "foundation/FxRoot.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

// Each option is run twice because one helper hands back what the program wrote to standard output
// and the other what it wrote to standard error. Both streams have to be checked: help must leave
// standard error empty and a wrong option must leave standard output empty.
TEST(ToolCommands, HelpGoesToStandardOutputAndAWrongOptionIsAUsageError)
{
    const struct {
        const char* name;
        const char* program;
    } tools[] = {
        {"fxrender", FX_RENDER_PROGRAM},
        {"fxgallery", FX_GALLERY_PROGRAM},
        {"fxhost", FX_HOST_PROGRAM},
        {"fxpackage", FX_PACKAGE_PROGRAM},
        {"stocktarles", FX_STOCKTARLES_PROGRAM},
        {"previewpictures", FX_PREVIEWPICTURES_PROGRAM},
        {"trgtool", FX_TRGTOOL_PROGRAM},
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.name);
        // The name is wrapped in a std::string before the comparison, as == on two char pointers
        // would compare addresses. The expected start is "usage: fxrender" for one tool and
        // "usage: VELQUIN_ROOT=STAGE fxpackage" for the one that takes its target from the
        // environment.
        const std::string usage = std::string("usage: ") + (tool.name == std::string("fxpackage") ? "VELQUIN_ROOT=STAGE " : "") + tool.name;
        for (const char* help : {"--help", "-h"}) {
            std::string output, errors;
            EXPECT_EQ(RunProgram(tool.program, {help}, output), 0) << help;
            // With 0 as the last position rfind can match only at the start, so 0 means that the
            // output begins with the usage and npos that it does not.
            EXPECT_EQ(output.rfind(usage, 0), 0u) << output;
            EXPECT_EQ(RunProgramErrors(tool.program, {help}, errors), 0) << help;
            EXPECT_EQ(errors, "");
        }
        std::string output, errors;
        EXPECT_EQ(RunProgram(tool.program, {"--no-such-option"}, output), 2);
        EXPECT_EQ(output, "");
        EXPECT_EQ(RunProgramErrors(tool.program, {"--no-such-option"}, errors), 2);
        // Here the usage may stand anywhere in the text, so a line naming the wrong option can
        // come before it.
        EXPECT_NE(errors.find(usage), std::string::npos) << errors;
    }
}

TEST(ToolCommands, PackagingRefusesAnEffectWhoseShaderDoesNotCompile)
{
    // A stage of its own (the program's root may hold an installed system by now), with the
    // effect sources, one function of the first build's effect broken.
    TemporaryRoot stage;
    const std::string effects = stage.path() + "/effects";
    std::filesystem::copy(FX_SOURCE_DIR "/effects", effects, std::filesystem::copy_options::recursive);
    const std::string source = effects + "/TessaroG.qiva.pqiv";
    std::string text = ReadWholeFile(source);
    // Only the first occurrence is changed. Both names are 12 characters long, so nothing after
    // them moves in the file. The assertion has to come before the replacement, which would throw
    // on npos.
    const size_t at = text.find("gl_FragColor");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 12, "gl_FragColoX");
    ASSERT_TRUE(WriteWholeFile(source, text));
    std::string errors;
    // Status 1 stands for work that failed, unlike the 2 of a wrong command line: the arguments
    // are right here and only the shader is broken.
    EXPECT_EQ(RunProgramErrors(FX_PACKAGE_PROGRAM, {effects, effects + "/Presets.txt"}, errors), 1);
    EXPECT_NE(errors.find("fxpackage: effect " + source + " does not compile:  - function PSTessaroGlass: "),
        std::string::npos)
        << errors;
    // The text in these quotes is the shader compiler's own message passed through, so this check
    // depends on how the driver words it.
    EXPECT_NE(errors.find("`gl_FragColoX' undeclared"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(stage.path() + "/Library/Application Support/Adobe/Common/Plug-ins/7.0/"
                                                        "MediaCore/Velquin/fxp/TessaroG.plugin"));
    // What the failed run wrote before it failed (the effect's compiled files) is gone again.
    EXPECT_FALSE(std::filesystem::exists(stage.path() + "/Library/Application Support/Velquin/Tavelline/System/Fx"));
    EXPECT_FALSE(std::filesystem::exists(stage.path() + "/Library/Application Support/Adobe"));
}

TEST(ToolCommands, ProgressShowsOnATerminalOnly)
{
    const std::string root = FxRootPrefix();
    // The gallery row below takes this picture as its input, so the test stops here if it could
    // not be made.
    ASSERT_EQ(RunProgram(FX_RENDER_PROGRAM,
                  {"--size", "8x6", "--output", root + "/a.png", FX_SOURCE_DIR "/effects/samples/SamplePictureA.xml"}),
        0);
    const struct {
        const char* program;
        std::vector<std::string> args;
        // Progress counts frames from 1, so the last line of a run of 3 frames reads "frame 3 of
        // 3".
        const char* last;
    } runs[] = {
        {FX_RENDER_PROGRAM,
            {"--size", "8x6", "--frames", "3", "--output", root + "/frame.png",
                FX_SOURCE_DIR "/effects/samples/SamplePictureA.xml"},
            "fxrender: frame 3 of 3"},
        {FX_GALLERY_PROGRAM,
            {"frames", "--input", root + "/a.png", "--frames", "2", "--output", root + "/gallery",
                FX_PACKAGE_DIR "/Users/Shared/Velquin/Tavelline/Transitions/Tessaro/Wipes/01 Soft Wipe.qivt"},
            "fxgallery: frame 2 of 2"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.program);
        std::string errors;
        ASSERT_EQ(RunProgramErrors(run.program, run.args, errors), 0) << errors;
        // Searching for " of " alone catches a progress line for any frame, not just the last one.
        EXPECT_EQ(errors.find(" of "), std::string::npos) << errors;
        // The same run with a terminal for its output: `script` gives it one and copies what it shows.
        std::string line = std::string("'") + run.program + "'";
        // Each argument goes into single quotes because the line is read by a shell and the
        // preset's path contains spaces. An argument that itself holds a single quote would end
        // the quoting early.
        for (const std::string& arg : run.args)
            line += " '" + arg + "'";
        std::string shown;
        // The option e makes script return the status of the command it ran, without which a
        // failed run would look like success; q drops script's own messages and c takes the
        // command line. The recording goes to /dev/null since the text is read from script's
        // output.
        ASSERT_EQ(RunProgram("/usr/bin/script", {"-qec", line, "/dev/null"}, shown), 0) << shown;
        EXPECT_NE(shown.find(run.last), std::string::npos) << shown;
    }
}

TEST(ToolCommands, AMissingFileIsNamedAsMissingWithTheSameStatusInEveryTool)
{
    const std::string root = FxRootPrefix();
    const std::string missing = root + "/missing";
    ASSERT_EQ(RunProgram(FX_RENDER_PROGRAM,
                  {"--size", "8x6", "--output", root + "/a.png", FX_SOURCE_DIR "/effects/samples/SamplePictureA.xml"}),
        0);
    const std::string preset = FX_PACKAGE_DIR "/Users/Shared/Velquin/Tavelline/Transitions/Tessaro/Wipes/01 Soft Wipe.qivt";
    // Apart from the fxhost row, which lacks both its plug-in and its picture, a row has one
    // missing path and its other inputs exist, so the error can only be about that path.
    const struct {
        const char* program;
        std::vector<std::string> args;
    } rows[] = {
        {FX_RENDER_PROGRAM, {"--input", missing + ".png", FX_SOURCE_DIR "/effects/samples/CrossDissolve.xml"}},
        {FX_RENDER_PROGRAM, {"--size", "8x6", "--output", root + "/out.png", missing + ".xml"}},
        {FX_RENDER_PROGRAM, {"--input", root + "/a.png", "--output", root + "/out.png", "--preset", missing + ".qivt"}},
        {FX_RENDER_PROGRAM, {"--input", root + "/a.png", "--map", missing + ".png", "--preset", preset}},
        {FX_GALLERY_PROGRAM, {"frames", "--input", root + "/a.png", "--output", root + "/frames", missing + ".qivt"}},
        {FX_GALLERY_PROGRAM, {"frames", "--input", missing + ".png", "--output", root + "/frames", preset}},
        {FX_GALLERY_PROGRAM, {"pictures", "--output", root + "/sheet.png", missing + ".png"}},
        {FX_HOST_PROGRAM, {"--plugin", missing + ".plugin", "--first", missing + ".png", "--out", root + "/host"}},
        {FX_TRGTOOL_PROGRAM, {"render", missing + ".trg", "8", "6", "8", root + "/map.pgm"}},
        {FX_PACKAGE_PROGRAM, {FX_SOURCE_DIR "/effects", missing + ".txt"}},
        {FX_PACKAGE_PROGRAM, {missing, FX_SOURCE_DIR "/effects/Presets.txt"}},
    };
    for (const auto& row : rows) {
        std::string line = row.program;
        for (const std::string& arg : row.args)
            line += " " + arg;
        std::string errors;
        EXPECT_EQ(RunProgramErrors(row.program, row.args, errors), 1) << line;
        // The tools may write the message with a capital or a small letter, so the text is lowered
        // before the search. The cast to unsigned char is needed because tolower is undefined for
        // negative values other than EOF.
        for (char& c : errors)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(errors.find("no such file"), std::string::npos) << line << "\n" << errors;
    }
    // These are the outputs named in the rows above. A run that fails on its input must not leave
    // an empty picture or folder behind.
    for (const char* made : {"/out.png", "/frames", "/sheet.png", "/host", "/map.pgm"})
        EXPECT_FALSE(std::filesystem::exists(root + made)) << made;
}

TEST(ToolCommands, AnOutputNamedForAFormatTheToolDoesNotWriteIsRefused)
{
    const std::string root = FxRootPrefix();
    // The two files made here are valid inputs for the rows below, so a refusal there can come
    // only from the name of the output.
    ASSERT_EQ(RunProgram(FX_TRGTOOL_PROGRAM, {"write", root + "/rings.trg", "two1.gen1.gen.nType=1"}), 0);
    ASSERT_EQ(RunProgram(FX_RENDER_PROGRAM,
                  {"--size", "8x6", "--output", root + "/a.png", FX_SOURCE_DIR "/effects/samples/SamplePictureA.xml"}),
        0);
    // The rows with status 0 are the counterparts of refused ones. For trgtool the ending is
    // judged together with the number before it: 8 refuses .pfm and 32 refuses .pgm, while 32 with
    // .PFM passes, which also shows that capitals do not matter.
    const struct {
        const char* program;
        std::vector<std::string> args;
        std::string output;
        int status;
    } rows[] = {
        {FX_TRGTOOL_PROGRAM, {"write", root + "/out.png", "two1.gen1.gen.nType=1"}, root + "/out.png", 2},
        {FX_TRGTOOL_PROGRAM, {"render", root + "/rings.trg", "8", "6", "8", root + "/out.pfm"}, root + "/out.pfm", 2},
        {FX_TRGTOOL_PROGRAM, {"render", root + "/rings.trg", "8", "6", "32", root + "/out.pgm"}, root + "/out.pgm", 2},
        {FX_TRGTOOL_PROGRAM, {"render", root + "/rings.trg", "8", "6", "32", root + "/out.PFM"}, root + "/out.PFM", 0},
        {FX_GALLERY_PROGRAM, {"pictures", "--output", root + "/sheet.jpg", root + "/a.png"}, root + "/sheet.jpg", 2},
        {FX_GALLERY_PROGRAM, {"pictures", "--output", root + "/sheet.png", root + "/a.png"}, root + "/sheet.png", 0},
        {FX_RENDER_PROGRAM, {"--size", "8x6", "--output", root + "/out.tif", FX_SOURCE_DIR "/effects/samples/SamplePictureA.xml"},
            root + "/out.tif", 2},
    };
    for (const auto& row : rows) {
        std::string errors;
        EXPECT_EQ(RunProgramErrors(row.program, row.args, errors), row.status) << row.output;
        // One comparison covers both outcomes: the file must exist after status 0 and must not
        // after any other. This works because every row has an output name of its own.
        EXPECT_EQ(std::filesystem::exists(row.output), row.status == 0) << row.output;
        if (row.status) {
            // The refusal has to repeat the path as it was given, after the word "not".
            EXPECT_NE(errors.find("not " + row.output), std::string::npos) << errors;
        }
    }
}
