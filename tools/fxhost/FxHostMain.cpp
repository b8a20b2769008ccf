// fxhost: applies a plug-in to two pictures as a clip of frames, the way a video-editing host
// would, and writes the frames as PNG files. On this platform this is how a user sees a
// plug-in work.
//
//   fxhost --plugin <bundle folder or .so> --first <a.png> [--second <b.png>] --out <folder>
//          [--frames N] [--host ae|ppro|pre11|pre12] [--depth 8|16|32]
//          [--set Name=value]... [--key Name@frame=value]... [--cancel-from F] [--dump[=file]]
//
// The first picture is the effect's own layer, the second one the layer every layer parameter
// of the plug-in is set to. Values by parameter type: sliders, angles (degrees), check boxes
// and layers (0 none, 1 the first picture, 2 the second) a number; pop-ups an item number from
// 1 or the item's text; colours #RRGGBB; points x,y in pixels. Keys lie on frames of the clip
// (0 to N-1). With --cancel-from the user cancels from frame F on: the host's abort check then
// answers that the user wants to stop. Frames are written as frame_0000.png and on, each whole
// or not at all; a failed frame ends the run with the host error and the plug-in's message.
// The host keeps its call log only for --dump, which prints it as JSON (to a file with =file); with the
// log on standard output, whatever else would go there (the engine's diagnostic lines) goes to
// standard error. A failed run removes the frames it wrote. Exit status: 0 done, 1 the work
// failed, 2 a wrong command line (a parameter the plug-in does not have or a value it does not
// take included).
#include <unistd.h>

#include "fxhost/FxHost.h"
#include "fxhost/FxHostPictures.h"
#include "pictures/FxOutputFile.h"
#include "pictures/FxOutputFolder.h"
#include "pictures/FxToolCommand.h"
#include "pictures/FxToolPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Assignment {
    std::string name;
    int frame = -1;  // -1: the static value
    std::string value;
};

struct Options {
    std::string plugin, first, second, out, dump;
    bool dumpToStdout = false;
    int frames = 30;
    int depth = 8;
    int cancelFrom = -1;  // the first frame the user cancels; -1 never
    FxHostKind kind = FxHostKind::AfterEffects;
    std::vector<Assignment> assignments;
};

const FxToolCommand kCommand("fxhost",
    "usage: fxhost --plugin <bundle or .so> --first <a.png> [--second <b.png>] --out <folder>\n"
    "              [--frames N] [--host ae|ppro|pre11|pre12] [--depth 8|16|32]\n"
    "              [--set Name=value]... [--key Name@frame=value]... [--cancel-from F] [--dump[=file]]\n"
    "Applies a plug-in to two pictures as a clip of N frames (30 unless given), as the host would.\n");

bool ParseInt(const std::string& text, int& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || parsed < -1000000 || parsed > 1000000)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ParseAssignment(const std::string& text, bool keyed, Assignment& assignment)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    assignment.name = text.substr(0, equals);
    assignment.value = text.substr(equals + 1);
    if (!keyed)
        return true;
    const size_t at = assignment.name.rfind('@');
    if (at == std::string::npos || !ParseInt(assignment.name.substr(at + 1), assignment.frame) || assignment.frame < 0)
        return false;
    assignment.name.resize(at);
    return !assignment.name.empty();
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dump") {
            options.dumpToStdout = true;
            continue;
        }
        if (arg.rfind("--dump=", 0) == 0) {
            options.dump = arg.substr(7);
            continue;
        }
        if (i + 1 >= argc) {
            error = "missing value after " + arg;
            return false;
        }
        const std::string value = argv[++i];
        Assignment assignment;
        if (arg == "--plugin")
            options.plugin = value;
        else if (arg == "--first")
            options.first = value;
        else if (arg == "--second")
            options.second = value;
        else if (arg == "--out")
            options.out = value;
        else if (arg == "--frames" && ParseInt(value, options.frames) && options.frames >= 1 && options.frames <= 100000)
            continue;
        else if (arg == "--depth" && ParseInt(value, options.depth) &&
                 (options.depth == 8 || options.depth == 16 || options.depth == 32))
            continue;
        else if (arg == "--host" && FxHostKindFromName(value, options.kind))
            continue;
        else if (arg == "--cancel-from" && ParseInt(value, options.cancelFrom) && options.cancelFrom >= 0)
            continue;
        else if ((arg == "--set" || arg == "--key") && ParseAssignment(value, arg == "--key", assignment))
            options.assignments.push_back(assignment);
        else {
            error = "bad option " + arg + " " + value;
            return false;
        }
    }
    if (options.plugin.empty() || options.first.empty() || options.out.empty()) {
        error = "--plugin, --first and --out are needed";
        return false;
    }
    for (const Assignment& assignment : options.assignments) {
        if (assignment.frame >= options.frames) {
            error = "the key of \"" + assignment.name + "\" at frame " + std::to_string(assignment.frame)
                + " lies beyond the clip's " + std::to_string(options.frames) + " frames";
            return false;
        }
    }
    return true;
}

