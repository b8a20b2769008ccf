// The accessor interface of CMEShaderEffect: variables, annotations, techniques and passes by
// handle, and the descriptor records.
#include "shader/MEShaderEffect.h"

#include "shader/EffectNumbers.h"

#include <algorithm>

using FxEffectNumbers::ToFloat;
using FxEffectNumbers::ToInt;

namespace {

// Upper bound on count for the annotation array getters and the parameter GetFloatX. A larger
// count is refused, not clamped: 128 is accepted, while 129 fails before ReadNumberArray allocates
// its temporary strings and before the caller's buffer is touched.
constexpr uint32_t kMaxAnnotationValues = 128;

// A parameter handle is the plain address of an SVariableInfo, so the cast checks nothing and a
// null handle stays null for the caller to test. The address holds only while the vector that owns
// the record keeps its elements in place.
SVariableInfo* AsVariable(XFX3DPARAM* handle)
{
    return reinterpret_cast<SVariableInfo*>(handle);
}

// Texture handles address the same record type as parameter handles, because a texture is one kind
// of variable. This lets the texture overloads use the name and XML element stored there.
SVariableInfo* AsVariable(XFX3DTEXTURE* handle)
{
    return reinterpret_cast<SVariableInfo*>(handle);
}

// The handle must have come from GetTechniqueByIndex or otherwise be the address of an
// STechniqueInfo; a handle of another kind would be read as the wrong record without warning.
STechniqueInfo* AsTechnique(XFX3DTECHNIQUE* handle)
{
    return reinterpret_cast<STechniqueInfo*>(handle);
}

SPassInfo* AsPass(XFX3DPASS* handle)
{
    return reinterpret_cast<SPassInfo*>(handle);
}

// Unlike the other handles, an annotation handle is the XML element itself, as GetAnnotationByName
// returns it. It addresses no record in the tables, so its values are read through m_XML on each
// call.
void* AsElement(XFX3DANNOTATION* handle)
{
    return handle;
}

// Matches the word exactly, including case: "vector" gives 1, but "Vector" gives 0. An empty word,
// which GetParameterDesc passes when the element has no "Class", also gives 0.
uint32_t ClassCode(const std::string& word)
{
    if (word == "vector")
        return 1;
    if (word == "struct")
        return 5;
    if (word == "matrix")
        return 6;
    if (word == "array")
        return 7;
    return 0;  // "scalar" and anything else
}


} // namespace

// Does no check of its own, so each caller must test the result for null before reading from it.
SVariableInfo* CMEShaderEffect::Variable(XFX3DPARAM* param) const
{
    return AsVariable(param);
}

uint32_t CMEShaderEffect::GetDesc(_FX3DXEFFECT_DESC* desc)
{
    if (!m_bLoaded || !desc)
        return FX_FAIL;
    // Counts the whole variable table, texture entries included, which makes it the exclusive
    // upper limit for the index that GetParameter accepts.
    desc->Parameters = static_cast<uint32_t>(m_Variables.size());
    desc->Techniques = static_cast<uint32_t>(m_Techniques.size());
    return FX_OK;
}

XFX3DPARAM* CMEShaderEffect::GetParameter(XFX3DPARAM*, uint32_t index)
{
    if (!m_bLoaded || index >= m_Variables.size())
        return nullptr;
    // The handle points into m_Variables, so anything that adds or removes variables can leave it
    // dangling. The parent argument is ignored, as parameters form one flat table.
    return reinterpret_cast<XFX3DPARAM*>(&m_Variables[index]);
}

XFX3DPARAM* CMEShaderEffect::GetParameterByName(XFX3DPARAM*, const char* name)
{
    if (!m_bLoaded || !name)
        return nullptr;
    // IsVar signals an unknown name with a negative index, which has to be tested before the cast
    // to size_t; -1 would otherwise become a huge index.
    const int index = IsVar(name);
    return index < 0 ? nullptr : reinterpret_cast<XFX3DPARAM*>(&m_Variables[static_cast<size_t>(index)]);
}

