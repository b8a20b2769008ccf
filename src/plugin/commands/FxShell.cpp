/*
 * Answers the host's global, parameter, dialog and event commands and holds the global render
 * front that they share. Global set-up detects the host, configures the front and stores a zeroed
 * global record with the loaded resource; parameter set-up then reads that record through
 * FxGlobalLock to choose the fixed parameters and writes back the number of the effect's own. The
 * dialog command reads the record's Elements mark, while events are passed on by type. Freeing the
 * front at set-down and releasing its frame memory when idle both run under crs.
 */
#include "plugin/commands/FxShell.h"

#include "foundation/FxFileHeader.h"
#include "foundation/FxRoot.h"
#include "foundation/FxBlock.h"
#include "plugin/params/FxArbData.h"
#include "renderlink/client/Fx3DServer.h"
#include "renderlink/FxRenderProtocol.h"
#include "plugin/frame/FxCriticalSection.h"
#include "plugin/params/FxDefineUI.h"
#include "plugin/frame/FxIdleRelease.h"
#include "plugin/FxIdentity.h"
#include "plugin/FxLocations.h"
#include "plugin/helpers/FxPanelRoutes.h"
#include "plugin/helpers/FxPlatform.h"
#include "plugin/FxResource.h"
#include "plugin/commands/FxSuiteHandler.h"

#include <cstring>

using namespace FxShellHost;

// Constructed before the host's first call, gSRVR before crs before gIdleRelease, and destroyed
// in the opposite order when the plug-in is unloaded (FxReg, the install settings store, lives
// with the install locations).
CFx3DServer gSRVR(FxIsEffectBuild(g_FxBuild.kind) ? CFx3DServer::alphaRuleEffect : CFx3DServer::alphaRuleTransition);
// Taken by the idle release and by global set-down, so one cannot free renderers while the other
// uses them.
FxCriticalSection crs;
std::atomic<int> srvrbusy = 0;
// The global front's renderers keep their frame memory only while frames come: as long as a
// render server waits before it gives back its own, after the last frame they give back theirs
// (the view blocks, the library engines' frame textures, the segments' pages). A frame that
// comes meanwhile waits for the lock, and the release never meets a frame of the front.
CFxIdleRelease gIdleRelease(std::chrono::milliseconds(kIdleReleaseMs), [] {
    crs.Lock();
    // A busy flag already at 1 makes the exchange fail and the release is skipped this time;
    // otherwise the flag stays 1 until the memory is given back.
    int expected = 0;
    if (srvrbusy.compare_exchange_strong(expected, 1)) {
        gSRVR.ReleaseFrameMemory();
        srvrbusy = 0;
    }
    crs.Unlock();
});

namespace FxShellHost {

// 0 until global set-up, then 1 for Premiere and 2 for other hosts; the global record gets a copy.
int g_NLE = 0;

const char* const lpSysHPP = "/System/CR";
const char* const lpSysHAE = "/System/CR";
// Switched by global set-up to the host's folder, which it then appends to the install location
// for the render front's base path.
const char* lpSysH = lpSysHPP;

} // namespace FxShellHost

const char* const lpRegLM = "/System/lm.reg";
const char* const lpRegCU = "/System/cu.reg";
const char* const lpRegS = "/Users/Shared/Velquin/Tavelline/System/";

int lastucp = 0;
std::atomic<int> rprogress = 0;
int iprogress = 0;
std::atomic<int> getpreview = 0;
const char* const btnstr = "Click here to load a preset...";

