#pragma once
// The C side of the simulated host: the callbacks of the input data, the smart-render
// callbacks and the suite tables, each reaching the current FxHost.
#include "plugin/api/EffectApi.h"

void FxHostInitCallbacks(PF_InteractCallbacks& inter, PF_UtilCallbacks& utils);
void FxHostInitPreRenderCallbacks(PF_PreRenderCallbacks& callbacks);
void FxHostInitSmartRenderCallbacks(PF_SmartRenderCallbacks& callbacks);
PF_BasicSuite* FxHostBasicSuite();