// Combines the stored record (name and kind) with words read again from the variable's XML
// element. A variable without an element still succeeds and gets Columns 1, an empty "Class" word
// and whatever type FxVariableType gives for an empty word.
uint32_t CMEShaderEffect::GetParameterDesc(XFX3DPARAM* param, _FX3DXPARAMETER_DESC* desc)
{
    SVariableInfo* variable = Variable(param);
    if (!m_bLoaded || !variable || !desc)
        return FX_FAIL;
    *desc = _FX3DXPARAMETER_DESC();
    // The record was reset just above, so a Semantic that no branch below sets keeps its default
    // and not text from the caller's previous query.
    desc->Name = variable->name;
    std::string value;
    if (variable->kind == FX_VAR_GLOBALS)
        desc->Semantic = "SasGlobal";
    else if (variable->kind == FX_VAR_PARAMETER)
        desc->Semantic = "PARAM";
    else if (variable->kind == FX_VAR_TEXTURE && variable->element &&
        m_XML.GetElementVariable(variable->element, "Semantic", &value))
        desc->Semantic = value;
    desc->Rows = 1;
    // Read from the element itself: a "Columns" above 4 shows here unchanged, so callers can
    // refuse such parameters although the variable holds only four components.
    value.clear();
    const bool hasColumns = variable->element && m_XML.GetElementVariable(variable->element, "Columns", &value);
    // Without a "Columns" entry the parameter counts as a scalar. Elements repeats the same
    // number, so "Columns" of 3 gives Rows 1, Columns 3 and Elements 3.
    desc->Columns = hasColumns ? static_cast<uint32_t>(ToInt(value)) : 1;
    desc->Elements = desc->Columns;
    // Textures get fixed class and type numbers, and their "Class" and "Type" words are not
    // consulted.
    if (variable->kind == FX_VAR_TEXTURE) {
        desc->Class = 0;
        desc->Type = 5;
    } else {
        std::string word;
        if (variable->element)
            m_XML.GetElementVariable(variable->element, "Class", &word);
        desc->Class = ClassCode(word);
        // The string is reused for the second lookup, so it is emptied first; otherwise a missing
        // "Type" could be read as the "Class" word.
        word.clear();
        if (variable->element)
            m_XML.GetElementVariable(variable->element, "Type", &word);
        desc->Type = static_cast<uint32_t>(FxVariableType(word));
    }
    return FX_OK;
}

// Sets only Name, Type and Elements, where Elements is the number of variables on the XML element.
// The other fields keep what the caller had in them, so a reused record should be reset
// beforehand.
uint32_t CMEShaderEffect::GetParameterDesc(XFX3DANNOTATION* annotation, _FX3DXPARAMETER_DESC* desc)
{
    void* element = AsElement(annotation);
    if (!m_bLoaded || !element || !desc)
        return FX_FAIL;
    std::string name;
    m_XML.GetElementName(element, &name);
    desc->Name = name;
    desc->Type = 4;
    desc->Elements = static_cast<uint32_t>(m_XML.GetElementVariablesNum(element));
    return FX_OK;
}

// Fills in the name alone and leaves the rest of the record as the caller passed it; the parameter
// overload is the one that reports the semantic and type.
uint32_t CMEShaderEffect::GetParameterDesc(XFX3DTEXTURE* texture, _FX3DXPARAMETER_DESC* desc)
{
    SVariableInfo* variable = AsVariable(texture);
    if (!m_bLoaded || !variable || !desc)
        return FX_FAIL;
    desc->Name = variable->name;
    return FX_OK;
}

uint32_t CMEShaderEffect::GetParameterDesc(XFX3DTECHNIQUE*, _FX3DXTECHNIQUE_DESC*)
{
    return FX_FAIL;
}

uint32_t CMEShaderEffect::GetParameterDesc(XFX3DPASS*, _FX3DXPARAMETER_DESC*)
{
    return FX_FAIL;
}

// Valid indexes run from 0 to Techniques - 1 as reported by GetDesc. The result points into
// m_Techniques and is what SetTechnique and GetPass expect.
XFX3DTECHNIQUE* CMEShaderEffect::GetTechniqueByIndex(uint32_t index)
{
    if (!m_bLoaded || index >= m_Techniques.size())
        return nullptr;
    return reinterpret_cast<XFX3DTECHNIQUE*>(&m_Techniques[index]);
}

uint32_t CMEShaderEffect::GetTechniqueDesc(XFX3DTECHNIQUE* handle, _FX3DXTECHNIQUE_DESC* desc)
{
    STechniqueInfo* technique = AsTechnique(handle);
    if (!m_bLoaded || !technique || !desc)
        return FX_FAIL;
    desc->Name = technique->name.c_str();
    desc->Passes = static_cast<uint32_t>(technique->passes.size());
    desc->Annotations = 2;
    return FX_OK;
}

