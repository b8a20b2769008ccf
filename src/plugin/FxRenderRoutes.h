#pragma once
// The render commands and the commands that react to parameter changes, as the entry point
// hands them on. FxRenderRoutes.cpp holds stand-ins that answer 0 and change nothing; the
// render and parameter-change files replace that one file.
#include "plugin/api/EffectApi.h"

PF_Err DoRender(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err DoSmartPreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra);
PF_Err DoSmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra);
PF_Err DoUserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
    PF_UserChangedParamExtra* extra);
PF_Err DoUpdateParamsUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);
