/*
 * Writes the instance's current parameter values into a copy of the effect's description and packs
 * the result into a block for the caller. GetTData does this for a frame with plain values,
 * GetSData for a preset with keyframes; both set the options and go through WriteBlock. There a
 * CFxParamReader walks the document, and each parameter's element is emptied and refilled from its
 * host controls, or from its defaults where a control cannot be read. The reader's methods share
 * one key buffer and the current element, so a key list has to be written out before the next one
 * is read.
 */
#include "plugin/params/FxParamRead.h"

#include "controls/FxAnnotationNames.h"
#include "foundation/FxBlockWriter.h"
#include "plugin/FxIdentity.h"
#include "plugin/commands/FxSequenceData.h"
#include "plugin/commands/FxShell.h"
#include "plugin/frame/FxStoredBlock.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Host indices of the shell's fixed "Progress" slider and progress pop-up.
constexpr int kProgressSlider = 5;
constexpr int kProgressPopup = 6;
// Bezier handles of every key a preset carries.
constexpr const char* kHandle = "0.247";

// Number text of the description, whatever the process locale: "%.3f" ...
std::string F3(double value)
{
    // to_chars would write "inf" or "nan", which are not numbers for the description.
    if (!std::isfinite(value))
        value = 0;
    // The largest double has 309 digits before the point; with sign, point and three decimals that
    // makes 314 characters, so the buffer is ample.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0.000");
}

// ... and general notation with four significant digits ("%.4g", a stream's default form).
std::string G4(double value)
{
    if (!std::isfinite(value))
        value = 0;
    // Four significant digits: 0.123456 becomes 0.1235, and 1234567 becomes 1.235e+06.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 4);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0");
}

std::string ChildText(CFxXML& doc, void* element, const char* name)
{
    std::string text;
    doc.GetElementValue(doc.GetChildElement(element, name), &text);
    return text;
}

// Both readers: the description from the global data, read into a document and packed.
int WriteBlock(PF_InData* in_data, void* destination, PF_ParamDef* params[], FxReadOptions options)
{
    if (!destination || !in_data || !in_data->global_data || !in_data->sequence_data)
        return 0;
    // The lock is held to the end of the function, because the description, the plug-in id and the
    // block are all read through it.
    FxGlobalLock global(in_data);
    if (!global || !global->loaded)
        return 0;
    CFxXML doc;
    // The length is bounded by the array, so a description that fills it without a terminator is
    // not read past its end.
    const std::string description(global->description, strnlen(global->description, sizeof global->description));
    if (!doc.Load(description.c_str()))
        return 0;
    // The key buffer exists only for presets. A frame read passes null, which also turns key
    // reading off in the reader.
    std::unique_ptr<FxKeyEntry[]> keys;
    if (options.keep) {
        keys.reset(new (std::nothrow) FxKeyEntry[FX_KEY_BUFFER_ENTRIES]());
        if (!keys)
            return 0;
        options.aegpid = global->aegpid;
        // The window is chosen before the reader exists, so the buffer is free to be lent for it.
        // Without autoscale the options keep their default window.
        if (autoscale && !options.premiere)
            options.window = FxChooseProgressWindow(in_data, *global.get(), keys.get());
    }
    CFxParamReader reader(in_data, params, options, keys.get());
    reader.Read(doc, FxTarleReference(in_data));
    // Known only after the walk has met the offsets, and it has to be in the document before
    // UpdateData packs it.
    if (reader.StoredOffsets())
        doc.SetGlobalElement(FX_OFFSET_FORM, FX_OFFSET_FORM_STORED);
    return UpdateData(destination, global->block, &doc, sizeof global->block);
}

} // namespace

CFxParamReader::CFxParamReader(PF_InData* in_data, PF_ParamDef* params[], const FxReadOptions& options,
    FxKeyEntry* keys)
    : m_in(in_data), m_params(params), m_options(options), m_keys(keys)
{
    // Without a buffer no keys can be read, so the reader falls back to plain values instead of
    // writing through a null pointer.
    if (!m_keys)
        m_options.keep = false;
}