// The index counts within this technique only. The handle points into the technique's own pass
// vector, so it lives no longer than that technique's record.
XFX3DPASS* CMEShaderEffect::GetPass(XFX3DTECHNIQUE* handle, uint32_t index)
{
    STechniqueInfo* technique = AsTechnique(handle);
    if (!m_bLoaded || !technique || index >= technique->passes.size())
        return nullptr;
    return reinterpret_cast<XFX3DPASS*>(&technique->passes[index]);
}

uint32_t CMEShaderEffect::GetPassDesc(XFX3DPASS* handle, _FX3DXPASS_DESC* desc)
{
    SPassInfo* pass = AsPass(handle);
    if (!m_bLoaded || !pass || !desc)
        return FX_FAIL;
    desc->Name = pass->name.c_str();
    // The condition is the one annotation a pass can report, so the count is 1 exactly when
    // GetAnnotationStringByName would find it.
    desc->Annotations = pass->condition.empty() ? 0 : 1;
    desc->VSVersion = 0x0400;
    desc->PSVersion = 0x0400;
    return FX_OK;
}

// ---- Annotations ----------------------------------------------------------------------

XFX3DANNOTATION* CMEShaderEffect::GetAnnotationByName(XFX3DPARAM* param, const char* name)
{
    SVariableInfo* variable = Variable(param);
    if (!m_bLoaded || !variable || !name || !*name || !variable->element)
        return nullptr;
    // Looks for a child element with the given name, whereas the texture overload of
    // GetAnnotationStringByName reads a variable on the element itself. Variables without an XML
    // element have no annotations and were turned away above.
    return static_cast<XFX3DANNOTATION*>(m_XML.GetChildElement(variable->element, name));
}

// A null handle or name returns FX_OK with value untouched, and only a name that is absent gives
// FX_FAIL. Callers must therefore not take FX_OK as proof that text was written.
uint32_t CMEShaderEffect::GetAnnotationStringByName(XFX3DTEXTURE* texture, const char* name, CFxString& value)
{
    SVariableInfo* variable = AsVariable(texture);
    if (!m_bLoaded || !variable || !name)
        return FX_OK;
    std::string text;
    if (!variable->element || !m_XML.GetElementVariable(variable->element, name, &text))
        return FX_FAIL;
    value = text;
    return FX_OK;
}

// Techniques keep their annotations as stored strings, so only the four names below are known and
// the XML is not searched. An empty string counts as absent. A null handle gives FX_OK and leaves
// value alone, which CheckCondition then sees as an empty condition that holds.
uint32_t CMEShaderEffect::GetAnnotationStringByName(XFX3DTECHNIQUE* handle, const char* name, CFxString& value)
{
    STechniqueInfo* technique = AsTechnique(handle);
    if (!m_bLoaded || !technique || !name)
        return FX_OK;
    const std::string key = name;
    const std::string* stored = nullptr;
    if (key == "output")
        stored = &technique->output;
    else if (key == "condition")
        stored = &technique->condition;
    else if (key == "FXGeometry")
        stored = &technique->geometry;
    else if (key == "redraw")
        stored = &technique->redraw;
    if (!stored || stored->empty())
        return FX_FAIL;
    value = *stored;
    return FX_OK;
}

// Same contract as the technique overload, with "condition" as the only known name; an empty
// condition is reported as FX_FAIL.
uint32_t CMEShaderEffect::GetAnnotationStringByName(XFX3DPASS* handle, const char* name, CFxString& value)
{
    SPassInfo* pass = AsPass(handle);
    if (!m_bLoaded || !pass || !name)
        return FX_OK;
    if (std::string(name) != "condition" || pass->condition.empty())
        return FX_FAIL;
    value = pass->condition;
    return FX_OK;
}

uint32_t CMEShaderEffect::GetAnnotationUINTByName(XFX3DTEXTURE* texture, const char* name, uint32_t*)
{
    return (m_bLoaded && texture && name) ? FX_FAIL : FX_OK;
}