bool LoadPicture(const std::string& path, FxHostWorld& world, std::string& error)
{
    FxToolPicture picture;
    if (!FxReadPicture(path, picture, &error))
        return false;
    world = FxHostWorldOf(picture, PF_PixelFormat_ARGB128, false);
    return true;
}


bool ParseNumbers(const std::string& text, std::vector<double>& numbers)
{
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        char* end = nullptr;
        const double value = std::strtod(item.c_str(), &end);
        if (item.empty() || *end || !std::isfinite(value))
            return false;
        numbers.push_back(value);
    }
    return !numbers.empty();
}

// The stream value of a text for a parameter.
bool ParseValue(const FxHostParam& param, const std::string& text, std::array<double, 4>& value,
                AEGP_LayerIDVal& layer, std::string& error)
{
    value = param.stream.staticValue;
    std::vector<double> numbers;
    switch (param.def.param_type) {
    case PF_Param_COLOR: {
        unsigned rgb = 0;
        if (text.size() != 7 || text[0] != '#' || std::sscanf(text.c_str() + 1, "%6x", &rgb) != 1)
            break;
        value = {1.0, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
        return true;
    }
    case PF_Param_POINT:
        if (!ParseNumbers(text, numbers) || numbers.size() != 2)
            break;
        value = {numbers[0], numbers[1], 0, 0};
        return true;
    case PF_Param_POPUP: {
        std::stringstream items(param.choices);
        std::string item;
        for (int n = 1; std::getline(items, item, '|'); ++n) {
            if (item == text) {
                value = {static_cast<double>(n), 0, 0, 0};
                return true;
            }
        }
        if (!ParseNumbers(text, numbers) || numbers.size() != 1 || numbers[0] < 1 ||
            numbers[0] > param.def.u.popup.num_choices)
            break;
        value = {std::floor(numbers[0]), 0, 0, 0};
        return true;
    }
    case PF_Param_LAYER:
        if (!ParseNumbers(text, numbers) || numbers.size() != 1 || numbers[0] < 0 || numbers[0] > 2)
            break;
        layer = static_cast<AEGP_LayerIDVal>(numbers[0]);
        return true;
    case PF_Param_FLOAT_SLIDER:
    case PF_Param_ANGLE:
    case PF_Param_CHECKBOX:
        if (!ParseNumbers(text, numbers) || numbers.size() != 1)
            break;
        value = {numbers[0], 0, 0, 0};
        return true;
    default:
        error = "the parameter \"" + param.name + "\" takes no value";
        return false;
    }
    error = "bad value \"" + text + "\" for \"" + param.name + "\"";
    return false;
}

bool Apply(FxHost& host, FxHostInstance* instance, const Options& options, std::string& error)
{
    for (const Assignment& assignment : options.assignments) {
        const int index = host.FindParam(instance, assignment.name);
        if (index < 0) {
            error = "the plug-in has no parameter \"" + assignment.name + "\"";
            return false;
        }
        FxHostParam& param = instance->params[static_cast<size_t>(index)];
        std::array<double, 4> value{};
        AEGP_LayerIDVal layer = param.stream.layerId;
        if (!ParseValue(param, assignment.value, value, layer, error))
            return false;
        if (param.def.param_type == PF_Param_LAYER) {
            param.stream.layerId = layer;
        } else if (assignment.frame < 0) {
            host.SetValue(instance, index, value);
        } else if (param.def.flags & PF_ParamFlag_CANNOT_TIME_VARY) {
            error = "the parameter \"" + assignment.name + "\" cannot vary over time";
            return false;
        } else {
            host.SetKey(instance, index, static_cast<int64_t>(assignment.frame) * host.LastIn().time_step, value);
        }
    }
    return true;
}

bool Check(PF_Err result, const char* what, std::string& error)
{
    if (result == PF_Err_NONE)
        return true;
    error = std::string(what) + " failed with host error " + std::to_string(result);
    return false;
}

// As Check, with the message the plug-in gave the host for the command, when it gave one.
bool CheckCommand(const FxHost& host, PF_Err result, const char* what, std::string& error)
{
    if (Check(result, what, error))
        return true;
    const PF_OutData& out = host.LastOut();
    if ((out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) && out.return_msg[0])
        error += ": " + std::string(out.return_msg, strnlen(out.return_msg, sizeof out.return_msg));
    return false;
}

// False with the reason in `error`; `wrongValue` tells a parameter name or value of the command
// line that the plug-in does not take from a failure of the work.
bool Run(const Options& options, FxHost& host, std::string& error, bool& wrongValue)
{
    FxHostWorld first, second;
    if (!LoadPicture(options.first, first, error) ||
        (!options.second.empty() && !LoadPicture(options.second, second, error)))
        return false;
    host.SetClip(options.frames);
    host.SetDepth(options.depth);
    host.SetLayerPicture(1, first);
    if (!options.second.empty())
        host.SetLayerPicture(2, second);
    FxOutputFolder folder;
    if (!folder.Make(options.out, error))
        return false;
    // The frames of a run that fails are removed again: a clip is whole or not there.
    std::vector<std::string> written;
    struct RemoveUnlessKept {
        std::vector<std::string>& frames;
        ~RemoveUnlessKept()
        {
            for (const std::string& frame : frames)
                std::remove(frame.c_str());
        }
    } removal{written};
    if (!host.Load(options.plugin)) {
        error = host.Plugin().Error();
        return false;
    }
    if (!Check(host.GlobalSetup(), "global set-up", error))
        return false;
    FxHostInstance* instance = host.NewInstance();
    if (!Check(host.ParamsSetup(instance), "parameter set-up", error) ||
        !Check(host.SequenceSetup(instance), "sequence set-up", error))
        return false;
    if (!options.second.empty())
        for (size_t i = 1; i < instance->params.size(); ++i)
            if (instance->params[i].def.param_type == PF_Param_LAYER)
                instance->params[i].stream.layerId = 2;
    if (!Apply(host, instance, options, error)) {
        wrongValue = true;
        return false;
    }
    if ((host.OutFlags() & PF_OutFlag_SEND_UPDATE_PARAMS_UI) &&
        !Check(host.UpdateParamsUI(instance), "parameter panel update", error))
        return false;
    int current = 0;
    host.SetAbort([&] { return options.cancelFrom >= 0 && current >= options.cancelFrom; });
    for (int frame = 0; frame < options.frames; ++frame) {
        current = frame;
        host.SetFrame(frame);
        FxHostWorld output = host.NewOutput();
        const std::string what = "render of frame " + std::to_string(frame);
        if (!CheckCommand(host, host.Render(instance, output), what.c_str(), error))
            return false;
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04d.png", frame);
        if (!FxWritePng(options.out + name, FxPictureOf(output), &error))
            return false;
        written.push_back(options.out + name);
        kCommand.Progress(frame + 1, options.frames);
    }
    const PF_Err setdown = host.SequenceSetdown(instance);
    host.RemoveInstance(instance);
    if (!Check(setdown, "sequence set-down", error) || !Check(host.GlobalSetdown(), "global set-down", error))
        return false;
    written.clear();
    folder.Keep();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (kCommand.AnswersHelp(argc, argv))
        return kFxToolDone;
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error))
        return kCommand.Usage(error);
    // The log goes to standard output alone: what the plug-in and the engine print there goes to
    // standard error.
    int logOutput = -1;
    if (options.dumpToStdout) {
        std::fflush(stdout);
        logOutput = dup(STDOUT_FILENO);
        dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    FxHost host(options.kind);
    host.Log().SetKeeping(options.dumpToStdout || !options.dump.empty());
    bool wrongValue = false;
    const bool ok = Run(options, host, error, wrongValue);
    if (!ok)
        kCommand.Fail(error);
    if (logOutput >= 0) {
        std::fflush(stdout);
        const std::string json = host.Log().Json();
        if (!FxWriteDescriptor(logOutput, json, "standard output", error))
            return kCommand.Fail(error);
    }
    if (!options.dump.empty() && !FxWriteOutputFile(options.dump, host.Log().Json(), error))
        return kCommand.Fail(error);
    return ok ? kFxToolDone : wrongValue ? kFxToolUsage : kFxToolFailed;
}
