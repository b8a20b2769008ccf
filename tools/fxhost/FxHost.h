#pragma once
// The simulated host: drives a plug-in's entry point command by command as After Effects,
// Premiere Pro or one of the two Premiere Elements versions would, and answers everything the
// plug-in calls on it: the interaction and utility callbacks, the suites by name and version,
// a parameter store over time with keyframes, layers with their own time scales, worlds in six
// pixel formats, a recording drawing surface for the custom panel, modifier keys and the mouse,
// and message boxes (the texts go into the call log as "alert").
// Faults can be injected (a missing suite, a refused handle, a refused parameter, a failed
// check-out). Everything the plug-in does to the host goes into the call log.
//
// The plug-in's C callbacks carry no host pointer, so one host is current per process: the
// last one constructed (FxHost::Current). Commands run on the calling thread.
#include "fxhost/FxHostLog.h"
#include "fxhost/FxHostPlugin.h"
#include "fxhost/FxHostStream.h"
#include "fxhost/FxHostWorld.h"
#include "plugin/api/EffectApi.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

enum class FxHostKind { AfterEffects, PremierePro, PremiereElements11, PremiereElements12 };

// "ae", "ppro", "pre11", "pre12".
const char* FxHostKindName(FxHostKind kind);
bool FxHostKindFromName(const std::string& name, FxHostKind& kind);

struct FxHostFaults {
    std::set<std::string> missingSuites;   // refused by name, every version
    int handleFailsAfter = -1;             // this many more handle allocations succeed, then one fails
    int refuseAddParamAt = -1;             // the add_param that would register this index is refused
    PF_Err addParamError = PF_Err_OUT_OF_MEMORY;
    int failCheckoutIndex = -1;            // check-outs of this parameter index fail
    PF_Err checkoutError = PF_Err_BAD_CALLBACK_PARAM;
};

// One registered parameter with its value over time.
struct FxHostParam {
    PF_ParamDef def{};                     // as registered; texts point into the strings below
    std::string name;
    std::string label;                     // check box caption or button label
    std::string choices;                   // pop-up items
    FxHostStream stream;
    bool hidden = false;                   // AEGP_DynStreamFlag_HIDDEN
    bool transitionInput = false;          // registered with RegisterTransitionInputParam
};

// A layer of the composition: in point and duration in its own time scale, its start in
// composition time (host units), and its picture.
struct FxHostLayer {
    AEGP_LayerIDVal id = 0;
    int64_t compStart = 0;
    int32_t inPoint = 0;
    int32_t duration = 0;
    uint32_t ownScale = 600;
    FxHostWorld picture;
};

// One recorded drawing operation of the custom panel.
struct FxHostDrawOp {
    std::string kind;                      // "rect" or "text"
    DRAWBOT_ColorRGBA color{};
    DRAWBOT_RectF32 rect{};
    std::string text;
    DRAWBOT_PointF32 origin{};
    int32_t alignment = 0;
    float fontSize = 0;
};

// A host-side record behind an opaque reference the plug-in holds (AEGP effects and streams,
// Drawbot brushes and fonts). The host deletes what the plug-in leaves behind.
struct FxHostObject {
    virtual ~FxHostObject() = default;
};

struct FxHostInstance {
    int number = 0;
    std::vector<FxHostParam> params;       // index 0: the input layer
    PF_Handle sequenceData = nullptr;
    bool uiRegistered = false;
    PF_CustomUIInfo ui{};
    AEGP_LayerIDVal layerId = 1;           // the layer the effect is applied to
    int transitionInput = -1;              // index named by RegisterTransitionInputParam
};

class FxHost {
public:
    explicit FxHost(FxHostKind kind);
    ~FxHost();
    FxHost(const FxHost&) = delete;
    FxHost& operator=(const FxHost&) = delete;

    static FxHost* Current();

    FxHostKind Kind() const { return m_kind; }
    bool Premiere() const { return m_kind != FxHostKind::AfterEffects; }
    FxHostLog& Log() { return m_log; }
    const FxHostLog& Log() const { return m_log; }
    FxHostFaults& Faults() { return m_faults; }