// Returns the element's text and is the base of the scalar number getters below. The result of the
// XML read is not passed on, so FX_OK means the arguments were usable, not that the element held
// text.
uint32_t CMEShaderEffect::GetString(XFX3DANNOTATION* annotation, std::string* value)
{
    void* element = AsElement(annotation);
    if (!m_bLoaded || !element || !value)
        return FX_FAIL;
    m_XML.GetElementValue(element, value);
    return FX_OK;
}

// The caller's array must have room for count strings; the limit is checked before the XML reader
// is given the buffer.
uint32_t CMEShaderEffect::GetStringArray(XFX3DANNOTATION* annotation, std::string* values, uint32_t count)
{
    void* element = AsElement(annotation);
    if (!m_bLoaded || !element || !values || count > kMaxAnnotationValues)
        return FX_FAIL;
    m_XML.GetElementValues(element, values, count);
    return FX_OK;
}

uint32_t CMEShaderEffect::GetInt(XFX3DANNOTATION* annotation, int* value)
{
    std::string text;
    // GetString runs on a local string first, so on either failure the caller's number is left
    // unchanged.
    if (FxFailed(GetString(annotation, &text)) || !value)
        return FX_FAIL;
    *value = ToInt(text);
    return FX_OK;
}

// Reads through the signed getter, so a negative number wraps modulo 2^32: -1 arrives as
// 4294967295.
uint32_t CMEShaderEffect::GetUINT(XFX3DANNOTATION* annotation, uint32_t* value)
{
    int number = 0;
    if (!value || FxFailed(GetInt(annotation, &number)))
        return FX_FAIL;
    *value = static_cast<uint32_t>(number);
    return FX_OK;
}

namespace {

// "v0", "v1", ... of an annotation, up to the first missing one; later ones stay empty.
template <class Number, class Convert>
uint32_t ReadNumberArray(CFxXML& xml, void* element, Number* values, uint32_t count, Convert convert)
{
    // Texts are collected first and converted afterwards, so the output is filled in a single
    // pass. Callers bound count beforehand because it sets the size of both vectors.
    std::vector<std::string> texts(count);
    std::vector<bool> present(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        // Stops at the first gap even if later entries exist. With v0=5, v1=6 and v3=8 and a count
        // of 4, the result is 5, 6, 0, 0.
        if (!xml.GetElementVariable(element, ("v" + std::to_string(i)).c_str(), &texts[i]))
            break;
        present[i] = true;
    }
    // Writes all count entries, using zero for the missing ones, so the caller needs no
    // initialised buffer. The converter is never run on a missing entry.
    for (uint32_t i = 0; i < count; ++i)
        values[i] = present[i] ? convert(texts[i]) : Number(0);
    return FX_OK;
}

} // namespace

uint32_t CMEShaderEffect::GetIntArray(XFX3DANNOTATION* annotation, int* values, uint32_t count)
{
    void* element = AsElement(annotation);
    if (!m_bLoaded || !element || !values || count > kMaxAnnotationValues)
        return FX_FAIL;
    return ReadNumberArray(m_XML, element, values, count, ToInt);
}

uint32_t CMEShaderEffect::GetFloat(XFX3DANNOTATION* annotation, float* value)
{
    std::string text;
    if (FxFailed(GetString(annotation, &text)) || !value)
        return FX_FAIL;
    *value = ToFloat(text);
    return FX_OK;
}

uint32_t CMEShaderEffect::GetFloatArray(XFX3DANNOTATION* annotation, float* values, uint32_t count)
{
    void* element = AsElement(annotation);
    if (!m_bLoaded || !element || !values || count > kMaxAnnotationValues)
        return FX_FAIL;
    return ReadNumberArray(m_XML, element, values, count, ToFloat);
}

// Zero-fills missing entries like GetFloatArray, unlike the parameter overload of GetFloatX, which
// writes at most four floats and leaves the rest untouched.
uint32_t CMEShaderEffect::GetFloatX(XFX3DANNOTATION* annotation, float* values, uint32_t count)
{
    return GetFloatArray(annotation, values, count);
}

uint32_t CMEShaderEffect::GetEffectParamString(XFX3DANNOTATION* annotation, CFxString& value)
{
    void* element = AsElement(annotation);
    if (!m_bLoaded || !element)
        return FX_FAIL;
    std::string text;
    m_XML.GetElementValue(element, &text);
    value = text;
    return FX_OK;
}

// ---- Variable values --------------------------------------------------------------------

