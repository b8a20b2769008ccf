/*
 * Lays out the installed system, runs a plug-in through the simulated host's life cycle, and
 * produces the engine's own frames to compare with. A Session loads the bundle in its constructor,
 * but SetUp must return an empty string before Click or Render may use the instance. Clicks that
 * open a helper window block, so they run inside a Background while the test thread answers the
 * window. RenderPresetAlone feeds the same sample pictures to the command-line renderer, and
 * LargestDifference judges the two results. Installing and making the sample pictures happen once
 * per process and are shared by its sessions.
 */
#include "JourneySession.h"

#include "JourneyDesktop.h"

#include "common/InstallStep.h"
#include "common/RunProgram.h"
#include "common/TemporaryRoot.h"
#include "foundation/FxExchangeFile.h"
#include "foundation/FxRoot.h"
#include "support/RecentList.h"
#include "support/RenderTool.h"
#include "support/RootSweeper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace journey {

namespace {

const char kPluginFolder[] = "/Library/Application Support/Adobe/Common/Plug-ins/7.0/MediaCore/Velquin/fxp";

// The panel in the effect-control window: 300 x 66 at (10, 20), three columns of 100.
constexpr PF_LRect kPanel{10, 20, 310, 86};

// Points are in the coordinates of kPanel: the rows lie 22 apart (29, 51, 73) and the columns 100
// apart (58, 158, 258). Change them together with kPanel, or clicks land on the wrong box.
PF_Point BoxCentre(PanelBox box)
{
    switch (box) {
    case PanelBox::Browser: return PF_Point{150, 29};
    case PanelBox::Recent: return PF_Point{58, 51};
    case PanelBox::Menu: return PF_Point{158, 51};
    case PanelBox::Open: return PF_Point{258, 51};
    case PanelBox::Save: return PF_Point{58, 73};
    case PanelBox::Help: return PF_Point{158, 73};
    case PanelBox::FxHelp: return PF_Point{258, 73};
    }
    return PF_Point{0, 0};
}

// The helper programs a journey answers.
const char* const kHelpers[] = {"VelquinFxUI", "Velquin FX"};

} // namespace

std::string Install()
{
    // A static initialiser runs the step on the first call only. A failure is kept as well, so
    // later journeys in the same process get the same message without a second attempt.
    static const std::string failure = [] {
        const auto [status, output] = RunInstallStep(FX_SOURCE_DIR, FX_BUILD_DIR);
        RootSweeper::KeepForProgram();
        return status == 0 ? std::string() : "install step failed:\n" + output;
    }();
    return failure;
}

std::string SharedFolder() { return FxRootPrefix() + "/Users/Shared/Velquin/Tavelline"; }
std::string SharedSystemFolder() { return SharedFolder() + "/System"; }
std::string InstallFolder() { return FxRootPrefix() + "/Library/Application Support/Velquin/Tavelline"; }
std::string PluginBundle(const std::string& build) { return FxRootPrefix() + kPluginFolder + "/" + build + ".plugin"; }
std::string TransitionLibrary(const std::string& name) { return SharedFolder() + "/Transitions/" + name; }

std::vector<std::string> RecentTransitions(const std::string& name)
{
    // For "Tessaro" this reads Tessaro.mru with the name "MRU_Tessaro".
    return RecentList(FxUserExchangeFolder() + "/Fx/Transitions/" + name + ".mru", "MRU_" + name);
}

std::string SamplePicture(int which, const std::string& size)
{
    static std::map<std::string, std::string> made;
    const std::string name = which == 1 ? "SamplePictureA" : "SamplePictureB";
    const std::string out = FxRootPrefix() + "/" + name + "-" + size + ".png";
    // Keyed by the output path, so each picture and size is rendered once. A failed render is
    // stored as an empty path and is not tried again.
    if (!made.count(out)) {
        const int status = RunProgram(FX_RENDER_TOOL,
            {"--size", size, "--output", out, std::string(FX_SOURCE_DIR) + "/effects/samples/" + name + ".xml"});
        made[out] = status == 0 ? out : std::string();
        RootSweeper::KeepForProgram();
    }
    return made[out];
}

Session::Session(FxHostKind kind, const std::string& build, int clipFrames, const std::string& pictureSize)
    : host(kind), frames(clipFrames), size(pictureSize)
{
    host.SetClip(kClipFrames, kClipRate, 1);
    // The menus open at the mouse: 300 points from the left, 700 up from the bottom.
    host.SetMouse(300, 700);
    loaded = host.Load(PluginBundle(build));
}

Session::~Session()
{
    // The instance is null until global set-up has succeeded, so there is nothing to set down
    // before that. If a later step of SetUp failed, both set-downs are still sent, the sequence
    // before the plug-in as a whole.
    if (!instance)
        return;
    host.SequenceSetdown(instance);
    host.GlobalSetdown();
}

