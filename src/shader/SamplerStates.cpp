#include "shader/SamplerStates.h"

#include "shader/gl/FxGL.h"

#include <cstring>

uint32_t FxSamplerWrapMode(uint32_t code)
{
    static const uint32_t wrap[8] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE,
        GL_CLAMP_TO_BORDER, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    return wrap[code & 7];
}

SSamplerFilter FxSamplerFilter(uint32_t code)
{
    // Code 4 is the anisotropic bit: alone ("Anisotropic") or with "Linear" it filters
    // linearly with anisotropy; with "Point" it stays nearest. "None" (no filtering) samples
    // the nearest texel like "Point": keeping the texture's own filter would leave a fresh
    // texture on its mipmapped default, which without mipmaps reads black.
    static const SSamplerFilter filter[8] = {{GL_NEAREST, false}, {GL_NEAREST, false}, {GL_NEAREST, false},
        {GL_LINEAR, false}, {GL_LINEAR, true}, {GL_NEAREST, false}, {GL_NEAREST, false}, {GL_LINEAR, true}};
    return filter[code & 7];
}

float FxSamplerMaxAnisotropy()
{
    if (!FxGLHasExtension("GL_EXT_texture_filter_anisotropic") && !FxGLHasExtension("GL_ARB_texture_filter_anisotropic"))
        return 0;
    // The software rasteriser's anisotropic filter blurs a picture drawn at its own size (a
    // copy at 1:1 moves channels by a third of their range), which is most of what effects
    // draw: there the samplers filter linearly without it.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer && std::strstr(renderer, "llvmpipe"))
        return 0;
    GLfloat limit = 0;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &limit);
    return limit > 1 ? limit : 0;
}

void FxApplySamplerState(uint32_t state, float maxAnisotropy)
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(FxSamplerWrapMode(state & 7)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(FxSamplerWrapMode((state >> 4) & 7)));
    const SSamplerFilter minification = FxSamplerFilter((state >> 8) & 7);
    const SSamplerFilter magnification = FxSamplerFilter((state >> 12) & 7);
    if (minification.filter)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minification.filter));
    if (magnification.filter)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magnification.filter));
    if (maxAnisotropy > 0) {
        // Texture objects are shared between samplers: a sampler without anisotropy resets it.
        const bool anisotropic = minification.anisotropic || magnification.anisotropic;
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropic ? maxAnisotropy : 1.0f);
    }
}
