// Stand-ins for the panel side of the shell until it is built: the panel commands, events and
// preview capture do nothing, the preset lists hold only their two leading entries, and the
// about box is shown. Replace this file as a whole with the panel's own.
#include "plugin/FxPanelRoutes.h"

#include "plugin/FxIdentity.h"
#include "plugin/FxPlatform.h"

int DoExtUI(PF_InData*, PF_OutData*, PF_ParamDef*[], int, int, int) { return 0; }

int DoDllUI(PF_InData*, PF_OutData*, PF_ParamDef*[], CFxString&, int command, int, int)
{
    if ((command & 0xff) == 6)
        return doExtAbout(lpFxName);
    return 0;
}

int UpdatePreview(PF_InData*, PF_OutData*, PF_ParamDef*[]) { return 0; }

PF_Err DoClick(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra*) { return PF_Err_NONE; }
PF_Err DoDrag(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra*) { return PF_Err_NONE; }
PF_Err DrawEvent(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra*) { return PF_Err_NONE; }
PF_Err ChangeCursor(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra*) { return PF_Err_NONE; }

int GetPresets(const CFxString& folder, CFxString& list)
{
    list = "----------|(-";
    return folder.IsEmpty() ? 1 : 2;
}
