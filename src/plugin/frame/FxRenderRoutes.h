#pragma once
// The render commands as the entry point hands them on: the render command, and smart
// rendering's pre-render and render steps (FxRenderRoutes.cpp). The commands that react to
// parameter changes are declared beside them (FxParamChange.h).
#include "plugin/commands/FxParamChange.h"
#include "plugin/api/EffectApi.h"

PF_Err DoRender(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err DoSmartPreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra);
PF_Err DoSmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra);
