/*
 * Plays the host's side of the effect plug-in interface, so a plug-in can be loaded and driven
 * without a real host. Each command goes through Send, which rebuilds the shared in and out
 * records, calls the plug-in's entry point and logs the result. While a command runs, the plug-in
 * calls back for parameters, layers, handles and worlds, and these callbacks work on the same
 * object's state. GlobalSetup comes first because its flags choose the render path; an instance
 * then needs ParamsSetup and SequenceSetup. Handles, locks, check-outs and worlds are counted, so
 * that what a plug-in leaves behind shows in the log.
 */
#include "fxhost/FxHost.h"

#include "fxhost/FxHostSuites.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The most recently constructed host. Each host remembers the one before it and its destructor
// puts that one back, so nested hosts must be destroyed in the reverse order of their
// construction.
FxHost* g_current = nullptr;

// An effect reference is simply the instance's address. InstanceOf turns it back by comparing
// addresses, and a null instance gives a null reference, which matches no instance.
PF_EffectRef RefOf(FxHostInstance* instance)
{
    return reinterpret_cast<PF_EffectRef>(instance);
}

// Stream components of a definition's value, by type.
std::array<double, 4> ValueOfDef(const PF_ParamDef& def)
{
    switch (def.param_type) {
    // Angles and points are 16.16 fixed-point numbers, where 65536 stands for 1.0: a stored
    // 5898240 is 90 degrees.
    case PF_Param_ANGLE: return {def.u.angle.value / 65536.0, 0, 0, 0};
    case PF_Param_CHECKBOX: return {static_cast<double>(def.u.checkbox.value), 0, 0, 0};
    case PF_Param_COLOR:
        // Colours become four components from 0 to 1 with alpha first; PutValue reads them in the
        // same order.
        return {def.u.color.value.alpha / 255.0, def.u.color.value.red / 255.0, def.u.color.value.green / 255.0,
                def.u.color.value.blue / 255.0};
    case PF_Param_POINT: return {def.u.point.x_value / 65536.0, def.u.point.y_value / 65536.0, 0, 0};
    case PF_Param_POPUP: return {static_cast<double>(def.u.popup.value), 0, 0, 0};
    case PF_Param_FLOAT_SLIDER: return {def.u.slider.value, 0, 0, 0};
    // Layers, buttons and arbitrary data have no numeric value and give four zeros.
    default: return {};
    }
}

// Clamps before scaling, since a component outside 0 to 1 would not fit the byte. The result is
// rounded: 0.5 gives 127.5, which becomes 128.
uint8_t ColorByte(double v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Rounds to the nearest 16.16 step, so a number that ValueOfDef divided by 65536 comes back
// unchanged: 1.5 gives 98304.
PF_Fixed Fixed(double v)
{
    return static_cast<PF_Fixed>(std::llround(v * 65536.0));
}

// The inverse of ValueOfDef: writes the stream components into the field that belongs to the
// definition's type. Types without a numeric value keep what the definition already holds.
void PutValue(PF_ParamDef& def, const std::array<double, 4>& v)
{
    switch (def.param_type) {
    case PF_Param_ANGLE: def.u.angle.value = Fixed(v[0]); break;
    case PF_Param_CHECKBOX: def.u.checkbox.value = v[0] != 0 ? 1 : 0; break;
    case PF_Param_COLOR: def.u.color.value = PF_Pixel{ColorByte(v[0]), ColorByte(v[1]), ColorByte(v[2]), ColorByte(v[3])}; break;
    case PF_Param_POINT:
        def.u.point.x_value = Fixed(v[0]);
        def.u.point.y_value = Fixed(v[1]);
        break;
    // A popup needs a whole choice number, so a stream value between two choices goes to the
    // nearer one: 2.6 selects 3.
    case PF_Param_POPUP: def.u.popup.value = static_cast<int32_t>(std::lround(v[0])); break;
    case PF_Param_FLOAT_SLIDER: def.u.slider.value = v[0]; break;
    default: break;
    }
}

// The name is copied into the definition's own array, but the checkbox label, button label and
// popup choices are only pointed at. The definition therefore depends on the strings of the
// parameter it was pointed at, and a copied parameter has to be pointed again.
void PointTexts(FxHostParam& param)
{
    // The array is cleared first and strncpy stops one byte short of its end, so a name that is
    // too long is cut and still ends in a zero.
    std::memset(param.def.name, 0, sizeof param.def.name);
    std::strncpy(param.def.name, param.name.c_str(), sizeof param.def.name - 1);
    if (param.def.param_type == PF_Param_CHECKBOX)
        param.def.u.checkbox.label = param.label.c_str();
    if (param.def.param_type == PF_Param_BUTTON)
        param.def.u.button.label = param.label.c_str();
    if (param.def.param_type == PF_Param_POPUP)
        param.def.u.popup.choices = param.choices.c_str();
}

}  // namespace

const char* FxHostKindName(FxHostKind kind)
{
    switch (kind) {
    case FxHostKind::AfterEffects: return "ae";
    case FxHostKind::PremierePro: return "ppro";
    case FxHostKind::PremiereElements11: return "pre11";
    case FxHostKind::PremiereElements12: return "pre12";
    }
    // Reached only with a value outside the enumeration.
    return "ae";
}

// Tries each kind through FxHostKindName, so both directions share one set of names. A new kind
// has to join this list as well as the switch above. On an unknown name `kind` stays as it was.
bool FxHostKindFromName(const std::string& name, FxHostKind& kind)
{
    for (FxHostKind k : {FxHostKind::AfterEffects, FxHostKind::PremierePro, FxHostKind::PremiereElements11,
                         FxHostKind::PremiereElements12}) {
        if (name == FxHostKindName(k)) {
            kind = k;
            return true;
        }
    }
    return false;
}

FxHost::FxHost(FxHostKind kind) : m_kind(kind), m_previous(g_current)
{
    g_current = this;
    FxHostInitCallbacks(m_in.inter, m_utils);
    // Also brings layers 1 and 2 into being, because SetClip reaches them through Layer.
    SetClip(30);
}

// Objects and instances go before the plug-in is unloaded. No set-down command is sent from here,
// so a caller who wants the plug-in to see GLOBAL_SETDOWN or SEQUENCE_SETDOWN sends it beforehand.
FxHost::~FxHost()
{
    for (FxHostObject* object : m_objects)
        delete object;
    m_instances.clear();
    m_plugin.Unload();
    g_current = m_previous;
}

FxHost* FxHost::Current()
{
    return g_current;
}

// ---- Clip and layers ----

void FxHost::SetClip(int frames, uint32_t timeScale, int32_t timeStep)
{
    // A clip has at least one frame, and the scale and step are at least 1. Later code divides by
    // m_timeScale without checking it again.
    m_frames = std::max(frames, 1);
    m_timeScale = timeScale ? timeScale : 1;
    m_timeStep = timeStep > 0 ? timeStep : 1;
    // Only layers 1 and 2 follow a new clip length; other layers keep the duration they were
    // created with.
    for (AEGP_LayerIDVal id : {1u, 2u}) {
        FxHostLayer& layer = Layer(id);
        layer.inPoint = 0;
        // Converts the clip's length into the layer's own time scale, with the product taken in 64
        // bits before the division. For 60 frames of step 1 at scale 30 and an own scale of 600,
        // 60 * 1 * 600 / 30 gives 1200.
        layer.duration = static_cast<int32_t>(static_cast<int64_t>(m_frames) * m_timeStep * layer.ownScale / m_timeScale);
    }
}

