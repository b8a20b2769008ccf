// fxrender with the sample effects: a cross-dissolve of raw BGRA pictures at every depth, the
// sample pictures and the wipe between them, and the exit status of failing effects and bad options.
#include "common/RunProgram.h"
#include "common/TemporaryRoot.h"
#include "support/GLTest.h"
#include "support/OtherUser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the fxrender program as a child process and judges it by its exit status, its error text
// and the files it writes. Inputs and outputs lie under the folder in VELQUIN_ROOT, which must be
// set because a null getenv result cannot become a string. Raw pictures are built and read back as
// plain channel arrays, four channels to a pixel in BGRA order. Status 0 means success, 1 an
// effect, picture or output that cannot be loaded or written, and 2 options that do not fit.
std::string Scratch(const std::string& name)
{
    return std::string(std::getenv("VELQUIN_ROOT")) + "/" + name;
}

const std::string kSamples = FX_SAMPLE_EFFECTS;

// Four pixels of one BGRA colour, with channels of the type.
template <class Channel>
std::string PlainPicture(Channel b, Channel g, Channel r, Channel a)
{
    // Each channel goes in with its in-memory bytes, so a picture takes 16 bytes with uint8_t, 32
    // with uint16_t and 64 with float.
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        for (Channel c : {b, g, r, a})
            bytes.append(reinterpret_cast<const char*>(&c), sizeof(c));
    }
    return bytes;
}

template <class Channel>
std::vector<Channel> Channels(const std::string& bytes)
{
    // Bytes left over after the last whole channel are dropped, so callers check the channel count
    // themselves. The copy by memcpy avoids reading wider channels through a char pointer.
    std::vector<Channel> channels(bytes.size() / sizeof(Channel));
    std::memcpy(channels.data(), bytes.data(), channels.size() * sizeof(Channel));
    return channels;
}

// The scale stretches 8-bit levels to the depth: 255 * 257 = 65535 fills 16 bits. The colours are
// given as int products, hence the explicit template argument at PlainPicture, which converts them
// to the channel type.
template <class Channel>
void ExpectDissolve(const std::string& depth, Channel scale, double tolerance)
{
    SCOPED_TRACE("depth " + depth);
    ASSERT_TRUE(WriteWholeFile(Scratch("a.raw"), PlainPicture<Channel>(200 * scale, 0, 0, 255 * scale)));
    ASSERT_TRUE(WriteWholeFile(Scratch("b.raw"), PlainPicture<Channel>(0, 0, 100 * scale, 255 * scale)));
    ASSERT_EQ(RunProgram(FXRENDER_PATH, {"--raw-input", Scratch("a.raw"), "--raw-input", Scratch("b.raw"), "--size",
                  "2x2", "--depth", depth, "--completion", "0.5", "--raw", "--output", Scratch("out.raw"),
                  kSamples + "/CrossDissolve.xml"}),
        0);
    const std::vector<Channel> out = Channels<Channel>(ReadWholeFile(Scratch("out.raw")));
    // Four pixels of four channels; a wrong output depth would already show here as another count.
    ASSERT_EQ(out.size(), 16u);
    // Half of each picture: blue 200 / 2 = 100, red 100 / 2 = 50, and alpha stays 255 as both have
    // it. At 16 bits these become 25700, 12850 and 65535.
    const double expected[4] = {100.0 * scale, 0, 50.0 * scale, 255.0 * scale};
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(double(out[i]), expected[i % 4], tolerance) << "channel " << i;
}

} // namespace

using FxRenderTool = GLTest;

TEST_F(FxRenderTool, CrossDissolvesRawPicturesAtEveryDepth)
{
    // Integer depths may round by one step. The float run allows no difference at all, and its
    // values far above 1 must come through unclamped.
    ExpectDissolve<uint8_t>("8", 1, 1);
    ExpectDissolve<uint16_t>("16", 257, 1);
    ExpectDissolve<float>("32", 1.0f, 0);
}