std::string Session::SetUp()
{
    if (!loaded)
        return "the plug-in did not load: " + host.Plugin().Error();
    if (!FxReadPicture(SamplePicture(1, size), first) || !FxReadPicture(SamplePicture(2, size), second))
        return "the sample pictures could not be made";
    // The layers are there before the effect is applied: point parameters take their defaults
    // from the layer's size.
    host.SetLayerPicture(1, FxHostWorldOf(first, host.Format(), host.Premiere()));
    host.SetLayerPicture(2, FxHostWorldOf(second, host.Format(), host.Premiere()));
    if (host.GlobalSetup() != PF_Err_NONE)
        return "global set-up failed";
    instance = host.NewInstance();
    if (host.ParamsSetup(instance) != PF_Err_NONE || host.SequenceSetup(instance) != PF_Err_NONE)
        return "the instance could not be set up";
    // The transition's other layer: the first layer parameter after the input.
    for (size_t index = 1; index < instance->params.size(); ++index)
        if (instance->params[index].def.param_type == PF_Param_LAYER) {
            // Only the first layer parameter found is linked to layer 2; the search starts at 1
            // because parameter 0 is the effect's own input.
            instance->params[index].stream.layerId = 2;
            return std::string();
        }
    return "the plug-in has no second layer parameter";
}

PF_Err Session::Click(PanelBox box)
{
    const PF_Point at = BoxCentre(box);
    return host.Click(instance, 1, kPanel, at, {at});
}

PF_Err Session::Render(int n, FxHostWorld& output)
{
    // ClipFrame divides in integers: frame 3 of 8 is 3 * 1000 / 7 = 428, and Completion gives
    // 0.428 from that rounded frame, so plug-in and engine are asked for the same moment.
    host.SetFrame(ClipFrame(n));
    output = host.NewOutput();
    for (int y = 0; y < output.World().height; ++y)
        for (int x = 0; x < output.World().width; ++x)
            FxHostWritePixel(output.World(), x, y, Marker());
    return host.Render(instance, output);
}

bool RenderLibraryLoaded()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/libQivServer.so") != std::string::npos)
            return true;
    return false;
}

// The components are alpha, red, green, blue, so this is opaque magenta. AllMarker tests for the
// same colour as 255, 0, 255, 255 in RGBA order; change both together.
FxHostColor Marker() { return FxHostColor{1.0f, 1.0f, 0.0f, 1.0f}; }

// A single differing pixel makes this false, so a partly drawn frame counts as drawn. An empty
// picture gives true.
bool AllMarker(const FxToolPicture& picture)
{
    for (size_t i = 0; i < picture.rgba.size(); i += 4)
        if (picture.rgba[i] != 255 || picture.rgba[i + 1] != 0 || picture.rgba[i + 2] != 255 || picture.rgba[i + 3] != 255)
            return false;
    return true;
}

// std::launch::async makes the command start on its own thread at once instead of being deferred
// until the result is asked for. Whatever the command captures by reference must outlive this
// object.
Background::Background(std::function<PF_Err()> command) : m_result(std::async(std::launch::async, std::move(command)))
{
}

Background::~Background()
{
    // Reached when a failed assertion leaves the test early. The short limit ends the helpers
    // soon, and the command has returned before the objects it refers to go away.
    if (!m_finished)
        Finish(5);
}

bool Background::Done() const { return m_result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

PF_Err Background::Finish(double seconds)
{
    // Set before anything else so that the destructor does not finish a second time: get() below
    // uses up the future, so call Finish once and Done only before it.
    m_finished = true;
    const auto limit = std::chrono::duration<double>(seconds);
    if (m_result.wait_for(limit) != std::future_status::ready) {
        // A helper still waits for an answer that will not come: end it, the command returns.
        for (const char* helper : kHelpers)
            EndChildProcesses(helper);
        m_result.wait();
        // Reported whatever the command itself returned, so that a timeout cannot pass for
        // success.
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    return m_result.get();
}

bool RenderPresetAlone(const std::string& preset, double completion, FxToolPicture& picture, const std::string& size)
{
    // The pictures as raw blue, green, red, alpha, their first row in memory the engine's bottom
    // row, as the plug-in hands the host's rows over.
    std::vector<std::string> raws;
    int width = 0, height = 0;
    for (int which : {1, 2}) {
        FxToolPicture source;
        if (!FxReadPicture(SamplePicture(which, size), source))
            return false;
        const std::string raw = FxRootPrefix() + "/source" + std::to_string(which) + "-" + size + ".raw";
        const std::vector<uint8_t> bgra = FxSwapRedBlue(source.rgba);
        if (!WriteWholeFile(raw, std::string(bgra.begin(), bgra.end())))
            return false;
        raws.push_back(raw);
        width = source.width;
        height = source.height;
    }
    std::string errors;
    const std::vector<uint8_t> bgra = RenderWithTool(FX_RENDER_TOOL, preset, raws, width, height, 1, completion, errors);
    // A complete 320x180 picture is 320 * 180 * 4 = 230400 bytes; any other count is taken as a
    // failed render, and `picture` is left as it was.
    if (bgra.size() != size_t(width) * size_t(height) * 4)
        return false;
    picture.width = width;
    picture.height = height;
    picture.rgba = FxSwapRedBlue(bgra);
    return true;
}

int LargestDifference(const FxToolPicture& a, const FxToolPicture& b)
{
    // 256 is more than two 8-bit channels can differ, so pictures of unequal size fail every
    // tolerance up to 255.
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return 256;
    int largest = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        largest = std::max(largest, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return largest;
}

} // namespace journey