// Turns a frame number into clip time: frame 10 with a step of 1001 is time 10010. SetClip does
// not recompute it, so the frame has to be set again after the step changes.
void FxHost::SetFrame(int frame)
{
    m_currentTime = frame * m_timeStep;
}

void FxHost::SetDownsample(PF_RationalScale x, PF_RationalScale y)
{
    m_downsampleX = x;
    m_downsampleY = y;
}

// A depth other than 16 or 32 falls back to 8, so Format has just three cases.
void FxHost::SetDepth(int bits)
{
    m_depth = bits == 16 || bits == 32 ? bits : 8;
}

// The pixel format of outputs and of layer pictures handed to the plug-in: BGRA for the Premiere
// kinds, ARGB otherwise. It follows SetDepth at once, so an output made before a change of depth
// still has the old format.
PF_PixelFormat FxHost::Format() const
{
    if (Premiere())
        return m_depth == 32 ? PrPixelFormat_BGRA_4444_32f
               : m_depth == 16 ? PrPixelFormat_BGRA_4444_16u
                               : PrPixelFormat_BGRA_4444_8u;
    return m_depth == 32 ? PF_PixelFormat_ARGB128 : m_depth == 16 ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB32;
}

// Finds the layer or creates it with the length of the present clip. An id of 0 marks an entry as
// new, so 0 cannot serve as the id of a real layer; AddParam uses it for a layer parameter bound
// to nothing.
FxHostLayer& FxHost::Layer(AEGP_LayerIDVal id)
{
    FxHostLayer& layer = m_layers[id];
    if (layer.id == 0) {
        layer.id = id;
        layer.duration = static_cast<int32_t>(static_cast<int64_t>(m_frames) * m_timeStep * layer.ownScale / m_timeScale);
    }
    return layer;
}

// A look-up that does not create the layer, so asking for an unbound one leaves the map as it was.
FxHostLayer* FxHost::LayerOrNull(AEGP_LayerIDVal id)
{
    auto found = m_layers.find(id);
    return found == m_layers.end() ? nullptr : &found->second;
}

// Creates the layer if needed. Set the picture before ParamsSetup if the plug-in has point
// parameters, because AddParam takes their defaults from the picture's size.
void FxHost::SetLayerPicture(AEGP_LayerIDVal id, const FxHostWorld& picture)
{
    Layer(id).picture = picture;
}

void FxHost::SetKeys(bool shift, bool command, bool option)
{
    m_shift = shift;
    m_command = command;
    m_option = option;
}

void FxHost::SetMouse(float x, float y)
{
    m_mouseX = x;
    m_mouseY = y;
}

// ---- Commands ----

bool FxHost::Load(const std::string& bundleOrObject)
{
    const bool loaded = m_plugin.Load(bundleOrObject);
    m_log.Add("load").Str("path", m_plugin.Path()).Int("loaded", loaded).Str("error", m_plugin.Error());
    return loaded;
}

// Rebuilds both records from the host's state before a command, so nothing the plug-in wrote
// during an earlier one leaks into the next. What has to last between commands lives in the host
// or the instance and is copied in here.
void FxHost::FillIn(FxHostInstance* instance)
{
    // The callback table was filled once in the constructor; it is saved across the clearing of
    // the record and put back.
    PF_InteractCallbacks inter = m_in.inter;
    m_in = PF_InData{};
    m_in.inter = inter;
    m_in.utils = &m_utils;
    m_in.effect_ref = RefOf(instance);
    m_in.appl_id = Premiere() ? PF_APPL_ID_PREMIERE : PF_APPL_ID_AFTER_EFFECTS;
    m_in.num_params = instance ? static_cast<int32_t>(instance->params.size()) : 0;
    m_in.current_time = m_currentTime;
    m_in.time_step = m_timeStep;
    m_in.local_time_step = m_timeStep;
    // A total time of 0 or more replaces the clip's own length; a negative one means frames times
    // step.
    m_in.total_time = m_totalTime >= 0 ? m_totalTime : m_frames * m_timeStep;
    m_in.time_scale = m_timeScale;
    m_in.field = m_field;
    // A command without an instance takes its size from layer 1. If the layer is absent or has no
    // picture, width and height stay 0 and the extent is empty.
    const FxHostLayer* layer = instance ? LayerOrNull(instance->layerId) : LayerOrNull(1);
    if (layer && !layer->picture.Empty()) {
        m_in.width = layer->picture.World().width;
        m_in.height = layer->picture.World().height;
    }
    m_in.extent_hint = PF_LRect{0, 0, m_in.width, m_in.height};
    m_in.downsample_x = m_downsampleX;
    m_in.downsample_y = m_downsampleY;
    m_in.pixel_aspect_ratio = m_pixelAspect;
    m_in.global_data = m_globalData;
    m_in.sequence_data = instance ? instance->sequenceData : nullptr;
    m_in.pica_basicP = FxHostBasicSuite();
    m_out = PF_OutData{};
    // Callers store these handles back once the command is over. Starting from the present ones
    // lets a plug-in that does not touch them keep them; a cleared record would lose them.
    m_out.global_data = m_globalData;
    m_out.sequence_data = m_in.sequence_data;
    m_out.num_params = m_in.num_params;
}

// Refills the shared records as a side effect, so anything still wanted from the last command's
// out record must be read before this call.
PF_InData FxHost::InDataFor(FxHostInstance* instance)
{
    FillIn(instance);
    return m_in;
}

// The parameters with their values at the current time, in host index order. Layer parameters get
// no pixels here; ParamsAt adds those.
std::vector<PF_ParamDef> FxHost::ParamsFor(const FxHostInstance* instance) const
{
    std::vector<PF_ParamDef> defs;
    for (size_t i = 0; i < instance->params.size(); ++i) {
        defs.push_back(DefinitionAt(instance, static_cast<int>(i), m_currentTime));
        defs.back().uu.change_flags = 0;
    }
    return defs;
}

// The one place where the host enters the plug-in for a command. It may run again inside itself,
// when a check-out made during a command renders another layer's effect. The results stay in m_out
// until the next FillIn.
PF_Err FxHost::Send(PF_Cmd cmd, FxHostInstance* instance, void* extra, PF_LayerDef* output, PF_ParamDef** params)
{
    if (!m_plugin.Entry())
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    FillIn(instance);
    // The counts are compared with their state before the command instead of with zero. An
    // imbalance from an earlier command, or one still open in an outer command, is thus not blamed
    // on this one.
    const int checkoutsBefore = m_checkouts;
    const int64_t locksBefore = m_lockCalls;
    const PF_Err result = m_plugin.Entry()(cmd, &m_in, &m_out, params, output, extra);
    m_log.Add("command")
        .Int("cmd", cmd)
        .Int("instance", instance ? instance->number : 0)
        .Int("result", result)
        .Int("out_flags", m_out.out_flags)
        .Str("return_msg", (m_out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) ? m_out.return_msg : "");
    // With 1 check-out open before and 3 after, 2 are logged. A negative number means more
    // check-ins than check-outs.
    if (m_checkouts != checkoutsBefore)
        m_log.Add("unbalanced_checkouts").Int("cmd", cmd).Int("outstanding", m_checkouts - checkoutsBefore);
    if (m_lockCalls != locksBefore)
        m_log.Add("unbalanced_handle_locks").Int("cmd", cmd).Int("outstanding", m_lockCalls - locksBefore);
    return result;
}