uint32_t CMEShaderEffect::GetInt(XFX3DPARAM* param, int* value)
{
    SVariableInfo* variable = Variable(param);
    if (!m_bLoaded || !variable || !value)
        return FX_FAIL;
    *value = variable->intValue;
    return FX_OK;
}

// Changes intValue only and leaves the float components alone. BeginRender and BeginPass read a
// scalar int from intValue, so an int variable has to be set here and not through SetFloat.
uint32_t CMEShaderEffect::SetInt(XFX3DPARAM* param, int value)
{
    SVariableInfo* variable = Variable(param);
    if (!m_bLoaded || !variable)
        return FX_FAIL;
    variable->intValue = value;
    return FX_OK;
}

// Stores the numbers in the float components, where BeginPass looks for int vectors, and leaves
// intValue as it was. Entries after the fourth are ignored. A float holds integers exactly only up
// to 2^24, so 16777217 is kept as 16777216.
uint32_t CMEShaderEffect::SetIntArray(XFX3DPARAM* param, const int* values, uint32_t count)
{
    SVariableInfo* variable = Variable(param);
    if (!m_bLoaded || !variable || !values)
        return FX_FAIL;
    for (uint32_t i = 0; i < std::min(count, 4u); ++i)
        variable->values[i] = static_cast<float>(values[i]);
    return FX_OK;
}

uint32_t CMEShaderEffect::GetFloat(XFX3DPARAM* param, float* value)
{
    SVariableInfo* variable = Variable(param);
    if (!m_bLoaded || !variable || !value)
        return FX_FAIL;
    *value = variable->values[0];
    return FX_OK;
}

uint32_t CMEShaderEffect::GetFloatX(XFX3DPARAM* param, float* values, uint32_t count)
{
    SVariableInfo* variable = Variable(param);
    if (!m_bLoaded || !variable || !values || count > kMaxAnnotationValues)
        return FX_FAIL;
    // A variable has four components, so a count of 16 copies four floats and leaves the other
    // twelve as the caller had them.
    std::copy(variable->values, variable->values + std::min(count, 4u), values);
    return FX_OK;
}

uint32_t CMEShaderEffect::SetFloat(XFX3DPARAM* param, float value)
{
    SVariableInfo* variable = Variable(param);
    if (!m_bLoaded || !variable)
        return FX_FAIL;
    variable->values[0] = value;
    return FX_OK;
}

uint32_t CMEShaderEffect::SetFloatArray(XFX3DPARAM* param, const float* values, uint32_t count)
{
    SVariableInfo* variable = Variable(param);
    // Counts from 5 to 64 succeed but only the first four values are kept; above 64 nothing is
    // stored.
    if (!m_bLoaded || !variable || !values || count > 64)
        return FX_FAIL;
    std::copy(values, values + std::min(count, 4u), variable->values);
    return FX_OK;
}

uint32_t CMEShaderEffect::SetVectorArray(XFX3DPARAM* param, const D3DXVECTOR4* values, uint32_t)
{
    return (!m_bLoaded || !param || !values) ? FX_FAIL : FX_OK;
}

uint32_t CMEShaderEffect::GetVectorArray(XFX3DPARAM*, D3DXVECTOR4*, uint32_t)
{
    return FX_FAIL;
}

uint32_t CMEShaderEffect::GetString(XFX3DPARAM*, std::string*)
{
    return FX_FAIL;
}

// A bool variable holds its value as the int value 0 or 1: an option parameter reads its
// default here and its per-frame value goes back the same way.
uint32_t CMEShaderEffect::GetBool(XFX3DPARAM* param, bool* value)
{
    // The type is checked here, unlike in the int and float accessors, so a variable of another
    // type fails instead of having its intValue read as a flag.
    SVariableInfo* variable = Variable(param);
    if (!m_bLoaded || !variable || !value || variable->type != FX_TYPE_BOOL)
        return FX_FAIL;
    *value = variable->intValue != 0;
    return FX_OK;
}

uint32_t CMEShaderEffect::SetBool(XFX3DPARAM* param, bool value)
{
    SVariableInfo* variable = Variable(param);
    if (!m_bLoaded || !variable || variable->type != FX_TYPE_BOOL)
        return FX_FAIL;
    // Normalises to 0 or 1 in the same field that BeginPass reads for a scalar bool uniform, so
    // the change shows at the next BeginPass.
    variable->intValue = value ? 1 : 0;
    return FX_OK;
}
