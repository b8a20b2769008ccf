#pragma once
// The one function every plug-in exports. The host loads the plug-in's shared object from its
// bundle ("<Name>.plugin/Contents/MacOS/<Name>.so") with RTLD_NOW | RTLD_LOCAL, looks the
// entry up by its plain name and calls it with a command and that command's records, on its
// own threads. The entry must never let an exception escape.
#include "plugin/api/EffectCommands.h"
#include "plugin/api/EffectRecords.h"

// extra: PF_UserChangedParamExtra, PF_EventExtra, PF_ArbParamsExtra, PF_PreRenderExtra or
// PF_SmartRenderExtra by command; null for the others.
typedef PF_Err (*PF_EntryPointFunc)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                    PF_LayerDef* output, void* extra);

constexpr const char* kPF_EntryPointName = "EntryPointFunc";

extern "C" __attribute__((visibility("default"))) PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                                        PF_OutData* out_data, PF_ParamDef* params[],
                                                                        PF_LayerDef* output, void* extra);