void CFxParamReader::Read(CFxXML& doc, const std::string& tarle)
{
    m_doc = &doc;
    CFxParamWalker walker(doc, FxWalkHost{m_options.premiere, hvprogress, false});
    walker.Walk([&](const FxParamEntry& entry) -> PF_Err {
        // A parameter's controls are consecutive: the whole parameter is read at its first.
        if (entry.kind != FxEntryKind::control || entry.control != 0 || !entry.param)
            return PF_Err_NONE;
        const FxDescParam& p = *entry.param;
        // Value and Key write to this element, so it has to be set before either is called.
        m_element = p.element;
        // The text was fetched by the caller; no host parameter is read for it.
        if (p.kind == FxControlKind::tarleButton)
            Value(0, tarle);
        else
            ReadParam(p, static_cast<int>(entry.hostIndex));
        return PF_Err_NONE;
    });
    // The document belongs to the caller, and the pointer is valid during the walk only.
    m_doc = nullptr;
}

void CFxParamReader::ReadParam(const FxDescParam& p, int h)
{
    // Old values and keys go first, so that a slot which held keys does not keep them beside a new
    // plain value. The fallback defaults come from p, not from the emptied element.
    m_doc->RemoveElementData(m_element);
    PF_ParamDef def;
    switch (p.kind) {
    case FxControlKind::checkbox: {
        const bool on = ReadAs(h, PF_Param_CHECKBOX, def) ? def.u.checkbox.value != 0 : p.defaults[0] != 0;
        Value(0, on ? "1" : "0");
        break;
    }
    case FxControlKind::popup: {
        // Host menus count from 1, the description from 0: the third item, 3, is written as 2. A
        // value of 0 or below is passed on as it is.
        int32_t value = FxDescriptionInteger(p.defaults[0]);
        if (ReadAs(h, PF_Param_POPUP, def))
            value = def.u.popup.value > 0 ? def.u.popup.value - 1 : def.u.popup.value;
        Value(0, std::to_string(value));
        break;
    }
    case FxControlKind::color:
    case FxControlKind::colorAlpha:
        Colour(p, h);
        break;
    case FxControlKind::point:
        Point(p, h);
        break;
    case FxControlKind::sliders:
        Sliders(p, h);
        break;
    case FxControlKind::angles:
        Angles(p, h);
        break;
    case FxControlKind::autoRandom:
        Random(p, h);
        break;
    case FxControlKind::tarleButton:
    case FxControlKind::none:
        break;
    }
}

void CFxParamReader::Colour(const FxDescParam& p, int h)
{
    // Once the colour is found to have keys, its current value is not read at all.
    const int keyed = Keys(h);
    for (int k = 0; k < keyed; ++k)
        for (int j = 0; j < 3; ++j)
            Key(j, k, G4(m_keys[k][j + 2]), G4(m_keys[k][0]));
    PF_ParamDef def;
    if (!keyed) {
        double rgb[3] = {p.defaults[0], p.defaults[1], p.defaults[2]};
        if (ReadAs(h, PF_Param_COLOR, def)) {
            const PF_Pixel& c = def.u.color.value;
            // Bytes become fractions of 1: 51 gives 0.2.
            rgb[0] = static_cast<float>(c.red) / 255.0f;
            rgb[1] = static_cast<float>(c.green) / 255.0f;
            rgb[2] = static_cast<float>(c.blue) / 255.0f;
        }
        for (int j = 0; j < 3; ++j)
            Value(j, G4(rgb[j]));
    }
    if (p.kind != FxControlKind::colorAlpha)
        return;
    // The alpha slider keeps its own keys, also on a colour without any; on a keyed colour an
    // unkeyed alpha is one key at the start.
    const int alphaKeys = Keys(h + 1);
    // Keys has just overwritten the shared buffer with the alpha slider's list, which is why the
    // colour keys were written out above. The slider's number is the first component and is taken
    // without scaling.
    for (int k = 0; k < alphaKeys; ++k)
        Key(3, k, G4(m_keys[k][1]), G4(m_keys[k][0]));
    if (alphaKeys)
        return;
    const double alpha = ReadAs(h + 1, PF_Param_FLOAT_SLIDER, def) ? def.u.slider.value : p.defaults[3];
    if (keyed)
        Key(3, 0, G4(alpha), G4(0));
    else
        Value(3, G4(alpha));
}

