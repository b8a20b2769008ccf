#pragma once
// A plug-in build set up in the simulated host for rendering: the project's render server
// program and render library installed below the test root, render settings naming the
// render mode, and the build's two layers as pictures. Frames render as the host sends them,
// by the render command or by smart rendering.
#include "HostFrames.h"
#include "common/RendererInstall.h"
#include "support/BuildSession.h"

enum class RenderMode { server = 0, library = 1 };

// The install's renderers and the render settings (render mode) below the test root.
inline void InstallRendering(RenderMode mode)
{
    InstallRenderers();
    WriteRenderSettings({{"RenderServer", uint32_t(mode)}});
}

// A clip of 1001 frames at 25 a second: frame f lies at completion f / 1000, as fxrender
// places it.
constexpr int kClipFrames = 1001;
constexpr uint32_t kClipScale = 25;

struct RenderSession : BuildSession {
    RenderSession(FxHostKind kind, const std::string& bundle) : BuildSession(kind, bundle)
    {
        host.SetClip(kClipFrames, kClipScale, 1);
    }

    // Both layers in the host's format at the depth; an empty second picture leaves layer 2
    // without pixels. Set before SetUp, the layer sizes are known to the parameters (points
    // take their defaults from them).
    void SetPictures(const LevelPicture& first, const LevelPicture* second, int bits)
    {
        host.SetDepth(bits);
        host.SetLayerPicture(1, HostPicture(first, host.Format()));
        host.SetLayerPicture(2, second ? HostPicture(*second, host.Format()) : FxHostWorld());
    }

    // Set-up, with the effect's layer parameters on layer 2.
    PF_Err SetUp()
    {
        const PF_Err err = BuildSession::SetUp();
        if (instance)
            for (size_t i = 1; i < instance->params.size(); ++i)
                if (instance->params[i].def.param_type == PF_Param_LAYER)
                    instance->params[i].stream.layerId = 2;
        return err;
    }

    // Renders frame `frame` by the command into a fresh output of the layer's size.
    PF_Err Render(int frame, bool smart, FxHostWorld& output)
    {
        host.SetFrame(frame);
        output = host.NewOutput();
        return smart ? host.SmartRender(instance, output) : host.RenderCommand(instance, output);
    }

    void SetProgress(double percent) { host.SetValue(instance, 5, {percent, 0, 0, 0}); }
};
