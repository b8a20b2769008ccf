// fxrender: renders frames of an effect through the engine, from an effect file or a preset,
// for given source pictures, into PNG or raw pictures.
//
//   fxrender [OPTIONS] EFFECT [--preset FILE]
//   fxrender [OPTIONS] --preset FILE
//     --input FILE           picture for source 1, then source 2: PNG or any format stb_image
//                            reads; a single picture serves as both sources
//     --raw-input FILE       raw BGRA picture at the render depth, of the --size
//     --size WxH             output size; needed for raw inputs and effects without inputs
//                            (default: the size of the first input picture); source pictures
//                            must have this size
//     --depth 8|16|32        bits per channel of the render, 32 for float (default 8)
//     --completion X         where in the clip the one frame rendered lies, 0 to 1 (default
//                            0.5); taken to a thousandth
//     --frames N             renders the N frames of an N-frame clip; the frame number goes into
//                            the output name before its extension (out_0000.png, ...); an
//                            output that is a device (/dev/null) takes every frame as it is
//     --param NAME=V[,V...]  value of a parameter (its variable name or the name a host shows),
//                            one number a component; a variable that is no parameter is set as
//                            it is
//     --key NAME=T:V[,V...]  key of a parameter at clip time T (0 to 1) with those values
//     --preset FILE          a preset: its values and keys for the effect given, or without
//                            one the effect the preset carries
//     --output FILE          picture to write (default out.png)
//     --raw                  writes raw BGRA at the render depth instead of PNG (8-bit)
//     --bottom-up            raw pictures store their bottom row first
//   fxrender --list-params EFFECT_OR_PRESET
//       prints each parameter: its name, the name a host shows, kind, default and range
//
// Pictures and raw files run top row first unless --bottom-up is given. Every file is written
// whole or not at all. Exit status: 0 done, 1 the work failed (an unreadable picture, effect or
// preset, a render or write failure), 2 a wrong command line.
#include "engine/FxEngine.h"
#include "pictures/FxOutputFile.h"
#include "pictures/FxToolCommand.h"
#include "pictures/FxToolPictures.h"
#include "foundation/FxErrors.h"
#include "foundation/FxFile.h"
#include "shader/EffectParams.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

// Values of a parameter: a static value (time < 0) or a key at a clip time.
struct ParamValues {
    std::string name;
    double time = -1;
    std::vector<double> values;
};

struct Options {
    std::string effect;
    std::string preset;
    std::string listParams;
    std::vector<std::pair<std::string, bool>> inputs;  // path, raw
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    float completion = 0.5f;
    uint32_t frames = 0;
    std::vector<ParamValues> params;
    std::string output = "out.png";
    bool raw = false;
    bool bottomUp = false;
};

const FxToolCommand kCommand("fxrender",
    "usage: fxrender [--input FILE | --raw-input FILE]... [--size WxH] [--depth 8|16|32]\n"
    "                [--completion X | --frames N] [--param NAME=V[,V...]]...\n"
    "                [--key NAME=T:V[,V...]]... [--output FILE] [--raw] [--bottom-up]\n"
    "                [EFFECT] [--preset FILE]\n"
    "       fxrender --list-params EFFECT_OR_PRESET\n"
    "Renders an effect file or a preset over PNG or raw BGRA pictures; X, T from 0 to 1.\n");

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