// Keeps the plug-in's global data and flags for the commands that follow. Render relies on
// m_outFlags2, so before this call a plug-in that supports smart rendering would get the plain
// RENDER command.
PF_Err FxHost::GlobalSetup()
{
    m_supportedFormats.clear();
    const PF_Err result = Send(PF_Cmd_GLOBAL_SETUP, nullptr);
    m_globalData = m_out.global_data;
    m_outFlags = m_out.out_flags;
    m_outFlags2 = m_out.out_flags2;
    m_log.Add("global_setup")
        .Int("my_version", m_out.my_version)
        .Int("out_flags", m_out.out_flags)
        .Int("out_flags2", m_out.out_flags2)
        .Int("global_data", m_globalData != nullptr);
    return result;
}

// The host keeps whatever global data the plug-in leaves in the out record, which is null if the
// plug-in cleared it.
PF_Err FxHost::GlobalSetdown()
{
    const PF_Err result = Send(PF_Cmd_GLOBAL_SETDOWN, nullptr);
    m_globalData = m_out.global_data;
    return result;
}

// Makes an instance whose parameter 0 is the input layer, so the plug-in's own parameters begin at
// index 1. The host owns it through a pointer, so the returned address holds while the list grows,
// until RemoveInstance or the host's end.
FxHostInstance* FxHost::NewInstance()
{
    auto instance = std::make_unique<FxHostInstance>();
    instance->number = m_nextInstance++;
    FxHostParam input;
    input.name = "Input";
    input.def.param_type = PF_Param_LAYER;
    input.stream.layerId = 1;
    PointTexts(input);
    instance->params.push_back(input);
    m_instances.push_back(std::move(instance));
    return m_instances.back().get();
}

// Makes the instance the effect that renders when the layer is checked out, and binds its input to
// that layer. The map does not own the instance. A null instance takes the layer's effect away but
// leaves the former instance's own layer id as it was.
void FxHost::SetLayerEffect(AEGP_LayerIDVal id, FxHostInstance* instance)
{
    if (!instance) {
        m_layerEffects.erase(id);
        return;
    }
    instance->layerId = id;
    if (!instance->params.empty())
        instance->params[0].stream.layerId = id;
    m_layerEffects[id] = instance;
}

// The order matters. The layer entries go first, so no check-out can render the instance. Its
// arbitrary values are then disposed of while it is still listed, because the plug-in's callbacks
// find it through InstanceOf. Only then is it freed, and the caller's pointer ends with it.
void FxHost::RemoveInstance(FxHostInstance* instance)
{
    std::erase_if(m_layerEffects, [&](const auto& entry) { return entry.second == instance; });
    DisposeArbitraryValues(instance);
    std::erase_if(m_instances, [&](const std::unique_ptr<FxHostInstance>& i) { return i.get() == instance; });
}

PF_Err FxHost::ParamsSetup(FxHostInstance* instance)
{
    // Keeps only the input layer, so a repeated set-up does not register the parameters twice.
    instance->params.resize(1);
    // Opens AddParam for the length of this one command; outside it the callback is refused.
    m_inParamsSetup = true;
    const PF_Err result = Send(PF_Cmd_PARAMS_SETUP, instance);
    m_inParamsSetup = false;
    m_log.Add("params_setup").Int("num_params", m_out.num_params).Int("registered", static_cast<int64_t>(instance->params.size()));
    // The count the plug-in declares must include the input layer. A plug-in that adds 4
    // parameters declares 5; any other number is logged but does not fail the set-up.
    if (result == PF_Err_NONE && m_out.num_params != static_cast<int32_t>(instance->params.size()))
        m_log.Add("num_params_mismatch").Int("num_params", m_out.num_params).Int("registered", static_cast<int64_t>(instance->params.size()));
    if (result == PF_Err_NONE)
        return CreateArbitraryValues(instance);
    return result;
}

PF_Err FxHost::CreateArbitraryValues(FxHostInstance* instance)
{
    // The host asks the plug-in for each arbitrary-data parameter's value.
    for (size_t i = 1; i < instance->params.size(); ++i) {
        // This reference holds across Send because AddParam is refused outside PARAMS_SETUP, so
        // the list cannot grow meanwhile. Parameters that already have a value are skipped, and a
        // second call asks only for what is still absent.
        FxHostParam& param = instance->params[i];
        if (param.def.param_type != PF_Param_ARBITRARY_DATA || param.def.u.arb.value)
            continue;
        PF_ArbParamsExtra extra{};
        extra.which_function = PF_Arbitrary_NEW_FUNC;
        extra.id = param.def.u.arb.id;
        extra.u.new_func.refcon = param.def.u.arb.refcon;
        // The plug-in fills a local slot that is stored only on success. The first error ends the
        // loop: values made before it stay, and the later parameters are not asked for.
        PF_ArbitraryH value = nullptr;
        extra.u.new_func.value_slot = &value;
        const PF_Err result = Send(PF_Cmd_ARBITRARY_CALLBACK, instance, &extra);
        if (result != PF_Err_NONE)
            return result;
        param.def.u.arb.value = value;
    }
    return PF_Err_NONE;
}

// Carries on past an error so the remaining values still get their chance, and returns the first
// error. A value the plug-in failed to dispose of stays in place, so a later call tries it again.
PF_Err FxHost::DisposeArbitraryValues(FxHostInstance* instance)
{
    PF_Err first = PF_Err_NONE;
    for (size_t i = 1; i < instance->params.size(); ++i) {
        FxHostParam& param = instance->params[i];
        if (param.def.param_type != PF_Param_ARBITRARY_DATA || !param.def.u.arb.value)
            continue;
        PF_ArbParamsExtra extra{};
        extra.which_function = PF_Arbitrary_DISPOSE_FUNC;
        extra.id = param.def.u.arb.id;
        extra.u.dispose_func.refcon = param.def.u.arb.refcon;
        extra.u.dispose_func.value = param.def.u.arb.value;
        // With no plug-in loaded there is nobody to ask, so the value is just forgotten and counts
        // as disposed of.
        const PF_Err result = m_plugin.Entry() ? Send(PF_Cmd_ARBITRARY_CALLBACK, instance, &extra) : PF_Err_NONE;
        if (result == PF_Err_NONE)
            param.def.u.arb.value = nullptr;
        else if (first == PF_Err_NONE)
            first = result;
    }
    return first;
}

// The instance takes over the sequence data from the out record even when the command fails.
// FillIn put the present handle there, so a plug-in that sets nothing changes nothing.
// SequenceResetup and SequenceSetdown work the same way.
PF_Err FxHost::SequenceSetup(FxHostInstance* instance)
{
    const PF_Err result = Send(PF_Cmd_SEQUENCE_SETUP, instance);
    instance->sequenceData = m_out.sequence_data;
    return result;
}

