// The one function every build exports: the host's commands, dispatched to their handlers.
// Nothing escapes it: a missing suite ends the command with the suite error, an error raised
// as a number becomes the command's result, memory that could not be had is the host's out of
// memory, and anything else fails the command as damaged: a command that did not finish never
// answers success.
#include "plugin/params/FxArbData.h"
#include "plugin/helpers/FxBrowserBuild.h"
#include "plugin/FxIdentity.h"
#include "plugin/helpers/FxPanelRoutes.h"
#include "plugin/helpers/FxPlatform.h"
#include "plugin/frame/FxRenderRoutes.h"
#include "plugin/commands/FxSequenceData.h"
#include "plugin/commands/FxShell.h"
#include "plugin/commands/FxSuiteHandler.h"

#include <new>

namespace {

PF_Err Dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
    void* extra)
{
    const bool browser = FxIsBrowserBuild(g_FxBuild.kind);
    switch (cmd) {
    case PF_Cmd_ABOUT: {
        CFxString folder;
        DoDllUI(in_data, out_data, nullptr, folder, 6, 0, 0);
        return PF_Err_NONE;
    }
    case PF_Cmd_GLOBAL_SETUP:
        return GlobalSetup(in_data, out_data);
    case PF_Cmd_GLOBAL_SETDOWN:
        return GlobalSetdown(in_data, out_data);
    case PF_Cmd_PARAMS_SETUP:
        return ParamsSetup(in_data, out_data, params);
    case PF_Cmd_SEQUENCE_SETUP:
        return SequenceSetup(in_data, out_data);
    case PF_Cmd_SEQUENCE_RESETUP:
        return SequenceCopy(in_data, out_data, FxSequenceCopy::resetup);
    case PF_Cmd_SEQUENCE_FLATTEN:
        return SequenceCopy(in_data, out_data, FxSequenceCopy::flatten);
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA:
        return SequenceCopy(in_data, out_data, FxSequenceCopy::getFlattened);
    case PF_Cmd_SEQUENCE_SETDOWN:
        return SequenceSetdown(in_data, out_data);
    case PF_Cmd_DO_DIALOG:
        return DoDialog(in_data, out_data, params);
    case PF_Cmd_RENDER:
        return DoRender(in_data, out_data, params, output);
    case PF_Cmd_USER_CHANGED_PARAM: {
        auto* changed = static_cast<PF_UserChangedParamExtra*>(extra);
        // The browser builds' two buttons are theirs alone.
        if (browser && changed && FxBrowserButton(in_data, out_data, params, changed->param_index))
            return PF_Err_NONE;
        return DoUserChangedParam(in_data, out_data, params, changed);
    }
    case PF_Cmd_UPDATE_PARAMS_UI:
        // The builds that store the block have nothing to hide, disable or relabel.
        if (FxStoresBlock(g_FxBuild.kind))
            return PF_Err_NONE;
        return DoUpdateParamsUI(in_data, out_data, params);
    case PF_Cmd_EVENT:
        // The browser builds have no custom panel and no arbitrary-data parameter.
        if (browser)
            return PF_Err_NONE;
        return DoEvent(in_data, out_data, params, output, static_cast<PF_EventExtra*>(extra));
    case PF_Cmd_ARBITRARY_CALLBACK:
        if (browser)
            return PF_Err_NONE;
        return FxArbitraryCallback(in_data, out_data, static_cast<PF_ArbParamsExtra*>(extra));
    case PF_Cmd_SMART_PRE_RENDER:
        return DoSmartPreRender(in_data, out_data, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER:
        return DoSmartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
    default:
        return PF_Err_NONE;
    }
}

} // namespace

PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
    PF_LayerDef* output, void* extra)
{
    if (!in_data || !out_data)
        return PF_Err_BAD_CALLBACK_PARAM;
    FxPlatformCommand running(in_data);
    try {
        return Dispatch(cmd, in_data, out_data, params, output, extra);
    } catch (const FxMissingSuite& missing) {
        return missing.error;
    } catch (PF_Err err) {
        return err;
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}
