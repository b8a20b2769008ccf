#pragma once
// The table of the user-visible parameters of one compiled effect. While the effect
// description is built, every variable with the semantic "PARAM" is offered to AddParameter,
// which reads the variable's annotations and, when its control word names a known control
// kind, adds one entry. Every frame the engine hands an entry's record back with the animated
// value and the table writes it into the effect variable through the effect's accessors; the
// table never talks to OpenGL and never owns the effect. Problems with a parameter go to the
// error list as one line each; the parameter is left out and loading goes on.
#include "foundation/FxString.h"
#include "foundation/FxTypes.h"
#include "shader/FX3DEffect.h"
#include "shader/ParamInfo.h"

#include <cstdint>
#include <map>

class CMEShaderEffect;

class CEffectParams {
public:
    struct SParamInternalInfo {
        SParamInfo info;
        XFX3DPARAM* handle = nullptr;         // the effect variable the entry writes
        D3DXVECTOR4 savedDefault{0, 0, 0, 0};  // info.defaultValue as the entry was created
        int savedDefaultInt = 0;              // option entries: the integer initial value
    };

    explicit CEffectParams(CMEShaderEffect* effect);
    virtual ~CEffectParams();
    CEffectParams(const CEffectParams&) = delete;
    CEffectParams& operator=(const CEffectParams&) = delete;

    // Adds at most one entry for the variable. Refusals add a line to the error list.
    uint32_t AddParameter(XFX3DPARAM* variable);

    uint64_t GetParamsCount() const;
    // The entry at that position in ascending ID order; a fresh record past the end.
    SParamInfo GetParamAt(uint64_t index) const;
    XFX3DPARAM* GetEffectParamHandle(uint32_t id);

    // Write the value of the entry whose ID is info.id (no other field is read).
    uint32_t SetParamValue(const SParamInfo& info, D3DXVECTOR4 value);
    uint32_t SetParamValue(const SParamInfo& info, int value);
    // Write an effect variable by name, whether or not it has an entry.
    uint32_t SetVariable(const CFxString& name, D3DXVECTOR4 value);
    uint32_t SetVariable(const CFxString& name, int value);

    void RestoreDefaults();

private:
    // The entry of that ID, or null (also when no effect is bound).
    const SParamInternalInfo* FindEntry(uint32_t id) const;
    // The named variable and its description; the result of the first step that fails.
    uint32_t FindVariable(const CFxString& name, XFX3DPARAM*& variable, _FX3DXPARAMETER_DESC& desc);

    CMEShaderEffect* m_pEffect;
    uint32_t m_nAutoID = 0;  // automatic IDs handed out; only grows
    std::map<uint32_t, SParamInternalInfo> m_Params;
};
