#include "shader/gl/FxOGLContext.h"

#include "shader/gl/FxGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFail = 0x80004005u;

// A display the engine can use: desktop GL contexts without a config and without a surface.
bool Usable(EGLDisplay display)
{
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    const std::string list = extensions ? std::string(" ") + extensions + " " : std::string();
    return list.find(" EGL_KHR_surfaceless_context ") != std::string::npos &&
        (list.find(" EGL_KHR_no_config_context ") != std::string::npos ||
            list.find(" EGL_MESA_configless_context ") != std::string::npos);
}

EGLDisplay InitializeDisplay(EGLDisplay candidate)
{
    if (candidate == EGL_NO_DISPLAY)
        return EGL_NO_DISPLAY;
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(candidate, &major, &minor))
        return EGL_NO_DISPLAY;
    if (Usable(candidate))
        return candidate;
    eglTerminate(candidate);
    return EGL_NO_DISPLAY;
}

// The display of the machine's graphics card through the device platform: a hardware device
// before the software one, each tried until one initialises and offers what the engine needs.
EGLDisplay DeviceDisplay(PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay)
{
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryDeviceString =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!queryDevices || !queryDeviceString)
        return EGL_NO_DISPLAY;
    EGLint count = 0;
    if (!queryDevices(0, nullptr, &count) || count <= 0)
        return EGL_NO_DISPLAY;
    std::vector<EGLDeviceEXT> devices(static_cast<size_t>(count));
    if (!queryDevices(count, devices.data(), &count))
        return EGL_NO_DISPLAY;
    devices.resize(static_cast<size_t>(std::max(count, 0)));
    auto software = [&](EGLDeviceEXT device) {
        const char* extensions = queryDeviceString(device, EGL_EXTENSIONS);
        return extensions && std::strstr(extensions, "EGL_MESA_device_software") != nullptr;
    };
    std::stable_partition(devices.begin(), devices.end(), [&](EGLDeviceEXT device) { return !software(device); });
    for (EGLDeviceEXT device : devices) {
        EGLDisplay display = InitializeDisplay(getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr));
        if (display != EGL_NO_DISPLAY)
            return display;
    }
    return EGL_NO_DISPLAY;
}

struct SDisplay {
    EGLDisplay display = EGL_NO_DISPLAY;
    const char* platform = "";
};

// The headless display is shared by every context of the process and never terminated:
// terminating it would pull it from under the contexts of other engines. The device platform
// comes first; the surfaceless one serves where no device can be used.
const SDisplay& Headless()
{
    static SDisplay headless;
    static std::once_flag once;
    std::call_once(once, [] {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            return;
        EGLDisplay display = DeviceDisplay(getPlatformDisplay);
        if (display != EGL_NO_DISPLAY) {
            headless = {display, "EGL device"};
            return;
        }
        display = InitializeDisplay(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
        if (display != EGL_NO_DISPLAY)
            headless = {display, "EGL surfaceless"};
    });
    return headless;
}

EGLDisplay HeadlessDisplay()
{
    return Headless().display;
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

std::string CFxOGLContext::Renderer() const
{
    if (!IsCurrent())
        return std::string();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(renderer ? renderer : "unknown renderer") + " (" + Headless().platform + ")";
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