void CFxParamReader::Sliders(const FxDescParam& p, int h)
{
    // Host sliders hold percentages unless the parameter is floatOnly: 50 is written as 0.500. The
    // defaults are already in the description's units and are never scaled.
    const double scale = p.floatOnly ? 1.0 : 0.01;
    const bool main = p.progress == FxProgressRole::mainProgress;
    const bool integrate =
        ChildText(*m_doc, p.element, FxAnnotation::Interpolation) == FxAnnotation::integrate;
    // Only raised here, never cleared.
    if (p.progress == FxProgressRole::progress)
        rprogress = 1;
    PF_ParamDef def;
    for (int j = 0; j < p.controls; ++j) {
        // The main progress has no slider of its own among the walked controls: it reads the
        // shell's fixed one, whatever h is.
        const int index = main ? kProgressSlider : h + j;
        if (m_options.keep) {
            // The key count also decides the form: any keys replace the plain value of this slot.
            if (const int keyed = Keys(index)) {
                for (int k = 0; k < keyed; ++k)
                    Key(j, k, G4(m_keys[k][1] * scale), G4(m_keys[k][0]));
                continue;
            }
            // For a preview, an unkeyed progress runs linearly from 0 to 1 over the whole layer
            // instead of standing still at its current value. Real keys, handled above, take
            // precedence.
            if (m_options.previewRamp && (main || (p.progress == FxProgressRole::progress && m_options.premiere))) {
                Key(j, 0, "0.000", "0.000");
                Key(j, 1, "1.000", "1.000");
                continue;
            }
            Value(j, F3(ReadAs(index, PF_Param_FLOAT_SLIDER, def) ? def.u.slider.value * scale : p.defaults[j]));
            continue;
        }
        // The fixed progress slider is read at the current time even when the parameter asks for
        // integration, since a mean would lag behind it.
        const bool read = integrate && !main ? Integral(index, def) : ReadAs(index, PF_Param_FLOAT_SLIDER, def);
        double r = p.defaults[j];
        if (read) {
            r = def.u.slider.value;
            // The curve works on the host's 0 to 100, so it comes before the scaling.
            if (p.progress != FxProgressRole::none && m_options.premiere && m_options.progressCurve)
                r = Curve(r);
            r *= scale;
        }
        Value(j, F3(r));
    }
}

double CFxParamReader::Curve(double r)
{
    PF_ParamDef def;
    // The first menu item, or an unreadable menu, leaves the slider's value in charge.
    if (!ReadAs(kProgressPopup, PF_Param_POPUP, def) || def.u.popup.value < 2)
        return r;
    const int curve = def.u.popup.value;
    // Without a clip length the slider's own 0 to 100 stands for the time.
    const double t = m_in->total_time ? double(m_in->current_time) / double(m_in->total_time) : r / 100.0;
    return 100 * FxProgressCurve(curve, t);
}

double FxProgressCurve(int choice, double t)
{
    // Expects t from 0 to 1 and gives 0 to 1. At t = 0.25 the choices below 4 give 0.25, choice 4
    // gives about 0.146, choice 5 about 0.224 and choice 6 about 0.172.
    if (choice < 4)
        return t;
    // The constant is 3.14159 as the curves were always drawn, not pi to full precision.
    const double e = 1 - (std::cos(3.14159 * t) + 1) * 0.5;
    // Blends from linear at the start to the cosine at the end.
    if (choice == 5)
        return e * t + (1 - t) * t;
    // The reverse blend: cosine at the start, linear at the end.
    if (choice == 6)
        return (1 - t) * e + t * t;
    return e;
}

