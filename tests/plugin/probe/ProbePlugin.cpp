// A plug-in through which the shell's own functions are tested inside real host commands. It
// registers a fixed set of parameters (a slider, a colour, an angle, the second layer at
// index 4, a point, a progress slider and a check box), registers with AEGP in After Effects,
// and hands every other command, with the host's own records, to the hook that the test
// installs through FxProbeSetHook.
#include "plugin/api/EffectApi.h"

#include <cstring>

typedef PF_Err (*FxProbeHook)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                              void* context);

namespace {

FxProbeHook g_hook = nullptr;
void* g_context = nullptr;

PF_Err Add(PF_InData* in, PF_ParamDef def, const char* name, PF_ParamType type, int32_t id)
{
    def.param_type = type;
    def.uu.id = id;
    std::strncpy(def.name, name, sizeof def.name - 1);
    return in->inter.add_param(in->effect_ref, -1, &def);
}

PF_Err GlobalSetup(PF_InData* in, PF_OutData* out)
{
    out->my_version = PF_VersionWord(1, 0, 0, PF_STAGE_DEVELOP, 1);
    if (in->appl_id == PF_APPL_ID_PREMIERE)
        return PF_Err_NONE;
    const void* suite = nullptr;
    if (in->pica_basicP->AcquireSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7, &suite) != PF_Err_NONE)
        return PF_Err_BAD_CALLBACK_PARAM;
    AEGP_PluginID id = 0;
    const PF_Err err = static_cast<const AEGP_UtilitySuite7*>(suite)->AEGP_RegisterWithAEGP(nullptr, "Probe", &id);
    in->pica_basicP->ReleaseSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7);
    return err;
}

PF_Err ParamsSetup(PF_InData* in, PF_OutData* out)
{
    PF_ParamDef slider{};
    slider.u.slider.valid_max = slider.u.slider.slider_max = 1000;
    PF_Err err = PF_Err_NONE;
    if ((err = Add(in, slider, "Slider", PF_Param_FLOAT_SLIDER, 1)) != PF_Err_NONE
        || (err = Add(in, PF_ParamDef{}, "Colour", PF_Param_COLOR, 2)) != PF_Err_NONE
        || (err = Add(in, PF_ParamDef{}, "Angle", PF_Param_ANGLE, 3)) != PF_Err_NONE
        || (err = Add(in, PF_ParamDef{}, "Layer", PF_Param_LAYER, 8)) != PF_Err_NONE
        || (err = Add(in, PF_ParamDef{}, "Point", PF_Param_POINT, 5)) != PF_Err_NONE
        || (err = Add(in, slider, "Progress", PF_Param_FLOAT_SLIDER, 16)) != PF_Err_NONE
        || (err = Add(in, PF_ParamDef{}, "Box", PF_Param_CHECKBOX, 7)) != PF_Err_NONE)
        return err;
    out->num_params = 8;
    return PF_Err_NONE;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void FxProbeSetHook(FxProbeHook hook, void* context)
{
    g_hook = hook;
    g_context = context;
}

extern "C" __attribute__((visibility("default"))) PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
    PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef*, void*)
{
    switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
        return GlobalSetup(in_data, out_data);
    case PF_Cmd_PARAMS_SETUP:
        return ParamsSetup(in_data, out_data);
    case PF_Cmd_GLOBAL_SETDOWN:
    case PF_Cmd_SEQUENCE_SETUP:
    case PF_Cmd_SEQUENCE_SETDOWN:
        return PF_Err_NONE;
    default:
        return g_hook ? g_hook(cmd, in_data, out_data, params, g_context) : PF_Err_NONE;
    }
}
