#pragma once
// The render loop on top of the effect description: loading an effect text (compile it into
// a CMEShaderEffect, then build the description) and rendering one frame (hand the inputs to
// the effect again, mark the final process, let the back end draw every process whose
// technique condition holds, each into its own effect texture). The engine calls LoadEffect
// after resetting the back end and Render once per frame or tile; the picture of the last
// process drawn is what GetOutput reads back.
#include "shader/EffectRenderParams.h"

#include <cstdint>

class CEffectRenderer : public CEffectRenderParams {
public:
    CEffectRenderer() = default;
    ~CEffectRenderer() override = default;

    // 0 when the text compiled (the description is then built), 0x80004005 otherwise.
    virtual uint32_t LoadEffect(const char* text, uint32_t length);
    // The checksum the compiler computed for the loaded text; 0 after a failed load.
    virtual uint64_t GetCheckSum() { return m_nCheckSum; }
    // 0 when at least one process was drawn; 0x80004005 when the effect has no processes, a
    // process has no technique, the frame could not start or no process was drawn.
    virtual uint32_t Render();
    virtual uint32_t Prepare() { return 0; }
    virtual uint32_t OnRender() { return 0; }
    virtual uint32_t OnRenderSingleProcess(SEffectTexture* texture, SProcessInfo* process) = 0;

protected:
    uint64_t m_nCheckSum = 0;
};
