// fxrender in a pipeline: frames written to a stream carry nothing else, whatever names the
// stream; clips come in as numbered pictures and raw streams and are rendered in one process;
// values and keys take the scale and names of the simulated host, and wrong ones are refused
// with the range; the user's own picture serves as the gradient map; pictures keep their depth,
// and a file-size limit is a write error. The README's pipeline examples are run as written. A
// float frame's peak stays within twice its pictures beyond the program's own memory.
#include "common/RunProgram.h"
#include "common/TemporaryRoot.h"
#include "foundation/FxRoot.h"
#include "pictures/FxToolPictures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSamples = FX_SOURCE_DIR "/effects/samples";
const std::string kSoftWipePreset =
    FX_PACKAGE_DIR "/Users/Shared/Velquin/Tavelline/Transitions/Tessaro/Wipes/01 Soft Wipe.qivt";

std::string Scratch(const std::string& name)
{
    return FxRootPrefix() + "/" + name;
}

// A word quoted for the shell.
std::string Quoted(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string CommandLine(const std::vector<std::string>& args)
{
    std::string line = Quoted(FX_RENDER_PROGRAM);
    for (const std::string& arg : args)
        line += " " + Quoted(arg);
    return line;
}

// Runs a bash script (pipes fail as their first failing command); standard error into `errors`.
int Bash(const std::string& script, std::string& errors)
{
    return RunProgramErrors("/bin/bash", {"-c", "set -o pipefail; " + script}, errors);
}

// A sample picture at the size, as a PNG file and as raw 8-bit BGRA.
std::string SamplePicture(const char* effect, const std::string& size, const std::string& name)
{
    EXPECT_EQ(RunProgram(FX_RENDER_PROGRAM, {"--size", size, "--output", Scratch(name + ".png"), kSamples + "/" + effect}), 0);
    EXPECT_EQ(RunProgram(FX_RENDER_PROGRAM, {"--size", size, "--raw", "--output", Scratch(name + ".raw"), kSamples + "/" + effect}),
        0);
    return Scratch(name + ".png");
}

// An effect that shows its parameters as a colour: red the slider Gain (percent to a host),
// green the pop-up Mode (item 0, 1 or 2 as 0, 0.5, 1), blue the float-only slider Scale,
// alpha the angle Turn (a quarter turn as 0.25); pixels right of the first show the point Spot
// as red and green.
std::string ShowParamsEffect()
{
    const std::string path = Scratch("show.xml");
    EXPECT_TRUE(WriteWholeFile(path,
        R"(<Qivra><Effect><Globals><Type>transition</Type><TilingCaps>any</TilingCaps><MediaCaps>video</MediaCaps>
        <HostVersion>1</HostVersion></Globals><Parameters>
        <Gain Type="float"><UIWidget>slider</UIWidget><Name>Gain</Name><Default v0="0.25"/></Gain>
        <Mode Type="int"><UIWidget>menu</UIWidget><UIItems v0="Soft" v1="Hard" v2="Steep"/><Default v0="1"/><Name>Edge Mode</Name></Mode>
        <Scale Type="float"><UIWidget>slider</UIWidget><UIFlags>float_only</UIFlags><UIMin>0</UIMin><UIMax>2</UIMax><Name>Scale</Name><Default v0="0.5"/></Scale>
        <Turn Type="float"><UIWidget>angle</UIWidget><Name>Turn</Name></Turn>
        <Spot Type="float" Class="vector" Columns="2"><UIWidget>slider</UIWidget><UIControl>point</UIControl><Name>Spot</Name>
        <Default v0="0.5" v1="0.5"/></Spot></Parameters>
        <Code><Textures><Result/></Textures><Functions><PSShow><GLSLF>uniform float _Gain; uniform int _Mode;
        uniform float _Scale; uniform float _Turn; uniform vec2 _Spot;
        void main() { gl_FragColor = mix(vec4(_Spot, 0.0, 1.0), vec4(_Gain, float(_Mode) * 0.5, _Scale * 0.5, _Turn),
                                         step(gl_FragCoord.x, 1.0)); }</GLSLF></PSShow></Functions>
        <Techniques><T output="Result"><P0><PS ID="PSShow"/></P0></T></Techniques></Code></Effect></Qivra>)"));
    return path;
}

std::vector<float> Floats(const std::string& bytes)
{
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

} // namespace

TEST(FxRenderClips, StandardOutputCarriesTheFramesAndNothingElse)
{
    // Enough frames that the lines of one frame a file would long have filled a buffer.
    const int frames = 350;
    const std::string effect = kSamples + "/SamplePictureA.xml";
    ASSERT_EQ(RunProgram(FX_RENDER_PROGRAM, {"--size", "4x4", "--raw", "--output", Scratch("one.raw"), effect}), 0);
    const std::string frame = ReadWholeFile(Scratch("one.raw"));
    ASSERT_EQ(frame.size(), 64u);
    const std::string clip = CommandLine({"--size", "4x4", "--frames", std::to_string(frames), "--raw", "--output"});
    const struct {
        const char* output;
        const char* into;  // where standard output goes: a pipe to cat, or the file itself
    } rows[] = {
        {"-", "| cat >"},
        {"/dev/stdout", "| cat >"},
        {"-", ">"},
        {"/dev/stdout", ">"},
        {"/proc/self/fd/1", ">"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.output) + " " + row.into);
        std::filesystem::remove(Scratch("stream.raw"));
        std::string errors;
        ASSERT_EQ(Bash(clip + " " + row.output + " " + Quoted(effect) + " " + row.into + " " + Quoted(Scratch("stream.raw")), errors), 0)
            << errors;
        const std::string stream = ReadWholeFile(Scratch("stream.raw"));
        ASSERT_EQ(stream.size(), frame.size() * frames);
        for (int n = 0; n < frames; ++n)
            ASSERT_EQ(stream.substr(size_t(n) * frame.size(), frame.size()), frame) << "frame " << n;
        // The lines that name the output went to standard error; nothing was written beside it.
        EXPECT_NE(errors.find(std::string(row.output) + "\n"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(std::string(row.output) + "_0000"));
        EXPECT_FALSE(std::filesystem::exists("/dev/stdout_0000"));
    }
    // A preset's engine prints its diagnostic line: on standard error too. PNG frames follow one
    // another whole.
    const std::string a = SamplePicture("SamplePictureA.xml", "16x8", "a");
    const std::string b = SamplePicture("SamplePictureB.xml", "16x8", "b");
    std::string errors;
    ASSERT_EQ(Bash(CommandLine({"--input", a, "--input", b, "--frames", "3", "--output", "-", "--preset", kSoftWipePreset})
                       + " > " + Quoted(Scratch("stream.png")),
                  errors),
        0)
        << errors;
    EXPECT_NE(errors.find("Debug output LoadFX"), std::string::npos) << errors;
    const std::string pngs = ReadWholeFile(Scratch("stream.png"));
    size_t count = 0;
    for (size_t at = pngs.find("\x89PNG"); at != std::string::npos; at = pngs.find("\x89PNG", at + 1))
        ++count;
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(pngs.rfind("IEND"), pngs.size() - 8);
}

TEST(FxRenderClips, RendersAClipOfANumberedSequenceAndARawStreamInOneProcess)
{
    const std::string a = SamplePicture("SamplePictureA.xml", "16x8", "a");
    const std::string b = SamplePicture("SamplePictureB.xml", "16x8", "b");
    const std::string rawA = ReadWholeFile(Scratch("a.raw"));
    const std::string rawB = ReadWholeFile(Scratch("b.raw"));
    ASSERT_EQ(rawA.size(), 16u * 8 * 4);
    // Source 1 numbered from 1 (there is no 0): A, B, A. Source 2 from standard input: B, A, B.
    std::filesystem::copy_file(a, Scratch("seq_01.png"));
    std::filesystem::copy_file(b, Scratch("seq_02.png"));
    std::filesystem::copy_file(a, Scratch("seq_03.png"));
    ASSERT_TRUE(WriteWholeFile(Scratch("stream.raw"), rawB + rawA + rawB));
    const std::vector<std::string> clip = {"--input", Scratch("seq_%02d.png"), "--raw-input", "-", "--frames", "3", "--raw",
        "--output", Scratch("mix.raw"), kSamples + "/CrossDissolve.xml"};
    std::string errors;
    ASSERT_EQ(Bash("cat " + Quoted(Scratch("stream.raw")) + " | " + CommandLine(clip), errors), 0) << errors;
    // Frame 0 is source 1's first picture, frame 2 source 2's third, frame 1 the two half-way.
    EXPECT_EQ(ReadWholeFile(Scratch("mix_0000.raw")), rawA);
    EXPECT_EQ(ReadWholeFile(Scratch("mix_0002.raw")), rawB);
    ASSERT_EQ(RunProgram(FX_RENDER_PROGRAM, {"--input", b, "--input", a, "--completion", "0.5", "--raw", "--output",
                  Scratch("half.raw"), kSamples + "/CrossDissolve.xml"}),
        0);
    EXPECT_EQ(ReadWholeFile(Scratch("mix_0001.raw")), ReadWholeFile(Scratch("half.raw")));

    // A stream that ends early, a missing numbered picture, a sequence without a clip length.
    ASSERT_TRUE(WriteWholeFile(Scratch("short.raw"), rawB + rawA));
    ASSERT_EQ(Bash("cat " + Quoted(Scratch("short.raw")) + " | " + CommandLine(clip), errors), 1);
    EXPECT_NE(errors.find("raw input - ended after 2 frames"), std::string::npos) << errors;
    std::filesystem::remove(Scratch("seq_02.png"));
    ASSERT_EQ(Bash("cat " + Quoted(Scratch("stream.raw")) + " | " + CommandLine(clip), errors), 1);
    EXPECT_NE(errors.find(Scratch("seq_02.png") + ": No such file"), std::string::npos) << errors;
    EXPECT_EQ(RunProgramErrors(FX_RENDER_PROGRAM, {"--input", Scratch("seq_%02d.png"), kSamples + "/CrossDissolve.xml"}, errors),
        2);
    EXPECT_NE(errors.find("needs --frames"), std::string::npos) << errors;
}

TEST(FxRenderClips, ValuesAndKeysTakeTheHostsNamesAndScale)
{
    const std::string effect = ShowParamsEffect();
    struct Row {
        std::vector<std::string> args;
        std::vector<std::vector<float>> frames;  // red, green, blue, alpha of each frame
    } rows[] = {
        {{}, {{0.25f, 0.5f, 0.25f, 0}}},
        {{"--param", "Gain=40", "--param", "Mode=Steep", "--param", "Scale=1.5", "--param", "Turn=90"},
            {{0.4f, 1, 0.75f, 0.25f}}},
        // The name a host shows, and a pop-up's item number from 1.
        {{"--param", "Edge Mode=1"}, {{0.25f, 0, 0.25f, 0}}},
        // One key holds for the whole clip; between keys a straight line, past them the last one.
        {{"--frames", "3", "--key", "Gain=0.5:60"}, {{0.6f, 0.5f, 0.25f, 0}, {0.6f, 0.5f, 0.25f, 0}, {0.6f, 0.5f, 0.25f, 0}}},
        {{"--frames", "5", "--key", "Gain=0.25:20", "--key", "Gain=0.75:100", "--key", "Turn=0:180", "--key", "Turn=1:0"},
            {{0.2f, 0.5f, 0.25f, 0.5f}, {0.2f, 0.5f, 0.25f, 0.375f}, {0.6f, 0.5f, 0.25f, 0.25f}, {1, 0.5f, 0.25f, 0.125f},
                {1, 0.5f, 0.25f, 0}}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--size", "1x1", "--depth", "32", "--raw", "--output", Scratch("show.raw"), effect});
        std::string errors;
        ASSERT_EQ(RunProgramErrors(FX_RENDER_PROGRAM, args, errors), 0) << CommandLine(args) << errors;
        for (size_t frame = 0; frame < row.frames.size(); ++frame) {
            const std::string name = row.frames.size() > 1 ? "show_000" + std::to_string(frame) + ".raw" : "show.raw";
            const std::vector<float> pixel = Floats(ReadWholeFile(Scratch(name)));
            ASSERT_EQ(pixel.size(), 4u) << name;
            // Raw pixels are BGRA.
            const float rgba[4] = {pixel[2], pixel[1], pixel[0], pixel[3]};
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(rgba[c], row.frames[frame][size_t(c)], 1e-5) << CommandLine(args) << " frame " << frame << " channel " << c;
        }
    }

    // A point in pixels of the frame, as a fraction of its width and height.
    ASSERT_EQ(RunProgram(FX_RENDER_PROGRAM, {"--param", "Spot=5,7.5", "--size", "20x10", "--depth", "32", "--raw", "--output",
                  Scratch("spot.raw"), effect}),
        0);
    const std::vector<float> spot = Floats(ReadWholeFile(Scratch("spot.raw")));
    ASSERT_EQ(spot.size(), 20u * 10 * 4);
    EXPECT_NEAR(spot[4 + 2], 0.25f, 1e-6);
    EXPECT_NEAR(spot[4 + 1], 0.75f, 1e-6);

    // Wrong values are refused with the range or the items, and nothing is written.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"--param", "Gain=101"}, "Gain=101 is out of range: Gain takes 0 to 100"},
        {{"--param", "Gain=-0.5"}, "Gain takes 0 to 100"},
        {{"--param", "Gain=nan"}, "\"nan\" is no value of Gain"},
        {{"--param", "Scale=inf"}, "\"inf\" is no value of Scale"},
        {{"--param", "Scale=2.5"}, "Scale takes 0 to 2"},
        {{"--param", "Mode=4"}, "Mode takes 1 to 3"},
        {{"--param", "Mode=Round"}, "it takes an item number from 1 or an item: \"Soft\"|\"Hard\"|\"Steep\""},
        {{"--param", "Gain=1,2"}, "Gain takes 1 number"},
        {{"--frames", "2", "--key", "Mode=0.5:2"}, "the parameter Mode cannot vary over time"},
        {{"--frames", "2", "--key", "Gain=0.5:200"}, "Gain takes 0 to 100"},
        {{"--key", "Nothing=0.5:1"}, "the effect has no parameter Nothing to key"},
    };
    for (const auto& row : refused) {
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--size", "1x1", "--output", Scratch("never.png"), effect});
        std::string errors;
        EXPECT_EQ(RunProgramErrors(FX_RENDER_PROGRAM, args, errors), 2) << CommandLine(args);
        EXPECT_NE(errors.find(row.says), std::string::npos) << errors;
    }
    EXPECT_FALSE(std::filesystem::exists(Scratch("never.png")));

    // The list shows the same scale, the items by name and what can be keyed.
    std::string list;
    ASSERT_EQ(RunProgram(FX_RENDER_PROGRAM, {"--list-params", effect}, list), 0);
    for (const char* line : {"Gain\t\"Gain\"\tfloat\tdefault 25\trange 0..100\tkeyable\n",
             "Mode\t\"Edge Mode\"\tint\tdefault \"Hard\"\titems \"Soft\"|\"Hard\"|\"Steep\"\tstatic\n",
             "Scale\t\"Scale\"\tfloat\tdefault 0.5\trange 0..2\tkeyable\n",
             "Spot\t\"Spot\"\tfloat2\tdefault 50%,50%\trange any (pixels; the default in percent of the frame)\tkeyable\n"})
        EXPECT_NE(list.find(line), std::string::npos) << list;
}

TEST(FxRenderClips, KeysAnimateAShippedPresetsParameters)
{
    const std::string a = SamplePicture("SamplePictureA.xml", "32x18", "a");
    const std::string b = SamplePicture("SamplePictureB.xml", "32x18", "b");
    std::string list;
    ASSERT_EQ(RunProgram(FX_RENDER_PROGRAM, {"--list-params", kSoftWipePreset}, list), 0);
    EXPECT_NE(list.find("g_fSoftness\t\"Softness\"\tfloat\tdefault 12\trange 0..100\tkeyable\n"), std::string::npos) << list;
    // Frame 1 of 3 lies half-way between the keys: Softness 35 at completion 0.5.
    std::string errors;
    ASSERT_EQ(RunProgramErrors(FX_RENDER_PROGRAM, {"--input", a, "--input", b, "--frames", "3", "--key", "Softness=0:10", "--key",
                  "Softness=1:60", "--raw", "--output", Scratch("keyed.raw"), "--preset", kSoftWipePreset}, errors),
        0)
        << errors;
    for (const char* softness : {"35", "60"}) {
        ASSERT_EQ(RunProgram(FX_RENDER_PROGRAM, {"--input", a, "--input", b, "--completion", "0.5", "--param",
                      std::string("Softness=") + softness, "--raw", "--output", Scratch(softness) + ".raw", "--preset",
                      kSoftWipePreset}),
            0);
    }
    EXPECT_EQ(ReadWholeFile(Scratch("keyed_0001.raw")), ReadWholeFile(Scratch("35.raw")));
    EXPECT_NE(ReadWholeFile(Scratch("keyed_0001.raw")), ReadWholeFile(Scratch("60.raw")));
}

TEST(FxRenderClips, AUsersOwnPictureIsTheGradientMap)
{
    const std::string a = SamplePicture("SamplePictureA.xml", "32x16", "a");
    const std::string b = SamplePicture("SamplePictureB.xml", "32x16", "b");
    const std::string rawA = ReadWholeFile(Scratch("a.raw"));
    const std::string rawB = ReadWholeFile(Scratch("b.raw"));
    // Maps of two halves, a dark one and a light one: grey, or colour of about those levels.
    const auto map = [](const std::string& name, bool darkLeft, bool colour) {
        FxToolPicture picture{32, 16, {}};
        for (int i = 0; i < 32 * 16; ++i) {
            const bool dark = (i % 32 < 16) == darkLeft;
            const std::vector<uint8_t> grey = dark ? std::vector<uint8_t>{0, 0, 0} : std::vector<uint8_t>{255, 255, 255};
            const std::vector<uint8_t> tinted = dark ? std::vector<uint8_t>{40, 0, 10} : std::vector<uint8_t>{255, 230, 200};
            const std::vector<uint8_t>& rgb = colour ? tinted : grey;
            picture.rgba.insert(picture.rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
        }
        EXPECT_TRUE(FxWritePng(Scratch(name), picture));
        return Scratch(name);
    };
    const auto render = [&](const std::string& mapFile) {
        std::string errors;
        EXPECT_EQ(RunProgramErrors(FX_RENDER_PROGRAM, {"--input", a, "--input", b, "--completion", "0.5", "--param",
                      "Softness=0", "--map", mapFile, "--raw", "--output", Scratch("mapped.raw"), "--preset", kSoftWipePreset},
                      errors),
            0)
            << errors;
        EXPECT_EQ(errors.find("cannot be read"), std::string::npos) << errors;
        return ReadWholeFile(Scratch("mapped.raw"));
    };
    // Half-way through, the dark half of the map shows the second picture, the light half still
    // the first; a colour map acts by its levels.
    for (bool colour : {false, true}) {
        for (bool darkLeft : {true, false}) {
            SCOPED_TRACE(std::string(colour ? "colour" : "grey") + (darkLeft ? " dark left" : " dark right"));
            const std::string frame = render(map("map.png", darkLeft, colour));
            ASSERT_EQ(frame.size(), rawA.size());
            const std::string& left = darkLeft ? rawB : rawA;
            const std::string& right = darkLeft ? rawA : rawB;
            for (size_t row = 0; row < 16; ++row) {
                const size_t at = row * 32 * 4;
                EXPECT_EQ(frame.substr(at, 16 * 4), left.substr(at, 16 * 4)) << "row " << row;
                EXPECT_EQ(frame.substr(at + 16 * 4, 16 * 4), right.substr(at + 16 * 4, 16 * 4)) << "row " << row;
            }
        }
    }
    // A missing map, a file that is no picture, an effect without a gradient map.
    ASSERT_TRUE(WriteWholeFile(Scratch("text.png"), "no picture"));
    const struct {
        std::string map, effect;
        int status;
        const char* says;
    } rows[] = {
        {Scratch("missing.png"), "--preset", 1, "missing.png: no such file"},
        {Scratch("text.png"), "--preset", 1, "cannot read the gradient map"},
        {Scratch("map.png"), kSamples + "/SoftWipe.xml", 2, "the effect takes no gradient map"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {"--input", a, "--input", b, "--map", row.map, "--output", Scratch("never.png")};
        if (row.effect == "--preset")
            args.insert(args.end(), {"--preset", kSoftWipePreset});
        else
            args.push_back(row.effect);
        std::string errors;
        EXPECT_EQ(RunProgramErrors(FX_RENDER_PROGRAM, args, errors), row.status) << row.map;
        EXPECT_NE(errors.find(row.says), std::string::npos) << errors;
    }
    EXPECT_FALSE(std::filesystem::exists(Scratch("never.png")));
}

TEST(FxRenderClips, PicturesKeepTheirDepthAndOnlyPngNamesArePng)
{
    const std::string effect = kSamples + "/SamplePictureA.xml";
    // The bit depth byte of a PNG's header chunk.
    for (const auto& [depth, bits] : {std::pair{"8", 8}, std::pair{"16", 16}, std::pair{"32", 16}}) {
        ASSERT_EQ(RunProgram(FX_RENDER_PROGRAM, {"--size", "6x4", "--depth", depth, "--output", Scratch("deep.png"), effect}), 0);
        const std::string png = ReadWholeFile(Scratch("deep.png"));
        ASSERT_GT(png.size(), 25u);
        EXPECT_EQ(uint8_t(png[24]), bits) << depth;
        // The 16-bit picture holds the 8-bit one's levels, widened.
        int width = 0, height = 0;
        std::vector<uint16_t> levels;
        ASSERT_TRUE(FxReadPicture16(Scratch("deep.png"), width, height, levels));
        EXPECT_EQ(width, 6);
        FxToolPicture eight;
        ASSERT_EQ(RunProgram(FX_RENDER_PROGRAM, {"--size", "6x4", "--output", Scratch("eight.png"), effect}), 0);
        ASSERT_TRUE(FxReadPicture(Scratch("eight.png"), eight));
        for (size_t i = 0; i < levels.size(); ++i)
            ASSERT_NEAR(levels[i] / 257.0, eight.rgba[i], 1.0) << depth << " channel " << i;
    }
    for (const char* name : {"out.jpg", "out.tif", "out.PNG.bmp"}) {
        std::string errors;
        EXPECT_EQ(RunProgramErrors(FX_RENDER_PROGRAM, {"--size", "6x4", "--output", Scratch(name), effect}, errors), 2) << name;
        EXPECT_NE(errors.find(std::string("not ") + Scratch(name)), std::string::npos) << errors;
        EXPECT_FALSE(std::filesystem::exists(Scratch(name)));
    }
    EXPECT_EQ(RunProgram(FX_RENDER_PROGRAM, {"--size", "6x4", "--output", Scratch("out.PNG"), effect}), 0);
    EXPECT_EQ(RunProgram(FX_RENDER_PROGRAM, {"--size", "6x4", "--raw", "--output", Scratch("out.bgra"), effect}), 0);
}

TEST(FxRenderClips, AFileSizeLimitIsAWriteErrorThatLeavesNoFile)
{
    const std::string folder = Scratch("limited");
    std::filesystem::create_directories(folder);
    std::string errors;
    EXPECT_EQ(RunProgramErrors("/usr/bin/prlimit",
                  {"--fsize=100", FX_RENDER_PROGRAM, "--size", "64x64", "--output", folder + "/big.png",
                      kSamples + "/SamplePictureA.xml"},
                  errors),
        1);
    EXPECT_NE(errors.find("cannot write " + folder + "/big.png: File too large"), std::string::npos) << errors;
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A PNG file's chunk with its check sum.
std::string PngChunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : body) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    const auto be = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    return be(uint32_t(data.size())) + body + be(crc);
}

TEST(FxRenderClips, AFileIsWrittenInTheUsersModeAndAFailedRenameLeavesNothing)
{
    const std::string effect = kSamples + "/SamplePictureA.xml";
    const std::string folder = Scratch("written");
    std::filesystem::create_directories(folder);
    for (const auto& [mask, mode] : {std::pair{"022", 0644}, std::pair{"027", 0640}, std::pair{"077", 0600}}) {
        std::string errors;
        ASSERT_EQ(Bash(std::string("umask ") + mask + "; " + CommandLine({"--size", "4x4", "--output", folder + "/out.png", effect}),
                      errors),
            0)
            << errors;
        const auto permissions = std::filesystem::status(folder + "/out.png").permissions();
        EXPECT_EQ(int(permissions & std::filesystem::perms::mask), mode) << mask;
        std::filesystem::remove(folder + "/out.png");
    }
    // A folder where the picture would go: the rename fails, is named, and no file is left.
    std::filesystem::create_directories(folder + "/taken.png");
    std::string errors;
    EXPECT_EQ(RunProgramErrors(FX_RENDER_PROGRAM, {"--size", "4x4", "--output", folder + "/taken.png", effect}, errors), 1);
    EXPECT_NE(errors.find("cannot write " + folder + "/taken.png: Is a directory"), std::string::npos) << errors;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"taken.png"});
}

TEST(FxRenderClips, APictureDeclaringASizeBeyondTheEnginesIsRefusedBeforeDecoding)
{
    const auto be = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const struct {
        uint32_t width, height;
        size_t padding;  // bytes of a text chunk that make the file larger
    } rows[] = {
        {16000, 16000, 250000},  // a 249 KB file of 16000 x 16000 pixels
        {8193, 8, 1000},         // one pixel wider than the largest frame
        {4000, 4000, 0},         // 16 million pixels in a file of a few dozen bytes
    };
    for (const auto& row : rows) {
        const std::string png = std::string("\x89PNG\r\n\x1a\n", 8)
            + PngChunk("IHDR", be(row.width) + be(row.height) + std::string("\x08\x00\x00\x00\x00", 5))
            + PngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(row.padding, 'x'))
            + PngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + PngChunk("IEND", "");
        ASSERT_TRUE(WriteWholeFile(Scratch("huge.png"), png));
        std::string errors;
        EXPECT_EQ(RunProgramErrors(FX_RENDER_PROGRAM,
                      {"--input", Scratch("huge.png"), "--output", Scratch("never.png"), kSamples + "/CrossDissolve.xml"},
                      errors),
            1)
            << row.width;
        EXPECT_NE(errors.find("huge.png: it declares " + std::to_string(row.width) + "x" + std::to_string(row.height)),
            std::string::npos)
            << errors;
    }
    EXPECT_FALSE(std::filesystem::exists(Scratch("never.png")));
}

