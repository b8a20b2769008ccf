#pragma once
// The simulated host with the probe plug-in (tests/plugin/probe) loaded as one instance on a
// clip of 100 frames (30 a second, one time unit a frame). Run() sends the options-dialog
// command and runs the test's code inside it with the records the host built for it, so the
// shell's functions meet the host's callbacks and suites exactly as inside a real command.
#include "fxhost/FxHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <functional>

// The probe plug-in's parameters.
enum ProbeParam : int { kSlider = 1, kColour, kAngle, kSecondLayer, kPoint, kProgress, kBox, kProbeParams };

class ProbeSession {
public:
    using Body = std::function<void(PF_InData& in, PF_ParamDef* params[])>;

    explicit ProbeSession(FxHostKind kind = FxHostKind::AfterEffects) : host(kind)
    {
        host.SetClip(100);
        if (!host.Load(FX_PROBE_PLUGIN) || host.GlobalSetup() != PF_Err_NONE)
            return;
        instance = host.NewInstance();
        if (host.ParamsSetup(instance) != PF_Err_NONE || host.SequenceSetup(instance) != PF_Err_NONE) {
            instance = nullptr;
            return;
        }
        // The host loaded the plug-in already; this finds the same object.
        void* library = dlopen(FxHostPlugin::ObjectPath(FX_PROBE_PLUGIN).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!library) {
            instance = nullptr;
            return;
        }
        using SetHook = void (*)(PF_Err (*)(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef*[], void*), void*);
        if (auto set = reinterpret_cast<SetHook>(dlsym(library, "FxProbeSetHook")))
            set(Hook, this);
        else
            instance = nullptr;
        dlclose(library);
    }

    bool Ready() const { return instance != nullptr; }
    AEGP_PluginID PluginId() const { return host.m_aegpId; }
    FxHostStream& Stream(int index) { return instance->params[size_t(index)].stream; }

    // Runs the body inside one command of the host at the given frame.
    PF_Err Run(int frame, const Body& body)
    {
        host.SetFrame(frame);
        m_body = body;
        const PF_Err result = host.DoDialog(instance);
        m_body = nullptr;
        EXPECT_EQ(host.OutstandingCheckouts(), 0);
        EXPECT_EQ(host.OutstandingObjects(), 0u);
        return result;
    }

    FxHost host;
    FxHostInstance* instance = nullptr;

private:
    static PF_Err Hook(PF_Cmd, PF_InData* in, PF_OutData*, PF_ParamDef* params[], void* context)
    {
        auto* session = static_cast<ProbeSession*>(context);
        if (session->m_body)
            session->m_body(*in, params);
        return PF_Err_NONE;
    }

    Body m_body;
};