    // ---- The clip and its layers ----
    // frames long, timeScale units a second, timeStep units a frame.
    void SetClip(int frames, uint32_t timeScale = 30, int32_t timeStep = 1);
    void SetFrame(int frame);
    // What the input data tells besides: the rendered field (PF_Field_*), the downsample
    // factors, the pixel aspect ratio, and a total time other than the clip's (0 allowed).
    void SetField(int32_t field) { m_field = field; }
    void SetDownsample(PF_RationalScale x, PF_RationalScale y);
    void SetPixelAspect(PF_RationalScale ratio) { m_pixelAspect = ratio; }
    void SetTotalTime(int32_t total) { m_totalTime = total; }
    int32_t CurrentTime() const { return m_currentTime; }
    uint32_t TimeScale() const { return m_timeScale; }
    // 8, 16 or 32: the pixel format of every world the host hands over.
    void SetDepth(int bits);
    PF_PixelFormat Format() const;
    // Layer 1 is the effect's own layer; the second input is usually layer 2.
    FxHostLayer& Layer(AEGP_LayerIDVal id);
    void SetLayerPicture(AEGP_LayerIDVal id, const FxHostWorld& picture);
    // Applies an instance to a layer as the layer's own effect: when another effect checks that
    // layer out as a parameter, the host renders this instance first, on the same thread and
    // from inside the check-out (calling the plug-in again), and hands its result over instead
    // of the layer's picture. Null takes the layer's effect away.
    void SetLayerEffect(AEGP_LayerIDVal id, FxHostInstance* instance);
    void SetBackgroundColor(PF_App_Color color) { m_background = color; }

    // Modifier keys (virtual keys 0x38 Shift, 0x37 Command, 0x3A Option) and the mouse, as the
    // input-state suite reports them.
    void SetKeys(bool shift, bool command, bool option);
    void SetMouse(float x, float y);
    // The user's wish to stop, as the abort callback reports it: asked on every call (the
    // plug-in asks while it waits for a helper program); none set: never.
    void SetAbort(std::function<bool()> wish) { m_abortWish = std::move(wish); }

    // ---- The plug-in and its commands ----
    bool Load(const std::string& bundleOrObject);
    const FxHostPlugin& Plugin() const { return m_plugin; }

    // Sends one command as it stands; the records the host builds for it are in LastIn/LastOut.
    PF_Err Send(PF_Cmd cmd, FxHostInstance* instance, void* extra = nullptr, PF_LayerDef* output = nullptr,
                PF_ParamDef** params = nullptr);
    const PF_InData& LastIn() const { return m_in; }
    // The input record a command for the instance would get now, for running a plug-in's own
    // functions in process against this host (its callbacks and suites answer outside commands).
    PF_InData InDataFor(FxHostInstance* instance);
    // The parameter array a command for the instance would get now (layer parameters without
    // pixels).
    std::vector<PF_ParamDef> ParamsFor(const FxHostInstance* instance) const;
    const PF_OutData& LastOut() const { return m_out; }

    PF_Err GlobalSetup();
    PF_Err GlobalSetdown();
    PF_Handle GlobalData() const { return m_globalData; }
    uint32_t OutFlags() const { return m_outFlags; }
    uint32_t OutFlags2() const { return m_outFlags2; }

    FxHostInstance* NewInstance();
    void RemoveInstance(FxHostInstance* instance);
    PF_Err ParamsSetup(FxHostInstance* instance);
    PF_Err SequenceSetup(FxHostInstance* instance);
    PF_Err SequenceResetup(FxHostInstance* instance);
    PF_Err SequenceSetdown(FxHostInstance* instance);
    // Saving a project: the flattened sequence data's bytes (PF_Cmd_SEQUENCE_FLATTEN, after
    // which the instance holds the flat handle, or PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, after
    // which it keeps its own).
    PF_Err Flatten(FxHostInstance* instance, std::vector<uint8_t>& saved);
    PF_Err GetFlattened(FxHostInstance* instance, std::vector<uint8_t>& saved);
    // Opening a saved project: a new instance with the parameters of `like`, the saved bytes
    // as its sequence data, sent PF_Cmd_SEQUENCE_RESETUP.
    FxHostInstance* Reopen(const FxHostInstance* like, const std::vector<uint8_t>& saved, PF_Err& result);

    // Renders the current frame into the output as this host would: smart rendering in After
    // Effects when the plug-in announced it, else the render command.
    PF_Err Render(FxHostInstance* instance, FxHostWorld& output);
    PF_Err RenderCommand(FxHostInstance* instance, FxHostWorld& output);
    PF_Err SmartRender(FxHostInstance* instance, FxHostWorld& output);
    // A world of the current format in the size of the effect's layer.
    FxHostWorld NewOutput() const;