namespace {

// Both the size allocated in global set-up and the least size FxGlobalLock accepts, so the two
// cannot drift apart.
constexpr uint64_t kGlobalSize = sizeof(my_global_data);

// Premiere Elements mark: 0 other hosts, 1 version 11 or older (or unknown), 2 newer.
constexpr int32_t kElementsNewFrom = 12;

// Opens the install folder's settings store, both files read-only.
void OpenSettingsStore()
{
    CFxString folder;
    GetRegLocation(folder);
    const CFxString machine = folder + lpRegLM;
    const CFxString user = folder + lpRegCU;
    FxReg.SetMode(0, 1, 1, machine, user);
}

// A missing suite, a failed code query and another application's code end as 0; once the code is
// that of Elements, version 11 gives 1 and version 12 gives 2.
int ElementsMark(FxSuiteHandler& suites)
{
    const auto* info = suites.TryAcquire<PrAppInfoSuite3>(kPrAppInfoSuite, kPrAppInfoSuiteVersion3);
    if (!info || !info->GetAppInfo)
        return 0;
    int32_t code = 0;
    if (info->GetAppInfo(PrAppInfo_FourCC, &code) != PF_Err_NONE || code != PF_APPL_ID_PREMIERE_ELEMENTS)
        return 0;
    int32_t version = 0;
    return info->GetAppInfo(PrAppInfo_Version, &version) == PF_Err_NONE && version >= kElementsNewFrom ? 2 : 1;
}

// Adds one fixed parameter from a definition the caller filled; the name goes through the
// host's copy callback.
PF_Err AddFixed(PF_InData* in_data, PF_ParamDef& def, const char* name)
{
    // The fallback relies on the caller having zeroed def: strncpy stops one byte short of the
    // field and writes no terminator for a name that long.
    if (in_data->utils && in_data->utils->ansi.strcpy)
        in_data->utils->ansi.strcpy(def.name, name);
    else
        std::strncpy(def.name, name, sizeof def.name - 1);
    if (!in_data->inter.add_param)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Index -1 appends, so the order of the calls decides each parameter's index.
    return in_data->inter.add_param(in_data->effect_ref, -1, &def);
}

// Adds a fixed button that the host supervises and that cannot vary over time.
PF_Err AddButton(PF_InData* in_data, int32_t id, int32_t uiFlags, const char* label, const char* name)
{
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    def.param_type = PF_Param_BUTTON;
    def.uu.id = id;
    def.ui_flags = uiFlags;
    def.flags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
    def.u.button.label = label;
    return AddFixed(in_data, def, name);
}

} // namespace

// Leaves the object without data when the handle or the lock callback is missing, so callers test
// it before use. The destructor unlocks through the same input data, whose global handle therefore
// must stay in place while the object lives.
FxGlobalLock::FxGlobalLock(const PF_InData* in_data) : m_inData(in_data)
{
    if (!in_data || !in_data->global_data || !in_data->utils || !in_data->utils->lock_handle)
        return;
    // A handle smaller than the record is not ours.
    if (in_data->utils->get_handle_size && in_data->utils->get_handle_size(in_data->global_data) < kGlobalSize)
        return;
    m_data = static_cast<my_global_data*>(in_data->utils->lock_handle(in_data->global_data));
}

FxGlobalLock::~FxGlobalLock()
{
    if (m_data && m_inData->utils->unlock_handle)
        m_inData->utils->unlock_handle(m_inData->global_data);
}