double CFxParamReader::Axis(double v, uint32_t size, int32_t extent, const PF_RationalScale& downsample) const
{
    // A size given by the caller is used as it is, without a downsample correction.
    if (m_options.premiere && size)
        return v / size;
    // An extent of 0 leaves the value undivided.
    double x = extent ? v / extent : v;
    // A preset's value in Premiere is the layer fraction itself.
    if (m_options.premiere && m_options.keep)
        return x;
    // Undoes the downsampling of the point: at 1/2, 480 of a width of 1920 is 0.25 and becomes
    // 0.5. A zero in the ratio skips the step.
    if (downsample.num && downsample.den)
        x = x * downsample.den / downsample.num;
    return x;
}

void CFxParamReader::Point(const FxDescParam& p, int h)
{
    // Presets take the stored form (an offset of an empty range halved), renders the fraction.
    const auto map = [&](double v) { return FxPointValue(p, v, m_options.keep); };
    // One such offset is enough to mark the whole preset; WriteBlock then stores the mark in the
    // document.
    if (m_options.keep && p.uiControl == "offset" && !(p.range[0] < p.range[1]))
        m_storedOffsets = true;
    if (const int keyed = Keys(h)) {
        // Key components are pixels, divided by the layer size without the downsample step that
        // Axis applies to current values. Both axes share one host stream, so each key gives slots
        // 0 and 1 the same time.
        for (int k = 0; k < keyed; ++k) {
            const double x = m_in->width ? m_keys[k][1] / m_in->width : m_keys[k][1];
            const double y = m_in->height ? m_keys[k][2] / m_in->height : m_keys[k][2];
            Key(0, k, G4(map(x)), G4(m_keys[k][0]));
            Key(1, k, G4(map(y)), G4(m_keys[k][0]));
        }
        return;
    }
    PF_ParamDef def;
    // The defaults are already in the description's form and are not mapped.
    double x = p.defaults[0], y = p.defaults[1];
    if (ReadAs(h, PF_Param_POINT, def)) {
        // The width is in the low 16 bits and the height in the high 16: 1920 by 1080 is 1080 x
        // 65536 + 1920 = 70780800. Positions are 16.16 fixed point, hence the division by 65536.
        const uint32_t layer = m_options.layerSize;
        x = map(Axis(def.u.point.x_value / 65536.0, layer & 0xffff, m_in->width, m_in->downsample_x));
        y = map(Axis(def.u.point.y_value / 65536.0, layer >> 16, m_in->height, m_in->downsample_y));
    }
    Value(0, G4(x));
    Value(1, G4(y));
}

void CFxParamReader::Angles(const FxDescParam& p, int h)
{
    // Host degrees become turns: 180 gives 0.5, or 0.25 with the offset of 90 taken off first.
    // Keys and current values must use the same offset.
    const double offset = m_options.addangle && p.uiSubType != FxControlWord::ctarle ? 90 : 0;
    PF_ParamDef def;
    for (int j = 0; j < p.controls; ++j) {
        if (const int keyed = Keys(h + j)) {
            for (int k = 0; k < keyed; ++k)
                Key(j, k, G4((m_keys[k][1] - offset) / 360), G4(m_keys[k][0]));
            continue;
        }
        Value(j, F3(ReadAs(h + j, PF_Param_ANGLE, def) ? (def.u.angle.value / 65536.0 - offset) / 360 : p.defaults[j]));
    }
}

void CFxParamReader::Random(const FxDescParam& p, int h)
{
    // These stand in for unreadable controls; the description's defaults are not used here.
    double values[4] = {0, 0.5, 0.5, 0};
    PF_ParamDef def;
    // The order counts: slot 0 has to be read before slot 1, whose way of reading depends on it.
    for (int k = 0; k < 3; ++k) {
        if (const int keyed = Keys(h + k)) {
            for (int n = 0; n < keyed; ++n)
                Key(k, n, G4(m_keys[n][1] * 0.01), G4(m_keys[n][0]));
            // F3 would turn this into 0.000, so the loop at the end has to skip it, or a plain
            // value would be written over the keys.
            values[k] = NAN;  // written as keys
            continue;
        }
        // Frames average the speed over the clip while the randomness is on.
        const bool read = k == 1 && !m_options.keep && std::fabs(values[0]) > 0.001
            ? Integral(h + k, def)
            : ReadAs(h + k, PF_Param_FLOAT_SLIDER, def);
        if (read)
            values[k] = 0.01 * def.u.slider.value;
    }
    // The same shift from the host's count of 1 to the description's 0 as for other menus; without
    // a style menu the slot is 0.
    if (p.styleMenu && ReadAs(h + 3, PF_Param_POPUP, def))
        values[3] = def.u.popup.value > 0 ? def.u.popup.value - 1 : def.u.popup.value;
    for (int k = 0; k < 4; ++k)
        if (!std::isnan(values[k]))
            Value(k, F3(values[k]));
}

