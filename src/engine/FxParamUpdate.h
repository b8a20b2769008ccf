#pragma once
// The per-frame update of animated parameters. Before a frame is drawn on the graphics card
// the engine runs every entry of the effect's parameter table, at the frame's normalised time,
// through CFxParamUpdater: it reads the engine parameters that belong to the entry (the
// entry's ID and the IDs after it) and turns them into what the effect sees. Plain controls
// pass their animated values (or their integrals over time) through, the two random controls
// synthesise smooth pseudo-random signals, and the three gradient-map controls place the
// engine's gradient maps instead of writing a shader value. Every result goes to a sink; the
// engine's sink writes values into the parameter table and placements into its gradient maps.
//
// Nothing is kept from one frame to the next: the results depend only on the parameter values,
// the time and the parameter IDs, so a frame renders alike whenever it is asked for and the
// tiles of one frame agree.
#include "effect/FxEffect.h"
#include "foundation/FxString.h"
#include "foundation/FxTypes.h"
#include "shader/ParamInfo.h"

#include <cstdint>

// Where the update delivers what it computes.
class CFxParamSink {
public:
    virtual ~CFxParamSink() = default;
    // The four-component shader value of a plain or random entry.
    virtual void SetParamValue(const SParamInfo& entry, D3DXVECTOR4 value) = 0;
    // The integer shader value of a menu or option entry.
    virtual void SetParamValue(const SParamInfo& entry, int value) = 0;
    // The source and placement of gradient map `map`: 0 the engine's own map, 1 to 4 the
    // row of further maps. Flags are 1 or 0; the angle is in degrees.
    virtual void SetTarleInfo(int map, const char* path, int mode, double x, double y, double angle, int oversize,
        int autoAdjust, int invert)
        = 0;
};

class CFxParamUpdater {
public:
    // Reads the parameters of `effect`; `destinationTopDown` is the row order of the frame
    // being drawn (it sets the gradient-map choice's mode).
    CFxParamUpdater(CFxEffect& effect, bool destinationTopDown, CFxParamSink& sink);

    // Every entry of the table, in table order, at normalised time c. `Table` is anything with
    // GetParamsCount() and GetParamAt(index) returning an SParamInfo; a null table (no effect
    // loaded) does nothing.
    template <class Table>
    void UpdateParams(const Table* table, double c)
    {
        if (!table)
            return;
        const uint64_t count = table->GetParamsCount();
        for (uint64_t i = 0; i < count; ++i)
            if (!UpdateEntry(table->GetParamAt(i), c))
                return;
    }

    // One entry at normalised time c. False when the entry ends the update: a plain entry with
    // 5 or more columns or more than 4 values, which the table never holds. Later entries
    // then keep the shader values of the previous frame.
    bool UpdateEntry(const SParamInfo& entry, double c);

private:
    // What the engine queries supply; a value they cannot supply counts as 0.
    template <class T>
    T ValueAs(int id, double c) const;
    double Value(int id, double c) const;
    int IntValue(int id, double c) const;
    double Integral(int id, double c) const;
    CFxString Text(int id) const;

    // Component k of a random signal whose speed integrates to `speed`.
    double RandomComponent(const SParamInfo& entry, int k, double speed, double density, bool signedForm) const;

    bool UpdatePlain(const SParamInfo& entry, double c);
    void UpdateRandom(const SParamInfo& entry, double c);
    void UpdateAutoRandom(const SParamInfo& entry, double c);
    void UpdateTarle(const SParamInfo& entry, double c);
    void UpdateSTarle(const SParamInfo& entry);
    void UpdateCTarle(const SParamInfo& entry);

    CFxEffect& m_Effect;
    bool m_bTopDown;
    CFxParamSink& m_Sink;
};
