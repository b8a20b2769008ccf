// Render-time side of CMEShaderEffect: textures, script values, conditions, techniques and
// passes with their uniforms and samplers.
#include "shader/MEShaderEffect.h"

#include "shader/SamplerStates.h"
#include "shader/gl/FxGL.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

STechniqueInfo* Technique(XFX3DTECHNIQUE* handle)
{
    return reinterpret_cast<STechniqueInfo*>(handle);
}

// A component of an int vector, held as a float: rounded, and kept inside the int range.
GLint FxIntComponent(float value)
{
    // Only NaN differs from itself. It must be caught before the clamp, which would let it through
    // to lround, where the result is unspecified. Infinities are handled by the clamp and end at
    // the limits.
    if (!(value == value))
        return 0;
    const float limit = 2147483520.0f;  // the largest float below 2^31
    return static_cast<GLint>(std::lround(std::clamp(value, -limit, limit)));
}

} // namespace

// Registers a GL texture under a name, replacing the number if the name is known, so each name has
// one entry. Zero is refused, which lets GetTextureHandle use 0 for "not registered".
uint32_t CMEShaderEffect::SetTexture(SStreamInfo stream)
{
    if (!m_bLoaded || !stream.hEffect || stream.glTexture == 0 || stream.name.empty())
        return FX_FAIL;
    for (auto& entry : m_Textures) {
        if (entry.name == stream.name) {
            entry.texture = stream.glTexture;
            return FX_OK;
        }
    }
    m_Textures.push_back({stream.name, stream.glTexture});
    return FX_OK;
}

uint32_t CMEShaderEffect::GetTextureHandle(std::string name)
{
    if (!m_bLoaded || name.empty())
        return 0;
    for (const auto& entry : m_Textures) {
        if (entry.name == name)
            return entry.texture;
    }
    return 0;
}

std::vector<std::string> CMEShaderEffect::TexturesRead(XFX3DTECHNIQUE* handle) const
{
    std::vector<std::string> names;
    const STechniqueInfo* technique = Technique(handle);
    if (!m_bLoaded || !technique)
        return names;
    for (const SPassInfo& pass : technique->passes) {
        // In a sampler binding, columns holds the index of the texture variable and index that of
        // the sampler variable. A texture sampled by two bindings is listed twice.
        for (const auto& binding : pass.bindings) {
            if ((binding.flags & FX_BIND_SAMPLER) && binding.columns >= 0 && binding.columns < m_nVariables)
                names.push_back(m_Variables[static_cast<size_t>(binding.columns)].name);
        }
    }
    return names;
}

uint32_t CMEShaderEffect::BeginRender()
{
    if (!m_bLoaded)
        return FX_FAIL;
    // The script frame is opened before any value is set in it. EndRender closes it, so the two
    // calls belong together.
    m_JS.BeginFrame();
    for (const auto& variable : m_Variables) {
        // Scripts receive only one-component float and int variables, each from the field that
        // matches its type. A new value set after this point reaches uniforms bound directly to
        // the variable, but not the scripts until the next BeginRender.
        if (variable.columns != 1)
            continue;
        if (variable.type == FX_TYPE_FLOAT)
            m_JS.SetFloat(variable.name, variable.values[0]);
        else if (variable.type == FX_TYPE_INT)
            m_JS.SetInt(variable.name, variable.intValue);
    }
    return FX_OK;
}

// A missing or empty condition always holds; a script error counts as false.
int CMEShaderEffect::EvaluateCondition(uint32_t found, const CFxString& condition)
{
    // The lookup result is tested first because a failed lookup leaves the string unset. Both
    // cases return before the script engine runs, so passes without a condition use none of the
    // frame's script budget.
    if (FxFailed(found) || condition.IsEmpty())
        return 1;
    return m_JS.EvaluateBool(condition.str()) ? 1 : 0;
}

// Returns true when no effect is loaded. A null technique also passes, since the lookup then
// reports FX_OK and leaves the condition empty.
int CMEShaderEffect::CheckCondition(const char*, XFX3DTECHNIQUE* technique)
{
    if (!m_bLoaded)
        return 1;
    CFxString condition;
    return EvaluateCondition(GetAnnotationStringByName(technique, "condition", condition), condition);
}

int CMEShaderEffect::CheckCondition(const char*, XFX3DPASS* pass)
{
    if (!m_bLoaded)
        return 1;
    CFxString condition;
    return EvaluateCondition(GetAnnotationStringByName(pass, "condition", condition), condition);
}

uint32_t CMEShaderEffect::SetTechnique(XFX3DTECHNIQUE* technique)
{
    if (!m_bLoaded)
        return FX_FAIL;
    // The handle is kept without a check. Null is accepted and clears the selection, after which
    // Begin and BeginPass fail.
    m_pCurTechnique = Technique(technique);
    return FX_OK;
}

// Only reports the number of passes, making no GL call; the caller then runs BeginPass and EndPass
// for each index below it.
uint32_t CMEShaderEffect::Begin(uint32_t* passes, uint32_t)
{
    if (!m_bLoaded || !passes || !m_pCurTechnique)
        return FX_FAIL;
    *passes = static_cast<uint32_t>(m_pCurTechnique->passes.size());
    return FX_OK;
}