TEST_F(FxRenderTool, RendersTheSampleWipeBetweenTheSamplePictures)
{
    // Each picture is also sent through the wipe against itself at completion 0. The reference
    // bytes thus take the same PNG and shader path as the frames they are compared with, which is
    // what makes exact equality fair.
    for (const char* picture : {"SamplePictureA", "SamplePictureB"}) {
        ASSERT_EQ(RunProgram(FXRENDER_PATH, {"--size", "64x36", "--output", Scratch(picture) + ".png",
                      kSamples + "/" + picture + ".xml"}),
            0);
        // The picture as the wipe shows it at the start, as raw channels.
        ASSERT_EQ(RunProgram(FXRENDER_PATH, {"--input", Scratch(picture) + ".png", "--input", Scratch(picture) + ".png",
                      "--raw", "--output",
                      Scratch(picture) + ".raw", kSamples + "/SoftWipe.xml", "--completion", "0"}),
            0);
    }
    // Three frames fall on completion 0, 0.5 and 1, and are written as wipe_0000.raw to
    // wipe_0002.raw. No size is given, so the frame takes that of the pictures.
    ASSERT_EQ(RunProgram(FXRENDER_PATH, {"--input", Scratch("SamplePictureA.png"), "--input",
                  Scratch("SamplePictureB.png"), "--frames", "3", "--param", "Softness=30", "--output",
                  Scratch("wipe.raw"), "--raw", kSamples + "/SoftWipe.xml"}),
        0);
    const std::string a = ReadWholeFile(Scratch("SamplePictureA.raw"));
    const std::string b = ReadWholeFile(Scratch("SamplePictureB.raw"));
    // One byte per channel when no depth is given: 64 * 36 * 4 = 9216 bytes.
    ASSERT_EQ(a.size(), 64u * 36 * 4);
    // Were both pictures alike, the comparisons below would hold whatever the wipe did.
    EXPECT_NE(a, b);
    // The wipe starts on the first picture, ends on the second and shows both half-way.
    EXPECT_EQ(ReadWholeFile(Scratch("wipe_0000.raw")), a);
    EXPECT_EQ(ReadWholeFile(Scratch("wipe_0002.raw")), b);
    const std::string middle = ReadWholeFile(Scratch("wipe_0001.raw"));
    ASSERT_EQ(middle.size(), a.size());
    // At half-way the first pixel in the file already shows the second picture and the last pixel
    // still shows the first, so the soft edge lies between them.
    EXPECT_EQ(middle.substr(0, 4), b.substr(0, 4));
    EXPECT_EQ(middle.substr(middle.size() - 4), a.substr(a.size() - 4));
}

