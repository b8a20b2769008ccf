#pragma once
// Renders an effect file on a real headless GL context and reads the picture back, for tests
// that check pixels. Inputs are small literal BGRA arrays at depth 1 (uint8_t), 2 (uint16_t)
// or 4 (float); the output is read back at the depth the tester was made with and compared
// with a stated tolerance:
//
//     GLEffectTester tester(2, 1, 1);
//     ASSERT_TRUE(tester.Load(kEffect));
//     tester.SetInput<uint8_t>("Source", 2, 1, {0, 0, 255, 255, 255, 0, 0, 255});
//     ASSERT_TRUE(tester.Run());
//     ExpectPixelsNear<uint8_t>(tester.Read<uint8_t>(), {...}, 1);
//
// Tests derive their fixture from GLTest, which skips with a message only when the machine has
// no EGL device at all; any later failure (no context, no program) fails the test.
#include "shader/MEShaderEffect.h"
#include "support/GLTest.h"
#include "shader/gl/FxGL.h"
#include "shader/gl/FxOGLContext.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

class GLEffectTester {
public:
    // A context made current on this thread and an output picture of width x height at the
    // given depth (1, 2 or 4 bytes a channel).
    GLEffectTester(int width, int height, int depth);
    ~GLEffectTester();
    GLEffectTester(const GLEffectTester&) = delete;
    GLEffectTester& operator=(const GLEffectTester&) = delete;

    // False when the context or the output framebuffer could not be made.
    bool Ready() const { return m_ready; }
    CFxOGLContext& Context() { return m_context; }
    CMEShaderEffect& Effect() { return m_effect; }

    // Compiles the effect text; true when it loaded.
    bool Load(const std::string& text);

    // Uploads a BGRA picture and registers it under the texture variable's name.
    template <class Channel>
    void SetInput(const std::string& texture, int width, int height, const std::vector<Channel>& bgra)
    {
        static_assert(std::is_same_v<Channel, uint8_t> || std::is_same_v<Channel, uint16_t> ||
            std::is_same_v<Channel, float>);
        Upload(texture, width, height, static_cast<int>(sizeof(Channel)), bgra.data(), bgra.size() * sizeof(Channel));
    }

    // Draws every pass of the technique whose condition holds as a full-frame quad. False when
    // the technique is missing or a pass cannot begin (such a pass draws nothing).
    bool Run(uint32_t technique = 0);

    // The output picture, bottom row first, as BGRA channels of the tester's depth.
    template <class Channel>
    std::vector<Channel> Read()
    {
        std::vector<Channel> pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4);
        ReadInto(pixels.data(), static_cast<int>(sizeof(Channel)));
        return pixels;
    }

    // The picture is cleared to this BGRA colour before every run (default transparent black).
    void SetClearColour(float b, float g, float r, float a);

private:
    void Upload(const std::string& texture, int width, int height, int depth, const void* data, size_t bytes);
    void ReadInto(void* pixels, int depth);

    CFxOGLContext m_context;
    CMEShaderEffect m_effect;  // after the context: released while the context still exists
    bool m_ready = false;
    int m_width;
    int m_height;
    int m_depth;
    GLuint m_framebuffer = 0;
    GLuint m_output = 0;
    std::vector<GLuint> m_inputs;
    float m_clear[4] = {0, 0, 0, 0};
};

// Compares two pictures channel by channel; each channel may differ by the tolerance.
template <class Channel>
void ExpectPixelsNear(const std::vector<Channel>& actual, const std::vector<Channel>& expected, double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(actual[i]), static_cast<double>(expected[i]), tolerance)
            << "pixel " << i / 4 << " channel " << "BGRA"[i % 4];
    }
}
