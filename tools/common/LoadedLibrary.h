#pragma once
// The render library loaded the way a host loads it (by path, RTLD_NOW | RTLD_LOCAL), with its
// entry points looked up by their plain names. Shared by the library's tests and benchmarks.
#include "renderlink/FxAdapter.h"
#include "server/exports/FxExports.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct LoadedLibrary {
    LoadedLibrary() : handle(dlopen(QIVSERVER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle)
            return;
        openEffect = Find<decltype(&OpenEffect)>("OpenEffect");
        closeEffect = Find<decltype(&CloseEffect)>("CloseEffect");
        processFrame = Find<decltype(&ProcessFrame)>("ProcessFrame");
        menageFx = Find<decltype(&MenageFx)>("MenageFx");
        releaseFrameMemory = Find<decltype(&ReleaseFrameMemory)>("ReleaseFrameMemory");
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
    decltype(&ReleaseFrameMemory) releaseFrameMemory = nullptr;
    decltype(&GetDefaultData) getDefaultData = nullptr;
    decltype(&CompileEffect) compileEffect = nullptr;
};

// The engine's root folder inside the test's root.
inline std::string EngineRoot()
{
    return std::string(std::getenv("VELQUIN_ROOT")) + "/Library/Application Support/Velquin/Tavelline";
}

// The frame record over a request buffer (rows packed, `inputs` input planes behind the output
// plane), as the plug-in builds it in library mode.
inline tagDSADAPTER RecordOverRequest(std::vector<uint8_t>& request, int inputs, int pixelSize)
{
    tagDSADAPTER record{};
    std::memcpy(&record, request.data() + offsetof(tagDSADAPTER64, FrameHead), kFrameRecordHeadSize);
    const size_t planeBytes = size_t(record.Width) * size_t(record.Height) * size_t(pixelSize);
    uint8_t* output = request.data() + kRequestPlanesOffset;
    record.pOutput = output;
    record.pInput1 = inputs > 0 ? output + planeBytes : output;
    record.pInput2 = inputs > 1 ? output + 2 * planeBytes : record.pInput1;
    record.pInstance = request.data() + offsetof(tagDSADAPTER64, Instance);
    return record;
}
