// fxrender: renders frames of an effect through the engine, from an effect file or a preset,
// for given source pictures or clips, into PNG or raw pictures or a stream of frames.
//
//   fxrender [OPTIONS] EFFECT [--preset FILE]
//   fxrender [OPTIONS] --preset FILE
//     --input FILE           picture for source 1, then source 2: PNG or any format stb_image
//                            reads; a single picture serves as both sources. A name with a
//                            number field ("a_%04d.png") is a frame sequence: frame n of the
//                            clip reads the picture numbered n (from 1 when there is no 0)
//     --raw-input FILE       raw BGRA picture at the render depth, of the --size; a stream (a
//                            pipe, "-" for standard input) gives one such frame a clip frame
//     --size WxH             output size; needed for effects without inputs and raw inputs
//                            alone (default: the size of the first input picture); source
//                            pictures must have this size
//     --depth 8|16|32        bits per channel of the render, 32 for float (default 8)
//     --completion X         where in the clip the one frame rendered lies, 0 to 1 (default
//                            0.5); taken to a thousandth
//     --frames N             renders the N frames of an N-frame clip; the frame number goes into
//                            the output name before its extension (out_0000.png, ...); an
//                            output that is a stream takes every frame as it is
//     --param NAME=V[,V...]  value of a parameter (its variable name or the name a host shows),
//                            one number a component, in the scale fxhost --set takes: sliders in
//                            percent (unless "float_only"), angles in degrees, pop-up items by
//                            name or number from 1, points in pixels, colours #RRGGBB too; a
//                            value out of range or
//                            no number is refused. A variable that is no parameter is set as it is
//     --key NAME=T:V[,V...]  key of a parameter at clip time T (0 to 1) with those values: the
//                            value before the first key is the first key's, after the last the
//                            last key's, in between a straight line (a parameter the effect
//                            animates itself keeps its own curve through the keys)
//     --map FILE             the picture (grey or colour) the effect's gradient map reads
//     --preset FILE          a preset: its values and keys for the effect given, or without
//                            one the effect the preset carries
//     --output FILE          picture to write (default out.png); "-" is standard output. A path
//                            that opens as no regular file (a pipe, a device) or as standard
//                            output's file is a stream
//     --raw                  writes raw BGRA at the render depth instead of PNG (PNG has 8 bits
//                            a channel for an 8-bit render, 16 for deeper ones)
//     --bottom-up            raw pictures store their bottom row first
//   fxrender --list-params EFFECT_OR_PRESET
//       prints each parameter: its name, the name a host shows, kind, default and range
//
// Pictures and raw files run top row first unless --bottom-up is given. Every file is written
// whole or not at all. When standard output carries frames, every other line goes to standard
// error. Exit status: 0 done, 1 the work failed (an unreadable picture, effect or preset, a
// render or write failure), 2 a wrong command line.
#include "engine/FxEngine.h"
#include "pictures/FxFramePattern.h"
#include "pictures/FxOutputFile.h"
#include "pictures/FxToolCommand.h"
#include "pictures/FxToolPictures.h"
#include "foundation/FxErrors.h"
#include "foundation/FxFile.h"
#include "shader/EffectParams.h"
#include "tarle/FxTarle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>


namespace {

constexpr int kUsage = kFxToolUsage;
constexpr int kBadInput = kFxToolFailed;
constexpr int kRenderFailed = kFxToolFailed;
constexpr uint32_t kMaxSide = 16384;

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bytes;  // BGRA at the render depth
};

// Values of a parameter as given: a static value (time < 0) or a key at a clip time; the text
// is read once the parameter is known.
struct ParamValues {
    std::string name;
    double time = -1;
    std::string text;
};

// Keys of a parameter the engine does not animate itself: its value a frame is worked out here
// as a host does (the first key's value before it, the last key's after it, a straight line
// between keys).
struct FrameKeys {
    int id = 0;
    std::vector<std::pair<double, std::vector<double>>> keys;  // clip time, engine values
};

// A source: one picture for the whole clip, a numbered picture a frame, or raw frames one
// after another from a stream.
struct Input {
    std::string path;
    bool raw = false;
    FxFramePattern pattern;
    bool sequence = false;  // a numbered picture a frame
    int first = 0;          // the number of the clip's first frame: 0, or 1 when there is no 0
    int stream = -1;        // raw frames one after another
    Picture picture;
};

struct Options {
    std::string effect;
    std::string preset;
    std::string listParams;
    std::vector<Input> inputs;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    float completion = 0.5f;
    uint32_t frames = 0;
    std::vector<ParamValues> params;
    std::string map;
    std::string output = "out.png";
    bool raw = false;
    bool bottomUp = false;
};

