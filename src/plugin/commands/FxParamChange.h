#pragma once
// The commands that react to the user's work in the effect controls. A changed parameter
// applies progress presets (keyframes on the progress slider), loads the preset chosen in a
// preset pop-up or through a preset button, lets the user choose a gradient map and shows its
// name in the chooser's label. The panel refresh hides, disables and relabels the parameters
// once per instance, as the mapping records of the parameter definition mark them. Both run on
// the host's user-interface thread.
#include "foundation/FxString.h"
#include "plugin/api/EffectApi.h"

#include <string>

PF_Err DoUserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
    PF_UserChangedParamExtra* extra);
PF_Err DoUpdateParamsUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);

// The gradient-map chooser's label: "Tarle: " and the map's name ("Default" without one),
// at most 31 characters.
CFxString FxTarleLabel(const std::string& reference);