// NAME=V[,V...] (1 to 4 numbers), or with a key NAME=T:V[,V...].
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
    for (int i = 0; i < 4; ++i) {
        const size_t comma = values.find(',');
        double value = 0;
        if (!ParseNumber(values.substr(0, comma), value))
            return false;
        param.values.push_back(value);
        if (comma == std::string_view::npos)
            return true;
        values = values.substr(comma + 1);
    }
    return false;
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
        else if (arg == "--input" || arg == "--raw-input")
            options.inputs.emplace_back(std::string(value), arg == "--raw-input");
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

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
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
        std::vector<uint16_t> pixels;
        if (!FxReadPicture16(path, width, height, pixels, &error))
            return false;
        picture.bytes.resize(pixels.size() * depth);
        for (size_t i = 0; i < pixels.size(); i += 4) {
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

bool LoadInput(const std::pair<std::string, bool>& input, const Options& options, Picture& picture)
{
    if (!input.second) {
        std::string error;
        if (DecodePicture(input.first, options.depth, picture, error))
            return true;
        kCommand.Fail(error);
        return false;
    }
    if (!options.width) {
        std::fprintf(stderr, "fxrender: raw input %s needs --size\n", input.first.c_str());
        return false;
    }
    picture.width = options.width;
    picture.height = options.height;
    const size_t expected = size_t(options.width) * options.height * 4 * options.depth;
    if (!ReadWhole(input.first, picture.bytes) || picture.bytes.size() != expected) {
        std::fprintf(stderr, "fxrender: raw input %s must hold %zu bytes\n", input.first.c_str(), expected);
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

bool WritePicture(const std::string& path, const std::vector<uint8_t>& bgra, const Options& options, std::string& error)
{
    if (options.raw)
        return FxWriteOutputFile(path, std::string_view(reinterpret_cast<const char*>(bgra.data()), bgra.size()), error);
    return FxWritePng(path,
        {static_cast<int>(options.width), static_cast<int>(options.height),
            FxSwapRedBlue(FxBgraTo8Bit(bgra, static_cast<int>(options.depth)))},
        &error);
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

// Sets a parameter's values (one a component, on consecutive IDs from the entry's), as its
// first key or as a key at the given time; a variable that is no parameter takes the values
// as they are.
bool SetParam(CFxEngine& engine, const ParamValues& param)
{
    CEffectParams* table = engine.GetRenderer().GetEffectParameters();
    if (!table)
        return false;
    // By its variable name, else by the name a host shows for it.
    for (uint64_t i = 0; i < 2 * table->GetParamsCount(); ++i) {
        const bool shown = i >= table->GetParamsCount();
        const SParamInfo entry = table->GetParamAt(shown ? i - table->GetParamsCount() : i);
        if ((shown ? entry.name : entry.varName).str() != param.name)
            continue;
        for (size_t k = 0; k < param.values.size(); ++k) {
            const int id = static_cast<int>(entry.id + k);
            const int key = param.time < 0 ? 0 : KeyAt(engine, id, param.time);
            const double value = param.values[k];
            const int type = engine.GetParamDataType(id);
            // Integer parameters hold a signed 32-bit value: negative ones too.
            const bool whole = value >= INT32_MIN && value <= INT32_MAX;
            const bool set = key >= 0
                && (type == 1 ? engine.SetValue(id, key, value)
                              : type == 5 && whole
                        ? engine.SetValue(id, key, static_cast<unsigned int>(static_cast<int32_t>(std::lround(value))))
                        : 0);
            if (!set)
                return false;
        }
        return true;
    }
    if (param.time >= 0)
        return false;
    D3DXVECTOR4 value(0, 0, 0, 0);
    for (size_t k = 0; k < param.values.size(); ++k)
        static_cast<float*>(value)[k] = static_cast<float>(param.values[k]);
    return !FxFailed(table->SetVariable(param.name.c_str(), value));
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The kind of a parameter as its data type and count of components.
std::string Kind(const SParamInfo& entry)
{
    const char* type = entry.dataType == 1 ? "bool" : entry.dataType == 2 ? "int" : "float";
    return entry.columns > 1 ? type + std::to_string(entry.columns) : std::string(type);
}

// One line a parameter: variable name, the name a host shows, kind, default, range.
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
        std::string value;
        for (uint32_t k = 0; k < count; ++k)
            value += (k ? "," : "")
                + (entry.dataType == 2 ? std::to_string(entry.defaultInt)
                                       : Number(static_cast<const float*>(entry.defaultValue)[k]));
        std::printf("%s\t\"%s\"\t%s\tdefault %s\trange %s..%s\n", entry.varName.str().c_str(), entry.name.str().c_str(),
            Kind(entry).c_str(), value.c_str(), Number(entry.range[0]).c_str(), Number(entry.range[1]).c_str());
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
    std::vector<Picture> pictures(options.inputs.size());
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        if (!LoadInput(options.inputs[i], options, pictures[i]))
            return kBadInput;
    }
    if (!options.width && !pictures.empty()) {
        options.width = pictures[0].width;
        options.height = pictures[0].height;
    }
    if (!options.width) {
        std::fputs("fxrender: give --size for an effect without input pictures\n", stderr);
        return kUsage;
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i].width != options.width || pictures[i].height != options.height) {
            std::fprintf(stderr, "fxrender: picture %s is %ux%u, not %ux%u as the frame\n", options.inputs[i].first.c_str(),
                pictures[i].width, pictures[i].height, options.width, options.height);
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
    if (!options.preset.empty() && (!engine.LoadPreset(options.preset.c_str()) || !engine.IsEffectLoadedOK())) {
        ShowLoadProblems(engine);
        std::fprintf(stderr, "fxrender: preset %s does not load\n", options.preset.c_str());
        return kBadInput;
    }
    ShowLoadProblems(engine);
    if (pictures.empty() && engine.GetInputCount() > 0) {
        std::fprintf(stderr, "fxrender: the effect takes %d input pictures\n", engine.GetInputCount());
        return kUsage;
    }
    for (const ParamValues& param : options.params) {
        if (!SetParam(engine, param)) {
            std::fprintf(stderr, "fxrender: cannot set %s\n", param.name.c_str());
            return kUsage;
        }
    }

    const size_t bytes = size_t(options.width) * options.height * 4 * options.depth;
    std::vector<uint8_t> blank(pictures.empty() ? bytes : 0);
    uint8_t* first = pictures.empty() ? blank.data() : pictures[0].bytes.data();
    uint8_t* second = pictures.size() > 1 ? pictures[1].bytes.data() : first;
    std::vector<uint8_t> output(bytes);
    const int rowSize = static_cast<int>(options.width * 4 * options.depth);
    const int flags = static_cast<int>(FrameFlags(options));
    CFxFrame source1, source2, destination;
    source1.Create(int(options.width), int(options.height), rowSize, first, flags);
    source2.Create(int(options.width), int(options.height), rowSize, second, flags);
    destination.Create(int(options.width), int(options.height), rowSize, output.data(), flags);
    // A device cannot be replaced by numbered files beside it: it takes every frame.
    const bool special = FxIsSpecialFile(options.output);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const int active = options.frames ? static_cast<int>(frame)
                                          : static_cast<int>(std::lround(std::clamp(options.completion, 0.0f, 1.0f) * 1000));
        engine.SetActiveFrame(active);
        engine.SetFrames(&source1, &source2, &destination, active);
        const std::string path = options.frames && !special ? FramePath(options.output, frame) : options.output;
        if (engine.Execute(3) != 0) {
            std::fprintf(stderr, "fxrender: frame %u did not render\n", frame);
            return kRenderFailed;
        }
        std::string error;
        if (!WritePicture(path, output, options, error))
            return kCommand.Fail(error);
        std::printf("%s\n", path.c_str());
        if (options.frames)
            kCommand.Progress(static_cast<int>(frame) + 1, static_cast<int>(frames));
    }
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
