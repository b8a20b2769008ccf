#pragma once
// The panel side of the shell as the entry point and the parameter definition call it: the
// panel and menu commands, the browser and controller launch with the about box, the preview
// capture, the custom panel's mouse, drawing and cursor events, and the preset lists of the
// preset pop-ups. Commands: FxExtUI.cpp and FxDllUI.cpp; events: FxPanel.cpp; previews
// (UpdatePreview): FxPreview.h; preset lists (GetPresets): FxPresetLists.h.
#include "foundation/FxString.h"
#include "plugin/helpers/FxPresetLists.h"
#include "plugin/helpers/FxPreview.h"
#include "plugin/api/EffectApi.h"

// Panel and menu commands (low byte: 1 preset pop-up, 3 preset browser, 4 open a preset,
// 5 recent presets, 7 save a preset, 11 getting-started help, 12 product help).
int DoExtUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], int command, int x, int y);
// Browser, controller and preset pop-ups through the helper programs; command 6 is the about box.
int DoDllUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], CFxString& folder, int command, int x,
    int y);

PF_Err DoClick(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
    PF_EventExtra* event);
PF_Err DoDrag(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
    PF_EventExtra* event);
PF_Err DrawEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
    PF_EventExtra* event);
PF_Err ChangeCursor(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
    PF_EventExtra* event);
