#pragma once
// The installed product and one editing session in the simulated host. The install step lays
// the system out once per test program in its temporary root; a session loads an installed
// plug-in bundle from the host plug-in folder as After Effects or Premiere Pro, applies it to
// a clip of the two sample pictures (the first layer the effect's own, the second the
// transition's other layer), clicks the boxes of its custom panel and renders frames.
//
// A command that starts a helper program waits until the helper exits, as the host's UI thread
// does: the journey runs it in the background (`Background`) and answers the helper's window
// on the display meanwhile.
#include "fxhost/FxHost.h"
#include "fxhost/FxHostPictures.h"
#include "pictures/FxToolPictures.h"

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace journey {

// Runs the install step into the program's root once; empty, or why it failed.
std::string Install();

// Folders of the installed system below the root.
std::string SharedFolder();                              // ".../Users/Shared/Velquin/Tavelline"
std::string SharedSystemFolder();                        // its "System"
std::string InstallFolder();                             // ".../Library/Application Support/Velquin/Tavelline"
std::string PluginBundle(const std::string& build);      // the build's bundle in the host plug-in folder
std::string TransitionLibrary(const std::string& name);  // "<shared>/Transitions/<name>"
// The recent list of a transition library, most recent first.
std::vector<std::string> RecentTransitions(const std::string& name);

// The two sample pictures (the generator effects of effects/samples rendered by fxrender) in a
// size ("320x180"), made once per program: the path of the first (1) or second (2) PNG file.
std::string SamplePicture(int which, const std::string& size = "320x180");

// The boxes of the custom panel, in the panel's order.
enum class PanelBox { Browser, Recent, Menu, Open, Save, Help, FxHelp };

// The clip every session applies the plug-in to: 1001 frames at 25 a second, so clip frame f
// lies at completion f / 1000, where the engine's own renderer (fxrender) places it.
constexpr int kClipFrames = 1001;
constexpr uint32_t kClipRate = 25;

struct Session {
    // A session that renders `frames` frames spread over the clip, from its first frame to its
    // last, over the sample pictures of that size.
    Session(FxHostKind kind, const std::string& build, int frames, const std::string& size = "320x180");
    // The instance's and the plug-in's set-down, as the host sends them when it quits.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Global set-up, one instance on the clip, its second layer set to the second picture.
    // Empty, or what failed.
    std::string SetUp();
    // A click on a box of the custom panel, pressed and released over it.
    PF_Err Click(PanelBox box);
    // The clip frame of the session's n-th frame.
    int ClipFrame(int n) const { return frames > 1 ? n * (kClipFrames - 1) / (frames - 1) : 0; }
    // Renders the session's n-th frame into a fresh output filled with one marker colour first;
    // the host's error. The output stays in `output`.
    PF_Err Render(int n, FxHostWorld& output);
    // The completion of the session's n-th frame: where the engine places it in the clip.
    double Completion(int n) const { return ClipFrame(n) / double(kClipFrames - 1); }

    FxHost host;
    bool loaded = false;
    FxHostInstance* instance = nullptr;
    int frames = 0;
    std::string size;
    FxToolPicture first, second;
};

// The marker colour an output is filled with before a render: a frame the plug-in did not
// draw keeps it.
FxHostColor Marker();
bool AllMarker(const FxToolPicture& picture);

// True when the render library is loaded into this process.
bool RenderLibraryLoaded();

// Runs a host command on another thread, as the host's UI thread waits on a helper program;
// `Finish` waits for it (up to `seconds`; then it ends the helper programs still running so
// that the command returns) and gives its result.
class Background {
public:
    explicit Background(std::function<PF_Err()> command);
    ~Background();
    bool Done() const;
    PF_Err Finish(double seconds = 300);

private:
    std::future<PF_Err> m_result;
    bool m_finished = false;
};

// Renders a preset or resource file with the engine's own command-line renderer at a completion,
// over the two sample pictures of the size, their rows handed over as the plug-in hands the
// host's rows: the picture as 8-bit RGBA, false when it failed.
bool RenderPresetAlone(const std::string& preset, double completion, FxToolPicture& picture,
    const std::string& size = "320x180");
// The largest difference of two pictures' channels; 256 when their sizes differ.
int LargestDifference(const FxToolPicture& a, const FxToolPicture& b);

} // namespace journey
