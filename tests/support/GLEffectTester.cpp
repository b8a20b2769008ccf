/*
 * Draws an effect into an offscreen texture and reads the pixels back. The constructor makes the
 * context current, attaches the output texture to a framebuffer and records whether it is
 * complete. Load has to come before Upload, which looks up the texture variable in the loaded
 * effect; Run then clears the output and draws the passes, and ReadInto copies it out. Input
 * textures stay owned by the tester until its destructor.
 */
#include "support/GLEffectTester.h"

#include <cstring>

namespace {

struct PixelFormat {
    GLint internalFormat;
    GLenum type;
};

// The depth is bytes per channel; a value other than 2 or 4 gets the 8-bit format.
PixelFormat FormatForDepth(int depth)
{
    if (depth == 2)
        return {GL_RGBA16, GL_UNSIGNED_SHORT};
    if (depth == 4)
        return {GL_RGBA32F_ARB, GL_FLOAT};
    return {GL_RGBA8, GL_UNSIGNED_BYTE};
}

} // namespace

GLEffectTester::GLEffectTester(int width, int height, int depth) : m_width(width), m_height(height), m_depth(depth)
{
    // On failure m_ready stays false and no GL call is made, since there is no context to receive
    // it.
    if (FxFailed(m_context.Init()))
        return;
    const PixelFormat format = FormatForDepth(depth);
    glGenTextures(1, &m_output);
    glBindTexture(GL_TEXTURE_2D, m_output);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, width, height, 0, GL_BGRA, format.type, nullptr);
    glGenFramebuffersEXT(1, &m_framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_output, 0);
    glViewport(0, 0, width, height);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    m_ready = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

GLEffectTester::~GLEffectTester()
{
    if (!m_context.HasContext())
        return;
    // GL deletes act on the current context, so this one is made current first. The effect is
    // released here, while its context still exists.
    m_context.MakeCurrent();
    m_effect.Release();
    if (!m_inputs.empty())
        glDeleteTextures(static_cast<GLsizei>(m_inputs.size()), m_inputs.data());
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (m_framebuffer)
        glDeleteFramebuffersEXT(1, &m_framebuffer);
    if (m_output)
        glDeleteTextures(1, &m_output);
}

bool GLEffectTester::Load(const std::string& text)
{
    return !FxFailed(m_effect.CreateEffect(nullptr, text.c_str(), static_cast<uint32_t>(text.size()), nullptr, 0,
        nullptr, nullptr, nullptr));
}

void GLEffectTester::Upload(const std::string& texture, int width, int height, int depth, const void* data, size_t bytes)
{
    // Checked before glTexImage2D reads through the pointer: a 2 x 1 picture at depth 1 needs 2 *
    // 1 * 4 * 1 = 8 bytes.
    ASSERT_EQ(bytes, static_cast<size_t>(width) * static_cast<size_t>(height) * 4 * static_cast<size_t>(depth))
        << "input picture " << texture << " does not hold width x height BGRA pixels";
    const PixelFormat format = FormatForDepth(depth);
    GLuint name = 0;
    glGenTextures(1, &name);
    ASSERT_NE(name, 0u);
    // Recorded before the later assertions can return early, so the destructor still deletes the
    // texture.
    m_inputs.push_back(name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, width, height, 0, GL_BGRA, format.type, data);

    const int index = m_effect.GetTextureVarIdx(texture);
    ASSERT_GE(index, 0) << "the effect has no texture " << texture;
    SStreamInfo stream;
    stream.name = texture;
    stream.glTexture = name;
    stream.hEffect = reinterpret_cast<XFX3DTEXTURE*>(m_effect.GetParameter(nullptr, static_cast<uint32_t>(index)));
    ASSERT_EQ(m_effect.SetTexture(stream), FX_OK);
}

void GLEffectTester::SetClearColour(float b, float g, float r, float a)
{
    // Arguments arrive as BGRA, but glClearColor takes RGBA.
    m_clear[0] = r;
    m_clear[1] = g;
    m_clear[2] = b;
    m_clear[3] = a;
}

bool GLEffectTester::Run(uint32_t techniqueIndex)
{
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    glClearColor(m_clear[0], m_clear[1], m_clear[2], m_clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    XFX3DTECHNIQUE* technique = m_effect.GetTechniqueByIndex(techniqueIndex);
    if (!technique || FxFailed(m_effect.BeginRender()) || FxFailed(m_effect.SetTechnique(technique)))
        return false;
    uint32_t passes = 0;
    if (FxFailed(m_effect.Begin(&passes, 0)))
        return false;
    bool drawn = true;
    for (uint32_t i = 0; i < passes; ++i) {
        if (!m_effect.CheckCondition(nullptr, m_effect.GetPass(technique, i)))
            continue;
        if (FxFailed(m_effect.BeginPass(i))) {
            // A failed pass makes the result false, yet later passes still draw and End and
            // EndRender still run. A pass skipped by its condition leaves the result alone.
            drawn = false;
            continue;
        }
        FxDrawFullFrameQuad();
        m_effect.EndPass();
    }
    m_effect.End();
    m_effect.EndRender();
    return drawn;
}

void GLEffectTester::ReadInto(void* pixels, int depth)
{
    EXPECT_EQ(depth, m_depth) << "read the picture at the depth the tester was made with";
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The type follows the requested depth, which also sized the caller's buffer, so a mismatch
    // reported above cannot overrun it.
    glReadPixels(0, 0, m_width, m_height, GL_BGRA, FormatForDepth(depth).type, pixels);
}
