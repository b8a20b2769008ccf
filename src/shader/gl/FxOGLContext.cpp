#include "shader/gl/FxOGLContext.h"

#include "foundation/FxResult.h"
#include "shader/gl/FxGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {


// A display the engine can use: desktop GL contexts without a config and without a surface.
bool Usable(EGLDisplay display)
{
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    const std::string list = extensions ? std::string(" ") + extensions + " " : std::string();
    return list.find(" EGL_KHR_surfaceless_context ") != std::string::npos &&
        (list.find(" EGL_KHR_no_config_context ") != std::string::npos ||
            list.find(" EGL_MESA_configless_context ") != std::string::npos);
}

// True when someone in this process has the display initialised already.
bool Initialized(EGLDisplay display)
{
    const bool initialized = eglQueryString(display, EGL_VENDOR) != nullptr;
    if (!initialized)
        eglGetError();  // the query's EGL_NOT_INITIALIZED is no error of the caller's
    return initialized;
}

// The candidate initialised and usable, or none. `ours` tells whether this call initialised
// it (it was not initialised before); a display someone else initialised is never terminated
// here.
EGLDisplay InitializeDisplay(EGLDisplay candidate, bool& ours)
{
    ours = false;
    if (candidate == EGL_NO_DISPLAY)
        return EGL_NO_DISPLAY;
    const bool before = Initialized(candidate);
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(candidate, &major, &minor))
        return EGL_NO_DISPLAY;
    if (Usable(candidate)) {
        ours = !before;
        return candidate;
    }
    if (!before)
        eglTerminate(candidate);
    return EGL_NO_DISPLAY;
}

// The display of the machine's graphics card through the device platform: a hardware device
// before the software one, each tried until one initialises and offers what the engine needs.
EGLDisplay DeviceDisplay(PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay, bool& ours)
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
        EGLDisplay display = InitializeDisplay(getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr), ours);
        if (display != EGL_NO_DISPLAY)
            return display;
    }
    return EGL_NO_DISPLAY;
}

// The drivers EGL has loaded stay loaded too, once a display is up: terminating the display
// would otherwise unload its driver, which also keeps per-thread data, and drop what the
// driver keeps for the whole process.
void PinDrivers()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// True when this code is part of the program itself rather than of a library loaded into it.
bool InProgram()
{
    Dl_info info;
    link_map* map = nullptr;
    if (!dladdr1(reinterpret_cast<void*>(&PinDrivers), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map)
        return true;
    return !map->l_name || !*map->l_name;
}

struct SDisplay {
    EGLDisplay display = EGL_NO_DISPLAY;
    const char* platform = "";
    bool ours = false;  // initialised by this module, so terminated by it
};

// The headless display, shared by every context this module makes. The device platform comes
// first; the surfaceless one serves where no device can be used.
SDisplay OpenHeadless()
{
    // The EGL library and the drivers it loads stay in the process once used: they keep
    // per-thread data in the process's static TLS block, which is not given back when they are
    // unloaded, so a render library closed and opened a few hundred times would use it all up
    // and find no driver any more. Kept, they are loaded once and their displays are reused.
    static const bool pinned = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) != nullptr;
    (void)pinned;
    SDisplay headless;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return headless;
    EGLDisplay display = DeviceDisplay(getPlatformDisplay, headless.ours);
    if (display != EGL_NO_DISPLAY) {
        headless.display = display;
        headless.platform = "EGL device";
        return headless;
    }
    display = InitializeDisplay(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr),
        headless.ours);
    if (display != EGL_NO_DISPLAY) {
        headless.display = display;
        headless.platform = "EGL surfaceless";
    }
    return headless;
}

// The display is counted by the contexts that use it: the first context opens it, the last
// one to go terminates it, when it was this library that initialised it. Terminating lets the
// driver end the threads and memory of the display; a render library that is closed and
// opened again would otherwise leave them behind every time, as the driver outlives the
// library. A display that another part of the process had initialised first is left to it:
// its contexts live on the same display.
std::mutex g_displayLock;
SDisplay g_display;
int g_displayUsers = 0;

SDisplay AcquireDisplay()
{
    const std::lock_guard<std::mutex> lock(g_displayLock);
    if (g_displayUsers == 0) {
        g_display = OpenHeadless();
        // A program keeps its display to the end, as the display outlives nothing there; a
        // library that can be closed terminates the display it opened.
        if (InProgram())
            g_display.ours = false;
        if (g_display.ours)
            PinDrivers();
    }
    if (g_display.display == EGL_NO_DISPLAY)
        return g_display;
    ++g_displayUsers;
    return g_display;
}

void ReleaseDisplay()
{
    const std::lock_guard<std::mutex> lock(g_displayLock);
    if (g_displayUsers == 0 || --g_displayUsers > 0)
        return;
    if (g_display.ours)
        eglTerminate(g_display.display);
    g_display = SDisplay();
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
    return eglMakeCurrent(static_cast<EGLDisplay>(m_hDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE
        ? 1
        : 0;
}

int CFxOGLContext::ReleaseCurrent()
{
    if (IsCurrent())
        eglMakeCurrent(static_cast<EGLDisplay>(m_hDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return 1;
}

uint32_t CFxOGLContext::Init(void*)
{
    MakeCurrent();
    // A context that exists keeps its display; a new one takes its share of it.
    const bool first = m_hContext == nullptr;
    if (first) {
        const SDisplay display = AcquireDisplay();
        if (display.display == EGL_NO_DISPLAY)
            return FX_FAIL;
        m_hDisplay = display.display;
        m_platform = display.platform;
    }
    EGLDisplay display = static_cast<EGLDisplay>(m_hDisplay);
    auto fail = [&] {
        if (first) {
            m_hDisplay = nullptr;
            m_platform = "";
            ReleaseDisplay();
        }
        return FX_FAIL;
    };
    if (!BindDesktopGL())
        return fail();

    // No config: the context never draws to a surface. The default version request gives
    // the highest compatibility-profile version the driver offers.
    const EGLint attributes[] = {EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return fail();
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        eglDestroyContext(display, context);
        return fail();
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
    return std::string(renderer ? renderer : "unknown renderer") + " (" + m_platform + ")";
}

int CFxOGLContext::Free()
{
    if (m_hContext) {
        ReleaseCurrent();
        eglDestroyContext(static_cast<EGLDisplay>(m_hDisplay), static_cast<EGLContext>(m_hContext));
        m_hContext = nullptr;
        m_hDisplay = nullptr;
        m_platform = "";
        ReleaseDisplay();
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