// The example of the README that begins with the line, as a script run in the temporary root:
// the sample folder, the package's root, the sources' effects and the built fxrender in place.
std::string ReadmeExample(const std::string& first)
{
    std::ifstream readme(FX_SOURCE_DIR "/README.md");
    std::string script, line;
    bool inBlock = false;
    while (std::getline(readme, line)) {
        if (line.find(first) == 0)
            inBlock = true;
        if (inBlock && line.rfind("    ", 0) != 0)
            break;
        if (inBlock)
            script += line + "\n";
    }
    const auto replaceAll = [&script](const std::string& from, const std::string& to) {
        for (size_t at = script.find(from); at != std::string::npos; at = script.find(from, at + to.size()))
            script.replace(at, from.size(), to);
    };
    replaceAll("$PWD/build/sample/root", FX_PACKAGE_DIR);
    replaceAll("build/tools/fxrender/fxrender", Quoted(FX_RENDER_PROGRAM));
    replaceAll("build/sample/", Quoted(FxRootPrefix() + "/sample") + "/");
    replaceAll("effects/samples/", Quoted(kSamples) + "/");
    return script;
}

// The sample pictures as scripts/run-sample makes them.
void SamplePictures()
{
    std::filesystem::create_directories(FxRootPrefix() + "/sample");
    for (const char* name : {"a", "b"}) {
        ASSERT_EQ(RunProgram(FX_RENDER_PROGRAM, {"--size", "640x360", "--output",
                      FxRootPrefix() + "/sample/picture_" + name + ".png",
                      kSamples + "/SamplePicture" + char(std::toupper(*name)) + ".xml"}),
            0);
    }
}