uint32_t CMEShaderEffect::BeginPass(uint32_t index)
{
    if (!m_bLoaded || !m_pCurTechnique || index >= m_pCurTechnique->passes.size())
        return FX_FAIL;
    SPassInfo& pass = m_pCurTechnique->passes[index];
    // A pass without a linked program cannot begin: drawing it would use whatever program
    // happens to be current.
    if (pass.program < 0 || pass.program >= static_cast<int>(m_Programs.size()))
        return FX_FAIL;

    // Must come before the loop, since the glUniform calls act on the program that is current.
    glUseProgram(m_Programs[static_cast<size_t>(pass.program)].program);
    m_pCurPass = &pass;
    // Cleared only once the pass is sure to begin, so after a failed BeginPass both lists still
    // describe the previous pass.
    m_PassValues.clear();
    m_PassTextures.clear();
    GLint unit = 0;
    for (const auto& binding : pass.bindings) {
        if (binding.flags & FX_BIND_SAMPLER) {
            if (binding.index < 0 || binding.index >= m_nVariables)
                continue;
            const SVariableInfo& sampler = m_Variables[static_cast<size_t>(binding.index)];
            // The uniform takes the plain unit number, while glActiveTexture needs GL_TEXTURE0
            // added to it. The unit must be active before glBindTexture, which binds to the active
            // one.
            glUniform1i(binding.location, unit);
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            GLuint texture = 0;
            if (binding.columns >= 0 && binding.columns < m_nVariables)
                texture = GetTextureHandle(m_Variables[static_cast<size_t>(binding.columns)].name);
            // The sampler's state belongs to its own texture: with none registered, whatever
            // texture the unit held before is left as it was.
            if (texture) {
                glBindTexture(GL_TEXTURE_2D, texture);
                FxApplySamplerState(sampler.samplerState, m_fMaxAnisotropy);
                m_PassTextures.push_back(texture);
            }
            // Recorded even when it is 0, and the unit is used up as well. With three samplers and
            // the second texture unregistered, units 0, 1 and 2 are assigned, three values are
            // recorded, but PassTextures holds two.
            m_PassValues.push_back(texture);
            ++unit;
        } else if (binding.type == FX_TYPE_INT || binding.type == FX_TYPE_BOOL) {
            // A scalar takes the variable's int value; a vector its components (held as the
            // float components). Bools reach their uniform as 0 or 1.
            GLint value[4] = {0, 0, 0, 0};
            if (binding.flags & FX_BIND_VARIABLE) {
                if (binding.index >= 0 && binding.index < static_cast<int>(m_Variables.size())) {
                    const SVariableInfo& variable = m_Variables[static_cast<size_t>(binding.index)];
                    // Both sides must be vectors to copy components. A scalar variable bound to a
                    // wider uniform gives its int value in the first component and zeros in the
                    // others.
                    if (binding.columns > 1 && variable.columns > 1) {
                        for (int i = 0; i < 4; ++i)
                            value[i] = FxIntComponent(variable.values[i]);
                    } else {
                        value[0] = variable.intValue;
                    }
                }
            } else if (binding.flags & FX_BIND_CONSTANT) {
                value[0] = binding.intConst;
            } else {
                // A binding that is neither variable nor constant is run as a script, which gives
                // one number for the first component.
                value[0] = m_JS.EvaluateInt(binding.expression);
            }
            if (binding.type == FX_TYPE_BOOL) {
                for (GLint& component : value)
                    component = component != 0 ? 1 : 0;
            }
            // All four components are recorded whatever the uniform's width, so a pass with one
            // sampler, one float and one int vector yields 1 + 4 + 4 = 9 values.
            for (GLint component : value)
                m_PassValues.push_back(static_cast<uint32_t>(component));
            switch (binding.columns) {
            case 1: glUniform1i(binding.location, value[0]); break;
            case 2: glUniform2i(binding.location, value[0], value[1]); break;
            case 3: glUniform3i(binding.location, value[0], value[1], value[2]); break;
            case 4: glUniform4i(binding.location, value[0], value[1], value[2], value[3]); break;
            default: break;
            }
        } else if (binding.type == FX_TYPE_FLOAT) {
            float value[4] = {0, 0, 0, 0};
            if (binding.flags & FX_BIND_VARIABLE) {
                if (binding.index >= 0 && binding.index < static_cast<int>(m_Variables.size())) {
                    const float* source = m_Variables[static_cast<size_t>(binding.index)].values;
                    std::copy(source, source + 4, value);
                }
            } else if (binding.flags & FX_BIND_CONSTANT) {
                std::copy(binding.floatConst, binding.floatConst + 4, value);
            } else if (binding.flags & FX_BIND_EXPRESSION) {
                value[0] = m_JS.EvaluateFloat(binding.expression);
            }
            // Copies the bit pattern and does not convert the number, so 1.0 is recorded as
            // 0x3F800000 and fractions survive in the list of integers.
            for (float component : value) {
                uint32_t bits = 0;
                std::memcpy(&bits, &component, sizeof(bits));
                m_PassValues.push_back(bits);
            }
            switch (binding.columns) {
            case 1: glUniform1f(binding.location, value[0]); break;
            case 2: glUniform2f(binding.location, value[0], value[1]); break;
            case 3: glUniform3f(binding.location, value[0], value[1], value[2]); break;
            case 4: glUniform4f(binding.location, value[0], value[1], value[2], value[3]); break;
            default: break;
            }
        }
    }
    return FX_OK;
}

uint32_t CMEShaderEffect::EndPass()
{
    // Succeeds only after a BeginPass that worked, and once for each. Textures stay bound to their
    // units; only the program is released.
    if (!m_bLoaded || !m_pCurPass)
        return FX_FAIL;
    glUseProgram(0);
    m_pCurPass = nullptr;
    return FX_OK;
}

uint32_t CMEShaderEffect::End()
{
    return m_bLoaded ? FX_OK : FX_FAIL;
}

uint32_t CMEShaderEffect::EndRender()
{
    // Runs before the loaded check, so the script frame is closed even when the call returns
    // FX_FAIL.
    m_JS.EndFrame();
    return m_bLoaded ? FX_OK : FX_FAIL;
}
