#pragma once
// Applying a description to the instance's host parameters: the reverse of reading them for a
// preset. LoadPreset hands the description text of a preset (or a browser or menu choice)
// here; the walk goes over the effect's own description with CFxParamWalker, so every value
// lands on the host parameter DefineUI registered for it, and looks each parameter up in the
// preset by name. Integer kinds are set in the command's parameter array; float kinds go
// through SetParamKeys (keyframes in After Effects, the current value in Premiere).
#include "foundation/FxXML.h"
#include "plugin/params/FxParamKeys.h"
#include "plugin/params/FxParamWalker.h"
#include "plugin/params/FxProgressWindow.h"
#include "plugin/api/EffectApi.h"

#include <string>

class CFxParamApplier {
public:
    // `keys` holds FX_KEY_BUFFER_ENTRIES entries; `window` is where keyed values are placed.
    CFxParamApplier(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], AEGP_PluginID aegpid,
        const FxProgressWindow& window, FxKeyEntry* keys);

    // Applies the preset's values of every parameter of the effect's description that has
    // host controls. A parameter the preset lacks, and a float parameter without its first
    // column, keep their controls as they are.
    void Apply(CFxXML& own, CFxXML& preset);

private:
    void ApplyParam(const FxDescParam& p, void* q, int h);
    void Colour(const FxDescParam& p, void* q, int h);
    void Sliders(const FxDescParam& p, void* q, int h);
    void Point(const FxDescParam& p, void* q, int h);
    void Angles(const FxDescParam& p, void* q, int h);
    void Random(const FxDescParam& p, void* q, int h);
    void Tarle(void* q);

    bool Column(void* q, int column, double& value);
    bool IntegerColumn(void* q, int column, double& value);
    double ColumnOr0(void* q, int column);
    int KeyCount(void* q, int column);
    double KeyValue(void* q, int column, int key, double* time = nullptr);
    // One column as one host control: its keys scaled (and offset), or its value.
    void Scalar(void* q, int column, int index, double scale, double offset);
    void Write(int index, int count);
    void SetInteger(int index, PF_ParamType type, double value);

    PF_InData* m_in;
    PF_OutData* m_out;
    PF_ParamDef** m_params;
    AEGP_PluginID m_aegpid;
    FxProgressWindow m_window;
    FxKeyEntry* m_keys;
    CFxXML* m_preset = nullptr;
    bool m_premiere;
    bool m_storedOffsets = false;  // the preset holds offsets in the stored form (FX_OFFSET_FORM)
};

// Sets the instance's host parameters, keyframes and gradient-map reference from the
// description `text`; `reserved` has no effect. 1 when the walk completed; 0 with nothing
// applied when the global or sequence data is missing, the resource effect is not loaded,
// either description is not XML, or no memory is left.
int UpdateUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], const char* text, unsigned reserved);