TEST(FxRenderClips, TheReadmesGradientMapExampleRunsAsWritten)
{
    SamplePictures();
    const std::string script = ReadmeExample("    VELQUIN_ROOT=\"$PWD/build/sample/root\" build/tools/fxrender/fxrender \\");
    ASSERT_NE(script.find("--map"), std::string::npos) << script;
    std::string errors;
    ASSERT_EQ(Bash(script, errors), 0) << script << errors;
    EXPECT_EQ(errors.find("cannot be read"), std::string::npos) << errors;
    FxToolPicture own;
    ASSERT_TRUE(FxReadPicture(FxRootPrefix() + "/sample/own-map.png", own));
    EXPECT_EQ(own.width, 640);
}

// The README's pipeline: two clips made with ffmpeg go through fxrender from standard input and
// a pipe of their own, and its frames through standard output into ffmpeg again.
TEST(FxRenderClips, TheReadmesPipelineRunsAsWritten)
{
    SamplePictures();
    const std::string script = ReadmeExample("    ffmpeg -v error -y -loop 1 -i build/sample/picture_a.png");
    ASSERT_NE(script.find("--output -"), std::string::npos) << script;
    std::string errors;
    ASSERT_EQ(Bash(script, errors), 0) << script << errors;
    // The transition's frames, decoded: 25 of them, from the first picture to the second.
    const std::string frames = FxRootPrefix() + "/sample/frames.raw";
    ASSERT_EQ(Bash("ffmpeg -v error -i " + Quoted(FxRootPrefix() + "/sample/wipe.mp4") + " -f rawvideo -pix_fmt rgba -y "
                  + Quoted(frames),
                  errors),
        0)
        << errors;
    const std::string decoded = ReadWholeFile(frames);
    const size_t frameBytes = 640u * 360 * 4;
    ASSERT_EQ(decoded.size(), 25 * frameBytes);
    FxToolPicture pictureA, pictureB;
    ASSERT_TRUE(FxReadPicture(FxRootPrefix() + "/sample/picture_a.png", pictureA));
    ASSERT_TRUE(FxReadPicture(FxRootPrefix() + "/sample/picture_b.png", pictureB));
    const auto difference = [&](size_t frame, const FxToolPicture& picture) {
        double sum = 0;
        for (size_t i = 0; i < frameBytes; ++i)
            sum += std::abs(int(uint8_t(decoded[frame * frameBytes + i])) - int(picture.rgba[i]));
        return sum / frameBytes;
    };
    // Lossy video keeps each picture within a few levels; the two pictures lie far apart.
    EXPECT_LT(difference(0, pictureA), 4.0);
    EXPECT_LT(difference(24, pictureB), 4.0);
    EXPECT_GT(difference(0, pictureB), 20.0);
    EXPECT_GT(difference(12, pictureA), 4.0);
    EXPECT_GT(difference(12, pictureB), 4.0);
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// The largest resident size of one fxrender run in bytes; 0 when it did not end well.
uint64_t PeakOfRun(const std::vector<std::string>& args)
{
    std::vector<std::string> words{FX_RENDER_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    return uint64_t(usage.ru_maxrss) * 1024;
}

// A raw float picture of the size, every channel at one level.
std::string FloatPicture(int width, int height, const std::string& name)
{
    const std::string path = Scratch(name);
    std::ofstream file(path, std::ios::binary);
    const std::vector<float> row(size_t(width) * 4, 0.625f);
    for (int y = 0; y < height; ++y)
        file.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size() * sizeof(float)));
    return file ? path : std::string();
}

}  // namespace
#endif

