#pragma once
// Process-wide state of the plug-in shell, one set per build and host process, and the
// commands of the entry point that set the plug-in and its instances up. The host calls the
// entry on several threads; only the global render front is shared between them while they
// run, and every use of it holds the render lock `crs`. The global data record
// (my_global_data) lives in the host's global-data handle: global set-up and parameter set-up
// fill it, every other command only reads it.
#include "plugin/params/FxGlobalData.h"
#include "plugin/api/EffectApi.h"

#include <atomic>

class CFx3DServer;
class CFxIdleRelease;
class FxCriticalSection;

extern CFx3DServer gSRVR;       // the global render front
extern FxCriticalSection crs;   // the render lock around every use of gSRVR
extern std::atomic<int> srvrbusy;  // 1 while gSRVR renders a frame
extern CFxIdleRelease gIdleRelease;  // gives back gSRVR's frame memory once frames stop coming

// The shell's host profile, in a scope of its own (the engine keeps one under the same names,
// FxHostProfile, and one process may hold both).
namespace FxShellHost {
extern int g_NLE;  // host kind set by global set-up: 1 Premiere, 2 After Effects

// Renderer folder and settings key of the host, chosen by global set-up.
extern const char* lpSysH;
extern const char* const lpSysHPP;
extern const char* const lpSysHAE;
} // namespace FxShellHost
// The settings store files below the install folder, and the shared render-settings folder.
extern const char* const lpRegLM;
extern const char* const lpRegCU;
extern const char* const lpRegS;

// State of the parameter-change commands and the preview capture. The render commands read
// `rprogress` and clear `getpreview` on their own threads while the panel commands set them,
// so those two are atomic.
extern int lastucp;
extern std::atomic<int> rprogress;
extern int iprogress;
extern std::atomic<int> getpreview;
extern const char* const btnstr;

// The words global set-up answers with.
constexpr uint32_t FX_PLUGIN_VERSION = 0x80001;
constexpr uint32_t FX_OUT_FLAGS = PF_OutFlag_WIDE_TIME_INPUT | PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_I_DO_DIALOG |
    PF_OutFlag_CUSTOM_UI | PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
constexpr uint32_t FX_OUT_FLAGS2 = PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG | PF_OutFlag2_REVEALS_ZERO_ALPHA |
    PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE |
    PF_OutFlag2_PPRO_DO_NOT_CLONE_SEQUENCE_DATA_FOR_RENDER | PF_OutFlag2_AUTOMATIC_WIDE_TIME_INPUT |
    PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA;
static_assert(FX_OUT_FLAGS == 0x6008026);
static_assert(FX_OUT_FLAGS2 == 0x829488);

// The formats the plug-in renders in Premiere, most preferred first.
constexpr PF_PixelFormat FX_PREMIERE_FORMATS[3] = {0x61724742, 0x61726762, 0x61726742};

// Host parameter ids and the refcon of the five fixed parameters.
constexpr int32_t FX_PRESETS_ARB_ID = 4;
constexpr int32_t FX_PRESETS_BUTTON_ID = 5;
constexpr int32_t FX_DPROGRESS_ID = 991;
constexpr int32_t FX_LAYER_ID = 8;
// Host indexes: the preset pop-up, the hidden value that changes with each new map, the
// second layer; then the first two parameters the description adds (records 0 and 1):
// "Progress" and the progress-preset pop-up.
constexpr int FX_PRESETS_PARAM = 1;
constexpr int FX_DPROGRESS_PARAM = 3;
constexpr int FX_LAYER_PARAM = 4;
constexpr int FX_PROGRESS_PARAM = 5;
constexpr int FX_PROGRESS_PRESETS_PARAM = 6;
static_assert(FX_PROGRESS_PARAM == FX_FIRST_EFFECT_PARAM);

// Whether the host is Premiere (Pro or Elements): 'PrMr'.
inline bool FxIsPremiere(const PF_InData* in_data) { return in_data && in_data->appl_id == PF_APPL_ID_PREMIERE; }

// The record in the global-data handle, locked for one command and unlocked at its end; null
// when there is none.
class FxGlobalLock {
public:
    explicit FxGlobalLock(const PF_InData* in_data);
    ~FxGlobalLock();
    FxGlobalLock(const FxGlobalLock&) = delete;
    FxGlobalLock& operator=(const FxGlobalLock&) = delete;
    my_global_data* get() const { return m_data; }
    my_global_data* operator->() const { return m_data; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    const PF_InData* m_inData;
    my_global_data* m_data = nullptr;
};

// The set-up commands (results as the entry point answers them).
PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data);
PF_Err GlobalSetdown(PF_InData* in_data, PF_OutData* out_data);
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);
// The options dialog (by the modifier keys held) and the custom panel's events.
PF_Err DoDialog(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);
PF_Err DoEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
    PF_EventExtra* event);