// Configures the render front for the host before the global record exists, then allocates, fills
// and hands over the record. A failed allocation, lock or plug-in registration still answers
// success but leaves the global data unset, which later commands notice through FxGlobalLock.
PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data)
{
    OpenSettingsStore();
    const bool premiere = FxIsPremiere(in_data);
    const CFxString sharedSettings = FxRootPath(lpRegS);
    if (premiere) {
        lpSysH = lpSysHPP;
        lpSubKey = lpSubKeyPP;
        gSRVR.SetID(1, 0);
        gSRVR.SetSettingsPath(sharedSettings);
        gSRVR.SetMode(2);
        g_NLE = 1;
    } else {
        lpSysH = lpSysHAE;
        lpSubKey = lpSubKeyAE;
        gSRVR.SetHost(1);
        gSRVR.SetID(2, 0);
        gSRVR.SetSettingsPath(sharedSettings);
        gSRVR.SetMode(2);
        g_NLE = 2;
    }
    out_data->my_version = FX_PLUGIN_VERSION;
    // The browser builds have no options dialog to announce.
    out_data->out_flags = FxIsBrowserBuild(g_FxBuild.kind) ? FX_OUT_FLAGS & ~PF_OutFlag_I_DO_DIALOG : FX_OUT_FLAGS;
    out_data->out_flags2 = FX_OUT_FLAGS2;

    FxSuiteHandler suites(in_data, out_data);
    int elements = 0;
    if (premiere) {
        if (const auto* formats = suites.TryAcquire<PF_PixelFormatSuite1>(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1)) {
            formats->ClearSupportedPixelFormats(in_data->effect_ref);
            for (PF_PixelFormat format : FX_PREMIERE_FORMATS)
                formats->AddSupportedPixelFormat(in_data->effect_ref, format);
        }
        elements = ElementsMark(suites);
        // Left out for Premiere Elements of either mark; a host without the suite is passed over
        // by the test of the scoper.
        if (elements == 0) {
            AEFX_SuiteScoper<PF_UtilitySuite4> utility(in_data, kPFUtilitySuite, kPFUtilitySuiteVersion4, out_data);
            if (utility)
                utility->EffectWantsCheckedOutFramesToMatchRenderPixelFormat(in_data->effect_ref);
        }
    }

    const PF_HandleSuite2* handles = suites.Handles();
    PF_Handle handle = handles->host_new_handle(kGlobalSize);
    auto* global = handle ? static_cast<my_global_data*>(handles->host_lock_handle(handle)) : nullptr;
    if (handle && !global) {
        handles->host_dispose_handle(handle);
        handle = nullptr;
    }
    if (global) {
        // A handle the host does not end up holding is disposed here, also when a later step
        // throws: nothing of the set-up is left behind.
        struct Owner {
            const PF_HandleSuite2* handles;
            PF_Handle handle;
            bool given = false;
            ~Owner()
            {
                handles->host_unlock_handle(handle);
                if (!given)
                    handles->host_dispose_handle(handle);
            }
        } owner{handles, handle};
        std::memset(global, 0, sizeof *global);
        global->loaded = 1;
        global->aegpid = 0;
        global->elements = elements;
        global->host = g_NLE;
        // Premiere needs no registration, so the host gets the record at once. Elsewhere the
        // handle is passed on only if the AEGP registration succeeds; on failure owner disposes it
        // at the end of this block.
        if (premiere) {
            owner.given = true;
        } else {
            const auto* aegp = suites.Acquire<AEGP_UtilitySuite7>(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7);
            AEGP_PluginID id = 0;
            owner.given = aegp->AEGP_RegisterWithAEGP(nullptr, lpFxAEGP, &id) == PF_Err_NONE;
            global->aegpid = id;
        }
        if (owner.given) {
            out_data->global_data = handle;
            // Comes after the hand-over, so the host keeps the record when loading the resource
            // fails, and fxtype then is not set here.
            if (LoadResourceFx(nullptr, global, 0)) {
                // The builds that store the block mark it as carrying its own effect, so every
                // stored copy and request made from it does.
                if (FxStoresBlock(g_FxBuild.kind)) {
                    auto* header = reinterpret_cast<tagFX_FILE_HEADER*>(global->block);
                    header->flags |= FX_BLOCK_MULTI_FX;
                }
                global->fxtype = FxHeaderWord(global->block, offsetof(tagFX_FILE_HEADER, effectType));
            }
        }
    }

    // Follows the host branch above, which chooses lpSysH. Without an install location the front's
    // base path is left as it was.
    CFxString location;
    if (GetLocation(location))
        gSRVR.SetBasePath(location + lpSysH);
    return PF_Err_NONE;
}

PF_Err GlobalSetdown(PF_InData* in_data, PF_OutData* out_data)
{
    if (in_data->global_data) {
        FxSuiteHandler suites(in_data, out_data);
        suites.Handles()->host_dispose_handle(in_data->global_data);
        out_data->global_data = nullptr;
    }
    // No instance renders any more: every renderer of the global front goes.
    crs.Lock();
    gSRVR.Free();
    crs.Unlock();
    return PF_Err_NONE;
}

