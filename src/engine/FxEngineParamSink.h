#pragma once
// The engine's destination for the per-frame parameter update: shader values go into the
// effect's parameter table, which writes them into the effect's variables, and gradient-map
// placements into the engine's five gradient maps (map 0 on its own, maps 1 to 4 in a row).
// It owns nothing; the engine builds one for each update.
#include "engine/FxParamUpdate.h"
#include "shader/EffectParams.h"
#include "tarle/FxTarle.h"

class CFxEngineParamSink : public CFxParamSink {
public:
    CFxEngineParamSink(CEffectParams& table, CFxTarle& map, CFxTarle (&furtherMaps)[4]);

    void SetParamValue(const SParamInfo& entry, D3DXVECTOR4 value) override;
    void SetParamValue(const SParamInfo& entry, int value) override;
    // A map number outside 0 to 4 places nothing.
    void SetTarleInfo(int map, const char* path, int mode, double x, double y, double angle, int oversize,
        int autoAdjust, int invert) override;

private:
    CEffectParams& m_Table;
    CFxTarle* m_pMaps[5];
};
