// Stand-ins for the render and parameter-change commands until they are built: each answers
// 0 and leaves the output and the parameters as they are. Replace this file as a whole.
#include "plugin/FxRenderRoutes.h"

PF_Err DoRender(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*) { return PF_Err_NONE; }
PF_Err DoSmartPreRender(PF_InData*, PF_OutData*, PF_PreRenderExtra*) { return PF_Err_NONE; }
PF_Err DoSmartRender(PF_InData*, PF_OutData*, PF_SmartRenderExtra*) { return PF_Err_NONE; }
PF_Err DoUserChangedParam(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_UserChangedParamExtra*) { return PF_Err_NONE; }
PF_Err DoUpdateParamsUI(PF_InData*, PF_OutData*, PF_ParamDef*[]) { return PF_Err_NONE; }