const FxToolCommand kCommand("fxrender",
    "usage: fxrender [--input FILE | --raw-input FILE]... [--size WxH] [--depth 8|16|32]\n"
    "                [--completion X | --frames N] [--param NAME=V[,V...]]...\n"
    "                [--key NAME=T:V[,V...]]... [--map FILE] [--output FILE] [--raw] [--bottom-up]\n"
    "                [EFFECT] [--preset FILE]\n"
    "       fxrender --list-params EFFECT_OR_PRESET\n"
    "Renders an effect file or a preset over PNG or raw BGRA pictures or frame sequences\n"
    "(\"a_%04d.png\", a raw stream, \"-\" standard input) into pictures or a stream (\"-\"\n"
    "standard output); X, T from 0 to 1; V in the scale fxhost --set takes.\n");

template <class T>
bool ParseNumber(std::string_view text, T& value)
{
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && next == end;
}

bool ParseSize(std::string_view text, uint32_t& width, uint32_t& height)
{
    const size_t x = text.find('x');
    return x != std::string_view::npos && ParseNumber(text.substr(0, x), width) &&
        ParseNumber(text.substr(x + 1), height) && width > 0 && height > 0 && width <= kMaxSide &&
        height <= kMaxSide;
}

// NAME=TEXT, or with a key NAME=T:TEXT.
bool ParseParam(std::string_view text, bool key, ParamValues& param)
{
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return false;
    param.name = std::string(text.substr(0, equals));
    std::string_view values = text.substr(equals + 1);
    if (key) {
        const size_t colon = values.find(':');
        if (colon == std::string_view::npos || !ParseNumber(values.substr(0, colon), param.time)
            || !(param.time >= 0 && param.time <= 1))
            return false;
        values = values.substr(colon + 1);
    }
    param.text = std::string(values);
    return !param.text.empty();
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string_view value = hasValue ? std::string_view(argv[i + 1]) : std::string_view();
        bool ok = true;
        if (arg == "--raw")
            options.raw = true;
        else if (arg == "--bottom-up")
            options.bottomUp = true;
        else if (arg.rfind("--", 0) == 0 && !hasValue)
            ok = false;
        else if (arg == "--input" || arg == "--raw-input") {
            options.inputs.emplace_back();
            options.inputs.back().path = std::string(value);
            options.inputs.back().raw = arg == "--raw-input";
            options.inputs.back().sequence = !options.inputs.back().raw && options.inputs.back().pattern.Parse(options.inputs.back().path);
        }
        else if (arg == "--size")
            ok = ParseSize(value, options.width, options.height);
        else if (arg == "--depth") {
            int bytes = 0;
            ok = FxParseDepthBits(value, bytes);
            options.depth = static_cast<uint32_t>(bytes);
        } else if (arg == "--completion")
            ok = ParseNumber(value, options.completion) && options.completion >= 0 && options.completion <= 1;
        else if (arg == "--frames")
            ok = ParseNumber(value, options.frames) && options.frames > 0 && options.frames <= 100000;
        else if (arg == "--param" || arg == "--key") {
            options.params.emplace_back();
            ok = ParseParam(value, arg == "--key", options.params.back());
        } else if (arg == "--preset")
            options.preset = std::string(value);
        else if (arg == "--output")
            options.output = std::string(value);
        else if (arg == "--map")
            options.map = std::string(value);
        else if (arg == "--list-params")
            options.listParams = std::string(value);
        else if (arg.rfind("--", 0) == 0 || !options.effect.empty())
            ok = false;
        else {
            options.effect = std::string(arg);
            continue;
        }
        if (!ok) {
            kCommand.Usage(std::string("bad option ") + argv[i] + (hasValue ? std::string(" ") + argv[i + 1] : ""));
            return false;
        }
        if (arg != "--raw" && arg != "--bottom-up")
            ++i;
    }
    if (!options.listParams.empty() ? options.effect.empty() && options.preset.empty()
                                    : !options.effect.empty() || !options.preset.empty())
        return true;
    kCommand.Usage();
    return false;
}

// Decodes a picture into BGRA channels of the depth: 8-bit as decoded, 16-bit from the
// file's 16 bits (8-bit files widened), float as 0..1.
bool DecodePicture(const std::string& path, uint32_t depth, Picture& picture, std::string& error)
{
    int width = 0, height = 0;
    if (depth == 1) {
        FxToolPicture decoded;
        if (!FxReadPicture(path, decoded, &error))
            return false;
        picture.bytes = FxSwapRedBlue(std::move(decoded.rgba));
        width = decoded.width;
        height = decoded.height;
    } else {
        // Converted straight from the decoder's buffer: no second 16-bit copy beside the
        // picture at the render depth.
        const FxDecodedPicture16 pixels = FxDecodePicture16(path, width, height, &error);
        if (!pixels)
            return false;
        const size_t levels = size_t(width) * size_t(height) * 4;
        picture.bytes.clear();
        picture.bytes.shrink_to_fit();
        picture.bytes.resize(levels * depth);
        for (size_t i = 0; i < levels; i += 4) {
            const uint16_t bgra[4] = {pixels[i + 2], pixels[i + 1], pixels[i], pixels[i + 3]};
            if (depth == 2) {
                std::memcpy(&picture.bytes[i * 2], bgra, sizeof(bgra));
            } else {
                const float levels[4] = {bgra[0] / 65535.0f, bgra[1] / 65535.0f, bgra[2] / 65535.0f,
                    bgra[3] / 65535.0f};
                std::memcpy(&picture.bytes[i * 4], levels, sizeof(levels));
            }
        }
    }
    picture.width = static_cast<uint32_t>(width);
    picture.height = static_cast<uint32_t>(height);
    return true;
}