PF_Err FxHost::SequenceResetup(FxHostInstance* instance)
{
    const PF_Err result = Send(PF_Cmd_SEQUENCE_RESETUP, instance);
    instance->sequenceData = m_out.sequence_data;
    return result;
}

PF_Err FxHost::SequenceSetdown(FxHostInstance* instance)
{
    const PF_Err result = Send(PF_Cmd_SEQUENCE_SETDOWN, instance);
    instance->sequenceData = m_out.sequence_data;
    return result;
}

// Replaces the instance's own data with the flattened form, so SequenceResetup has to follow
// before the plug-in can work with its running form again. `saved` is a copy of the bytes and
// outlives the handle.
PF_Err FxHost::Flatten(FxHostInstance* instance, std::vector<uint8_t>& saved)
{
    const PF_Err result = Send(PF_Cmd_SEQUENCE_FLATTEN, instance);
    instance->sequenceData = m_out.sequence_data;
    saved = HandleBytes(instance->sequenceData);
    m_log.Add("flatten").Int("result", result).Int("bytes", static_cast<int64_t>(saved.size()));
    return result;
}

PF_Err FxHost::GetFlattened(FxHostInstance* instance, std::vector<uint8_t>& saved)
{
    // Unlike Flatten, this leaves the instance's data alone. A plug-in that sets no new handle
    // returns the kept one, since FillIn put it in the out record, and that one must not be
    // disposed of.
    PF_Handle kept = instance->sequenceData;
    const PF_Err result = Send(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, instance);
    PF_Handle flat = m_out.sequence_data;
    // The bytes have to be copied out before the handle is disposed of.
    saved = HandleBytes(flat);
    // The flattened copy belongs to the host once saved; the instance keeps its own handle.
    if (flat && flat != kept)
        DisposeHandle(flat);
    instance->sequenceData = kept;
    m_log.Add("get_flattened").Int("result", result).Int("bytes", static_cast<int64_t>(saved.size()));
    return result;
}

// Imitates opening a saved project: a new instance with the parameters and custom interface of
// `like`, its sequence data built from the saved bytes. The instance is returned on failure too,
// and `result` tells whether it is usable.
FxHostInstance* FxHost::Reopen(const FxHostInstance* like, const std::vector<uint8_t>& saved, PF_Err& result)
{
    FxHostInstance* instance = NewInstance();
    if (like) {
        instance->params = like->params;
        for (FxHostParam& param : instance->params) {
            // The copied definitions still point at the strings of `like`. Its arbitrary values
            // are dropped from the copy as well, because two instances holding one value would
            // each have it disposed of.
            PointTexts(param);
            if (param.def.param_type == PF_Param_ARBITRARY_DATA)
                param.def.u.arb.value = nullptr;
        }
        instance->uiRegistered = like->uiRegistered;
        instance->ui = like->ui;
    }
    result = CreateArbitraryValues(instance);
    // The data must be in place before the command, since FillIn hands the plug-in the instance's
    // handle. If an arbitrary value could not be made, the command is not sent.
    instance->sequenceData = HandleFromBytes(saved);
    if (result == PF_Err_NONE)
        result = SequenceResetup(instance);
    return instance;
}

// Takes its size from layer 1, whichever layer the effect sits on. Without a picture there it is 0
// by 0.
FxHostWorld FxHost::NewOutput() const
{
    auto found = m_layers.find(1);
    const int width = found != m_layers.end() && !found->second.picture.Empty() ? found->second.picture.World().width : 0;
    const int height = found != m_layers.end() && !found->second.picture.Empty() ? found->second.picture.World().height : 0;
    return FxHostWorld(width, height, Format(), Premiere());
}

// Like ParamsFor, but layer parameters also get pixels. The definitions hold plain pointers into
// `worlds`, so the caller must keep that list alive for as long as the plug-in may read them.
std::vector<PF_ParamDef> FxHost::ParamsAt(FxHostInstance* instance, std::vector<std::unique_ptr<FxHostWorld>>& worlds)
{
    std::vector<PF_ParamDef> defs;
    for (size_t i = 0; i < instance->params.size(); ++i) {
        PF_ParamDef def = DefinitionAt(instance, static_cast<int>(i), m_currentTime);
        def.uu.change_flags = 0;
        if (def.param_type == PF_Param_LAYER) {
            const FxHostLayer* layer = LayerOrNull(instance->params[i].stream.layerId);
            if (layer && !layer->picture.Empty()) {
                auto world = std::make_unique<FxHostWorld>(RenderedLayer(*layer));
                def.u.layer.world = world->World();
                worlds.push_back(std::move(world));
            }
        }
        defs.push_back(def);
    }
    return defs;
}

void FxHost::StoreChangedParams(FxHostInstance* instance, PF_ParamDef* const* params, int count)
{
    // Index 0 is the input layer and is not written back. Of the others, only those the plug-in
    // flagged as changed are stored; an edit without the flag is lost.
    for (int i = 1; i < count && i < static_cast<int>(instance->params.size()); ++i) {
        if (!params[i] || !(params[i]->uu.change_flags & PF_ChangeFlag_CHANGED_VALUE))
            continue;
        FxHostParam& param = instance->params[static_cast<size_t>(i)];
        const std::array<double, 4> value = ValueOfDef(*params[i]);
        if (param.def.param_type == PF_Param_ARBITRARY_DATA) {
            param.def.u.arb.value = params[i]->u.arb.value;
        } else if (param.stream.keys.empty()) {
            // A parameter without keys changes its one value. An animated one gets a key at the
            // current time, so its other keys stay.
            param.stream.staticValue = value;
        } else {
            param.stream.SetKey(m_currentTime, value, m_timeScale);
        }
        // For arbitrary data the four logged numbers are zeros, because ValueOfDef has no numeric
        // form for it.
        m_log.Add("param_changed")
            .Int("index", i)
            .Num("v0", value[0])
            .Num("v1", value[1])
            .Num("v2", value[2])
            .Num("v3", value[3]);
    }
}

// Sends a command with the full parameter list and then stores what the plug-in changed, even if
// it returned an error. The layer worlds live until the end of this call, so the plug-in must not
// keep their pixel pointers.
PF_Err FxHost::SendWithParams(PF_Cmd cmd, FxHostInstance* instance, void* extra, PF_LayerDef* output)
{
    std::vector<std::unique_ptr<FxHostWorld>> worlds;
    std::vector<PF_ParamDef> defs = ParamsAt(instance, worlds);
    std::vector<PF_ParamDef*> pointers;
    // The addresses are taken only once the list is complete, since growing it could move the
    // definitions.
    for (PF_ParamDef& def : defs)
        pointers.push_back(&def);
    const PF_Err result = Send(cmd, instance, extra, output, pointers.data());
    StoreChangedParams(instance, pointers.data(), static_cast<int>(pointers.size()));
    return result;
}

PF_Err FxHost::RenderCommand(FxHostInstance* instance, FxHostWorld& output)
{
    return SendWithParams(PF_Cmd_RENDER, instance, nullptr, &output.World());
}

