#pragma once
// A plug-in shared object loaded as the host loads it: from a bundle folder
// ("<Name>.plugin", the object at "Contents/MacOS/<Name>.so") or a shared-object path, with
// RTLD_NOW | RTLD_LOCAL, its entry point found by the name "EntryPointFunc".
#include "plugin/api/EffectEntry.h"

#include <string>

class FxHostPlugin {
public:
    FxHostPlugin() = default;
    ~FxHostPlugin();
    FxHostPlugin(const FxHostPlugin&) = delete;
    FxHostPlugin& operator=(const FxHostPlugin&) = delete;

    // False with Error() set when the object cannot be found, loaded or has no entry point.
    bool Load(const std::string& bundleOrObject);
    void Unload();

    PF_EntryPointFunc Entry() const { return m_entry; }
    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }

    // The shared object inside a bundle folder; the path itself when it is not a folder.
    static std::string ObjectPath(const std::string& bundleOrObject);

private:
    void* m_library = nullptr;
    PF_EntryPointFunc m_entry = nullptr;
    std::string m_path;
    std::string m_error;
};
