#pragma once
// A loaded effect file: the effect's XML turned into a table of variables, compiled GLSL
// functions, linked programs, and techniques made of passes, each pass with a ready list of
// uniform bindings (variables, constants, script expressions, samplers). The renderer creates
// one per load and drives it per frame: register textures, push variable values into the
// script bridge, pick a technique, check conditions, begin and end passes. The rest of the
// engine reads and writes variables and annotations through the handle accessors.
// Every GL call assumes the engine's context is current; this class never binds contexts.
// Effect files are outside input: shader and link problems go to the error list and do not
// stop the load, and a pass whose program failed to link is never drawn.
#include "foundation/FxString.h"
#include "foundation/FxTypes.h"
#include "foundation/FxXML.h"
#include "script/FxJS.h"
#include "shader/FX3DEffect.h"
#include "shader/ShaderEffectRecords.h"

#include <cstdint>
#include <string>
#include <vector>

// Element n (from 0) of a comma list; commas inside parentheses do not split and elements are
// not trimmed. 1 when found, else 0 with the out text empty.
int getNParam(std::string list, int n, std::string& out);

class CMEShaderEffect {
public:
    CMEShaderEffect();
    ~CMEShaderEffect();
    CMEShaderEffect(const CMEShaderEffect&) = delete;
    CMEShaderEffect& operator=(const CMEShaderEffect&) = delete;

    // Loading.
    uint32_t CreateEffect(CFxDummyObj* device, const char* text, uint32_t length, void* macros, uint32_t flags,
        void* include, void* pool, uint64_t* checkSum);
    uint32_t ReadVariables();
    uint32_t PreparePrograms();
    uint32_t Release();

    int GetTextureVarIdx(std::string name);
    int GetSamplerIdx(std::string name);
    int IsVar(std::string name);
    int IsConst(std::string text);
    uint32_t GetConst(std::string text, float* value);
    uint32_t GetConst(std::string text, int& value);
    uint32_t GetParamSources(std::string list, std::string& sources);

    // The sum of (byte as a signed 8-bit value) x (its position) over a NUL-terminated text.
    static uint64_t CalcCheckSum(const char* text);

    // Render time. BeginRender starts the frame's one script budget, which every condition and
    // expression evaluated until EndRender draws from.
    uint32_t SetTexture(SStreamInfo stream);
    uint32_t GetTextureHandle(std::string name);
    uint32_t BeginRender();
    // Whether the scripts of the frame begun last used its budget up.
    bool ScriptWorkUsedUp() const { return m_JS.FrameWorkUsedUp(); }
    int CheckCondition(const char* unused, XFX3DTECHNIQUE* technique);
    int CheckCondition(const char* unused, XFX3DPASS* pass);
    uint32_t SetTechnique(XFX3DTECHNIQUE* technique);
    uint32_t Begin(uint32_t* passes, uint32_t flags);
    uint32_t BeginPass(uint32_t pass);
    // What the pass begun last set: the bits of every uniform value, and the GL textures it
    // bound for sampling (also among the values).
    const std::vector<uint32_t>& PassValues() const { return m_PassValues; }
    const std::vector<uint32_t>& PassTextures() const { return m_PassTextures; }
    // The texture variables that the passes of a technique sample, by name.
    std::vector<std::string> TexturesRead(XFX3DTECHNIQUE* technique) const;
    uint32_t EndPass();
    uint32_t End();
    uint32_t EndRender();

    // Descriptions and lookup.
    uint32_t GetDesc(_FX3DXEFFECT_DESC* desc);
    XFX3DPARAM* GetParameter(XFX3DPARAM* parent, uint32_t index);
    XFX3DPARAM* GetParameterByName(XFX3DPARAM* parent, const char* name);
    uint32_t GetParameterDesc(XFX3DPARAM* param, _FX3DXPARAMETER_DESC* desc);
    uint32_t GetParameterDesc(XFX3DANNOTATION* annotation, _FX3DXPARAMETER_DESC* desc);
    uint32_t GetParameterDesc(XFX3DTEXTURE* texture, _FX3DXPARAMETER_DESC* desc);
    uint32_t GetParameterDesc(XFX3DTECHNIQUE* technique, _FX3DXTECHNIQUE_DESC* desc);
    uint32_t GetParameterDesc(XFX3DPASS* pass, _FX3DXPARAMETER_DESC* desc);
    XFX3DTECHNIQUE* GetTechniqueByIndex(uint32_t index);
    uint32_t GetTechniqueDesc(XFX3DTECHNIQUE* technique, _FX3DXTECHNIQUE_DESC* desc);
    XFX3DPASS* GetPass(XFX3DTECHNIQUE* technique, uint32_t index);
    uint32_t GetPassDesc(XFX3DPASS* pass, _FX3DXPASS_DESC* desc);