// Renders in two commands: the plug-in first declares what it needs and will produce, then draws.
// Neither receives a parameter list, so the plug-in has to check its parameters out through
// callbacks.
PF_Err FxHost::SmartRender(FxHostInstance* instance, FxHostWorld& output)
{
    // Check-outs left from an earlier render must not be found under the same ids in this one.
    m_layerCheckouts.clear();
    PF_PreRenderInput preInput{};
    preInput.output_request.rect = PF_LRect{0, 0, output.World().width, output.World().height};
    preInput.output_request.channel_mask = 0xF;
    preInput.bitdepth = m_depth;
    PF_PreRenderOutput preOutput{};
    PF_PreRenderCallbacks preCallbacks{};
    FxHostInitPreRenderCallbacks(preCallbacks);
    PF_PreRenderExtra pre{&preInput, &preOutput, &preCallbacks};
    PF_Err result = Send(PF_Cmd_SMART_PRE_RENDER, instance, &pre);
    m_log.Add("pre_render_output")
        .Int("left", preOutput.result_rect.left)
        .Int("top", preOutput.result_rect.top)
        .Int("right", preOutput.result_rect.right)
        .Int("bottom", preOutput.result_rect.bottom)
        .Int("flags", preOutput.flags);
    // The declared rectangle is logged above even when the pre-render fails, but in that case no
    // drawing command follows.
    if (result != PF_Err_NONE)
        return result;
    PF_SmartRenderInput input{};
    input.output_request = preInput.output_request;
    input.bitdepth = m_depth;
    PF_SmartRenderCallbacks callbacks{};
    FxHostInitSmartRenderCallbacks(callbacks);
    PF_SmartRenderExtra smart{&input, &callbacks};
    // The output can be reached only while SMART_RENDER runs; it is null again afterwards, so no
    // pointer to the caller's world remains.
    m_smartOutput = &output.World();
    result = Send(PF_Cmd_SMART_RENDER, instance, &smart);
    m_smartOutput = nullptr;
    // Layer pixels the plug-in did not give back are logged and then freed, so they do not count
    // against the next render.
    if (!m_smartPixels.empty()) {
        m_log.Add("unreleased_layer_pixels").Int("count", static_cast<int64_t>(m_smartPixels.size()));
        m_smartPixels.clear();
    }
    return result;
}

// The Premiere kinds get the plain RENDER command whatever the plug-in's flags say. After Effects
// uses the smart pair only if GlobalSetup saw the flag for it.
PF_Err FxHost::Render(FxHostInstance* instance, FxHostWorld& output)
{
    if (!Premiere() && (m_outFlags2 & PF_OutFlag2_SUPPORTS_SMART_RENDER))
        return SmartRender(instance, output);
    return RenderCommand(instance, output);
}

PF_Err FxHost::UserChangedParam(FxHostInstance* instance, int index)
{
    PF_UserChangedParamExtra extra{index};
    return SendWithParams(PF_Cmd_USER_CHANGED_PARAM, instance, &extra, nullptr);
}

// On the two Premiere Elements kinds one press reaches the plug-in as two identical commands, so
// its button handler has to bear the repeat. The second is left out if the first fails.
PF_Err FxHost::PressButton(FxHostInstance* instance, int index)
{
    const bool elements = m_kind == FxHostKind::PremiereElements11 || m_kind == FxHostKind::PremiereElements12;
    PF_Err result = UserChangedParam(instance, index);
    if (elements && result == PF_Err_NONE)
        result = UserChangedParam(instance, index);
    return result;
}

PF_Err FxHost::UpdateParamsUI(FxHostInstance* instance)
{
    return SendWithParams(PF_Cmd_UPDATE_PARAMS_UI, instance, nullptr, nullptr);
}

PF_Err FxHost::DoDialog(FxHostInstance* instance)
{
    return SendWithParams(PF_Cmd_DO_DIALOG, instance, nullptr, nullptr);
}

// Sent without an instance, so the effect reference is null and callbacks that look up the
// instance answer with an error.
PF_Err FxHost::About()
{
    return Send(PF_Cmd_ABOUT, nullptr);
}

PF_Err FxHost::Arbitrary(FxHostInstance* instance, PF_ArbParamsExtra& extra)
{
    return Send(PF_Cmd_ARBITRARY_CALLBACK, instance, &extra);
}

// Each event gets a fresh output world that is dropped afterwards, so what the plug-in draws into
// it is not kept. Its answers come back in the event record, which the caller reads.
PF_Err FxHost::Event(FxHostInstance* instance, PF_EventExtra& event)
{
    FxHostWorld output = NewOutput();
    const PF_Err result = SendWithParams(PF_Cmd_EVENT, instance, &event, &output.World());
    m_log.Add("event_out").Int("type", event.e_type).Int("evt_out_flags", event.evt_out_flags);
    return result;
}

PF_Err FxHost::Draw(FxHostInstance* instance, int index, const PF_LRect& frame)
{
    PF_EventExtra event{};
    event.contextH = reinterpret_cast<PF_ContextH>(instance);
    event.e_type = PF_Event_DRAW;
    event.effect_win = PF_EffectWindowInfo{index, PF_EA_CONTROL, frame};
    event.u.draw.update_rect = frame;
    return Event(instance, event);
}

// Sends a click and, if the plug-in asks for dragging, one drag event for each point of the path.
// An error ends the drag early. With an empty path no drag is sent, even if the plug-in asked.
PF_Err FxHost::Click(FxHostInstance* instance, int index, const PF_LRect& frame, PF_Point down,
                     const std::vector<PF_Point>& path)
{
    PF_EventExtra event{};
    event.contextH = reinterpret_cast<PF_ContextH>(instance);
    event.e_type = PF_Event_DO_CLICK;
    event.effect_win = PF_EffectWindowInfo{index, PF_EA_CONTROL, frame};
    event.u.do_click.screen_point = down;
    event.u.do_click.num_clicks = 1;
    // The modifiers are those SetKeys last set, and the drags that follow carry the same ones.
    event.u.do_click.modifiers = (m_shift ? PF_Mod_SHIFT_KEY : 0) | (m_command ? PF_Mod_CMD_CTRL_KEY : 0) |
                                 (m_option ? PF_Mod_OPT_ALT_KEY : 0);
    PF_Err result = Event(instance, event);
    if (result != PF_Err_NONE || !event.u.do_click.send_drag)
        return result;
    for (size_t i = 0; i < path.size() && result == PF_Err_NONE; ++i) {
        // The click's record is used again for the drags, so other fields the plug-in wrote stay
        // visible to it from one event to the next. Only the fields set here are renewed.
        event.e_type = PF_Event_DRAG;
        event.evt_out_flags = 0;
        event.u.do_click.screen_point = path[i];
        // True just for the final point: with three points the plug-in sees false, false, true.
        event.u.do_click.last_time = i + 1 == path.size();
        result = Event(instance, event);
    }
    return result;
}

PF_Err FxHost::AdjustCursor(FxHostInstance* instance, int index, const PF_LRect& frame, PF_Point at, int32_t& cursor)
{
    PF_EventExtra event{};
    event.contextH = reinterpret_cast<PF_ContextH>(instance);
    event.e_type = PF_Event_ADJUST_CURSOR;
    event.effect_win = PF_EffectWindowInfo{index, PF_EA_CONTROL, frame};
    event.u.adjust_cursor.screen_point = at;
    const PF_Err result = Event(instance, event);
    // Read even after an error. The record starts cleared, so a plug-in that sets no cursor gives
    // 0.
    cursor = event.u.adjust_cursor.set_cursor;
    return result;
}

