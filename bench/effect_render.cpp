// One frame through the renderer: two input pictures set (SetInput), the sample cross-dissolve
// effect rendered (Render) and the picture read back (GetOutput), at 1920 x 1080 and
// 3840 x 2160 and at depths 1, 2 and 4. The baseline, measured in the same run on a context
// of its own, is the least any renderer must do for that frame with bare EGL and GL: upload
// two textures into storage allocated once, draw one quad with a two-texture mix program into
// a framebuffer object, and read the picture back into the caller's buffer.
#include "AlternateTiming.h"
#include "shader/DXEffectRender.h"
#include "shader/EffectParams.h"
#include "shader/gl/FxGL.h"
#include "shader/gl/FxOGLContext.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The sample cross-dissolve effect.
std::string DissolveEffect()
{
    std::ifstream file(FX_SAMPLE_EFFECTS "/CrossDissolve.xml", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const char* const kBareShader = "uniform sampler2D a; uniform sampler2D b; uniform float t;\n"
                                "void main() { gl_FragColor = mix(texture2D(a, gl_TexCoord[0].xy), "
                                "texture2D(b, gl_TexCoord[0].xy), t); }";

struct Frame {
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    size_t Bytes() const { return size_t(width) * height * 4 * depth; }
};

Frame FrameOf(const benchmark::State& state)
{
    return {static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)),
        static_cast<uint32_t>(state.range(2))};
}

void Format(uint32_t depth, GLint& internalFormat, GLenum& type)
{
    internalFormat = depth == 2 ? GL_RGBA16 : depth == 4 ? GL_RGBA32F_ARB : GL_RGBA8;
    type = depth == 2 ? GL_UNSIGNED_SHORT : depth == 4 ? GL_FLOAT : GL_UNSIGNED_BYTE;
}

// Two input pictures and the output buffer of a frame.
struct Pictures {
    explicit Pictures(const Frame& frame) : first(frame.Bytes(), 0x40), second(frame.Bytes(), 0x80), out(frame.Bytes())
    {
    }
    std::vector<uint8_t> first, second, out;
};

// The bare frame: everything a renderer needs, nothing else.
class BareFrame {
public:
    explicit BareFrame(const Frame& frame) : m_frame(frame)
    {
        m_context.Init();
        Format(frame.depth, m_internalFormat, m_type);
        glGenTextures(3, m_textures);
        for (GLuint texture : m_textures) {
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, m_internalFormat, GLsizei(frame.width), GLsizei(frame.height), 0, GL_BGRA,
                m_type, nullptr);
        }
        glGenFramebuffersEXT(1, &m_framebuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_textures[2], 0);
        glViewport(0, 0, GLsizei(frame.width), GLsizei(frame.height));
        const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(shader, 1, &kBareShader, nullptr);
        glCompileShader(shader);
        m_program = glCreateProgram();
        glAttachShader(m_program, shader);
        glLinkProgram(m_program);
        glUseProgram(m_program);
        glUniform1i(glGetUniformLocation(m_program, "a"), 0);
        glUniform1i(glGetUniformLocation(m_program, "b"), 1);
        glUniform1f(glGetUniformLocation(m_program, "t"), 0.5f);
        glDeleteShader(shader);
    }
    ~BareFrame()
    {
        glUseProgram(0);
        glDeleteProgram(m_program);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glDeleteFramebuffersEXT(1, &m_framebuffer);
        glDeleteTextures(3, m_textures);
        m_context.Free();
    }

    void Run(Pictures& pictures)
    {
        m_context.MakeCurrent();
        const GLsizei w = GLsizei(m_frame.width), h = GLsizei(m_frame.height);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_textures[0]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, m_type, pictures.first.data());
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, m_textures[1]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, m_type, pictures.second.data());
        FxDrawFullFrameQuad();
        glReadPixels(0, 0, w, h, GL_BGRA, m_type, pictures.out.data());
    }

private:
    Frame m_frame;
    CFxOGLContext m_context;
    GLint m_internalFormat = 0;
    GLenum m_type = 0;
    GLuint m_textures[3] = {0, 0, 0};
    GLuint m_framebuffer = 0;
    GLuint m_program = 0;
};

// The renderer's frame, as the engine drives it.
class EngineFrame {
public:
    explicit EngineFrame(const Frame& frame) : m_frame(frame)
    {
        m_renderer.Init();
        const std::string effect = DissolveEffect();
        m_loaded = m_renderer.LoadEffect(effect.c_str(), static_cast<uint32_t>(effect.size())) == 0;
        m_renderer.Prepare();
        m_renderer.SetOutputDimensions(frame.width, frame.height, frame.depth);
        if (m_loaded)
            m_renderer.GetEffectParameters()->SetVariable("a_fCompletion", D3DXVECTOR4(0.5f, 0, 0, 0));
    }

    bool Run(Pictures& pictures)
    {
        if (!m_loaded)
            return false;
        const uint32_t pitch = m_frame.width * 4 * m_frame.depth;
        m_renderer.Prepare();
        const bool ok = m_renderer.SetInput(0, m_frame.width, m_frame.height, pitch, pictures.first.data(),
                            m_frame.depth) == 0 &&
            m_renderer.SetInput(1, m_frame.width, m_frame.height, pitch, pictures.second.data(), m_frame.depth) ==
                0 &&
            m_renderer.Render() == 0 && m_renderer.GetOutput(m_frame.width, m_frame.height, pitch,
                pictures.out.data()) == 0;
        return ok;
    }

private:
    Frame m_frame;
    CDXEffectRender m_renderer;
    bool m_loaded = false;
};

// Engine and bare frames alternate, so both meet the same load on the machine; the ratio is
// that of their total times.
void EngineFrameSetRenderGet(benchmark::State& state)
{
    const Frame frame = FrameOf(state);
    Pictures pictures(frame);
    BareFrame bare(frame);
    EngineFrame engine(frame);
    bare.Run(pictures);  // first use allocates inside the driver
    if (!engine.Run(pictures)) {
        state.SkipWithError("the renderer did not render the frame");
        return;
    }
    TimeAgainstBaseline(
        state, [&] { bare.Run(pictures); }, [&] { benchmark::DoNotOptimize(engine.Run(pictures)); }, "x_bare_egl");
}

void BaselineBareEglFrame(benchmark::State& state)
{
    const Frame frame = FrameOf(state);
    Pictures pictures(frame);
    BareFrame bare(frame);
    for (auto _ : state)
        bare.Run(pictures);
}

void Sizes(benchmark::internal::Benchmark* bench)
{
    for (int64_t depth : {1, 2, 4}) {
        bench->Args({1920, 1080, depth});
        bench->Args({3840, 2160, depth});
    }
    bench->ArgNames({"w", "h", "depth"})->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

BENCHMARK(EngineFrameSetRenderGet)->Apply(Sizes);
BENCHMARK(BaselineBareEglFrame)->Apply(Sizes);

} // namespace
