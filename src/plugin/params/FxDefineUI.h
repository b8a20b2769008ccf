#pragma once
// Registers the effect's own host parameters behind the five fixed ones, from the resource
// effect's description in the global data: the walk of CFxParamWalker, one host parameter and
// one mapping record per entry.
#include "plugin/api/EffectApi.h"

// The host parameter definition of a walk entry as DefineUI registers it. `choices` receives
// the text a pop-up's definition points to (keep it while the definition is used).
#include "plugin/params/FxParamWalker.h"
void FxEntryDefinition(const FxParamEntry& entry, bool premiere, PF_ParamDef& def, std::string& choices);

struct my_global_data;
// Registers one entry's host parameter and writes its mapping record; the host's answer.
PF_Err FxAddEntry(PF_InData* in_data, my_global_data* global, const FxParamEntry& entry, bool premiere);

// Registers the entries and writes their mapping records, the progress parameter index and the
// gradient-map folder name into the global data; *count receives the number registered
// (0 when the global data is missing, not loaded or its description does not parse).
// A description that would need more than the 128 mapping records is refused with
// PF_Err_INTERNAL_STRUCT_DAMAGED before anything is registered; a parameter the host refuses
// ends the walk with the host's error. *count is 0 on every error.
PF_Err DefineUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], int* count);
