/*
 * Finds a plug-in's shared object, opens it and looks up its entry point. Load first drops
 * whatever was loaded before, and the destructor unloads too, so a pointer from Entry() is good
 * only until the next Load, Unload or the end of this object.
 */
#include "fxhost/FxHostPlugin.h"

#include <dlfcn.h>

#include <filesystem>

FxHostPlugin::~FxHostPlugin()
{
    Unload();
}

std::string FxHostPlugin::ObjectPath(const std::string& bundleOrObject)
{
    std::error_code error;
    const std::filesystem::path path(bundleOrObject);
    if (!std::filesystem::is_directory(path, error))
        return bundleOrObject;
    std::filesystem::path bundle = path;
    // A trailing slash leaves the last path part empty: "Blur.plugin/" steps up to "Blur.plugin",
    // whose stem gives "Blur.so".
    if (!bundle.has_filename())
        bundle = bundle.parent_path();
    return (bundle / "Contents" / "MacOS" / (bundle.stem().string() + ".so")).string();
}

bool FxHostPlugin::Load(const std::string& bundleOrObject)
{
    Unload();
    m_path = ObjectPath(bundleOrObject);
    std::error_code error;
    if (!std::filesystem::is_regular_file(m_path, error)) {
        m_error = "no plug-in at " + m_path;
        return false;
    }
    m_library = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        const char* text = dlerror();
        m_error = text ? text : "cannot load " + m_path;
        return false;
    }
    m_entry = reinterpret_cast<PF_EntryPointFunc>(dlsym(m_library, kPF_EntryPointName));
    if (!m_entry) {
        m_error = m_path + " has no " + kPF_EntryPointName;
        // Unload leaves m_error and m_path as they are, so the message survives.
        Unload();
        return false;
    }
    m_error.clear();
    return true;
}

void FxHostPlugin::Unload()
{
    if (m_library)
        dlclose(m_library);
    m_library = nullptr;
    m_entry = nullptr;
}