    PF_Err UserChangedParam(FxHostInstance* instance, int index);
    // A click on a button parameter as each host reports it: Premiere Elements sends the
    // change notice twice for one click, the other hosts once.
    PF_Err PressButton(FxHostInstance* instance, int index);
    PF_Err UpdateParamsUI(FxHostInstance* instance);
    PF_Err DoDialog(FxHostInstance* instance);
    PF_Err About();
    PF_Err Arbitrary(FxHostInstance* instance, PF_ArbParamsExtra& extra);

    // Custom panel events for parameter `index` with the panel's frame.
    PF_Err Draw(FxHostInstance* instance, int index, const PF_LRect& frame);
    // A click at `down`, then, when the plug-in asks for them, drag events along `path`, the
    // last one the release.
    PF_Err Click(FxHostInstance* instance, int index, const PF_LRect& frame, PF_Point down,
                 const std::vector<PF_Point>& path);
    PF_Err AdjustCursor(FxHostInstance* instance, int index, const PF_LRect& frame, PF_Point at, int32_t& cursor);
    const std::vector<FxHostDrawOp>& Drawing() const { return m_drawing; }
    void ClearDrawing() { m_drawing.clear(); }

    // ---- Parameters ----
    int FindParam(const FxHostInstance* instance, const std::string& name) const;  // -1 when none
    // The value (stream components) at a time, and setting the static value or a key.
    std::array<double, 4> ValueAt(const FxHostInstance* instance, int index, int64_t time) const;
    void SetValue(FxHostInstance* instance, int index, const std::array<double, 4>& value);
    void SetKey(FxHostInstance* instance, int index, int64_t time, const std::array<double, 4>& value);
    // A parameter's definition with its value at a time, as check-out gives it (without pixels).
    PF_ParamDef DefinitionAt(const FxHostInstance* instance, int index, int64_t time) const;

