/*
 * Probes for a surfaceless Mesa EGL display, returning the reason at the first step that fails, or
 * an empty string once the display initialises.
 */
#include "support/GLTest.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

std::string GLDeviceUnavailableReason()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // An extension entry point, looked up at run time, may be null.
    if (!getPlatformDisplay)
        return "the EGL library offers no platform displays";
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        return "no headless EGL display";
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return "the headless EGL display cannot be initialised";
    return std::string();
}