    // Annotations.
    XFX3DANNOTATION* GetAnnotationByName(XFX3DPARAM* param, const char* name);
    uint32_t GetAnnotationStringByName(XFX3DTEXTURE* texture, const char* name, CFxString& value);
    uint32_t GetAnnotationStringByName(XFX3DTECHNIQUE* technique, const char* name, CFxString& value);
    uint32_t GetAnnotationStringByName(XFX3DPASS* pass, const char* name, CFxString& value);
    uint32_t GetAnnotationUINTByName(XFX3DTEXTURE* texture, const char* name, uint32_t* value);
    uint32_t GetString(XFX3DANNOTATION* annotation, std::string* value);
    uint32_t GetStringArray(XFX3DANNOTATION* annotation, std::string* values, uint32_t count);
    uint32_t GetInt(XFX3DANNOTATION* annotation, int* value);
    uint32_t GetUINT(XFX3DANNOTATION* annotation, uint32_t* value);
    uint32_t GetIntArray(XFX3DANNOTATION* annotation, int* values, uint32_t count);
    uint32_t GetFloat(XFX3DANNOTATION* annotation, float* value);
    uint32_t GetFloatArray(XFX3DANNOTATION* annotation, float* values, uint32_t count);
    uint32_t GetFloatX(XFX3DANNOTATION* annotation, float* values, uint32_t count);
    uint32_t GetEffectParamString(XFX3DANNOTATION* annotation, CFxString& value);

    // Variable values.
    uint32_t GetInt(XFX3DPARAM* param, int* value);
    uint32_t SetInt(XFX3DPARAM* param, int value);
    uint32_t SetIntArray(XFX3DPARAM* param, const int* values, uint32_t count);
    uint32_t GetFloat(XFX3DPARAM* param, float* value);
    uint32_t GetFloatX(XFX3DPARAM* param, float* values, uint32_t count);
    uint32_t SetFloat(XFX3DPARAM* param, float value);
    uint32_t SetFloatArray(XFX3DPARAM* param, const float* values, uint32_t count);
    uint32_t SetVectorArray(XFX3DPARAM* param, const D3DXVECTOR4* values, uint32_t count);
    uint32_t GetVectorArray(XFX3DPARAM* param, D3DXVECTOR4* values, uint32_t count);
    uint32_t GetString(XFX3DPARAM* param, std::string* value);
    uint32_t GetBool(XFX3DPARAM* param, bool* value);
    uint32_t SetBool(XFX3DPARAM* param, bool value);

    // Read-only views of the tables, for the renderer and for tests.
    bool IsLoaded() const { return m_bLoaded != 0; }
    const std::vector<SVariableInfo>& Variables() const { return m_Variables; }
    const std::vector<SShaderInfo>& Shaders() const { return m_Shaders; }
    const std::vector<STechniqueInfo>& Techniques() const { return m_Techniques; }
    const std::vector<SProgramInfo>& Programs() const { return m_Programs; }
    int ParametersEnd() const { return m_nParamsEnd; }
    int CodeVariablesEnd() const { return m_nCodeVarsEnd; }
    int TexturesEnd() const { return m_nTexturesEnd; }
    int VariableCount() const { return m_nVariables; }

private:
    void ReadValueVariable(void* element, int kind);
    void ReadSampler(void* element);
    void CompileFunction(void* element);
    void ReadTechnique(void* element);
    bool NamesCompiledFunctions(const std::string& technique, const std::string& pass, const std::string& vertexId,
        const std::string& fragmentId);
    int FindOrLinkProgram(const std::string& vertexId, const std::string& fragmentId);
    void ReadProgramUniforms(SProgramInfo& program, const SShaderInfo* vertex, const SShaderInfo* fragment);
    void BindPass(SPassInfo& pass, const SProgramInfo& program);
    int EvaluateCondition(uint32_t found, const CFxString& condition);
    SVariableInfo* Variable(XFX3DPARAM* param) const;
    int FindVariable(const std::string& name, int first, int end) const;

    CFxXML m_XML;
    int m_bLoaded = 0;
    STechniqueInfo* m_pCurTechnique = nullptr;
    SPassInfo* m_pCurPass = nullptr;
    std::vector<uint32_t> m_PassValues;
    std::vector<uint32_t> m_PassTextures;
    std::vector<SVariableInfo> m_Variables;
    int m_nParamsEnd = 0;
    int m_nCodeVarsEnd = 0;
    int m_nTexturesEnd = 0;
    int m_nVariables = 0;
    std::vector<SShaderInfo> m_Shaders;
    std::vector<STechniqueInfo> m_Techniques;
    std::vector<SProgramInfo> m_Programs;
    std::vector<STextureInfo> m_Textures;
    CFxJS m_JS;
    std::vector<std::string> m_BrokenFunctions;  // IDs of functions that did not compile
    float m_fMaxAnisotropy = 0;  // the driver's anisotropy limit, 0 without the extension
};