bool CFxParamReader::ReadAs(int index, PF_ParamType type, PF_ParamDef& def)
{
    // Only the instance's own parameters, and only a control of the kind the walk expects.
    if (index <= 0 || (m_in->num_params > 0 && index >= m_in->num_params))
        return false;
    // The type is looked at only when def was filled. On false def may hold another control's
    // data, so callers must use their default.
    return GetParamDef(index, m_in, &def, m_params) && def.param_type == type;
}

bool CFxParamReader::Integral(int index, PF_ParamDef& def)
{
    if (index <= 0 || (m_in->num_params > 0 && index >= m_in->num_params))
        return false;
    // Set beforehand because GetSliderIntegral may fill in nothing but the value.
    def.param_type = PF_Param_FLOAT_SLIDER;
    return GetSliderIntegral(index, m_in, &def) != 0;
}

int CFxParamReader::Keys(int index)
{
    // Returning 0 when keys are not kept lets the callers use one path for frames and presets:
    // they go on to the plain value.
    if (!m_options.keep || index <= 0 || (m_in->num_params > 0 && index >= m_in->num_params))
        return 0;
    const FxProgressWindow& w = m_options.window;
    // Overwrites m_keys from its first entry, so a caller has to finish with one list before
    // asking for the next. With autoscale on, the times are fractions of the window rather than of
    // the layer.
    const int count = GetParamKeys(index, 0, m_keys, m_in, m_options.aegpid, w.start, w.span, w.reverse);
    return count > 0 && count <= FX_KEY_BUFFER_ENTRIES ? count : 0;
}

void CFxParamReader::Value(int slot, const std::string& text)
{
    m_doc->SetElementData(m_element, slot, text.c_str());
}

void CFxParamReader::Key(int slot, int key, const std::string& value, const std::string& time)
{
    // All keys get the same four handles, so a host key's own easing is not carried over.
    m_doc->SetElementKey(m_element, slot, key, value.c_str(), time.c_str(), kHandle, kHandle, kHandle, kHandle);
}

int GetTData(PF_InData* in_data, PF_OutData*, void* destination, PF_ParamDef* params[], int size)
{
    // The builds that store the instance's block read no host parameter.
    if (FxStoresBlock(g_FxBuild.kind))
        return FxCopyStoredBlock(in_data, destination);
    FxReadOptions options;
    options.premiere = FxIsPremiere(in_data);
    // The progress menu's curve is applied to frames only, and not in effect builds.
    options.progressCurve = !FxIsEffectBuild(g_FxBuild.kind);
    options.addangle = addangle;
    // Packed as width and height in 16 bits each, the way Point takes it apart.
    options.layerSize = static_cast<uint32_t>(size);
    return WriteBlock(in_data, destination, params, options);
}

int GetSData(PF_InData* in_data, PF_OutData*, void* destination, PF_ParamDef* params[], int word, int preview)
{
    if (FxStoresBlock(g_FxBuild.kind))
        return FxCopyStoredBlock(in_data, destination);
    // The progress curve is left alone here, since with keep set Sliders never gets as far as
    // applying it.
    FxReadOptions options;
    options.premiere = FxIsPremiere(in_data);
    options.addangle = addangle;
    options.layerSize = static_cast<uint32_t>(word);
    options.keep = true;
    options.previewRamp = preview != 0;
    return WriteBlock(in_data, destination, params, options);
}
