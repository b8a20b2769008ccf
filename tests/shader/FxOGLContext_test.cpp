// The engine's headless context: compatibility GL, current on one thread at a time, bound and
// released around every renderer entry.
#include "support/GLTest.h"

#include "shader/gl/FxGL.h"
#include "shader/gl/FxOGLContext.h"

#include <EGL/egl.h>

#include <string>
#include <thread>

// Builds real contexts and checks which thread holds each one through Init, MakeCurrent,
// ReleaseCurrent, Free and CScope. A binding belongs to one thread, so the tests start short-lived
// threads and join them before reading what they stored. Init gives 0 on success, while
// MakeCurrent and Bound give 1.
class FxOGLContextTest : public GLTest {};

TEST_F(FxOGLContextTest, CreatesCurrentCompatibilityContext)
{
    CFxOGLContext context;
    ASSERT_EQ(context.Init(), 0u);
    EXPECT_TRUE(context.IsCurrent());
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Either a compatibility profile or a legacy version without profiles (2.1 when limited).
    EXPECT_TRUE(version.find("Compatibility") != std::string::npos || version.compare(0, 2, "2.") == 0) << version;
    // Fixed-function state exists (a core profile would refuse these calls).
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glPopMatrix();
    glEnable(GL_TEXTURE_2D);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FxOGLContextTest, MakeCurrentWithoutContextGivesZero)
{
    CFxOGLContext context;
    EXPECT_EQ(context.MakeCurrent(), 0);
    // Free gives 1 even before Init, so cleaning up twice or too early is no failure.
    EXPECT_EQ(context.Free(), 1);
    ASSERT_EQ(context.Init(), 0u);
    EXPECT_EQ(context.Free(), 1);
    EXPECT_FALSE(context.HasContext());
    EXPECT_EQ(context.MakeCurrent(), 0);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST_F(FxOGLContextTest, ContextCurrentElsewhereCannotBeBoundUntilReleased)
{
    CFxOGLContext context;
    ASSERT_EQ(context.Init(), 0u);
    int boundWhileHeld = -1;
    // Init left the context current on the test thread, and EGL refuses to bind it to a second one
    // meanwhile.
    std::thread([&] { boundWhileHeld = context.MakeCurrent(); }).join();
    EXPECT_EQ(boundWhileHeld, 0);

    context.ReleaseCurrent();
    EXPECT_FALSE(context.IsCurrent());
    int boundAfterRelease = -1;
    std::string renderer;
    std::thread([&] {
        boundAfterRelease = context.MakeCurrent();
        if (const GLubyte* text = glGetString(GL_RENDERER))
            renderer = reinterpret_cast<const char*>(text);
        // The binding must be given up on the thread that holds it, or the MakeCurrent after the
        // join could not succeed.
        context.ReleaseCurrent();
    }).join();
    EXPECT_EQ(boundAfterRelease, 1);
    EXPECT_FALSE(renderer.empty());
    EXPECT_EQ(context.MakeCurrent(), 1);
}

TEST_F(FxOGLContextTest, ScopeReleasesOnExitButKeepsAnOuterBinding)
{
    CFxOGLContext context;
    ASSERT_EQ(context.Init(), 0u);
    context.ReleaseCurrent();
    {
        CFxOGLContext::CScope outer(context);
        EXPECT_EQ(outer.Bound(), 1);
        {
            // The context is already current here, so the end of this scope must leave the outer
            // scope's binding in place.
            CFxOGLContext::CScope inner(context);
            EXPECT_EQ(inner.Bound(), 1);
        }
        EXPECT_TRUE(context.IsCurrent());
    }
    EXPECT_FALSE(context.IsCurrent());
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);

    // One entry after another from two threads, as an engine driven by changing host threads.
    for (int round = 0; round < 2; ++round) {
        int bound = -1;
        std::thread([&] {
            CFxOGLContext::CScope entry(context);
            bound = entry.Bound();
        }).join();
        EXPECT_EQ(bound, 1);
        // The worker's scope has ended by now; this one ends with the round, freeing the context
        // for the next worker.
        CFxOGLContext::CScope entry(context);
        EXPECT_EQ(entry.Bound(), 1);
    }
}

TEST_F(FxOGLContextTest, TwoContextsAreIndependent)
{
    CFxOGLContext first;
    CFxOGLContext second;
    ASSERT_EQ(first.Init(), 0u);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    ASSERT_EQ(second.Init(), 0u);
    EXPECT_TRUE(second.IsCurrent());
    EXPECT_FALSE(first.IsCurrent());
    // The query goes to the second context, which shares no texture names with the first.
    EXPECT_EQ(glIsTexture(texture), static_cast<GLboolean>(GL_FALSE));
    EXPECT_EQ(first.MakeCurrent(), 1);
    // glGenTextures only reserves a name; glIsTexture accepts it after this first bind.
    glBindTexture(GL_TEXTURE_2D, texture);
    EXPECT_EQ(glIsTexture(texture), static_cast<GLboolean>(GL_TRUE));
}
