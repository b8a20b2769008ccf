#pragma once
// Reading the host's parameter values back into the effect description. Every frame the render
// commands turn the instance's current values into an instance block for the render engine
// (GetTData); saving a preset and the browser hand-off do the same with each animated
// parameter's keyframes (GetSData). Both start from the resource effect's description in the
// global data, never change it, walk it with CFxParamWalker exactly as DefineUI registered the
// host parameters, and pack the result with UpdateData behind the resource block's header.
#include "foundation/FxXML.h"
#include "plugin/params/FxParamKeys.h"
#include "plugin/params/FxParamWalker.h"
#include "plugin/params/FxProgressWindow.h"
#include "plugin/api/EffectApi.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Bytes of a settings buffer: a block stays below 64 KiB.
constexpr size_t FX_SETTINGS_BUFFER = 0x10000;

// How one reading pass converts host values.
struct FxReadOptions {
    bool premiere = false;        // the host is Premiere ('PrMr')
    bool progressCurve = true;    // Premiere: progress sliders follow the progress pop-up's curve
                                  // (the transition build; the effect build takes them as read)
    int addangle = 0;             // 1: angle controls carry a 90-degree offset
    uint32_t layerSize = 0;       // the input layer's height << 16 | width (render command), or 0
    bool keep = false;            // a preset: animated parameters are written as keyframes
    bool previewRamp = false;     // keep: an unkeyed progress slider becomes a 0 to 1 ramp
    FxProgressWindow window;      // keep: the span keyframes are read relative to
    AEGP_PluginID aegpid = 0;     // keep: the plug-in's AEGP id (After Effects)
};

// The Premiere progress pop-up's time curve of choice 2 ("Linear") to 6 at the time t (0 to 1):
// 2 and 3 linear, 4 ease to ease, 5 linear to ease, 6 ease to linear.
double FxProgressCurve(int choice, double t);

// One reading pass over the instance's host parameters into a description document.
class CFxParamReader {
public:
    // `params` is the command's parameter array, or null to check the values out at the
    // current time; `keys` holds FX_KEY_BUFFER_ENTRIES entries (keep passes only).
    CFxParamReader(PF_InData* in_data, PF_ParamDef* params[], const FxReadOptions& options, FxKeyEntry* keys);

    // Replaces the values ("Data") of every parameter that has host controls with the host's
    // values; `tarle` is the instance's gradient-map reference. A host value that cannot be read
    // (a failed check-out, an index the instance does not have, a control of another type) is
    // written as the parameter's "Default" value.
    void Read(CFxXML& doc, const std::string& tarle);
    // Whether the pass wrote an offset of an empty range, whose stored form (halved) differs
    // from the rendered one: the preset is then marked with FX_OFFSET_FORM.
    bool StoredOffsets() const { return m_storedOffsets; }

private:
    void ReadParam(const FxDescParam& p, int h);
    void Colour(const FxDescParam& p, int h);
    void Sliders(const FxDescParam& p, int h);
    void Point(const FxDescParam& p, int h);
    void Angles(const FxDescParam& p, int h);
    void Random(const FxDescParam& p, int h);

    bool ReadAs(int index, PF_ParamType type, PF_ParamDef& def);
    bool Integral(int index, PF_ParamDef& def);
    int Keys(int index);
    double Curve(double r);
    double Axis(double v, uint32_t size, int32_t extent, const PF_RationalScale& downsample) const;
    void Value(int slot, const std::string& text);
    void Key(int slot, int key, const std::string& value, const std::string& time);

    PF_InData* m_in;
    PF_ParamDef** m_params;
    FxReadOptions m_options;
    FxKeyEntry* m_keys;
    CFxXML* m_doc = nullptr;
    void* m_element = nullptr;  // the parameter in hand
    bool m_storedOffsets = false;
};

// Writes the instance block for one frame (the host's values at the current time) into
// `destination`, which holds FX_SETTINGS_BUFFER bytes; the block's total length. 0 when no
// block can be made, with `destination` untouched: no buffer, no global or sequence data, the
// resource effect not loaded, a description that does not parse, or a packing failure. The
// frame must then fail: no block carries the instance's values.
// `size` is the input's height << 16 | width from the render command, 0 from the smart render.
int GetTData(PF_InData* in_data, PF_OutData* out_data, void* destination, PF_ParamDef* params[], int size);

// Writes the instance block of the instance's current settings (values, and keyframes of the
// animated parameters) into `destination`, which holds at least FX_SETTINGS_BUFFER bytes; the
// block's total length, 0 on failure (as GetTData). `word` is the packed layer size (0 from the
// panel); `preview` asks for a 0 to 1 ramp on an unkeyed progress slider.
int GetSData(PF_InData* in_data, PF_OutData* out_data, void* destination, PF_ParamDef* params[], int word,
    int preview);