// ---- Parameters ----

int FxHost::FindParam(const FxHostInstance* instance, const std::string& name) const
{
    // Starts after the input layer, so the name "Input" is not found there. If two parameters
    // share a name, the first one wins.
    for (size_t i = 1; i < instance->params.size(); ++i)
        if (instance->params[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// An index out of range throws std::out_of_range. That includes -1 from FindParam, which becomes a
// huge number in the cast. SetValue, SetKey and DefinitionAt behave alike.
std::array<double, 4> FxHost::ValueAt(const FxHostInstance* instance, int index, int64_t time) const
{
    return instance->params.at(static_cast<size_t>(index)).stream.ValueAt(time, m_timeScale);
}

// Sets the value used without keys; keys that exist are left as they are.
void FxHost::SetValue(FxHostInstance* instance, int index, const std::array<double, 4>& value)
{
    instance->params.at(static_cast<size_t>(index)).stream.staticValue = value;
}

void FxHost::SetKey(FxHostInstance* instance, int index, int64_t time, const std::array<double, 4>& value)
{
    instance->params.at(static_cast<size_t>(index)).stream.SetKey(time, value, m_timeScale);
}

// Returns a copy of the registered definition holding the value at the given time. The stored
// definition stays as the plug-in registered it, and edits to the copy count only through
// StoreChangedParams.
PF_ParamDef FxHost::DefinitionAt(const FxHostInstance* instance, int index, int64_t time) const
{
    const FxHostParam& param = instance->params.at(static_cast<size_t>(index));
    PF_ParamDef def = param.def;
    def.uu.id = param.def.uu.id;
    PutValue(def, param.stream.ValueAt(time, m_timeScale));
    return def;
}

// ---- Handles ----

PF_Handle FxHost::NewHandle(uint64_t size)
{
    // A countdown to one refused allocation: with 2, two requests succeed, the third returns null,
    // and the countdown then switches itself off at -1.
    if (m_faults.handleFailsAfter == 0) {
        m_faults.handleFailsAfter = -1;
        m_log.Add("new_handle").Int("size", static_cast<int64_t>(size)).Int("refused", 1);
        return nullptr;
    }
    if (m_faults.handleFailsAfter > 0)
        --m_faults.handleFailsAfter;
    // A handle is a made-up number that serves only as a key, so the plug-in has to lock it to
    // reach the bytes. The counter is shared by all hosts and only rises: a disposed handle's
    // number does not come back, and one host's handle is unknown to another.
    static uintptr_t next = 0x10000;
    next += 0x10;
    PF_Handle handle = reinterpret_cast<PF_Handle>(next);
    m_handles[handle].assign(size, 0);
    m_log.Add("new_handle").Int("size", static_cast<int64_t>(size)).Int("refused", 0);
    return handle;
}

void* FxHost::LockHandle(PF_Handle handle)
{
    auto found = m_handles.find(handle);
    if (found == m_handles.end()) {
        m_log.Add("bad_handle").Str("call", "lock");
        return nullptr;
    }
    // An empty vector may have a null data pointer, which the plug-in would take for a failed
    // lock. Reserving one byte gives it an address while the size stays 0.
    if (found->second.empty())
        found->second.reserve(1);
    // Locks are counted twice: by handle, to catch an unlock too many, and in total, for the
    // comparison in Send. The returned pointer holds until the handle is resized or disposed of.
    ++m_locks[handle];
    ++m_lockCalls;
    return found->second.data();
}

void FxHost::UnlockHandle(PF_Handle handle)
{
    if (!m_handles.count(handle)) {
        m_log.Add("bad_handle").Str("call", "unlock");
        return;
    }
    auto locks = m_locks.find(handle);
    // The entry goes when its count reaches 0, so a handle without an entry is known but not
    // locked. The total stays unchanged in that case.
    if (locks == m_locks.end()) {
        m_log.Add("bad_handle").Str("call", "unlock").Str("why", "not locked");
        return;
    }
    --m_lockCalls;
    if (--locks->second == 0)
        m_locks.erase(locks);
}

int FxHost::OutstandingLocks() const
{
    int locks = 0;
    for (const auto& [handle, count] : m_locks)
        locks += count;
    return locks;
}

// Disposing of a locked handle drops its entry in m_locks but not its share of m_lockCalls, so
// Send still logs the lock as outstanding while OutstandingLocks no longer counts it.
void FxHost::DisposeHandle(PF_Handle handle)
{
    m_locks.erase(handle);
    if (!m_handles.erase(handle)) {
        m_log.Add("bad_handle").Str("call", "dispose");
        return;
    }
    m_log.Add("dispose_handle");
}

// Gives 0 both for an unknown handle and for an empty one.
uint64_t FxHost::HandleSize(PF_Handle handle) const
{
    auto found = m_handles.find(handle);
    return found == m_handles.end() ? 0 : found->second.size();
}

// Keeps the old bytes and fills growth with zeros. The handle itself stays the same, but the bytes
// may move, so a pointer from an earlier lock must be fetched again.
PF_Err FxHost::ResizeHandle(uint64_t size, PF_Handle* handle)
{
    if (!handle || !m_handles.count(*handle))
        return PF_Err_BAD_CALLBACK_PARAM;
    m_handles[*handle].resize(size, 0);
    return PF_Err_NONE;
}

PF_Handle FxHost::HandleFromBytes(const std::vector<uint8_t>& bytes)
{
    const int fails = m_faults.handleFailsAfter;
    m_faults.handleFailsAfter = -1;  // the host's own handles are never refused
    PF_Handle handle = NewHandle(bytes.size());
    // Putting the countdown back means the host's own handle does not use up one of the plug-in's
    // allocations.
    m_faults.handleFailsAfter = fails;
    m_handles[handle] = bytes;
    return handle;
}

std::vector<uint8_t> FxHost::HandleBytes(PF_Handle handle) const
{
    auto found = m_handles.find(handle);
    return found == m_handles.end() ? std::vector<uint8_t>{} : found->second;
}

// Counts objects, acquired suites, worlds and open parameter check-outs; handles and locks are not
// included. Negative counts are taken as 0, so one suite released too often cannot hide another
// still held: counts of -1 and 1 give 1.
size_t FxHost::OutstandingObjects() const
{
    size_t acquired = 0;
    for (const auto& [name, count] : m_acquired)
        acquired += static_cast<size_t>(std::max(count, 0));
    return m_objects.size() + acquired + m_worlds.size() + static_cast<size_t>(std::max(m_checkouts, 0));
}

// ---- Callbacks ----

FxHostInstance* FxHost::InstanceOf(PF_EffectRef ref) const
{
    // Compares addresses without following the reference, so a null or unknown one gives null
    // instead of a crash.
    for (const auto& instance : m_instances)
        if (RefOf(instance.get()) == ref)
            return instance.get();
    return nullptr;
}

// Gives a copy of the layer's picture in the render's format, reduced to one field where needed. A
// converted picture is kept by layer id, so rendering many frames of one picture converts it once.
FxHostWorld FxHost::RenderedLayer(const FxHostLayer& layer) const
{
    const PF_EffectWorld& picture = layer.picture.World();
    // A picture already in the render's pixel format is copied as it is, row by row, and nothing
    // is kept beside it: a frame-sized copy of every layer would stay with the host for good.
    if (picture.host_format == Format() && (picture.reserved != 0) == Premiere()) {
        // A conversion kept from an earlier depth is of no use now and would only hold memory.
        m_converted.erase(layer.id);
        FxHostWorld copy(picture.width, picture.height, Format(), Premiere());
        FxHostCopyWorld(picture, copy.World(), nullptr, nullptr);
        return Field(std::move(copy));
    }
    const auto* bytes = static_cast<const uint8_t*>(picture.data);
    const size_t size = size_t(picture.rowbytes) * size_t(picture.height);
    ConvertedLayer& converted = m_converted[layer.id];
    // The kept conversion counts only if format, host layout, size and every source byte still
    // match; comparing bytes also catches a picture changed in place. The length test must come
    // before std::equal, which reads as many bytes from the kept source as the picture has.
    if (converted.format != Format() || converted.premiere != Premiere() || converted.world.Empty()
        || converted.world.World().width != picture.width || converted.world.World().height != picture.height
        || converted.source.size() != size || !std::equal(bytes, bytes + size, converted.source.begin())) {
        converted.world = FxHostWorld(picture.width, picture.height, Format(), Premiere());
        FxHostCopyWorld(picture, converted.world.World(), nullptr, nullptr);
        converted.source.assign(bytes, bytes + size);
        converted.format = Format();
        converted.premiere = Premiere();
    }
    return Field(converted.world);
}

FxHostWorld FxHost::Field(FxHostWorld whole) const
{
    // The plug-in gets a copy of its own: what it does to it does not reach the next frame.
    if (!Premiere() || (m_field != PF_Field_UPPER && m_field != PF_Field_LOWER))
        return whole;
    const PF_EffectWorld& picture = whole.World();
    // One field: every other row, from the first (upper) or the second (lower).
    const int first = m_field == PF_Field_UPPER ? 0 : 1;
    // Rounds so that an odd height works out: of 5 rows the upper field gets 3 (0, 2 and 4) and
    // the lower field 2 (1 and 3).
    FxHostWorld field(picture.width, (picture.height - first + 1) / 2, Format(), Premiere());
    // Only the pixels of a row are copied. Each world steps by its own row length, which may be
    // greater.
    const size_t rowBytes = size_t(picture.width) * size_t(PF_PixelFormatBytes(Format()));
    for (int y = 0; y < field.World().height; ++y)
        std::memcpy(static_cast<uint8_t*>(field.World().data) + size_t(y) * size_t(field.World().rowbytes),
                    static_cast<const uint8_t*>(whole.World().data) + size_t(2 * y + first) * size_t(whole.World().rowbytes),
                    rowBytes);
    return field;
}

// Hands out a picture of the layer a parameter is bound to, after the layer's own effect if it has
// one. No layer or no picture is not an error: `world` stays null and the result is PF_Err_NONE.
// The host owns the world until ReleaseLayerWorld.
PF_Err FxHost::CheckoutLayerWorld(FxHostInstance* instance, int index, int64_t time, FxHostWorld*& world)
{
    (void)time;  // layer pictures do not change over time
    world = nullptr;
    const AEGP_LayerIDVal id = instance->params.at(static_cast<size_t>(index)).stream.layerId;
    const FxHostLayer* layer = LayerOrNull(id);
    if (!layer || layer->picture.Empty())
        return PF_Err_NONE;
    auto made = std::make_unique<FxHostWorld>(RenderedLayer(*layer));
    const auto effect = m_layerEffects.find(id);
    // The set of rendering layers ends the recursion: an effect that checks out its own layer
    // while rendering gets the plain picture, not itself again.
    if (effect != m_layerEffects.end() && !m_layersRendering.count(id)) {
        // The layer's own effect renders now, inside this check-out: the command that checks
        // the layer out waits in the plug-in while the plug-in is called again. That command's
        // records are kept aside meanwhile, as a host gives every command records of its own.
        const PF_InData in = m_in;
        const PF_OutData out = m_out;
        PF_EffectWorld* smartOutput = m_smartOutput;
        std::map<int, std::pair<int, int64_t>> layerCheckouts;
        std::map<int, std::unique_ptr<FxHostWorld>> smartPixels;
        // Swapping gives the inner render empty tables and sets the outer one's aside without
        // copying any pixels.
        layerCheckouts.swap(m_layerCheckouts);
        smartPixels.swap(m_smartPixels);
        m_layersRendering.insert(id);
        m_log.Add("layer_effect").Int("layer", id).Int("instance", effect->second->number);
        const PF_Err err = Render(effect->second, *made);
        m_layersRendering.erase(id);
        // Everything is restored before the error is looked at, so the outer command finds its
        // records intact even when the inner render failed.
        m_in = in;
        m_out = out;
        m_smartOutput = smartOutput;
        m_layerCheckouts.swap(layerCheckouts);
        m_smartPixels.swap(smartPixels);
        if (err != PF_Err_NONE)
            return err;
    }
    world = made.get();
    // Stored by pixel address, because at check-in the plug-in hands back a definition that holds
    // just that pointer.
    m_worlds[world->World().data] = std::move(made);
    return PF_Err_NONE;
}

void FxHost::ReleaseLayerWorld(void* data)
{
    m_worlds.erase(data);
}

// Gives the plug-in one parameter at a time of its choosing. Only a successful call counts as a
// check-out, and each one needs its own CheckinParam; for a layer, that also frees the pixels.
PF_Err FxHost::CheckoutParam(PF_EffectRef ref, int32_t index, int32_t time, int32_t step, uint32_t scale,
                             PF_ParamDef* param)
{
    FxHostInstance* instance = InstanceOf(ref);
    m_log.Add("checkout_param").Int("index", index).Int("time", time).Int("step", step).Int("scale", scale);
    if (!instance || !param || index < 0 || index >= static_cast<int32_t>(instance->params.size()))
        return PF_Err_BAD_CALLBACK_PARAM;
    if (index == m_faults.failCheckoutIndex)
        return m_faults.checkoutError;
    // Converts the plug-in's time into the host's scale: time 10 at scale 10 is 1 second, or 30 at
    // a host scale of 30. A scale of 0 means the time is already in host units.
    const int64_t hostTime = scale ? static_cast<int64_t>(time) * m_timeScale / scale : time;
    *param = DefinitionAt(instance, index, hostTime);
    if (param->param_type == PF_Param_LAYER) {
        FxHostWorld* world = nullptr;
        if (const PF_Err err = CheckoutLayerWorld(instance, index, hostTime, world))
            return err;
        if (world)
            param->u.layer.world = world->World();
    }
    ++m_checkouts;
    return PF_Err_NONE;
}

// Check-ins are counted for all parameter types, not only layers, to match CheckoutParam. A layer
// without a picture has no pixel pointer and needs nothing freed.
PF_Err FxHost::CheckinParam(PF_EffectRef ref, PF_ParamDef* param)
{
    m_log.Add("checkin_param");
    if (!InstanceOf(ref) || !param)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (param->param_type == PF_Param_LAYER && param->u.layer.world.data)
        ReleaseLayerWorld(param->u.layer.world.data);
    --m_checkouts;
    return PF_Err_NONE;
}

// Registers a parameter for the instance being set up. Only appending is supported, so any index
// but -1 is refused, as is a call outside ParamsSetup.
PF_Err FxHost::AddParam(PF_EffectRef ref, int32_t index, const PF_ParamDef* def)
{
    FxHostInstance* instance = InstanceOf(ref);
    if (!instance || !def || index != -1 || !m_inParamsSetup)
        return PF_Err_BAD_CALLBACK_PARAM;
    const int hostIndex = static_cast<int>(instance->params.size());
    FxHostLogEntry& entry = m_log.Add("add_param");
    // The name may fill its array without a closing zero, so its length is bounded by the array.
    entry.Int("index", hostIndex)
        .Int("type", def->param_type)
        .Str("name", std::string(def->name, strnlen(def->name, sizeof def->name)))
        .Int("id", def->uu.id)
        .Int("flags", def->flags)
        .Int("ui_flags", def->ui_flags);
    // The refused parameter is logged but not added. The next one would therefore get the same
    // index and is refused too while this fault is set.
    if (hostIndex == m_faults.refuseAddParamAt) {
        entry.Int("refused", m_faults.addParamError);
        return m_faults.addParamError;
    }
    FxHostParam param;
    param.def = *def;
    param.name = std::string(def->name, strnlen(def->name, sizeof def->name));
    switch (def->param_type) {
    case PF_Param_LAYER:
        // A layer parameter that defaults to the effect's own layer is bound to the instance's
        // layer; any other starts at 0, bound to nothing.
        param.stream.layerId = def->u.layer.default_layer == PF_LayerDefault_MYSELF ? instance->layerId : 0;
        // Premiere binds a transition's second input to the next clip (layer 2) itself.
        if (hostIndex == instance->transitionInput) {
            param.transitionInput = true;
            param.stream.layerId = 2;
        }
        entry.Int("default_layer", def->u.layer.default_layer);
        break;
    case PF_Param_CHECKBOX:
        // The host keeps its own copy of the text, as the plug-in's pointer need not outlive this
        // call. A null pointer becomes an empty string.
        param.label = def->u.checkbox.label ? def->u.checkbox.label : "";
        entry.Int("value", def->u.checkbox.value).Str("label", param.label);
        break;
    case PF_Param_BUTTON:
        param.label = def->u.button.label ? def->u.button.label : "";
        entry.Str("label", param.label);
        break;
    case PF_Param_POPUP:
        param.choices = def->u.popup.choices ? def->u.popup.choices : "";
        entry.Int("value", def->u.popup.value).Int("num_choices", def->u.popup.num_choices).Str("choices", param.choices);
        break;
    case PF_Param_FLOAT_SLIDER:
        entry.Num("value", def->u.slider.value)
            .Num("valid_min", def->u.slider.valid_min)
            .Num("valid_max", def->u.slider.valid_max)
            .Num("slider_min", def->u.slider.slider_min)
            .Num("slider_max", def->u.slider.slider_max)
            .Num("default", def->u.slider.default_value)
            .Int("precision", def->u.slider.precision)
            .Int("display_flags", def->u.slider.display_flags);
        break;
    case PF_Param_ANGLE: entry.Int("value", def->u.angle.value); break;
    case PF_Param_COLOR: {
        const PF_Pixel& c = def->u.color.value;
        entry.Int("alpha", c.alpha).Int("red", c.red).Int("green", c.green).Int("blue", c.blue);
        break;
    }
    case PF_Param_POINT: entry.Int("x_default", def->u.point.x_default).Int("y_default", def->u.point.y_default); break;
    case PF_Param_ARBITRARY_DATA:
        param.def.u.arb.value = nullptr;  // the host asks for the value once set-up is done
        entry.Int("arb_id", def->u.arb.id).Int("refcon", static_cast<int64_t>(def->u.arb.refcon)).Int("ui_width", def->ui_width).Int("ui_height", def->ui_height);
        break;
    default: break;
    }
    param.stream.staticValue = ValueOfDef(*def);
    if (def->param_type == PF_Param_POINT) {
        // A point registers its default in percent of the layer.
        const FxHostLayer* layer = LayerOrNull(instance->layerId);
        const double width = layer && !layer->picture.Empty() ? layer->picture.World().width : 0;
        const double height = layer && !layer->picture.Empty() ? layer->picture.World().height : 0;
        // The default is a 16.16 percentage: 3276800 is 50 percent, which on a picture 1920 wide
        // gives 960. Without a picture the point starts at 0, 0.
        param.stream.staticValue = {def->u.point.x_default / 65536.0 / 100.0 * width,
                                    def->u.point.y_default / 65536.0 / 100.0 * height, 0, 0};
    }
    PointTexts(param);
    instance->params.push_back(std::move(param));
    return PF_Err_NONE;
}

PF_Err FxHost::RegisterUI(PF_EffectRef ref, const PF_CustomUIInfo* info)
{
    FxHostInstance* instance = InstanceOf(ref);
    if (!instance || !info)
        return PF_Err_BAD_CALLBACK_PARAM;
    instance->uiRegistered = true;
    instance->ui = *info;
    m_log.Add("register_ui").Int("events", info->events);
    return PF_Err_NONE;
}

// Answers the plug-in's question whether to stop. With no wish function set, rendering goes on;
// otherwise the function is asked anew at each call.
PF_Err FxHost::Abort(PF_EffectRef ref)
{
    if (!InstanceOf(ref))
        return PF_Err_BAD_CALLBACK_PARAM;
    if (!m_abortWish || !m_abortWish())
        return PF_Err_NONE;
    m_log.Add("abort");
    return PF_Interrupt_CANCEL;
}

// Makes a world for the plug-in and keeps it under its pixel address, in the same map as
// checked-out layers. The returned record lies inside the host's object, so it ends with
// DisposeWorld. An empty size or a format without a known pixel size gives null.
PF_EffectWorld* FxHost::NewWorld(int width, int height, PF_PixelFormat format, bool clear)
{
    if (width <= 0 || height <= 0 || PF_PixelFormatBytes(format) == 0)
        return nullptr;
    auto world = std::make_unique<FxHostWorld>(width, height, format, Premiere());
    if (!clear) {
        // Not cleared: pixels the plug-in must not rely on.
        auto* bytes = static_cast<uint8_t*>(world->World().data);
        // The fill covers whole rows, including bytes beyond the width, so reading unset pixels
        // gives the same odd picture on each run instead of a chance black one.
        std::fill(bytes, bytes + static_cast<size_t>(world->World().rowbytes) * static_cast<size_t>(height), 0xA5);
    }
    PF_EffectWorld* kept = &world->World();
    m_worlds[kept->data] = std::move(world);
    return kept;
}

// False when no world has this pixel address, as on a second disposal of the same one.
bool FxHost::DisposeWorld(void* data)
{
    return m_worlds.erase(data) != 0;
}
