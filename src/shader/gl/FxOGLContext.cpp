#include "shader/gl/FxOGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>

namespace {

constexpr uint32_t kFail = 0x80004005u;

// The headless display is shared by every context of the process and never terminated:
// terminating it would pull it from under the contexts of other engines.
EGLDisplay HeadlessDisplay()
{
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::once_flag once;
    std::call_once(once, [] {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            return;
        EGLDisplay candidate = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (candidate == EGL_NO_DISPLAY)
            return;
        EGLint major = 0;
        EGLint minor = 0;
        if (eglInitialize(candidate, &major, &minor))
            display = candidate;
    });
    return display;
}

// The bound API is per thread: every thread that touches the context selects desktop GL.
bool BindDesktopGL()
{
    return eglBindAPI(EGL_OPENGL_API) == EGL_TRUE;
}

} // namespace

CFxOGLContext::~CFxOGLContext()
{
    Free();
}

bool CFxOGLContext::IsCurrent() const
{
    return m_hContext && BindDesktopGL() && eglGetCurrentContext() == static_cast<EGLContext>(m_hContext);
}

int CFxOGLContext::MakeCurrent()
{
    if (!m_hContext)
        return 0;
    if (!BindDesktopGL())
        return 0;
    EGLContext context = static_cast<EGLContext>(m_hContext);
    if (eglGetCurrentContext() == context)
        return 1;
    return eglMakeCurrent(HeadlessDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE ? 1 : 0;
}

int CFxOGLContext::ReleaseCurrent()
{
    if (IsCurrent())
        eglMakeCurrent(HeadlessDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return 1;
}

uint32_t CFxOGLContext::Init(void*)
{
    MakeCurrent();
    EGLDisplay display = HeadlessDisplay();
    if (display == EGL_NO_DISPLAY || !BindDesktopGL())
        return kFail;

    // No config: the context never draws to a surface. The default version request gives
    // the highest compatibility-profile version the driver offers.
    const EGLint attributes[] = {EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return kFail;
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        eglDestroyContext(display, context);
        return kFail;
    }
    if (m_hContext) {
        // A second Init replaces the context it had; the old one goes away with nothing bound.
        eglDestroyContext(display, static_cast<EGLContext>(m_hContext));
    }
    m_hContext = context;
    return 0;
}

int CFxOGLContext::Free()
{
    if (m_hContext) {
        ReleaseCurrent();
        eglDestroyContext(HeadlessDisplay(), static_cast<EGLContext>(m_hContext));
        m_hContext = nullptr;
    }
    return 1;
}

CFxOGLContext::CScope::CScope(CFxOGLContext& context)
    : m_context(context), m_wasCurrent(context.IsCurrent()), m_bound(context.MakeCurrent())
{
}

CFxOGLContext::CScope::~CScope()
{
    if (!m_wasCurrent)
        m_context.ReleaseCurrent();
}
