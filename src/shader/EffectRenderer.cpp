#include "shader/EffectRenderer.h"

#include "foundation/FxErrors.h"
#include "shader/MEShaderEffect.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

uint32_t CEffectRenderer::LoadEffect(const char* text, uint32_t length)
{
    Prepare();
    FreeEffect();
    auto* effect = new CMEShaderEffect();
    SetEffect(effect);
    CFxDummyObj* device = GetDevice();
    if (!device) {
        FreeEffect();
        return FX_FAIL;
    }
    m_nCheckSum = 0;
    // The compiler reads up to a terminating NUL: give it a copy that has one.
    char* copy = text ? new (std::nothrow) char[size_t(length) + 2] : nullptr;
    uint32_t result = FX_FAIL;
    if (copy) {
        std::copy(text, text + length, copy);
        copy[length] = 0;
        copy[length + 1] = 0;
        result = effect->CreateEffect(device, copy, length, nullptr, 0, nullptr, nullptr, &m_nCheckSum);
        delete[] copy;
    }
    if (FxFailed(result)) {
        // Nothing of a failed load is kept: the renderer is back at its defaults.
        FreeEffect();
        m_nCheckSum = 0;
    } else {
        ParseEffectParams();
    }
    device->Release();
    return result;
}

uint32_t CEffectRenderer::Render()
{
    Prepare();
    CMEShaderEffect* effect = GetEffect();
    if (effect) {
        for (uint32_t n = 0; n < kMaxInputs; ++n) {
            const SInputStreamInfo& slot = GetInputStream(n);
            if (slot.hParam && slot.hTexture)
                effect->SetTexture({slot.name.str(), slot.hTexture, reinterpret_cast<XFX3DTEXTURE*>(slot.hParam)});
        }
    }
    const uint32_t result = OnRender();
    if (!effect)
        return FX_FAIL;
    // The frame's script budget is shared only until the frame ends, however it ends.
    struct EndRender {
        CMEShaderEffect* effect;
        ~EndRender() { effect->EndRender(); }
    } endRender { effect };
    std::vector<SProcessInfo>& processes = Processes();
    if (processes.empty())
        return FX_FAIL;

    for (size_t i = processes.size(); i-- > 0;) {
        if (!processes[i].hTechnique)
            return FX_FAIL;
        if (effect->CheckCondition(nullptr, processes[i].hTechnique)) {
            processes[i].bFinal = 1;
            break;
        }
    }

    int drawn = 0;
    bool failed = false;
    for (SProcessInfo& process : processes) {
        if (!process.hTechnique)
            return FX_FAIL;
        if (!effect->CheckCondition(nullptr, process.hTechnique))
            continue;
        auto found = EffectTextures().find(process.hOutput);
        if (found == EffectTextures().end() || !found->second->hHandle)
            continue;
        // Its target and what it reads are made now, the first time a frame needs them.
        if (FxFailed(MakeProcessTextures(process))) {
            failed = true;
            continue;
        }
        if (FxFailed(OnRenderSingleProcess(found->second.get(), &process)))
            failed = true;
        else
            ++drawn;
    }
    // Conditions and expressions that ran out of work answered with fallback values: the
    // picture is not the effect's.
    if (effect->ScriptWorkUsedUp()) {
        const CFxString line = CErrorsContainer::MakeString(
            "Effect '%s': its scripts ran too long in this frame", GetEffectName().str().c_str());
        std::printf("%s\n", line.str().c_str());
        CErrorsContainer::GetInstance().AddError(line);
        failed = true;
    }
    // Without a process drawn, or with one that could not draw (a pass without a program, a
    // geometry it cannot draw, no pass whose condition holds), the framebuffer holds no
    // complete picture of this frame: the caller must not read it back as one.
    if ((!drawn || failed) && !FxFailed(result))
        return FX_FAIL;
    return result;
}
