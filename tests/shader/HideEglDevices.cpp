// Preloaded into a program, this library stands in front of the EGL library and hides the
// EGL device enumeration from it: the program meets a machine without devices and must fall
// back to the surfaceless platform.
#include <EGL/egl.h>

#include <cstring>
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) __eglMustCastToProperFunctionPointerType eglGetProcAddress(
    const char* name)
{
    using Lookup = __eglMustCastToProperFunctionPointerType (*)(const char*);
    static const Lookup next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "eglGetProcAddress"));
    if (!next || (name && std::strcmp(name, "eglQueryDevicesEXT") == 0))
        return nullptr;
    return next(name);
}