// Adds the fixed parameters in one order, presets, button, progress slider, layer, then lets
// DefineUI add the effect's own after them. An error from adding a parameter ends the command at
// once, whereas one from registering the panel is kept and returned at the end.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[])
{
    int own = 0;
    bool loaded = false;
    const bool browser = FxIsBrowserBuild(g_FxBuild.kind);
    {
        FxGlobalLock global(in_data);
        if (!global)
            return PF_Err_NONE;
        loaded = global->loaded != 0;
        // Mark 1, the older Elements, hides the custom-drawn preset control; marks 0 and 2 show
        // it.
        const bool hidePanel = global->elements == 1;
        const uint32_t fxtype = global->fxtype;
        PF_ParamDef def;

        // Both branches fill the same two slots with the same ids, so the slider and the layer
        // that follow get the same indices whichever branch runs.
        if (browser) {
            // The browser builds' panel is two buttons: the products' preset browser and help.
            if (const PF_Err err = AddButton(in_data, FX_PRESETS_ARB_ID, 0, "Click here to load...", "Presets"))
                return err;
            if (const PF_Err err = AddButton(in_data, FX_PRESETS_BUTTON_ID, 0, "Help", "More"))
                return err;
        } else {
            std::memset(&def, 0, sizeof def);
            def.param_type = PF_Param_ARBITRARY_DATA;
            def.uu.id = FX_PRESETS_ARB_ID;
            def.ui_flags = PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL | (hidePanel ? PF_PUI_INVISIBLE : 0);
            def.flags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
            def.ui_width = 192;
            def.ui_height = 66;
            def.u.arb.id = FX_PRESETS_ARB_ID;
            def.u.arb.default_value = nullptr;
            def.u.arb.refcon = FX_ARB_REFCON;
            if (const PF_Err err = AddFixed(in_data, def, "Presets"))
                return err;

            if (const PF_Err err = AddButton(in_data, FX_PRESETS_BUTTON_ID,
                    PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL | PF_PUI_INVISIBLE, btnstr, "Presets"))
                return err;
        }

        std::memset(&def, 0, sizeof def);
        def.param_type = PF_Param_FLOAT_SLIDER;
        def.uu.id = FX_DPROGRESS_ID;
        def.ui_flags = PF_PUI_INVISIBLE;
        def.u.slider.valid_min = def.u.slider.slider_min = 0;
        def.u.slider.valid_max = def.u.slider.slider_max = 100;
        def.u.slider.value = 0;
        def.u.slider.default_value = 0;
        def.u.slider.precision = 1;
        def.u.slider.display_flags = PF_ValueDisplayFlag_PERCENT;
        def.u.slider.curve_tolerance = 0.05f;
        if (const PF_Err err = AddFixed(in_data, def, "DProgress"))
            return err;

        std::memset(&def, 0, sizeof def);
        def.uu.id = FX_LAYER_ID;
        // Effect types 16 and 2 take a layer here. For the others, and without a loaded resource,
        // an invisible checkbox holds the place, so the effect's own parameters begin at the same
        // index either way.
        if (loaded && (fxtype == 16 || fxtype == 2)) {
            // Type 16 in a transition build under Premiere proper also names this parameter as the
            // transition's input; Elements, mark 1 or 2, is excluded.
            if (fxtype == 16 && FxIsPremiere(in_data) && global->elements == 0 &&
                !FxIsEffectBuild(g_FxBuild.kind)) {
                AEFX_SuiteScoper<PF_TransitionSuite2> transition(in_data, kPFTransitionSuite,
                    kPFTransitionSuiteVersion2, out_data);
                if (transition)
                    transition->RegisterTransitionInputParam(in_data->effect_ref, FX_LAYER_PARAM);
            }
            def.param_type = PF_Param_LAYER;
            def.u.layer.default_layer = fxtype == 16 ? PF_LayerDefault_NONE : PF_LayerDefault_MYSELF;
        } else {
            def.param_type = PF_Param_CHECKBOX;
            def.ui_flags = PF_PUI_INVISIBLE;
            def.u.checkbox.label = "";
        }
        if (const PF_Err err = AddFixed(in_data, def, "Layer"))
            return err;
    }

    // The browser builds have no custom panel.
    PF_Err err = PF_Err_NONE;
    if (!browser) {
        PF_CustomUIInfo ui{};
        ui.events = PF_CustomEFlag_EFFECT;
        err = in_data->inter.register_ui ? in_data->inter.register_ui(in_data->effect_ref, &ui)
                                         : PF_Err_BAD_CALLBACK_PARAM;
    }
    if (!loaded) {
        out_data->num_params = FX_FIRST_EFFECT_PARAM;
        return err;
    }
    if (const PF_Err defineErr = DefineUI(in_data, out_data, params, &own))
        return defineErr;
    FxGlobalLock global(in_data);
    if (global)
        global->numparams = static_cast<uint32_t>(own);
    // DefineUI reports its count through own: 5 parameters of the effect give
    // FX_FIRST_EFFECT_PARAM + 5.
    out_data->num_params = FX_FIRST_EFFECT_PARAM + own;
    return err;
}