// Reads `size` bytes, all of them unless the stream ends first; false on a read error.
bool ReadBytes(int fd, uint8_t* bytes, size_t size, size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += size_t(n);
    }
    return true;
}

// Opens the sources: pictures are read once, a numbered sequence's first number found, a raw
// input opened once and read whole when it is a regular file, else kept as a stream of frames
// ("-" standard input).
bool OpenInput(Input& input, const Options& options)
{
    if (!input.raw) {
        // A sequence's first picture gives the frame its size.
        std::error_code exists;
        input.first = input.sequence && !std::filesystem::exists(input.pattern.Name(0), exists) ? 1 : 0;
        const std::string path = input.sequence ? input.pattern.Name(input.first) : input.path;
        std::string error;
        if (DecodePicture(path, options.depth, input.picture, error))
            return true;
        kCommand.Fail(error);
        return false;
    }
    if (!options.width) {
        kCommand.Fail("raw input " + input.path + " needs --size");
        return false;
    }
    input.picture.width = options.width;
    input.picture.height = options.height;
    const size_t expected = size_t(options.width) * options.height * 4 * options.depth;
    const int fd = input.path == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                                     : ::open(input.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        kCommand.Fail("cannot read " + input.path + ": " + std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        input.stream = fd;
        return true;
    }
    input.picture.bytes.resize(expected + 1);
    size_t got = 0;
    const bool read = ReadBytes(fd, input.picture.bytes.data(), expected + 1, got);
    const int code = errno;
    ::close(fd);
    if (!read) {
        kCommand.Fail("cannot read " + input.path + ": " + std::strerror(code));
        return false;
    }
    if (got != expected) {
        kCommand.Fail("raw input " + input.path + " must hold " + std::to_string(expected) + " bytes");
        return false;
    }
    input.picture.bytes.resize(expected);
    return true;
}

// The source picture of a clip frame: the next frame of a stream, the frame's numbered picture.
bool LoadFrame(Input& input, const Options& options, uint32_t frame)
{
    if (input.stream >= 0) {
        const size_t expected = size_t(options.width) * options.height * 4 * options.depth;
        input.picture.bytes.resize(expected);
        size_t got = 0;
        if (!ReadBytes(input.stream, input.picture.bytes.data(), expected, got)) {
            kCommand.Fail("cannot read " + input.path + ": " + std::strerror(errno));
            return false;
        }
        if (got != expected) {
            kCommand.Fail("raw input " + input.path + " ended after " + std::to_string(frame) + " frames"
                + (got ? " and " + std::to_string(got) + " bytes" : ""));
            return false;
        }
        return true;
    }
    if (!input.sequence || frame == 0)
        return true;
    std::string error;
    const std::string path = input.pattern.Name(input.first + static_cast<int>(frame));
    if (!DecodePicture(path, options.depth, input.picture, error)) {
        kCommand.Fail(error);
        return false;
    }
    if (input.picture.width != options.width || input.picture.height != options.height) {
        kCommand.Fail("picture " + path + " is " + std::to_string(input.picture.width) + "x"
            + std::to_string(input.picture.height) + ", not " + std::to_string(options.width) + "x"
            + std::to_string(options.height) + " as the frame");
        return false;
    }
    return true;
}

// The output name of frame n: the number before the extension of the file name.
std::string FramePath(const std::string& path, uint32_t frame)
{
    char number[16];
    std::snprintf(number, sizeof(number), "_%04u", frame);
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const size_t at = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path.size() : dot;
    return path.substr(0, at) + number + path.substr(at);
}

// A PNG picture of the frame, of 8 bits a channel for an 8-bit render and of 16 for deeper ones
// (raw frames are written from the frame's own bytes).
bool EncodeFrame(const uint8_t* bgra, const Options& options, std::string& bytes)
{
    const int width = static_cast<int>(options.width);
    const int height = static_cast<int>(options.height);
    if (options.depth == 1)
        return FxEncodePng({width, height, FxSwapRedBlue(std::vector<uint8_t>(bgra, bgra + size_t(width) * height * 4))},
            bytes);
    // Row by row, so no 16-bit copy of the whole frame is made beside it.
    const int depth = static_cast<int>(options.depth);
    const size_t rowChannels = size_t(width) * 4;
    return FxEncodePng16Rows(width, height, [&](int y, uint16_t* rgba) {
        FxBgraTo16Bit(bgra + size_t(y) * rowChannels * size_t(depth), rowChannels, depth, rgba);
        for (size_t i = 0; i + 3 < rowChannels; i += 4)
            std::swap(rgba[i], rgba[i + 2]);
    }, bytes);
}

unsigned FrameFlags(const Options& options)
{
    const unsigned format = options.depth == 4 ? FX_FRAME_FLOAT | FX_FRAME_16_BYTES
        : options.depth == 2                   ? FX_FRAME_8_BYTES
                                               : 0;
    return format | FX_FRAME_WHOLE | (options.bottomUp ? 0 : FX_FRAME_TOP_DOWN);
}

// Problems of this run's own load, as the engine kept them (the shared error file may hold
// another run's by now).
void ShowLoadProblems(const CFxEngine& engine)
{
    const std::string& text = engine.GetLoadErrors().str();
    if (!text.empty())
        std::fprintf(stderr, "%s%s", text.c_str(), text.back() == '\n' ? "" : "\n");
}

// Why the engine refuses an effect path before compiling it, or empty when it takes it.
std::string RefusedEffectPath(CFxEngine& engine, const std::string& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return "no such file";
    if (!std::filesystem::is_regular_file(status))
        return "not a regular file";
    if (engine.LocateEffectFile(CFxString(path)).IsEmpty())
        return "the engine takes effect paths longer than 3 characters without their extension";
    CFxFile file;
    if (!file.Open(path.c_str(), CFxFile::modeRead))
        return "cannot be read";
    if (file.GetLength() <= 0)
        return "empty file";
    return std::string();
}

// The key of a parameter at clip time t: the one already there, else a new one; -1 when the
// parameter takes no key there.
int KeyAt(CFxEngine& engine, int id, double t)
{
    if (t == 0)
        return 0;
    const double at = engine.DiscretizeTime(t);
    for (int pass = 0; pass < 2; ++pass) {
        for (int key = 0; key < engine.GetKeyCount(id); ++key) {
            CFxKeyPoint point;
            engine.GetKeyPoint(id, key, &point);
            if (std::fabs(point.m_Time - at) < 1e-9)
                return key;
        }
        if (pass == 0 && !engine.InsertKey(id, t))
            return -1;
    }
    return -1;
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Values are given in the scale a host shows them in, as fxhost --set takes them: sliders in
// percent (unless marked "float_only"), angles in degrees, pop-up items by their name or their
// number from 1, points in pixels of the frame; everything else as the engine holds it.
double HostScale(const SParamInfo& entry)
{
    if (entry.controlKind == kControlKind_Slider)
        return entry.flagsText.str().find("float_only") == std::string::npos ? 100 : 1;
    return entry.controlKind == kControlKind_Angle ? 360 : 1;
}

bool IsMenu(const SParamInfo& entry)
{
    return entry.controlKind == kControlKind_Menu;
}

// A point on the frame, which a host gives in pixels: x and y a fraction of the frame's width
// and height, spread over the parameter's user-interface range (halved for an offset).
bool IsPoint(const SParamInfo& entry)
{
    return entry.controlKind == kControlKind_Slider && entry.columns == 2
        && (entry.control.str() == "point" || entry.control.str() == "offset");
}

double PointValue(const SParamInfo& entry, double fraction)
{
    const double low = entry.range[0], high = entry.range[1];
    if (!(low < high))
        return fraction;
    const double scale = entry.control.str() == "offset" ? 0.5 : 1.0;
    return scale * ((low + high) / 2 + (high - low) * (fraction - 0.5));
}

double PointFraction(const SParamInfo& entry, double value)
{
    const double low = entry.range[0], high = entry.range[1];
    if (!(low < high))
        return value;
    const double scale = entry.control.str() == "offset" ? 0.5 : 1.0;
    return (value / scale - (low + high) / 2) / (high - low) + 0.5;
}

// Whether a host can key the parameter: check boxes, pop-ups and gradient-map choices keep one
// value for the whole clip.
bool Keyable(const SParamInfo& entry)
{
    switch (entry.controlKind) {
    case kControlKind_Menu:
    case kControlKind_Option:
    case kControlKind_Tarle:
    case kControlKind_STarle:
    case kControlKind_CTarle:
        return false;
    default:
        return entry.dataType == 3;
    }
}

// The range a host takes a value in, in its scale: a pop-up's item numbers, a number
// parameter's bounds. Angles turn freely, and whole-number parameters other than pop-ups hold
// any value (their bounds are not kept).
bool HostRange(const SParamInfo& entry, double& low, double& high)
{
    if (IsMenu(entry)) {
        low = 1;
        high = static_cast<double>(std::max<size_t>(entry.items.size(), 1));
        return true;
    }
    if (entry.controlKind == kControlKind_Angle || entry.dataType != 3 || IsPoint(entry))
        return false;
    low = entry.bounds[0] * HostScale(entry);
    high = entry.bounds[1] * HostScale(entry);
    return true;
}

std::string MenuItems(const SParamInfo& entry)
{
    std::string items;
    for (size_t k = 0; k < entry.items.size(); ++k)
        items += (k ? "|" : "") + ("\"" + entry.items[k].str() + "\"");
    return items;
}

// The engine's values of a parameter from the text given in a host's scale; false with the
// reason in `error`.
bool EngineValues(const SParamInfo& entry, const std::string& text, const Options& options, std::vector<double>& values,
    std::string& error)
{
    const std::string name = entry.varName.str();
    values.clear();
    if (IsMenu(entry)) {
        for (size_t k = 0; k < entry.items.size(); ++k) {
            if (entry.items[k].str() == text) {
                values.push_back(static_cast<double>(k));
                return true;
            }
        }
    }
    if (entry.controlKind == kControlKind_Color && text.size() == 7 && text[0] == '#') {
        unsigned rgb = 0;
        if (std::from_chars(text.data() + 1, text.data() + 7, rgb, 16).ptr == text.data() + 7) {
            for (int shift : {16, 8, 0})
                values.push_back(((rgb >> shift) & 0xFF) / 255.0);
            return true;
        }
    }
    const size_t count = std::clamp<size_t>(entry.columns, 1, 4);
    std::string_view rest = text;
    for (;;) {
        const size_t comma = rest.find(',');
        double value = 0;
        if (!ParseNumber(rest.substr(0, comma), value) || !std::isfinite(value)) {
            error = "\"" + text + "\" is no value of " + name
                + (IsMenu(entry) ? ": it takes an item number from 1 or an item: " + MenuItems(entry)
                                 : ": it takes " + std::to_string(count) + (count > 1 ? " numbers" : " number"));
            return false;
        }
        values.push_back(value);
        if (comma == std::string_view::npos)
            break;
        rest = rest.substr(comma + 1);
    }
    if (values.size() > count) {
        error = name + " takes " + std::to_string(count) + (count > 1 ? " numbers" : " number") + ", not \"" + text + "\"";
        return false;
    }
    double low = 0, high = 0;
    for (double& value : values) {
        if (HostRange(entry, low, high) && !(value >= low && value <= high)) {
            error = name + "=" + text + " is out of range: " + name + " takes " + Number(low) + " to " + Number(high);
            return false;
        }
        if (IsPoint(entry)) {
            const uint32_t side = &value == &values[0] ? options.width : options.height;
            value = PointValue(entry, value / side);
        } else if (IsMenu(entry)) {
            if (value != std::floor(value)) {
                error = name + "=" + text + " is no item number: " + name + " takes 1 to " + Number(high);
                return false;
            }
            value -= 1;
        } else {
            value /= HostScale(entry);
        }
    }
    return true;
}

// Sets one component's value at a key of the engine; false when the engine does not take it.
bool SetComponent(CFxEngine& engine, int id, int key, double value)
{
    const int type = engine.GetParamDataType(id);
    // Integer parameters hold a signed 32-bit value: negative ones too.
    const bool whole = value >= INT32_MIN && value <= INT32_MAX;
    return key >= 0
        && (type == 1 ? engine.SetValue(id, key, value) != 0
                : type == 5 && whole
                ? engine.SetValue(id, key, static_cast<unsigned int>(static_cast<int32_t>(std::lround(value)))) != 0
                : false);
}

// The table entry of a parameter by its variable name, else by the name a host shows for it.
bool FindParam(CEffectParams& table, const std::string& name, SParamInfo& found)
{
    for (uint64_t i = 0; i < 2 * table.GetParamsCount(); ++i) {
        const bool shown = i >= table.GetParamsCount();
        const SParamInfo entry = table.GetParamAt(shown ? i - table.GetParamsCount() : i);
        if ((shown ? entry.name : entry.varName).str() == name) {
            found = entry;
            return true;
        }
    }
    return false;
}

// Sets a parameter's values (one a component, on consecutive IDs from the entry's): as its
// static value, as a key of the engine's own curve when the engine animates it, or as a key
// worked out here a frame. A variable that is no parameter takes the numbers as they are.
// Exit status 0, or 2 with the reason shown.
int SetParam(CFxEngine& engine, const ParamValues& param, const Options& options, std::vector<FrameKeys>& frameKeys)
{
    CEffectParams* table = engine.GetRenderer().GetEffectParameters();
    if (!table)
        return kCommand.Refuse("the effect has no parameter " + param.name);
    SParamInfo entry;
    if (!FindParam(*table, param.name, entry)) {
        if (param.time >= 0)
            return kCommand.Refuse("the effect has no parameter " + param.name + " to key");
        D3DXVECTOR4 value(0, 0, 0, 0);
        std::string_view rest = param.text;
        for (int k = 0; k < 4; ++k) {
            const size_t comma = rest.find(',');
            double number = 0;
            if (!ParseNumber(rest.substr(0, comma), number) || !std::isfinite(number))
                return kCommand.Refuse("bad value " + param.name + "=" + param.text);
            static_cast<float*>(value)[k] = static_cast<float>(number);
            if (comma == std::string_view::npos)
                break;
            rest = k < 3 ? rest.substr(comma + 1) : std::string_view("x");
        }
        if (FxFailed(table->SetVariable(param.name.c_str(), value)))
            return kCommand.Refuse("the effect has no parameter or variable " + param.name);
        return kFxToolDone;
    }
    std::vector<double> values;
    std::string error;
    if (!EngineValues(entry, param.text, options, values, error))
        return kCommand.Refuse(error);
    const int id = static_cast<int>(entry.id);
    if (param.time >= 0 && !Keyable(entry))
        return kCommand.Refuse("the parameter " + param.name + " cannot vary over time");
    if (param.time >= 0 && engine.GetKeyCount(id) < 2) {
        auto keys = std::find_if(frameKeys.begin(), frameKeys.end(), [id](const FrameKeys& k) { return k.id == id; });
        if (keys == frameKeys.end())
            keys = frameKeys.insert(frameKeys.end(), FrameKeys{id, {}});
        const auto at = std::lower_bound(keys->keys.begin(), keys->keys.end(), param.time,
            [](const auto& key, double t) { return key.first < t; });
        if (at != keys->keys.end() && at->first == param.time)
            at->second = values;
        else
            keys->keys.insert(at, {param.time, values});
        return kFxToolDone;
    }
    for (size_t k = 0; k < values.size(); ++k) {
        const int component = id + static_cast<int>(k);
        const int key = param.time < 0 ? 0 : KeyAt(engine, component, param.time);
        if (!SetComponent(engine, component, key, values[k]))
            return kCommand.Refuse("the engine does not take " + param.name + "=" + param.text);
    }
    return kFxToolDone;
}

// Gives the effect's gradient map the picture at `path`: the text of its first gradient-map
// parameter names the file. Exit status 0, 1 when the picture cannot be read as a map, 2 when
// the effect takes no gradient map.
int SetMap(CFxEngine& engine, const std::string& path)
{
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(path, error);
    if (!std::filesystem::exists(file, error))
        return kCommand.Fail("cannot read the gradient map " + path + ": no such file");
    // Read once here, so a picture the engine cannot take as a map is named, not drawn over by
    // its default gradient.
    CFxTarle probe;
    if (probe.LoadTarle(file.c_str()) != 0)
        return kCommand.Fail("cannot read the gradient map " + path + ": not a picture the engine reads, or too large");
    CEffectParams* table = engine.GetRenderer().GetEffectParameters();
    for (uint64_t i = 0; table && i < table->GetParamsCount(); ++i) {
        const SParamInfo entry = table->GetParamAt(i);
        const int id = static_cast<int>(entry.id);
        std::string text;
        if (entry.controlKind == kControlKind_CTarle || entry.controlKind == kControlKind_STarle) {
            text = file.string();
        } else if (entry.controlKind == kControlKind_Tarle) {
            // Five flag characters, kept as the effect has them, then the path.
            const char* held = reinterpret_cast<const char*>(engine.GetValuePtr(id + 3));
            const std::string flags = held ? std::string(held, strnlen(held, 5)) : std::string();
            text = (flags.size() == 5 ? flags : std::string("00000")) + file.string();
        } else {
            continue;
        }
        if (text.size() >= FX_TARLE_TEXT_SIZE)
            return kCommand.Refuse("the gradient map's path is longer than the engine takes: " + path);
        if (!engine.SetValue(entry.controlKind == kControlKind_Tarle ? id + 3 : id, 0, text.data()))
            return kCommand.Fail("the engine does not take the gradient map " + path);
        return kFxToolDone;
    }
    return kCommand.Refuse("the effect takes no gradient map: --map " + path);
}

// Values of the keys worked out here at clip time t, as the frame's static values.
bool ApplyFrameKeys(CFxEngine& engine, const std::vector<FrameKeys>& frameKeys, double t)
{
    for (const FrameKeys& keys : frameKeys) {
        size_t next = 0;
        while (next < keys.keys.size() && keys.keys[next].first <= t)
            ++next;
        const auto& before = keys.keys[next ? next - 1 : 0];
        const auto& after = keys.keys[next < keys.keys.size() ? next : keys.keys.size() - 1];
        const double span = after.first - before.first;
        const double s = span > 0 ? (t - before.first) / span : 0;
        for (size_t k = 0; k < before.second.size(); ++k) {
            const double to = k < after.second.size() ? after.second[k] : before.second[k];
            if (!SetComponent(engine, keys.id + static_cast<int>(k), 0, before.second[k] + s * (to - before.second[k])))
                return false;
        }
    }
    return true;
}


// The kind of a parameter as its data type and count of components.
std::string Kind(const SParamInfo& entry)
{
    const char* type = entry.dataType == 1 ? "bool" : entry.dataType == 2 ? "int" : "float";
    return entry.columns > 1 ? type + std::to_string(entry.columns) : std::string(type);
}

// One line a parameter: variable name, the name a host shows, kind, default and range in the
// scale --param takes (pop-ups with their items by name), and whether --key can key it.
int ListParams(const std::string& path)
{
    CFxEngine engine;
    if (!engine.GetRenderer().IsInitialized())
        return kCommand.Fail("no OpenGL context");
    FILE* file = std::fopen(path.c_str(), "rb");
    char signature[5] = {};
    const bool block = file && std::fread(signature, 1, sizeof signature, file) == sizeof signature
        && std::memcmp(signature, "Qivra", sizeof signature) == 0;
    if (file)
        std::fclose(file);
    if (!file)
        return kCommand.Fail("cannot read " + path + ": " + std::strerror(errno));
    const bool loaded = block ? engine.LoadPreset(path.c_str()) && engine.IsEffectLoadedOK()
                              : RefusedEffectPath(engine, path).empty() && engine.LoadEffect(path.c_str());
    if (!loaded) {
        ShowLoadProblems(engine);
        return kCommand.Fail((block ? "preset " : "effect ") + path + " does not load");
    }
    CEffectParams* table = engine.GetRenderer().GetEffectParameters();
    for (uint64_t i = 0; table && i < table->GetParamsCount(); ++i) {
        const SParamInfo entry = table->GetParamAt(i);
        const uint32_t count = std::clamp<uint32_t>(entry.columns, 1, 4);
        std::string value, range;
        if (IsMenu(entry)) {
            const size_t item = static_cast<size_t>(entry.defaultInt);
            value = item < entry.items.size() ? "\"" + entry.items[item].str() + "\"" : std::to_string(entry.defaultInt + 1);
            range = "items " + MenuItems(entry);
        } else if (IsPoint(entry)) {
            for (uint32_t k = 0; k < 2; ++k)
                value += (k ? "," : "") + Number(100 * PointFraction(entry, static_cast<const float*>(entry.defaultValue)[k])) + "%";
            range = "range any (pixels; the default in percent of the frame)";
        } else {
            for (uint32_t k = 0; k < count; ++k)
                value += (k ? "," : "")
                    + (entry.dataType == 2 ? std::to_string(entry.defaultInt)
                                           : Number(static_cast<const float*>(entry.defaultValue)[k] * HostScale(entry)));
            double low = 0, high = 0;
            range = HostRange(entry, low, high)               ? "range " + Number(low) + ".." + Number(high)
                : entry.controlKind == kControlKind_Angle ? "range any (degrees)"
                                                          : "range any";
        }
        std::printf("%s\t\"%s\"\t%s\tdefault %s\t%s\t%s\n", entry.varName.str().c_str(), entry.name.str().c_str(),
            Kind(entry).c_str(), value.c_str(), range.c_str(), Keyable(entry) ? "keyable" : "static");
    }
    return kFxToolDone;
}

int Run(Options& options)
{
    if (!options.listParams.empty())
        return ListParams(options.listParams);
    if (options.inputs.size() > 2) {
        std::fputs("fxrender: give at most two source pictures\n", stderr);
        return kUsage;
    }
    for (const Input& input : options.inputs) {
        if (input.sequence && !options.frames)
            return kCommand.Refuse("the frame sequence " + input.path + " needs --frames");
    }
    // A stream takes every frame as it is; standard output that carries frames carries nothing
    // else: every other line (the engine's too) goes to standard error.
    int stream = -1;
    {
        std::string error;
        if (!FxOpenOutputStream(options.output, stream, error))
            return kCommand.Fail(error);
    }
    // PNG pictures are ".png" files (or have no extension); raw frames take any name.
    if (stream < 0 && !options.raw && !FxOutputNameFits(options.output, {".png"}))
        return kCommand.Refuse("fxrender writes PNG pictures (.png) or raw frames (--raw), not " + options.output);
    if (stream >= 0 && FxIsStandardOutput(stream)) {
        std::fflush(stdout);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    // Pictures first: without --size the first one gives the frame its size, raw inputs too.
    for (bool raw : {false, true}) {
        for (Input& input : options.inputs) {
            if (input.raw == raw && !OpenInput(input, options))
                return kBadInput;
            if (!options.width && !input.raw) {
                options.width = input.picture.width;
                options.height = input.picture.height;
            }
        }
    }
    if (!options.width) {
        std::fputs("fxrender: give --size for an effect without input pictures\n", stderr);
        return kUsage;
    }
    for (const Input& input : options.inputs) {
        if (input.stream < 0 && (input.picture.width != options.width || input.picture.height != options.height)) {
            std::fprintf(stderr, "fxrender: picture %s is %ux%u, not %ux%u as the frame\n",
                (input.sequence ? input.pattern.Name(input.first) : input.path).c_str(), input.picture.width,
                input.picture.height, options.width, options.height);
            return kUsage;
        }
    }

    CFxEngine engine;
    if (!engine.GetRenderer().IsInitialized()) {
        std::fputs("fxrender: no OpenGL context\n", stderr);
        return kRenderFailed;
    }
    {
        CFxOGLContext::CScope bound(engine.GetRenderer().Context());
        std::fprintf(stderr, "fxrender: rendering on %s\n", engine.GetRenderer().Context().Renderer().c_str());
    }
    // One frame at a completion lies in a clip of 1001 frames.
    const uint32_t frames = options.frames ? options.frames : 1;
    engine.SetDuration(options.frames ? static_cast<int>(frames) : 1001);
    engine.SetFPS(25);
    if (!options.effect.empty()) {
        const std::string refused = RefusedEffectPath(engine, options.effect);
        if (!refused.empty()) {
            std::fprintf(stderr, "fxrender: effect %s does not load: %s\n", options.effect.c_str(), refused.c_str());
            return kBadInput;
        }
        if (!engine.LoadEffect(options.effect.c_str())) {
            ShowLoadProblems(engine);
            std::fprintf(stderr, "fxrender: effect %s does not load: %s\n", options.effect.c_str(),
                engine.GetLoadErrors().IsEmpty() ? "not an effect document" : "it does not compile");
            return kBadInput;
        }
    }
    // A preset applies its values to the effect loaded, or loads the effect it carries.
    std::error_code missing;
    if (!options.preset.empty() && !std::filesystem::exists(options.preset, missing))
        return kCommand.Fail("preset " + options.preset + " does not load: no such file");
    if (!options.preset.empty() && (!engine.LoadPreset(options.preset.c_str()) || !engine.IsEffectLoadedOK())) {
        ShowLoadProblems(engine);
        std::fprintf(stderr, "fxrender: preset %s does not load\n", options.preset.c_str());
        return kBadInput;
    }
    ShowLoadProblems(engine);
    if (options.inputs.empty() && engine.GetInputCount() > 0) {
        std::fprintf(stderr, "fxrender: the effect takes %d input pictures\n", engine.GetInputCount());
        return kUsage;
    }
    std::vector<FrameKeys> frameKeys;
    for (const ParamValues& param : options.params) {
        const int status = SetParam(engine, param, options, frameKeys);
        if (status != kFxToolDone)
            return status;
    }
    if (!options.map.empty()) {
        const int status = SetMap(engine, options.map);
        if (status != kFxToolDone)
            return status;
    }

    const size_t bytes = size_t(options.width) * options.height * 4 * options.depth;
    std::vector<uint8_t> blank(options.inputs.empty() ? bytes : 0);
    // Left unset: the read-back writes every byte, so no page of it is touched while the
    // frame draws.
    const std::unique_ptr<uint8_t[]> output(new uint8_t[bytes]);
    const int rowSize = static_cast<int>(options.width * 4 * options.depth);
    const int flags = static_cast<int>(FrameFlags(options));
    CFxFrame source1, source2, destination;
    // One frame is drawn once: nothing the engine keeps for a next frame is of use, nor the
    // source pictures once they are in their textures.
    engine.SetSingleFrame(frames == 1, [&options, &blank] {
        for (Input& input : options.inputs)
            std::vector<uint8_t>().swap(input.picture.bytes);
        std::vector<uint8_t>().swap(blank);
    });
    destination.Create(int(options.width), int(options.height), rowSize, output.get(), flags);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        for (Input& input : options.inputs) {
            if (!LoadFrame(input, options, frame))
                return kBadInput;
        }
        uint8_t* first = options.inputs.empty() ? blank.data() : options.inputs[0].picture.bytes.data();
        uint8_t* second = options.inputs.size() > 1 ? options.inputs[1].picture.bytes.data() : first;
        source1.Create(int(options.width), int(options.height), rowSize, first, flags);
        source2.Create(int(options.width), int(options.height), rowSize, second, flags);
        const int active = options.frames ? static_cast<int>(frame)
                                          : static_cast<int>(std::lround(std::clamp(options.completion, 0.0f, 1.0f) * 1000));
        // The clip time of the frame, as the engine's own keys take it.
        const double time = options.frames ? (frames > 1 ? double(frame) / (frames - 1) : 0.0) : active / 1000.0;
        if (!ApplyFrameKeys(engine, frameKeys, time))
            return kCommand.Fail("the keyed values of frame " + std::to_string(frame) + " cannot be set");
        engine.SetActiveFrame(active);
        engine.SetFrames(&source1, &source2, &destination, active);
        if (engine.Execute(3) != 0) {
            std::fprintf(stderr, "fxrender: frame %u did not render\n", frame);
            return kRenderFailed;
        }
        // After the last frame the engine's textures are of no more use: they go before the
        // frame is written, so they are not held beside its encoding.
        if (frame + 1 == frames)
            engine.GetRenderer().ReleaseFrameMemory();
        std::string encoded, error;
        if (!options.raw && !EncodeFrame(output.get(), options, encoded))
            return kCommand.Fail("frame " + std::to_string(frame) + " cannot be encoded");
        const std::string_view written = options.raw
            ? std::string_view(reinterpret_cast<const char*>(output.get()), bytes)
            : std::string_view(encoded);
        const std::string path = stream >= 0 ? options.output
            : options.frames                 ? FramePath(options.output, frame)
                                             : options.output;
        if (stream >= 0 ? !FxWriteDescriptor(stream, written, path, error) : !FxWriteOutputFile(path, written, error))
            return kCommand.Fail(error);
        std::printf("%s\n", path.c_str());
        if (options.frames)
            kCommand.Progress(static_cast<int>(frame) + 1, static_cast<int>(frames));
    }
    if (stream >= 0 && ::close(stream) != 0)
        return kCommand.Fail("cannot write " + options.output + ": " + std::strerror(errno));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (kCommand.AnswersHelp(argc, argv))
        return kFxToolDone;
    Options options;
    if (!ParseOptions(argc, argv, options))
        return kUsage;
    return Run(options);
}
