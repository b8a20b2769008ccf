/*
 * Forwards shader values to the parameter table and routes each gradient-map placement by number
 * through pointers gathered at construction, so the table and the maps must outlive the sink.
 */
#include "engine/FxEngineParamSink.h"

CFxEngineParamSink::CFxEngineParamSink(CEffectParams& table, CFxTarle& map, CFxTarle (&furtherMaps)[4])
    : m_Table(table)
    , m_pMaps { &map, &furtherMaps[0], &furtherMaps[1], &furtherMaps[2], &furtherMaps[3] }
{
}

void CFxEngineParamSink::SetParamValue(const SParamInfo& entry, D3DXVECTOR4 value)
{
    // A value the table refuses (an entry it does not hold) is simply not written.
    m_Table.SetParamValue(entry, value);
}

void CFxEngineParamSink::SetParamValue(const SParamInfo& entry, int value)
{
    m_Table.SetParamValue(entry, value);
}

void CFxEngineParamSink::SetTarleInfo(int map, const char* path, int mode, double x, double y, double angle,
    int oversize, int autoAdjust, int invert)
{
    // Map 0 is the separate map and map 3 is furtherMaps[2]; this test keeps the index inside the
    // array.
    if (map < 0 || map >= 5)
        return;
    m_pMaps[map]->SetTarleInfo(path, mode, x, y, angle, oversize, autoAdjust, invert);
}
