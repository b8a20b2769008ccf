// The engine's side of the per-frame pieces that are computed apart from it: the animated
// parameter update (values into the parameter table, placements into the gradient maps), the
// mesh and particle grids, and the transition drawn on the processor. Each is handed the
// engine's parameters, frames and maps here; the computation itself lives in its own file.
#include "engine/FxEngine.h"
#include "engine/FxGeometryModes.h"
#include "engine/FxEngineParamSink.h"
#include "engine/FxParamUpdate.h"
#include "engine/FxTrm.h"
#include "shader/EffectParams.h"

void CFxEngine::UpdateParams(double completion)
{
    CEffectParams* table = m_Render.GetEffectParameters();
    if (!table)
        return;
    CFxEngineParamSink sink(*table, m_Tarle, m_Tarles);
    CFxParamUpdater updater(*this, m_Destination.IsTopD() != 0, sink);
    updater.UpdateParams(table, completion);
}

int CFxEngine::FxTrm(int field)
{
    const double t = FxTrmClipTime(GetFrames(), GetActiveFrame());
    if (m_arrSourceFrames && m_arrDestFrames)
        return static_cast<int>(FX_FAIL);
    const tagFXTRM_VALUES values = FxTrmReadValues(*this, t);
    return FxTrmDraw(m_Source1, m_Source2, m_Destination, field, GetFrames(), GetActiveFrame(), values);
}

namespace {

FxGeometryInputs GeometryInputs(CFxEngine& engine, CDXEffectRender& renderer, const CFxFrame& source1,
    double aspect, CFxTarle& delayMap)
{
    FxGeometryInputs in;
    in.values.context = &engine;
    in.values.call = [](void* context, int id, double t, void* out) {
        return static_cast<CFxEngine*>(context)->GetParamValue(id, t, out);
    };
    in.updateParams.context = &engine;
    in.updateParams.call = [](void* context, double t) { static_cast<CFxEngine*>(context)->UpdateParams(t); };
    const int duration = engine.GetFrames();
    in.completion = duration < 2 ? 0.5 : engine.GetActiveFrame() / (duration - 1.0);
    in.sourceWidth = source1.GetWidth();
    in.sourceHeight = source1.GetHeight();
    in.sourceTopDown = source1.IsTopD() != 0;
    in.pixelAspect = aspect;
    in.delayMap = &delayMap;
    in.sink.context = &renderer;
    in.sink.call = [](void* context, const SGeometry& request, const FX_POINT_3D* points) {
        return static_cast<int>(static_cast<CDXEffectRender*>(context)->SetGeometry(request.nColumns, request.nRows,
            request.nKind, points, request.nUFlip, request.nVOrder, request.fV1, request.nI1, request.nI2,
            request.fV2, request.fV3, request.fV4));
    };
    return in;
}

} // namespace

int CFxEngine::Fx3M(int)
{
    return FxBuildMesh(GeometryInputs(*this, m_Render, m_Source1, m_fAspect, m_Tarle));
}

int CFxEngine::Fx3P(int)
{
    return FxBuildParticles(GeometryInputs(*this, m_Render, m_Source1, m_fAspect, m_Tarle));
}

int CFxEngine::Fx3T(int) { return 0; }