TEST_F(FxRenderTool, RendersOnAnEglDeviceAndAlikeWithoutOne)
{
    ASSERT_EQ(RunProgram(FXRENDER_PATH, {"--size", "48x27", "--output", Scratch("a.png"), kSamples + "/SamplePictureA.xml"}), 0);
    ASSERT_EQ(RunProgram(FXRENDER_PATH, {"--size", "48x27", "--output", Scratch("b.png"), kSamples + "/SamplePictureB.xml"}), 0);
    // Both runs share these arguments, so the platform they render on is the only thing that
    // differs.
    const std::vector<std::string> wipe = {"--input", Scratch("a.png"), "--input", Scratch("b.png"), "--completion",
        "0.4", "--param", "Softness=30", "--depth", "32", "--raw", "--output", Scratch("wipe.raw"),
        kSamples + "/SoftWipe.xml"};
    // This machine's one device is the software rasteriser's, reached through the device platform.
    std::string errors;
    ASSERT_EQ(RunProgramErrors(FXRENDER_PATH, wipe, errors), 0) << errors;
    EXPECT_NE(errors.find("fxrender: rendering on "), std::string::npos) << errors;
    EXPECT_NE(errors.find(" (EGL device)\n"), std::string::npos) << errors;
    const std::string onDevice = ReadWholeFile(Scratch("wipe.raw"));
    // Four 4-byte floats per pixel: 48 * 27 * 16 = 20736 bytes.
    ASSERT_EQ(onDevice.size(), 48u * 27 * 16);
    // Without this, a second run that wrote nothing would be compared with the first run's file
    // and pass.
    std::filesystem::remove(Scratch("wipe.raw"));

    // With the devices hidden the surfaceless platform serves, with the same frame.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    const std::string keptAsan = asanOptions ? asanOptions : "";
    // The loader reads this when a program starts, so it affects the child and not the running
    // test.
    setenv("LD_PRELOAD", HIDE_EGL_DEVICES_PATH, 1);
    // An AddressSanitizer build refuses to start when another library is loaded ahead of its
    // runtime, as the preload does. The option is appended so that the caller's own options stay
    // in force.
    setenv("ASAN_OPTIONS", (keptAsan + ":verify_asan_link_order=0").c_str(), 1);
    // The status is only kept here and asserted after the environment is restored; a failing
    // ASSERT returns at once and would leave the preload set for later tests.
    const int status = RunProgramErrors(FXRENDER_PATH, wipe, errors);
    unsetenv("LD_PRELOAD");
    // Unset and empty are different states, so the pointer decides here and not the copied text.
    if (asanOptions)
        setenv("ASAN_OPTIONS", keptAsan.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    ASSERT_EQ(status, 0) << errors;
    EXPECT_NE(errors.find(" (EGL surfaceless)\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("(EGL device)"), std::string::npos) << errors;
    // Compared as a plain truth value, which keeps thousands of binary bytes out of a failure
    // message.
    EXPECT_TRUE(ReadWholeFile(Scratch("wipe.raw")) == onDevice);
}

TEST_F(FxRenderTool, ReportsFailuresByExitStatus)
{
    // Well-formed XML whose shader uses an undeclared name, so it fails at compiling and not at
    // parsing.
    ASSERT_TRUE(WriteWholeFile(Scratch("broken.xml"),
        R"(<Qivra><Effect><Code><Textures><Out/></Textures><Functions><PSBad><GLSLF>void main() { nonsense; }
        </GLSLF></PSBad></Functions><Techniques><A output="Out"><P0><PS ID="PSBad"/></P0></A></Techniques>
        </Code></Effect></Qivra>)"));
    ASSERT_TRUE(WriteWholeFile(Scratch("garbage.xml"), "<Qivra><Effect>"));
    const std::string out = Scratch("never.png");
    // Status 1 covers inputs that do not load, among them an XML file offered as a 2x2 raw
    // picture. Status 2 covers the options: an unknown parameter gives 2 even with the broken
    // effect, so that check wins over the compile failure. The nan row matters because a nan
    // passes simple "below 0" and "above 1" tests.
    struct Row {
        std::vector<std::string> args;
        int status;
    } rows[] = {
        {{"--size", "4x4", "--output", out, Scratch("broken.xml")}, 1},
        {{"--size", "4x4", "--output", out, Scratch("garbage.xml")}, 1},
        {{"--size", "4x4", "--output", out, Scratch("missing.xml")}, 1},
        {{"--input", Scratch("missing.png"), kSamples + "/CrossDissolve.xml"}, 1},
        {{"--size", "2x2", "--raw-input", kSamples + "/CrossDissolve.xml", "--raw-input", kSamples + "/CrossDissolve.xml",
             kSamples + "/CrossDissolve.xml"},
            1},
        {{"--size", "2x2", kSamples + "/CrossDissolve.xml"}, 2},  // two pictures missing
        {{"--size", "2x2", "--param", "Nothing=1", Scratch("broken.xml")}, 2},
        {{"--depth", "4", kSamples + "/CrossDissolve.xml"}, 2},  // depth is given in bits
        {{"--size", "0x4", kSamples + "/CrossDissolve.xml"}, 2},
        {{"--size", "2x2", "--completion", "1.001", kSamples + "/SamplePictureA.xml"}, 2},
        {{"--size", "2x2", "--completion", "nan", kSamples + "/SamplePictureA.xml"}, 2},
        {{"--size", "2x2", "--key", "Nothing=1.5:1", kSamples + "/SamplePictureA.xml"}, 2},
        {{"--frames"}, 2},
        {{}, 2},
    };
    for (const Row& row : rows) {
        // The joined arguments tell the rows apart in a failure message; the last row has none and
        // prints an empty line.
        std::string line;
        for (const std::string& arg : row.args)
            line += arg + " ";
        EXPECT_EQ(RunProgram(FXRENDER_PATH, row.args), row.status) << line;
    }
    // All rows that name this output fail, and none may leave a picture behind.
    EXPECT_TRUE(ReadWholeFile(out).empty());
    // A picture of another size than the frame is named with both sizes.
    for (const char* size : {"4x4", "4x3"})
        ASSERT_EQ(RunProgram(FXRENDER_PATH, {"--size", size, "--output", Scratch(size) + ".png", kSamples + "/SamplePictureA.xml"}), 0);
    std::string errors;
    // The first picture sets the frame to 4x4, so the second one is the misfit the message names.
    // This counts as bad options, not as an unreadable input.
    EXPECT_EQ(RunProgramErrors(FXRENDER_PATH, {"--input", Scratch("4x4.png"), "--input", Scratch("4x3.png"), "--output", out,
                  kSamples + "/CrossDissolve.xml"}, errors), 2);
    EXPECT_NE(errors.find("picture " + Scratch("4x3.png") + " is 4x3, not 4x4 as the frame"), std::string::npos) << errors;
}

TEST_F(FxRenderTool, AnimatesParametersFromKeysOverTheClip)
{
    // One flat colour: Level (animated, from 0 at the start to 1 at the end unless keyed
    // otherwise) in every channel, Gain in alpha.
    ASSERT_TRUE(WriteWholeFile(Scratch("level.xml"),
        R"(<Qivra><Effect><Globals><Type>transition</Type><TilingCaps>any</TilingCaps><MediaCaps>video</MediaCaps>
        <HostVersion>1</HostVersion></Globals><Parameters>
        <Level Type="float"><UIWidget>slider</UIWidget><UIControl>progress</UIControl><Name>Level</Name></Level>
        <Gain Type="float"><UIWidget>slider</UIWidget><Name>Gain</Name><Default v0="0.25"/></Gain></Parameters>
        <Code><Textures><Result/></Textures><Functions><PSLevel><GLSLF>uniform float _Level; uniform float _Gain;
        void main() { gl_FragColor = vec4(_Level, _Level, _Level, _Gain); }</GLSLF></PSLevel></Functions>
        <Techniques><T output="Result"><P0><PS ID="PSLevel"/></P0></T></Techniques></Code></Effect></Qivra>)"));
    // A key is time:percent, with time from 0 to 1. Row one starts at 50 %, so completions 0, 0.5
    // and 1 give 0.5, 0.75 and 1. Row two rises from the unkeyed start 0 to 1 at the middle and
    // falls to 0, giving 0.5 at both quarters. Row three is one frame a quarter of the way from 0
    // to 1.
    struct Row {
        std::vector<std::string> args;
        std::vector<float> levels; // Level of each frame
        float gain;
    } rows[] = {
        {{"--frames", "3", "--key", "Level=0:50"}, {0.5f, 0.75f, 1.0f}, 0.25f},
        {{"--frames", "5", "--key", "Level=0.5:100", "--key", "Level=1:0", "--param", "Gain=75"},
            {0.0f, 0.5f, 1.0f, 0.5f, 0.0f}, 0.75f},
        {{"--completion", "0.25", "--key", "Level=1:100"}, {0.25f}, 0.25f},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--size", "1x1", "--depth", "32", "--raw", "--output", Scratch("level.raw"),
                                    Scratch("level.xml")});
        // The second argument, the frame count or the completion, differs in each row and so
        // serves as its label.
        ASSERT_EQ(RunProgram(FXRENDER_PATH, args), 0) << args[1];
        for (size_t frame = 0; frame < row.levels.size(); ++frame) {
            // Only a clip of several frames gets numbered files. The fixed "level_000" prefix
            // suits up to ten frames, more than any row has.
            const std::string name = row.levels.size() > 1 ? "level_000" + std::to_string(frame) + ".raw" : "level.raw";
            const std::vector<float> pixel = Channels<float>(ReadWholeFile(Scratch(name)));
            ASSERT_EQ(pixel.size(), 4u) << name;
            // Level fills blue, green and red alike, so the first channel stands for all three;
            // Gain comes back in alpha, the fourth.
            EXPECT_NEAR(pixel[0], row.levels[frame], 1e-6) << args[1] << " frame " << frame;
            EXPECT_NEAR(pixel[3], row.gain, 1e-6) << args[1] << " frame " << frame;
        }
    }
    // A key needs a parameter and a value in its range; a preset that does not load is an
    // unreadable input.
    EXPECT_EQ(RunProgram(FXRENDER_PATH, {"--size", "1x1", "--key", "Nothing=0.5:1", Scratch("level.xml")}), 2);
    // Slider values are percentages, so 101 lies just beyond the range.
    EXPECT_EQ(RunProgram(FXRENDER_PATH, {"--size", "1x1", "--key", "Gain=0.5:101", Scratch("level.xml")}), 2);
    EXPECT_EQ(RunProgram(FXRENDER_PATH, {"--size", "1x1", "--preset", Scratch("missing.qivs")}), 1);
}

TEST_F(FxRenderTool, AcceptsNegativeValuesOfFloatAndIntParameters)
{
    // Offset is a float slider set in percent, Shift an int set as it is. The shader shows Offset
    // in red and Shift in green, so both can be read from one pixel.
    ASSERT_TRUE(WriteWholeFile(Scratch("signed.xml"),
        R"(<Qivra><Effect><Globals><Type>transition</Type><TilingCaps>any</TilingCaps><MediaCaps>video</MediaCaps>
        <HostVersion>3</HostVersion></Globals><Parameters>
        <Offset Type="float"><UIWidget>slider</UIWidget><UIMin>-2</UIMin><UIMax>2</UIMax><Name>Shift Of Red</Name></Offset>
        <Shift Type="int"><UIWidget>option</UIWidget><Default v0="-2"/></Shift></Parameters>
        <Code><Textures><Result/></Textures><Functions><PSShow><GLSLF>uniform float _Offset; uniform int _Shift;
        void main() { gl_FragColor = vec4(_Offset, float(_Shift), 0.0, 1.0); }</GLSLF></PSShow></Functions>
        <Techniques><T output="Result"><P0><PS ID="PSShow"/></P0></T></Techniques></Code></Effect></Qivra>)"));
    // Depth 32 is needed because integer channels cannot hold negative values.
    ASSERT_EQ(RunProgram(FXRENDER_PATH, {"--param", "Offset=-150", "--param", "Shift=-1", "--size", "1x1", "--depth",
                  "32", "--raw", "--output", Scratch("signed.raw"), Scratch("signed.xml")}),
        0);
    // In BGRA order: blue 0, green -1 from Shift, red -150 / 100 = -1.5, alpha 1. These values are
    // exact in float, so plain equality works.
    EXPECT_EQ(Channels<float>(ReadWholeFile(Scratch("signed.raw"))), (std::vector<float>{0, -1, -1.5f, 1}));
    // The name a host shows for a parameter, as the simulated host takes it, sets it too.
    ASSERT_EQ(RunProgram(FXRENDER_PATH, {"--param", "Shift Of Red=-50", "--size", "1x1", "--depth", "32", "--raw",
                  "--output", Scratch("signed.raw"), Scratch("signed.xml")}),
        0);
    // Only Offset was set, to -50 %, so Shift shows its default -2. The shown name begins with the
    // other parameter's name, so the whole text before "=" has to match.
    EXPECT_EQ(Channels<float>(ReadWholeFile(Scratch("signed.raw"))), (std::vector<float>{0, -2, -0.5f, 1}));
}

TEST_F(FxRenderTool, SaysWhyAnEffectDoesNotLoadAndShowsOnlyItsOwnProblems)
{
    // Another run's problems sit in the shared error file, written "later" than this run starts.
    const std::string errorFile = std::string(std::getenv("VELQUIN_ROOT")) +
        "/Library/Application Support/Velquin/Tavelline/.System/err.txt";
    ASSERT_TRUE(WriteWholeFile(errorFile, "FOREIGN PROBLEM"));
    // With a time an hour ahead, a check for "newer than my start" would take the foreign text for
    // this run's own.
    std::filesystem::last_write_time(errorFile, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    ASSERT_TRUE(WriteWholeFile(Scratch("garbage.xml"), "<Qivra><Effect>"));
    ASSERT_TRUE(WriteWholeFile(Scratch("broken.xml"),
        R"(<Qivra><Effect><Code><Textures><Out/></Textures><Functions><PSBad><GLSLF>void main() { nonsense; }
        </GLSLF></PSBad></Functions><Techniques><A output="Out"><P0><PS ID="PSBad"/></P0></A></Techniques>
        </Code></Effect></Qivra>)"));
    // A folder with an effect's name exists but cannot be read as a file, which must be told apart
    // from a missing one.
    std::filesystem::create_directories(Scratch("folder.xml"));
    // The wording for the broken shader comes from the GL driver's compiler, quotes included. The
    // empty text of the last row is found in any string, so that row checks the status and the
    // absence of foreign text.
    struct Row {
        std::string effect;
        int status;
        const char* says;
    } rows[] = {
        {Scratch("missing.xml"), 1, "does not load: no such file"},
        {Scratch("folder.xml"), 1, "does not load: not a regular file"},
        {Scratch("garbage.xml"), 1, "does not load: not an effect document"},
        {Scratch("broken.xml"), 1, "`nonsense' undeclared"},
        {kSamples + "/SamplePictureA.xml", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.effect);
        std::string errors;
        EXPECT_EQ(RunProgramErrors(FXRENDER_PATH, {"--size", "2x2", "--output", Scratch("out.png"), row.effect}, errors),
            row.status);
        EXPECT_NE(errors.find(row.says), std::string::npos) << errors;
        EXPECT_EQ(errors.find("FOREIGN"), std::string::npos) << errors;
    }
}

TEST_F(FxRenderTool, AnotherUsersLoadProblemsGoToTheirOwnFolder)
{
    FX_REQUIRE_OTHER_USER();
    // Installed by this user: the engine root folder is this user's, the shared System folder
    // everybody's.
    const std::string root = std::getenv("VELQUIN_ROOT");
    const std::string installed = root + "/Library/Application Support/Velquin/Tavelline/.System/err.txt";
    const std::string system = root + "/Users/Shared/Velquin/Tavelline/System";
    ASSERT_TRUE(WriteWholeFile(installed, "INSTALLER'S PROBLEM"));
    std::filesystem::create_directories(system);
    // Everybody may create entries here, but the sticky bit lets only an entry's owner, the
    // folder's owner or root remove or rename it.
    ASSERT_EQ(chmod(system.c_str(), 01777), 0);
    // Another user reaches a file only if every folder on the path lets them through.
    OpenFoldersToEveryone(root, system);
    OpenFoldersToEveryone(root, root + "/Library/Application Support/Velquin/Tavelline/.System");
    const std::string effect = Scratch("theirs.xml");
    ASSERT_TRUE(WriteWholeFile(effect,
        R"(<Qivra><Effect><Code><Textures><Out/></Textures><Functions><PSBad><GLSLF>void main() { nonsense; }
        </GLSLF></PSBad></Functions><Techniques><A output="Out"><P0><PS ID="PSBad"/></P0></A></Techniques>
        </Code></Effect></Qivra>)"));
    // Set explicitly so that the other user can read the effect whatever the umask of this
    // process.
    ASSERT_EQ(chmod(effect.c_str(), 0644), 0);
    // Everything the child uses is made before it starts.
    std::vector<std::string> words = {FXRENDER_PATH, "--size", "2x2", "--output", "/dev/null", effect};
    // The pointers lead into the strings of words, which must not change or go away before execv.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    EXPECT_EQ(RunAsOtherUser([&] {
                  const int quiet = open("/dev/null", O_WRONLY);
                  dup2(quiet, 1);
                  dup2(quiet, 2);
                  execv(argv[0], argv.data());
                  // Reached only when execv fails; 127 differs from the expected 1, so a program
                  // that never started cannot pass for a load failure.
                  return 127;
              }),
        1);
    const std::string theirs = system + "/user-" + std::to_string(kOtherUid) + "/err.txt";
    EXPECT_NE(ReadWholeFile(theirs).find("nonsense"), std::string::npos) << theirs;
    struct stat status {};
    ASSERT_EQ(stat(theirs.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kOtherUid);
    // Only the owner may read the file, so the read above works only in a privileged test process.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The problem went to the user's own file and left the installer's text as it was.
    EXPECT_EQ(ReadWholeFile(installed), "INSTALLER'S PROBLEM");
    std::filesystem::remove_all(system);
}

TEST_F(FxRenderTool, AFailedWriteNamesTheFileExitsOneAndLeavesNoFile)
{
    const std::string folder = Scratch("frames");
    std::filesystem::create_directories(folder);
    const std::string effect = kSamples + "/SamplePictureA.xml";
    std::string errors;
    // A device takes every frame as it is: no numbered files beside it.
    EXPECT_EQ(RunProgramErrors(FXRENDER_PATH, {"--size", "8x8", "--frames", "3", "--output", "/dev/full", effect}, errors),
        1);
    EXPECT_NE(errors.find("cannot write /dev/full: "), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists("/dev/full_0000"));
    // A disk without room for the first frame: the frame's file and its temporary file are gone.
    for (const char* raw : {"", "--raw"}) {
        std::vector<std::string> args{"--size", "24x24", "--frames", "3", "--output", folder + "/wipe.png", effect};
        // The empty string stands for "no extra option"; passed on, it would reach the program as
        // an empty argument.
        if (*raw)
            args.insert(args.begin(), raw);
        // "File too large" is the system's text for exceeding a file size limit, which here plays
        // the full disk.
        EXPECT_EQ(RunProgramOnFullDisk(FXRENDER_PATH, args, 100, errors), 1) << raw;
        EXPECT_NE(errors.find("cannot write " + folder + "/wipe_0000.png: File too large"), std::string::npos) << errors;
        // Both rounds use the same folder, so a temporary file left by the first would also fail
        // the second.
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << raw;
    }
}