    // ---- Handles ----
    PF_Handle NewHandle(uint64_t size);
    void* LockHandle(PF_Handle handle);
    void UnlockHandle(PF_Handle handle);
    void DisposeHandle(PF_Handle handle);
    uint64_t HandleSize(PF_Handle handle) const;
    PF_Err ResizeHandle(uint64_t size, PF_Handle* handle);
    PF_Handle HandleFromBytes(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> HandleBytes(PF_Handle handle) const;
    size_t LiveHandles() const { return m_handles.size(); }
    // Locks not yet undone by an unlock (a disposed handle takes its locks with it). A command
    // that locks more or fewer times than it unlocks is logged as "unbalanced_handle_locks".
    int OutstandingLocks() const;
    bool KnownHandle(PF_Handle handle) const { return m_handles.count(handle) != 0; }

    // Objects the plug-in still holds: check-outs, AEGP effects and streams, worlds, Drawbot
    // objects, acquired suites. All 0 after well-behaved commands.
    int OutstandingCheckouts() const { return m_checkouts; }
    size_t OutstandingObjects() const;

    // ---- For the host's callbacks (FxHostSuites.cpp) ----
    FxHostInstance* InstanceOf(PF_EffectRef ref) const;
    PF_Err CheckoutParam(PF_EffectRef ref, int32_t index, int32_t time, int32_t step, uint32_t scale,
                         PF_ParamDef* param);
    PF_Err CheckinParam(PF_EffectRef ref, PF_ParamDef* param);
    PF_Err AddParam(PF_EffectRef ref, int32_t index, const PF_ParamDef* def);
    PF_Err RegisterUI(PF_EffectRef ref, const PF_CustomUIInfo* info);
    PF_Err Abort(PF_EffectRef ref);
    PF_Err AcquireSuite(const char* name, int32_t version, const void** suite);
    PF_Err ReleaseSuite(const char* name, int32_t version);
    // The layer a parameter names, rendered through the layer's own effect when it has one;
    // null for a layer without pixels. An error of the layer's effect fails the check-out.
    PF_Err CheckoutLayerWorld(FxHostInstance* instance, int index, int64_t time, FxHostWorld*& world);
    // A layer's picture as a render hands it over: in the current format, and in Premiere only
    // the rows of the rendered field.
    FxHostWorld RenderedLayer(const FxHostLayer& layer) const;
    // The world a plug-in gets of a whole layer picture: itself, or one field of it.
    FxHostWorld Field(FxHostWorld whole) const;
    void ReleaseLayerWorld(void* data);
    PF_EffectWorld* NewWorld(int width, int height, PF_PixelFormat format, bool clear);
    bool DisposeWorld(void* data);
    void StoreChangedParams(FxHostInstance* instance, PF_ParamDef* const* params, int count);

    FxHostLayer* LayerOrNull(AEGP_LayerIDVal id);
    std::vector<FxHostDrawOp> m_drawing;
    std::set<FxHostObject*> m_objects;     // references the plug-in holds
    std::map<std::string, int> m_acquired; // suite name + version: acquisitions not yet released
    std::map<int, std::pair<int, int64_t>> m_layerCheckouts;  // smart render check-out id: index, time
    std::map<int, std::unique_ptr<FxHostWorld>> m_smartPixels;
    PF_EffectWorld* m_smartOutput = nullptr;
    AEGP_PluginID m_aegpId = 0;
    std::string m_aegpName;
    std::vector<PF_PixelFormat> m_supportedFormats;
    PF_App_Color m_background{0x4000, 0x4000, 0x4000};
    bool m_shift = false, m_command = false, m_option = false;
    float m_mouseX = 0, m_mouseY = 0;
    std::function<bool()> m_abortWish;
    bool m_inParamsSetup = false;

private:
    void FillIn(FxHostInstance* instance);
    PF_Err DisposeArbitraryValues(FxHostInstance* instance);
    PF_Err CreateArbitraryValues(FxHostInstance* instance);
    // Sends a command with the parameter array at the current time and keeps the values the
    // plug-in hands back in it (PF_ChangeFlag_CHANGED_VALUE).
    PF_Err SendWithParams(PF_Cmd cmd, FxHostInstance* instance, void* extra, PF_LayerDef* output);
    std::vector<PF_ParamDef> ParamsAt(FxHostInstance* instance, std::vector<std::unique_ptr<FxHostWorld>>& worlds);
    PF_Err Event(FxHostInstance* instance, PF_EventExtra& event);

    FxHostKind m_kind;
    FxHostLog m_log;
    FxHostFaults m_faults;
    FxHostPlugin m_plugin;
    PF_InData m_in{};
    PF_OutData m_out{};
    PF_UtilCallbacks m_utils{};
    PF_Handle m_globalData = nullptr;
    uint32_t m_outFlags = 0;
    uint32_t m_outFlags2 = 0;
    int m_depth = 8;
    int32_t m_frames = 30;
    int32_t m_currentTime = 0;
    int32_t m_timeStep = 1;
    int32_t m_totalTime = -1;  // -1: the clip's length
    int32_t m_field = PF_Field_FRAME;
    PF_RationalScale m_downsampleX{1, 1};
    PF_RationalScale m_downsampleY{1, 1};
    PF_RationalScale m_pixelAspect{1, 1};
    uint32_t m_timeScale = 30;
    std::vector<std::unique_ptr<FxHostInstance>> m_instances;
    int m_nextInstance = 1;
    std::map<AEGP_LayerIDVal, FxHostLayer> m_layers;
    // Each layer's picture in another pixel format as last converted to a render's format, with
    // a copy of the picture it was converted from: reused while both stay the same, so that
    // timing a plug-in in the host times the plug-in rather than the host's conversion. A
    // picture already in the render's format keeps no entry.
    struct ConvertedLayer {
        std::vector<uint8_t> source;
        PF_PixelFormat format = 0;
        bool premiere = false;
        FxHostWorld world;
    };
    mutable std::map<AEGP_LayerIDVal, ConvertedLayer> m_converted;
    std::map<AEGP_LayerIDVal, FxHostInstance*> m_layerEffects;
    std::set<AEGP_LayerIDVal> m_layersRendering;  // layer effects being rendered now
    std::map<PF_Handle, std::vector<uint8_t>> m_handles;
    std::map<PF_Handle, int> m_locks;  // locks per handle
    int64_t m_lockCalls = 0;           // locks less unlocks, ever
    std::map<void*, std::unique_ptr<FxHostWorld>> m_worlds;  // checked-out layers and new worlds, by pixels
    int m_checkouts = 0;
    FxHost* m_previous = nullptr;
};