TEST(FxRenderClips, AFloatFramesPeakStaysWithinTwiceItsPicturesBeyondTheProgramsOwn)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address checker keeps freed memory back";
#else
    TemporaryRoot root;
    // One float plane of 2048 x 1536 is 48 MB: two inputs and the frame are three planes.
    constexpr int kWidth = 2048;
    constexpr int kHeight = 1536;
    constexpr uint64_t kPlane = uint64_t(kWidth) * kHeight * 16;
    // A plain wipe, and one through a gradient map made at the frame's size (its buffers and
    // its texture are each a float plane more while the frame draws).
    const struct {
        const char* name;
        std::vector<std::string> effect;
    } rows[] = {
        {"wipe", {kSamples + "/SoftWipe.xml"}},
        {"gradient map", {"--preset", kSoftWipePreset}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto run = [&](int width, int height) {
            const std::string size = std::to_string(width) + "x" + std::to_string(height);
            const std::string input = FloatPicture(width, height, "level_" + size + ".raw");
            if (input.empty())
                return uint64_t(0);
            std::vector<std::string> args = {"--raw-input", input, "--raw-input", input, "--size", size, "--depth",
                "32", "--completion", "0.4", "--raw", "--output", Scratch("frame_" + size + ".raw")};
            args.insert(args.end(), row.effect.begin(), row.effect.end());
            return PeakOfRun(args);
        };
        // The program's own memory: the same run over pictures of a few pixels.
        const uint64_t own = run(64, 48);
        const uint64_t peak = run(kWidth, kHeight);
        ASSERT_GT(own, 0u);
        ASSERT_GT(peak, own);
        EXPECT_LE(peak - own, 2 * 3 * kPlane + kPlane / 2) << "peak " << peak << ", own " << own << ", plane " << kPlane;
    }
#endif
}
