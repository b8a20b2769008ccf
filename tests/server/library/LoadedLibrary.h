#pragma once
// The render library loaded the way a host loads it (by path, RTLD_NOW | RTLD_LOCAL), with its
// entry points looked up by their plain names. Shared by the library's tests and benchmarks.
#include "server/exports/FxExports.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

struct LoadedLibrary {
    LoadedLibrary() : handle(dlopen(QIVSERVER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle)
            return;
        openEffect = Find<decltype(&OpenEffect)>("OpenEffect");
        closeEffect = Find<decltype(&CloseEffect)>("CloseEffect");
        processFrame = Find<decltype(&ProcessFrame)>("ProcessFrame");
        menageFx = Find<decltype(&MenageFx)>("MenageFx");
        getDefaultData = Find<decltype(&GetDefaultData)>("GetDefaultData");
        compileEffect = Find<decltype(&CompileEffect)>("CompileEffect");
    }
    ~LoadedLibrary()
    {
        if (handle)
            dlclose(handle);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    template <class Function>
    Function Find(const char* name) const
    {
        return reinterpret_cast<Function>(dlsym(handle, name));
    }

    void* handle;
    decltype(&OpenEffect) openEffect = nullptr;
    decltype(&CloseEffect) closeEffect = nullptr;
    decltype(&ProcessFrame) processFrame = nullptr;
    decltype(&MenageFx) menageFx = nullptr;
    decltype(&GetDefaultData) getDefaultData = nullptr;
    decltype(&CompileEffect) compileEffect = nullptr;
};

// The engine's root folder inside the test's root.
inline std::string EngineRoot()
{
    return std::string(std::getenv("VELQUIN_ROOT")) + "/Library/Application Support/Velquin/Tavelline";
}