PF_Err DoDialog(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[])
{
    // Copied out so that this command does not hold the global data locked while a dialog is open.
    int elements = 0;
    {
        FxGlobalLock global(in_data);
        if (!global)
            return PF_Err_NONE;
        elements = global->elements;
    }
    const bool shift = FxKeyDown(FX_KEY_SHIFT);
    const bool command = FxKeyDown(FX_KEY_COMMAND);
    const bool option = FxKeyDown(FX_KEY_OPTION);
    // Each key is one bit, Shift 1, Command 2 and Option 4, so Shift with Option gives 5 and
    // reaches DoExtUI with code 4.
    const int keys = (shift ? 1 : 0) | (command ? 2 : 0) | (option ? 4 : 0);
    switch (keys) {
    case 0:
        // Outside Premiere the preview is refreshed first; inside, just for mark 1, since marks 0
        // and 2 have bit 0 clear.
        if (!FxIsPremiere(in_data) || (elements & 1))
            UpdatePreview(in_data, out_data, params);
        DoExtUI(in_data, out_data, params, 3, 0, 0);
        break;
    case 4: {
        CFxString folder;
        DoDllUI(in_data, out_data, params, folder, 6, 0, 0);
        break;
    }
    case 1:
        DoExtUI(in_data, out_data, params, 7, 0, 0);
        break;
    case 2:
        DoExtUI(in_data, out_data, params, 5, 0, 0);
        break;
    case 1 | 4:
        DoExtUI(in_data, out_data, params, 4, 0, 0);
        break;
    case 2 | 4:
        DoExtUI(in_data, out_data, params, 11, 0, 0);
        break;
    case 1 | 2:
        DoExtUI(in_data, out_data, params, 1, 0, 0);
        break;
    // Cases 0 to 6 are taken above, so this is 7: all three keys held.
    default:
        DoExtUI(in_data, out_data, params, 12, 0, 0);
        break;
    }
    return PF_Err_NONE;
}

PF_Err DoEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
    PF_EventExtra* event)
{
    // Events of other parameters, and a call without an event, succeed untouched; the type is read
    // only once the event is known to be for the presets control.
    if (!event || event->effect_win.index != FX_PRESETS_PARAM)
        return PF_Err_NONE;
    switch (event->e_type) {
    case PF_Event_DO_CLICK:
        return DoClick(in_data, out_data, params, output, event);
    case PF_Event_DRAG:
        return DoDrag(in_data, out_data, params, output, event);
    case PF_Event_DRAW:
        return DrawEvent(in_data, out_data, params, output, event);
    case PF_Event_ADJUST_CURSOR:
        return ChangeCursor(in_data, out_data, params, output, event);
    default:
        return PF_Err_NONE;
    }
}
