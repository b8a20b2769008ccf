/*
 * Answers a plug-in's calls on behalf of the simulated host, through function tables and callback
 * structs whose state lives in the current FxHost. A plug-in gets a table by name and version from
 * the basic suite, which leads to FxHost::AcquireSuite and its search of g_suites; the FxHostInit
 * functions fill the structs that need no lookup. Callbacks check their arguments, change the
 * host, an instance or a parameter stream, and many write a log entry. Order matters in places:
 * layer pixels need an earlier layer checkout under the same id, and several AEGP calls need an id
 * from RegisterWithAEGP.
 */
#include "fxhost/FxHostSuites.h"

#include "fxhost/FxHost.h"

#include <cstring>
#include <new>
#include <string>
#include <type_traits>

namespace {

// A current host must be set before any callback runs, since the pointer is dereferenced without a
// test.
FxHost& Host()
{
    return *FxHost::Current();
}

// Opaque references are host objects: made from one, found again only while the host keeps it
// and only as the kind it was made as.
template <typename Handle, typename Object>
Handle Keep(Object* object)
{
    // The handle holds the address of the FxHostObject part, not of the derived object, because
    // Find and Forget cast it back to exactly that base type.
    FxHostObject* base = object;
    Host().m_objects.insert(base);
    return reinterpret_cast<Handle>(base);
}

template <typename Object, typename Handle>
Object* Find(Handle handle)
{
    // The address is looked up in the host's set before dynamic_cast reads the object, so a
    // reference that was already released is not followed. A live object of another kind gives
    // null through the cast.
    auto* base = reinterpret_cast<FxHostObject*>(handle);
    return Host().m_objects.count(base) ? dynamic_cast<Object*>(base) : nullptr;
}

template <typename Handle>
bool Forget(Handle handle)
{
    // Any kept kind is accepted here, so callers that free one kind test it with Find first.
    // Taking the address out of the set before the delete makes a later Find or a second Forget
    // with the same reference fail.
    auto* base = reinterpret_cast<FxHostObject*>(handle);
    if (!Host().m_objects.erase(base))
        return false;
    delete base;
    return true;
}

// A callback answers the plug-in as a host does: with a result, never with a C++ exception
// thrown through the plug-in's frames. Every callback the plug-in is given is wrapped so:
// memory the host cannot have answers its out of memory, any other failure its internal
// error; a callback without an error result answers its failure value (null, 0, nothing).
template <typename Signature, Signature* Function>
struct Guarded;

// Splitting the signature into result and arguments gives Call the same parameter and return types
// as Function, so its address fits the slot in a suite table that Function itself would fit.
template <typename Result, typename... Args, Result (*Function)(Args...)>
struct Guarded<Result(Args...), Function> {
    static Result Failure(bool outOfMemory)
    {
        if constexpr (std::is_same_v<Result, PF_Err>)
            return outOfMemory ? PF_Err_OUT_OF_MEMORY : PF_Err_INTERNAL_STRUCT_DAMAGED;
        else if constexpr (!std::is_void_v<Result>)
            return Result{};
    }
    // Since this is noexcept, an exception that got past the handlers would end the process; the
    // catch-all turns every C++ exception from Function into a failure value. bad_alloc has to be
    // caught first, or the catch-all would take it and the two error codes could not be told
    // apart.
    static Result Call(Args... args) noexcept
    {
        try {
            return Function(args...);
        } catch (const std::bad_alloc&) {
            return Failure(true);
        } catch (...) {
            return Failure(false);
        }
    }
};

// The pointer to put into a table for a callback. For Abort, decltype gives PF_Err
// (*)(PF_EffectRef), and removing the pointer leaves the plain signature that the Guarded
// specialization matches.
template <auto Function>
constexpr auto Safe = &Guarded<std::remove_pointer_t<decltype(Function)>, Function>::Call;

// ---- Interaction and utility callbacks ----

PF_Err CheckoutParam(PF_EffectRef ref, int32_t index, int32_t time, int32_t step, uint32_t scale, PF_ParamDef* param)
{
    // The interaction and handle callbacks only pass their arguments on; checks, bookkeeping and
    // any logging are up to the FxHost method of the same name.
    return Host().CheckoutParam(ref, index, time, step, scale, param);
}
PF_Err CheckinParam(PF_EffectRef ref, PF_ParamDef* param)
{
    return Host().CheckinParam(ref, param);
}
PF_Err AddParam(PF_EffectRef ref, int32_t index, const PF_ParamDef* def)
{
    return Host().AddParam(ref, index, def);
}
PF_Err RegisterUI(PF_EffectRef ref, const PF_CustomUIInfo* info)
{
    return Host().RegisterUI(ref, info);
}
PF_Err Abort(PF_EffectRef ref)
{
    return Host().Abort(ref);
}
// The usual strcpy rules hold: the destination needs room for the text and its terminator, and the
// two must not overlap.
char* AnsiStrcpy(char* destination, const char* source)
{
    return std::strcpy(destination, source);
}
PF_Handle NewHandle(uint64_t size)
{
    return Host().NewHandle(size);
}
void* LockHandle(PF_Handle handle)
{
    return Host().LockHandle(handle);
}
void UnlockHandle(PF_Handle handle)
{
    Host().UnlockHandle(handle);
}
void DisposeHandle(PF_Handle handle)
{
    Host().DisposeHandle(handle);
}
uint64_t HandleSize(PF_Handle handle)
{
    return Host().HandleSize(handle);
}
PF_Err ResizeHandle(uint64_t size, PF_Handle* handle)
{
    return Host().ResizeHandle(size, handle);
}

// A null rectangle adds no fields, so an entry without edges shows that the plug-in passed none.
// The prefix sets the field names apart: "request_" gives "request_left" and so on.
void LogRect(FxHostLogEntry& entry, const char* prefix, const PF_LRect* rect)
{
    if (!rect)
        return;
    const std::string p = prefix;
    entry.Int((p + "left").c_str(), rect->left)
        .Int((p + "top").c_str(), rect->top)
        .Int((p + "right").c_str(), rect->right)
        .Int((p + "bottom").c_str(), rect->bottom);
}

PF_Err Copy(PF_EffectRef, PF_EffectWorld* source, PF_EffectWorld* destination, const PF_LRect* sourceRect,
            const PF_LRect* destinationRect)
{
    // The work is done before the entry is added so that the entry can carry its result. A refused
    // call is logged too, but without sizes when either world is null.
    const PF_Err result = source && destination ? FxHostCopyWorld(*source, *destination, sourceRect, destinationRect)
                                                : PF_Err_BAD_CALLBACK_PARAM;
    FxHostLogEntry& entry = Host().Log().Add("copy");
    if (source && destination)
        entry.Int("source_width", source->width)
            .Int("source_height", source->height)
            .Int("width", destination->width)
            .Int("height", destination->height);
    entry.Int("result", result);
    return result;
}

PF_Err FillWorld(PF_EffectRef, const PF_Pixel* color, const PF_LRect* rect, PF_EffectWorld* world)
{
    const PF_Err result = world ? FxHostFillWorld(*world, color, rect) : PF_Err_BAD_CALLBACK_PARAM;
    FxHostLogEntry& entry = Host().Log().Add("fill");
    // Records only whether a color was passed, 1 or 0, not which color.
    entry.Int("colored", color != nullptr);
    LogRect(entry, "", rect);
    entry.Int("result", result);
    return result;
}

// ---- Smart render ----

PF_Err CheckoutLayer(PF_EffectRef ref, int32_t index, int32_t checkoutId, const PF_RenderRequest* request,
                     int32_t time, int32_t step, uint32_t scale, PF_CheckoutResult* result)
{
    FxHost& host = Host();
    FxHostInstance* instance = host.InstanceOf(ref);
    // Logged ahead of the checks, so a refused or deliberately failed checkout still shows in the
    // log with the arguments the plug-in gave.
    FxHostLogEntry& entry = host.Log().Add("checkout_layer");
    entry.Int("index", index).Int("checkout_id", checkoutId).Int("time", time).Int("step", step).Int("scale", scale);
    if (request)
        LogRect(entry, "request_", &request->rect);
    // The index is tested against both ends before it is used, and the parameter must be a layer.
    // CheckoutLayerPixels later uses the stored index without repeating this test.
    if (!instance || !result || index < 0 || index >= static_cast<int32_t>(instance->params.size()) ||
        instance->params[static_cast<size_t>(index)].def.param_type != PF_Param_LAYER)
        return PF_Err_BAD_CALLBACK_PARAM;
    // A failure asked for by the test setup comes after validation, so bad arguments keep their
    // own error code. It returns before the checkout is recorded, which makes a later pixel
    // checkout under a new id fail as well.
    if (index == host.Faults().failCheckoutIndex)
        return host.Faults().checkoutError;
    *result = PF_CheckoutResult{};
    result->par = PF_RationalScale{1, 1};
    const FxHostLayer* layer = host.LayerOrNull(instance->params[static_cast<size_t>(index)].stream.layerId);
    // A missing layer or an empty picture is no error: the result keeps its default rectangles and
    // sizes, with only the pixel aspect set, and the checkout is still recorded below.
    if (layer && !layer->picture.Empty()) {
        result->ref_width = layer->picture.World().width;
        result->ref_height = layer->picture.World().height;
        result->result_rect = result->max_result_rect = PF_LRect{0, 0, result->ref_width, result->ref_height};
    }
    // Keeps the parameter index and the time in host units for CheckoutLayerPixels; using an id
    // again replaces its record. Time 3 at scale 2 with a host scale of 24 becomes 3 * 24 / 2 =
    // 36. The product is taken in 64 bits and before the division, so large times do not overflow
    // and less is lost to truncation. A zero scale leaves the time unconverted.
    host.m_layerCheckouts[checkoutId] = {index, scale ? static_cast<int64_t>(time) * host.TimeScale() / scale : time};
    return PF_Err_NONE;
}

PF_Err CheckoutLayerPixels(PF_EffectRef ref, int32_t checkoutId, PF_EffectWorld** pixels)
{
    FxHost& host = Host();
    FxHostInstance* instance = host.InstanceOf(ref);
    host.Log().Add("checkout_layer_pixels").Int("checkout_id", checkoutId);
    if (!instance || !pixels)
        return PF_Err_BAD_CALLBACK_PARAM;
    *pixels = nullptr;
    // Only ids recorded by CheckoutLayer are known, so that call has to come first.
    auto found = host.m_layerCheckouts.find(checkoutId);
    if (found == host.m_layerCheckouts.end())
        return PF_Err_BAD_CALLBACK_PARAM;
    const FxHostLayer* layer =
        host.LayerOrNull(instance->params[static_cast<size_t>(found->second.first)].stream.layerId);
    // Success with null pixels is how the plug-in learns that the layer parameter has no picture;
    // it must test the pointer as well as the error.
    if (!layer || layer->picture.Empty())
        return PF_Err_NONE;
    auto world = std::make_unique<FxHostWorld>(host.RenderedLayer(*layer));
    *pixels = &world->World();
    // The host takes over the world, which keeps the pointer just handed out valid until the id is
    // checked in. Checking out the same id again replaces the earlier world, and pointers to that
    // one must no longer be used.
    host.m_smartPixels[checkoutId] = std::move(world);
    return PF_Err_NONE;
}

PF_Err CheckinLayerPixels(PF_EffectRef, int32_t checkoutId)
{
    FxHost& host = Host();
    host.Log().Add("checkin_layer_pixels").Int("checkout_id", checkoutId);
    // Drops the pixels but keeps the layer checkout, so the same id can have its pixels checked
    // out again. Checking in an id whose pixels were never taken succeeds as long as the layer
    // itself was checked out.
    host.m_smartPixels.erase(checkoutId);
    return host.m_layerCheckouts.count(checkoutId) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err CheckoutOutput(PF_EffectRef, PF_EffectWorld** output)
{
    FxHost& host = Host();
    host.Log().Add("checkout_output");
    // There is an output only while m_smartOutput is set; at other times the call is refused. The
    // plug-in gets the host's own world, not a copy.
    if (!output || !host.m_smartOutput)
        return PF_Err_BAD_CALLBACK_PARAM;
    *output = host.m_smartOutput;
    return PF_Err_NONE;
}

// ---- Effect suites ----

PF_Err ClearSupportedPixelFormats(PF_EffectRef)
{
    Host().m_supportedFormats.clear();
    Host().Log().Add("clear_pixel_formats");
    return PF_Err_NONE;
}
PF_Err AddSupportedPixelFormat(PF_EffectRef, PF_PixelFormat format)
{
    // Formats are appended in call order with no test for duplicates, so a plug-in that wants a
    // fresh list calls ClearSupportedPixelFormats first.
    Host().m_supportedFormats.push_back(format);
    Host().Log().Add("add_pixel_format").Int("format", format);
    return PF_Err_NONE;
}
PF_Err GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format)
{
    // Reads the format from the world struct itself, so it also works on copies of that struct.
    // The pixel format suite and the world suite share this function.
    if (!world || !format)
        return PF_Err_BAD_CALLBACK_PARAM;
    *format = world->host_format;
    return PF_Err_NONE;
}

PF_Err NewWorld(PF_EffectRef, int32_t width, int32_t height, int32_t clear, PF_PixelFormat format, PF_EffectWorld* world)
{
    FxHost& host = Host();
    host.Log().Add("new_world").Int("width", width).Int("height", height).Int("format", format).Int("clear", clear);
    if (!world)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The plug-in gets a copy of the world struct while the host keeps the original. Both point to
    // the same pixels, and that pixel address is what DisposeWorld uses to find the host's world
    // again.
    PF_EffectWorld* made = host.NewWorld(width, height, format, clear != 0);
    if (!made)
        return PF_Err_BAD_CALLBACK_PARAM;
    *world = *made;
    return PF_Err_NONE;
}
PF_Err DisposeWorld(PF_EffectRef, PF_EffectWorld* world)
{
    Host().Log().Add("dispose_world");
    if (!world || !Host().DisposeWorld(world->data))
        return PF_Err_BAD_CALLBACK_PARAM;
    // Clears the pointer in the struct that was passed in; other copies of the struct still hold
    // the old address and must not be used.
    world->data = nullptr;
    return PF_Err_NONE;
}

PF_Err WantsMatchingFrames(PF_EffectRef)
{
    // Nothing changes in the host; the log entry is the whole effect.
    Host().Log().Add("wants_matching_frames");
    return PF_Err_NONE;
}

PF_Err RegisterTransitionInput(PF_EffectRef ref, int32_t index)
{
    FxHost& host = Host();
    host.Log().Add("register_transition_input").Int("index", index);
    FxHostInstance* instance = host.InstanceOf(ref);
    if (!instance)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The parameter is usually added right after: it is marked then.
    if (index < 1)
        return PF_Err_BAD_CALLBACK_PARAM;
    instance->transitionInput = index;
    // This covers the other order of calls, where the parameter is already in the list and can be
    // marked at once. The index is remembered on the instance in either case.
    if (index < static_cast<int32_t>(instance->params.size())) {
        instance->params[static_cast<size_t>(index)].transitionInput = true;
        instance->params[static_cast<size_t>(index)].stream.layerId = 2;
    }
    return PF_Err_NONE;
}

PF_Err UpdateParamUI(PF_EffectRef ref, int32_t index, const PF_ParamDef* def)
{
    FxHost& host = Host();
    FxHostInstance* instance = host.InstanceOf(ref);
    FxHostLogEntry& entry = host.Log().Add("update_param_ui");
    entry.Int("index", index);
    // Index 0 is refused here, as in GetNewEffectStreamByIndex. By now the entry holds only the
    // index; name and flags join it once the update has gone through.
    if (!instance || !def || index <= 0 || index >= static_cast<int32_t>(instance->params.size()))
        return PF_Err_BAD_CALLBACK_PARAM;
    FxHostParam& param = instance->params[static_cast<size_t>(index)];
    // The type cannot be changed through this call. Of the rest of the definition only the name
    // and the two flag fields are taken over; a value in def is ignored.
    if (def->param_type != param.def.param_type)
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    // The name array may be full with no terminator, so the length is bounded by the array's size
    // instead of relying on a closing zero.
    param.name = std::string(def->name, strnlen(def->name, sizeof def->name));
    // Zeroing the array and then copying at most its size less one leaves a terminator at the end
    // and no remains of a longer old name.
    std::memset(param.def.name, 0, sizeof param.def.name);
    std::strncpy(param.def.name, param.name.c_str(), sizeof param.def.name - 1);
    param.def.ui_flags = def->ui_flags;
    param.def.flags = def->flags;
    entry.Str("name", param.name).Int("ui_flags", def->ui_flags).Int("flags", def->flags);
    return PF_Err_NONE;
}

PF_Err AppBgColor(PF_App_Color* color)
{
    if (!color)
        return PF_Err_BAD_CALLBACK_PARAM;
    *color = Host().m_background;
    return PF_Err_NONE;
}

PF_Err GetAppInfo(int32_t what, void* value)
{
    FxHost& host = Host();
    if (!value)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The two Elements kinds share one application id and differ by version, 11 or 12. Any other
    // host kind answers as Premiere with version 24. An unknown selector is refused and not
    // logged.
    const bool elements = host.Kind() == FxHostKind::PremiereElements11 || host.Kind() == FxHostKind::PremiereElements12;
    int32_t answer = 0;
    if (what == PrAppInfo_FourCC)
        answer = elements ? PF_APPL_ID_PREMIERE_ELEMENTS : PF_APPL_ID_PREMIERE;
    else if (what == PrAppInfo_Version)
        answer = host.Kind() == FxHostKind::PremiereElements11 ? 11 : host.Kind() == FxHostKind::PremiereElements12 ? 12 : 24;
    else
        return PF_Err_BAD_CALLBACK_PARAM;
    // The answer is always a 32-bit integer copied as bytes, so the caller's buffer needs room for
    // four of them whatever type it has.
    std::memcpy(value, &answer, sizeof answer);
    host.Log().Add("get_app_info").Int("what", what).Int("value", answer);
    return PF_Err_NONE;
}

// A key other than the three modifiers reads as up, not as an error. The answer comes from flags
// set on the host, not from the real keyboard.
PF_Err IsKeyDown(uint16_t key, int32_t* down)
{
    FxHost& host = Host();
    if (!down)
        return PF_Err_BAD_CALLBACK_PARAM;
    *down = (key == kFxVirtualKey_Shift && host.m_shift) || (key == kFxVirtualKey_Command && host.m_command) ||
            (key == kFxVirtualKey_Option && host.m_option);
    return PF_Err_NONE;
}

PF_Err MouseLocation(float* x, float* y)
{
    if (!x || !y)
        return PF_Err_BAD_CALLBACK_PARAM;
    *x = Host().m_mouseX;
    *y = Host().m_mouseY;
    return PF_Err_NONE;
}

// A message box: the text goes into the log ("alert") and the box counts as closed at once.
PF_Err ShowAlert(const char* text)
{
    if (!text)
        return PF_Err_BAD_CALLBACK_PARAM;
    // There is no answer to wait for, so a plug-in that shows an alert runs on without anyone
    // present, and the log is where the text can be checked.
    Host().Log().Add("alert").Str("text", text);
    return PF_Err_NONE;
}

// ---- Drawing ----

struct DrawObject : FxHostObject {
    DrawObject(bool isFont, DRAWBOT_ColorRGBA c, float s) : font(isFont), color(c), size(s) {}
    // Brushes and fonts share this one type, so Find alone cannot tell them apart; DrawString
    // relies on this flag to do it. A brush uses only the color, a font only the size.
    bool font = false;
    DRAWBOT_ColorRGBA color{};
    float size = 0;
};

// The drawing reference, the supplier and the surface are all the context pointer under another
// type. None of them is a kept object, so there is nothing to release, and the drawing calls below
// ignore the supplier and surface they are given.
PF_Err GetDrawingReference(PF_ContextH context, DRAWBOT_DrawRef* ref)
{
    if (!context || !ref)
        return PF_Err_BAD_CALLBACK_PARAM;
    *ref = reinterpret_cast<DRAWBOT_DrawRef>(context);
    return PF_Err_NONE;
}
PF_Err GetSupplier(DRAWBOT_DrawRef ref, DRAWBOT_SupplierRef* supplier)
{
    if (!ref || !supplier)
        return PF_Err_BAD_CALLBACK_PARAM;
    *supplier = reinterpret_cast<DRAWBOT_SupplierRef>(ref);
    return PF_Err_NONE;
}
PF_Err GetSurface(DRAWBOT_DrawRef ref, DRAWBOT_SurfaceRef* surface)
{
    if (!ref || !surface)
        return PF_Err_BAD_CALLBACK_PARAM;
    *surface = reinterpret_cast<DRAWBOT_SurfaceRef>(ref);
    return PF_Err_NONE;
}
PF_Err NewBrush(DRAWBOT_SupplierRef, const DRAWBOT_ColorRGBA* color, DRAWBOT_BrushRef* brush)
{
    if (!color || !brush)
        return PF_Err_BAD_CALLBACK_PARAM;
    *brush = Keep<DRAWBOT_BrushRef>(new DrawObject(false, *color, 0));
    return PF_Err_NONE;
}
constexpr float kDefaultFontSize = 11.0f;
PF_Err GetDefaultFontSize(DRAWBOT_SupplierRef, float* size)
{
    if (!size)
        return PF_Err_BAD_CALLBACK_PARAM;
    *size = kDefaultFontSize;
    return PF_Err_NONE;
}
PF_Err NewDefaultFont(DRAWBOT_SupplierRef, float size, DRAWBOT_FontRef* font)
{
    if (!font)
        return PF_Err_BAD_CALLBACK_PARAM;
    *font = Keep<DRAWBOT_FontRef>(new DrawObject(true, {}, size));
    return PF_Err_NONE;
}
PF_Err ReleaseObject(DRAWBOT_ObjectRef ref)
{
    // The kind is checked first so that an effect or stream reference passed here is refused
    // instead of freed. A second release of the same object fails, because Find no longer knows
    // it.
    return Find<DrawObject>(ref) && Forget(ref) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}
PF_Err PaintRect(DRAWBOT_SurfaceRef, const DRAWBOT_ColorRGBA* color, const DRAWBOT_RectF32* rect)
{
    if (!color || !rect)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Nothing is rasterized: the operation is recorded in m_drawing in call order, and a later
    // entry would paint over an earlier one.
    FxHostDrawOp op;
    op.kind = "rect";
    op.color = *color;
    op.rect = *rect;
    Host().m_drawing.push_back(op);
    Host().Log().Add("paint_rect").Num("left", rect->left).Num("top", rect->top).Num("width", rect->width).Num("height", rect->height);
    return PF_Err_NONE;
}
PF_Err DrawString(DRAWBOT_SurfaceRef, DRAWBOT_BrushRef brush, DRAWBOT_FontRef font, const DRAWBOT_UTF16Char* text,
                  const DRAWBOT_PointF32* origin, int32_t alignment, int32_t, float)
{
    FxHost& host = Host();
    DrawObject* brushObject = Find<DrawObject>(brush);
    DrawObject* fontObject = Find<DrawObject>(font);
    // The flag test catches a font passed as the brush or a brush passed as the font, both of
    // which Find accepts. A reference that was already released comes back null and is refused
    // too.
    if (!text || !origin || !brushObject || brushObject->font || !fontObject || !fontObject->font)
        return PF_Err_BAD_CALLBACK_PARAM;
    FxHostDrawOp op;
    op.kind = "text";
    op.color = brushObject->color;
    op.origin = *origin;
    op.alignment = alignment;
    op.fontSize = fontObject->size;
    // The text ends at the first zero unit, and units from 0x80 up become a question mark. An
    // accented letter held in one unit gives one mark, while a surrogate pair gives two.
    for (const DRAWBOT_UTF16Char* c = text; *c; ++c)
        op.text += *c < 0x80 ? static_cast<char>(*c) : '?';
    host.m_drawing.push_back(op);
    host.Log().Add("draw_string").Str("text", op.text).Num("x", origin->x).Num("y", origin->y).Int("alignment", alignment).Num("size", op.fontSize);
    return PF_Err_NONE;
}

// ---- AEGP ----

struct AegpEffect : FxHostObject {
    explicit AegpEffect(FxHostInstance* i) : instance(i) {}
    // Not owned: freeing the reference leaves the instance alone, and the instance has to outlive
    // its references.
    FxHostInstance* instance;
};
struct AegpStream : FxHostObject {
    AegpStream(FxHostInstance* i, int n) : instance(i), index(n) {}
    FxHostInstance* instance;
    // The parameter is looked up by index at each use instead of being held by pointer, so a
    // reference stays usable when the parameter list moves in memory.
    int index;
};

PF_Err RegisterWithAEGP(void*, const char* name, AEGP_PluginID* id)
{
    FxHost& host = Host();
    if (!name || !id)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Registering again gives the same id and replaces the name. The id stored here is the one
    // KnownPlugin compares with.
    host.m_aegpId = 0x3A7;
    host.m_aegpName = name;
    *id = host.m_aegpId;
    host.Log().Add("register_aegp").Str("name", name).Int("id", *id);
    return PF_Err_NONE;
}

bool KnownPlugin(AEGP_PluginID id)
{
    // Zero is refused even if the host's own id is zero, so an id variable that still holds zero
    // is not taken for a registered one.
    return id != 0 && id == Host().m_aegpId;
}

AegpStream* StreamOf(AEGP_StreamRefH stream)
{
    return Find<AegpStream>(stream);
}

FxHostParam* ParamOf(AegpStream* stream)
{
    // Passes null through, so callers can nest it around StreamOf and test once. The index needs
    // no check here because GetNewEffectStreamByIndex made sure of it when the reference was
    // created.
    return stream ? &stream->instance->params[static_cast<size_t>(stream->index)] : nullptr;
}

// Tells which parameter types carry a value that can be read, set or keyframed; the rest are
// refused by the stream calls. The pointer is not tested, so callers rule out null first.
bool ValueType(const FxHostParam* param)
{
    switch (param->def.param_type) {
    case PF_Param_LAYER:
    case PF_Param_ANGLE:
    case PF_Param_CHECKBOX:
    case PF_Param_COLOR:
    case PF_Param_POINT:
    case PF_Param_POPUP:
    case PF_Param_FLOAT_SLIDER: return true;
    default: return false;
    }
}

int64_t HostTime(const A_Time& time)
{
    const uint32_t scale = Host().TimeScale();
    // Turns a fraction of a second into host units: 5 at scale 10 with a host scale of 24 is 5 *
    // 24 / 10 = 12. The division truncates, so 1 at scale 10 gives 2, not 2.4. A zero scale means
    // the value is taken as it is.
    return time.scale ? static_cast<int64_t>(time.value) * scale / time.scale : time.value;
}

// Makes a new reference at each call, even for the same effect, so each one needs its own
// DisposeEffect.
PF_Err GetNewEffectForEffect(AEGP_PluginID id, PF_EffectRef ref, AEGP_EffectRefH* effect)
{
    FxHost& host = Host();
    FxHostInstance* instance = host.InstanceOf(ref);
    if (!KnownPlugin(id) || !instance || !effect)
        return PF_Err_BAD_CALLBACK_PARAM;
    *effect = Keep<AEGP_EffectRefH>(new AegpEffect(instance));
    return PF_Err_NONE;
}

PF_Err GetEffectLayer(PF_EffectRef ref, AEGP_LayerH* layer)
{
    FxHost& host = Host();
    FxHostInstance* instance = host.InstanceOf(ref);
    // The handle given out is the layer's own address. It is not kept as an object, so the plug-in
    // has nothing to dispose; LayerOf checks it when it comes back.
    if (!instance || !layer)
        return PF_Err_BAD_CALLBACK_PARAM;
    *layer = reinterpret_cast<AEGP_LayerH>(&host.Layer(instance->layerId));
    return PF_Err_NONE;
}

PF_Err DisposeEffect(AEGP_EffectRefH effect)
{
    // Frees the reference only. Streams made from it hold the instance themselves and stay valid
    // afterwards.
    return Find<AegpEffect>(effect) && Forget(effect) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err GetNewEffectStreamByIndex(AEGP_PluginID id, AEGP_EffectRefH effect, int32_t index, AEGP_StreamRefH* stream)
{
    AegpEffect* object = Find<AegpEffect>(effect);
    if (!KnownPlugin(id) || !object || !stream)
        return PF_Err_BAD_CALLBACK_PARAM;
    FxHostInstance* instance = object->instance;
    // Parameter 0 has no stream here. This range check is what lets ParamOf index the list later
    // without testing again.
    if (index < 1 || index >= static_cast<int32_t>(instance->params.size()))
        return PF_Err_BAD_CALLBACK_PARAM;
    *stream = Keep<AEGP_StreamRefH>(new AegpStream(instance, index));
    return PF_Err_NONE;
}

PF_Err DisposeStream(AEGP_StreamRefH stream)
{
    return StreamOf(stream) && Forget(stream) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

// Copies the four components whatever the parameter's dimension, so unused ones carry what the
// stream holds. The layer id comes from the stream, since it is not part of the keyframed values.
void Fill(AEGP_StreamValue* out, AEGP_StreamRefH stream, const FxHostParam* param, const std::array<double, 4>& v)
{
    *out = AEGP_StreamValue{};
    out->streamH = stream;
    for (int i = 0; i < 4; ++i)
        out->value[i] = v[static_cast<size_t>(i)];
    out->layer_id = param->stream.layerId;
}

PF_Err GetNewStreamValue(AEGP_PluginID id, AEGP_StreamRefH stream, int32_t timeMode, const A_Time* time, int32_t,
                         AEGP_StreamValue* value)
{
    FxHost& host = Host();
    FxHostParam* param = ParamOf(StreamOf(stream));
    if (!KnownPlugin(id) || !param || !time || !value || !ValueType(param))
        return PF_Err_BAD_CALLBACK_PARAM;
    int64_t at = HostTime(*time);
    // Keys are stored in layer time. Comp time is converted to host units first because compStart
    // is in those units: with a start of 48, comp time 60 reads the stream at 12.
    if (timeMode == AEGP_LTimeMode_CompTime)
        at -= host.Layer(StreamOf(stream)->instance->layerId).compStart;
    Fill(value, stream, param, param->stream.ValueAt(at, host.TimeScale()));
    return PF_Err_NONE;
}

PF_Err DisposeStreamValue(AEGP_StreamValue* value)
{
    // Fill writes the value into the caller's struct and allocates nothing, so there is nothing to
    // free.
    return value ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err SetStreamValue(AEGP_PluginID id, AEGP_StreamRefH stream, AEGP_StreamValue* value)
{
    FxHost& host = Host();
    AegpStream* object = StreamOf(stream);
    FxHostParam* param = ParamOf(object);
    // A stream with keys is refused because ValueAt ignores the static value while keys exist; the
    // change would have no effect. Such streams are edited through the keyframe calls.
    if (!KnownPlugin(id) || !param || !value || !ValueType(param) || !param->stream.keys.empty())
        return PF_Err_BAD_CALLBACK_PARAM;
    for (size_t i = 0; i < 4; ++i)
        param->stream.staticValue[i] = value->value[i];
    // For other parameter types the layer id in the value is ignored.
    if (param->def.param_type == PF_Param_LAYER)
        param->stream.layerId = value->layer_id;
    host.Log().Add("set_stream_value").Int("index", object->index).Num("v0", value->value[0]).Num("v1", value->value[1]).Num("v2", value->value[2]).Num("v3", value->value[3]);
    return PF_Err_NONE;
}

// Answers 2 for a point, 4 for a color, 1 for the other types that have a value, layers included,
// and 0 for those without one. The zero comes with success, so a plug-in can use it to skip such
// parameters.
PF_Err GetStreamDimensionality(AEGP_StreamRefH stream, int16_t* dimensions)
{
    FxHostParam* param = ParamOf(StreamOf(stream));
    if (!param || !dimensions)
        return PF_Err_BAD_CALLBACK_PARAM;
    *dimensions = param->def.param_type == PF_Param_POINT   ? 2
                  : param->def.param_type == PF_Param_COLOR ? 4
                  : ValueType(param)                         ? 1
                                                             : 0;
    return PF_Err_NONE;
}

PF_Err SetDynamicStreamFlag(AEGP_StreamRefH stream, int32_t flag, int32_t undoable, int32_t set)
{
    AegpStream* object = StreamOf(stream);
    if (!object)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Hiding is the one flag that changes the parameter. Other flags are accepted and logged
    // without effect, and undoable is only logged.
    if (flag == AEGP_DynStreamFlag_HIDDEN)
        ParamOf(object)->hidden = set != 0;
    Host().Log().Add("set_dynamic_stream_flag").Int("index", object->index).Int("flag", flag).Int("undoable", undoable).Int("set", set);
    return PF_Err_NONE;
}

FxHostLayer* LayerOf(AEGP_LayerH layer)
{
    auto* found = reinterpret_cast<FxHostLayer*>(layer);
    // The handle counts as valid when the host's layer with that id is this very object. The id is
    // read through the handle, so it must be one given out by GetEffectLayer or
    // GetLayerFromLayerID, not some other kind of reference.
    return found && Host().LayerOrNull(found->id) == found ? found : nullptr;
}

PF_Err GetLayerInPoint(AEGP_LayerH layerH, int32_t timeMode, A_Time* inPoint)
{
    FxHostLayer* layer = LayerOf(layerH);
    if (!layer || !inPoint)
        return PF_Err_BAD_CALLBACK_PARAM;
    int64_t value = layer->inPoint;
    // The in point is in the layer's own scale while compStart is in host units, so the start is
    // converted before adding. A start of 48 at host scale 24 is 2 s, which at an own scale of 600
    // adds 48 * 600 / 24 = 1200.
    if (timeMode == AEGP_LTimeMode_CompTime)
        value += layer->compStart * layer->ownScale / Host().TimeScale();
    *inPoint = A_Time{static_cast<int32_t>(value), layer->ownScale};
    return PF_Err_NONE;
}

// The time mode is ignored because a length is the same wherever the layer starts.
PF_Err GetLayerDuration(AEGP_LayerH layerH, int32_t, A_Time* duration)
{
    FxHostLayer* layer = LayerOf(layerH);
    if (!layer || !duration)
        return PF_Err_BAD_CALLBACK_PARAM;
    *duration = A_Time{layer->duration, layer->ownScale};
    return PF_Err_NONE;
}

// The host has a single comp and stands for it itself: the handle is the address of the FxHost,
// the only value GetLayerFromLayerID accepts.
PF_Err GetLayerParentComp(AEGP_LayerH layerH, AEGP_CompH* comp)
{
    if (!LayerOf(layerH) || !comp)
        return PF_Err_BAD_CALLBACK_PARAM;
    *comp = reinterpret_cast<AEGP_CompH>(&Host());
    return PF_Err_NONE;
}

PF_Err GetLayerFromLayerID(AEGP_CompH comp, AEGP_LayerIDVal id, AEGP_LayerH* layer)
{
    FxHostLayer* found = Host().LayerOrNull(id);
    if (reinterpret_cast<FxHost*>(comp) != &Host() || !found || !layer)
        return PF_Err_BAD_CALLBACK_PARAM;
    *layer = reinterpret_cast<AEGP_LayerH>(found);
    return PF_Err_NONE;
}

PF_Err ConvertCompToLayerTime(AEGP_LayerH layerH, const A_Time* compTime, A_Time* layerTime)
{
    FxHostLayer* layer = LayerOf(layerH);
    if (!layer || !compTime || !layerTime)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The start is converted to the caller's scale, so the answer keeps that scale. With compStart
    // 48 at host scale 24, comp time 90 at scale 30 has a start of 48 * 30 / 24 = 60 and gives 30
    // at scale 30, one second into the layer.
    const int64_t start = compTime->scale ? layer->compStart * compTime->scale / Host().TimeScale() : 0;
    *layerTime = A_Time{static_cast<int32_t>(compTime->value - start), compTime->scale};
    return PF_Err_NONE;
}

PF_Err GetStreamNumKFs(AEGP_StreamRefH stream, int32_t* count)
{
    FxHostParam* param = ParamOf(StreamOf(stream));
    if (!param || !count)
        return PF_Err_BAD_CALLBACK_PARAM;
    *count = static_cast<int32_t>(param->stream.keys.size());
    return PF_Err_NONE;
}

// The common range check of the keyframe calls. The result points into the key vector, so it must
// not be held across an insert or a delete, either of which can move the keys.
FxHostKeyframe* KeyOf(AEGP_StreamRefH stream, int32_t index)
{
    FxHostParam* param = ParamOf(StreamOf(stream));
    if (!param || index < 0 || index >= static_cast<int32_t>(param->stream.keys.size()))
        return nullptr;
    return &param->stream.keys[static_cast<size_t>(index)];
}

PF_Err GetKeyframeTime(AEGP_StreamRefH stream, int32_t index, int32_t timeMode, A_Time* time)
{
    FxHostKeyframe* key = KeyOf(stream, index);
    if (!key || !time)
        return PF_Err_BAD_CALLBACK_PARAM;
    int64_t value = key->time;
    // The reverse of the shift in InsertKeyframe, so a comp time used to insert a key reads back
    // as the same moment, in the host's scale.
    if (timeMode == AEGP_LTimeMode_CompTime)
        value += Host().Layer(StreamOf(stream)->instance->layerId).compStart;
    *time = A_Time{static_cast<int32_t>(value), Host().TimeScale()};
    return PF_Err_NONE;
}

PF_Err InsertKeyframe(AEGP_StreamRefH stream, int32_t timeMode, const A_Time* time, int32_t* index)
{
    FxHost& host = Host();
    AegpStream* object = StreamOf(stream);
    FxHostParam* param = ParamOf(object);
    // A parameter flagged as unable to vary over time gets no keys, even if its type carries a
    // value.
    if (!param || !time || !index || !ValueType(param) || (param->def.flags & PF_ParamFlag_CANNOT_TIME_VARY))
        return PF_Err_BAD_CALLBACK_PARAM;
    int64_t at = HostTime(*time);
    if (timeMode == AEGP_LTimeMode_CompTime)
        at -= host.Layer(object->instance->layerId).compStart;
    *index = param->stream.InsertKey(at, host.TimeScale());
    // The entry has the time after conversion, in layer time and host units. The key index may be
    // that of a key already there, and a real insert moves the indices of later keys up by one.
    host.Log().Add("insert_keyframe").Int("index", object->index).Int("time", at).Int("key", *index);
    return PF_Err_NONE;
}

PF_Err DeleteKeyframe(AEGP_StreamRefH stream, int32_t index)
{
    AegpStream* object = StreamOf(stream);
    // Used here as the check of both the stream and the index; the pointer itself is not needed,
    // and object cannot be null once this passes.
    if (!KeyOf(stream, index))
        return PF_Err_BAD_CALLBACK_PARAM;
    FxHostParam* param = ParamOf(object);
    // The last key's value stays as the static value.
    if (param->stream.keys.size() == 1)
        param->stream.staticValue = param->stream.keys.front().value;
    // Later keys move down by one: after deleting key 1 of three, the former key 2 answers to
    // index 1. A plug-in that deletes several keys has to allow for this, for instance by going
    // from the last to the first.
    param->stream.keys.erase(param->stream.keys.begin() + index);
    Host().Log().Add("delete_keyframe").Int("index", object->index).Int("key", index);
    return PF_Err_NONE;
}

PF_Err GetNewKeyframeValue(AEGP_PluginID id, AEGP_StreamRefH stream, int32_t index, AEGP_StreamValue* value)
{
    FxHostKeyframe* key = KeyOf(stream, index);
    if (!KnownPlugin(id) || !key || !value)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The value is read from the key itself, not evaluated on the curve, so no time is involved.
    Fill(value, stream, ParamOf(StreamOf(stream)), key->value);
    return PF_Err_NONE;
}

PF_Err SetKeyframeValue(AEGP_StreamRefH stream, int32_t index, const AEGP_StreamValue* value)
{
    FxHostKeyframe* key = KeyOf(stream, index);
    if (!key || !value)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Only the value changes. The key's time, interpolation and ease stay, and so does its place
    // in the list.
    for (size_t i = 0; i < 4; ++i)
        key->value[i] = value->value[i];
    Host().Log().Add("set_keyframe_value").Int("index", StreamOf(stream)->index).Int("key", index).Int("time", key->time).Num("v0", value->value[0]).Num("v1", value->value[1]).Num("v2", value->value[2]).Num("v3", value->value[3]);
    return PF_Err_NONE;
}

PF_Err SetKeyframeInterpolation(AEGP_StreamRefH stream, int32_t index, AEGP_KeyframeInterpolationType inType,
                                AEGP_KeyframeInterpolationType outType)
{
    FxHostKeyframe* key = KeyOf(stream, index);
    // The range test relies on LINEAR being the lowest and HOLD the highest interpolation value.
    // Both sides are checked before either is stored, so a refused call leaves the key unchanged.
    if (!key || inType < AEGP_KeyInterp_LINEAR || inType > AEGP_KeyInterp_HOLD || outType < AEGP_KeyInterp_LINEAR ||
        outType > AEGP_KeyInterp_HOLD)
        return PF_Err_BAD_CALLBACK_PARAM;
    key->inType = inType;
    key->outType = outType;
    Host().Log().Add("set_keyframe_interpolation").Int("index", StreamOf(stream)->index).Int("key", index).Int("in", inType).Int("out", outType);
    return PF_Err_NONE;
}

PF_Err SetKeyframeTemporalEase(AEGP_StreamRefH stream, int32_t index, int32_t dimension, const AEGP_KeyframeEase* in,
                               const AEGP_KeyframeEase* out)
{
    FxHostKeyframe* key = KeyOf(stream, index);
    // Any of the four components may be set, whatever dimension GetStreamDimensionality gives for
    // the parameter.
    if (!key || !in || !out || dimension < 0 || dimension > 3)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Stored as given; the influence is limited to 0 to 1 only when the curve is evaluated. The
    // ease counts only on a side whose interpolation is Bezier, so setting it on a linear key
    // changes nothing until that type is set.
    key->inEase[static_cast<size_t>(dimension)] = *in;
    key->outEase[static_cast<size_t>(dimension)] = *out;
    Host().Log().Add("set_keyframe_ease").Int("index", StreamOf(stream)->index).Int("key", index).Int("dimension", dimension).Num("in_speed", in->speed).Num("in_influence", in->influence).Num("out_speed", out->speed).Num("out_influence", out->influence);
    return PF_Err_NONE;
}

// ---- The tables ----

PF_HandleSuite2 g_handleSuite{Safe<NewHandle>, Safe<LockHandle>, Safe<UnlockHandle>, Safe<DisposeHandle>, Safe<HandleSize>, Safe<ResizeHandle>};
// These tables are filled by position, so the order here must follow the order of the members in
// the suite struct. Two callbacks with the same signature, such as LockHandle and another taking a
// handle and returning a pointer, could be swapped without a compile error.
PF_PixelFormatSuite1 g_pixelFormatSuite{Safe<ClearSupportedPixelFormats>, Safe<AddSupportedPixelFormat>, Safe<GetPixelFormat>};
PF_WorldSuite2 g_worldSuite{Safe<NewWorld>, Safe<DisposeWorld>, Safe<GetPixelFormat>};
PF_UtilitySuite4 g_utilitySuite{Safe<WantsMatchingFrames>};
PF_TransitionSuite2 g_transitionSuite{Safe<RegisterTransitionInput>};
PF_ParamUtilsSuite3 g_paramUtilsSuite{Safe<UpdateParamUI>};
PF_AppSuite6 g_appSuite{Safe<AppBgColor>};
PrAppInfoSuite3 g_appInfoSuite{Safe<GetAppInfo>};
FxInputStateSuite1 g_inputStateSuite{Safe<IsKeyDown>, Safe<MouseLocation>};
FxAlertSuite1 g_alertSuite{Safe<ShowAlert>};
PF_EffectCustomUISuite1 g_customUISuite{Safe<GetDrawingReference>};
DRAWBOT_DrawbotSuite1 g_drawbotSuite{Safe<GetSupplier>, Safe<GetSurface>};
DRAWBOT_SupplierSuite1 g_supplierSuite{Safe<NewBrush>, Safe<GetDefaultFontSize>, Safe<NewDefaultFont>, Safe<ReleaseObject>};
DRAWBOT_SurfaceSuite1 g_surfaceSuite{Safe<PaintRect>, Safe<DrawString>};
AEGP_UtilitySuite7 g_aegpUtilitySuite{Safe<RegisterWithAEGP>};
AEGP_PFInterfaceSuite1 g_pfInterfaceSuite{Safe<GetNewEffectForEffect>, Safe<GetEffectLayer>};
AEGP_EffectSuite2 g_effectSuite{Safe<DisposeEffect>};
AEGP_StreamSuite g_streamSuite{Safe<GetNewEffectStreamByIndex>, Safe<DisposeStream>,      Safe<GetNewStreamValue>,
                               Safe<DisposeStreamValue>,        Safe<SetStreamValue>,     Safe<GetStreamDimensionality>};
AEGP_DynamicStreamSuite2 g_dynamicStreamSuite{Safe<SetDynamicStreamFlag>};
AEGP_LayerSuite g_layerSuite{Safe<GetLayerInPoint>, Safe<GetLayerDuration>, Safe<GetLayerParentComp>, Safe<GetLayerFromLayerID>,
                             Safe<ConvertCompToLayerTime>};
AEGP_KeyframeSuite3 g_keyframeSuite{Safe<GetStreamNumKFs>,     Safe<GetKeyframeTime>,  Safe<InsertKeyframe>,
                                    Safe<DeleteKeyframe>,      Safe<GetNewKeyframeValue>, Safe<SetKeyframeValue>,
                                    Safe<SetKeyframeInterpolation>, Safe<SetKeyframeTemporalEase>};

// One suite the host can offer. The table pointer is untyped because the plug-in casts it to the
// struct that belongs to the name and version.
struct SuiteEntry {
    const char* name;
    int32_t version;
    const void* table;
    bool afterEffects;  // offered by After Effects
    bool premiere;      // offered by the Premiere hosts
};

// A suite offered in several versions has a row for each, and these may share a table, as stream
// versions 7 and 9 do. The AEGP suites are for After Effects only, the transition and application
// info suites for Premiere only.
const SuiteEntry g_suites[] = {
    {kPFHandleSuite, kPFHandleSuiteVersion2, &g_handleSuite, true, true},
    {kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, &g_pixelFormatSuite, true, true},
    {kPFWorldSuite, kPFWorldSuiteVersion2, &g_worldSuite, true, true},
    {kPFUtilitySuite, kPFUtilitySuiteVersion4, &g_utilitySuite, true, true},
    {kPFTransitionSuite, kPFTransitionSuiteVersion2, &g_transitionSuite, false, true},
    {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &g_paramUtilsSuite, true, true},
    {kPFAppSuite, kPFAppSuiteVersion6, &g_appSuite, true, true},
    {kPrAppInfoSuite, kPrAppInfoSuiteVersion3, &g_appInfoSuite, false, true},
    {kFxInputStateSuite, kFxInputStateSuiteVersion1, &g_inputStateSuite, true, true},
    {kFxAlertSuite, kFxAlertSuiteVersion1, &g_alertSuite, true, true},
    {kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1, &g_customUISuite, true, true},
    {kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuiteVersion1, &g_drawbotSuite, true, true},
    {kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuiteVersion1, &g_supplierSuite, true, true},
    {kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuiteVersion1, &g_surfaceSuite, true, true},
    {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7, &g_aegpUtilitySuite, true, false},
    {kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &g_pfInterfaceSuite, true, false},
    {kAEGPEffectSuite, kAEGPEffectSuiteVersion2, &g_effectSuite, true, false},
    {kAEGPStreamSuite, kAEGPStreamSuiteVersion7, &g_streamSuite, true, false},
    {kAEGPStreamSuite, kAEGPStreamSuiteVersion9, &g_streamSuite, true, false},
    {kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2, &g_dynamicStreamSuite, true, false},
    {kAEGPLayerSuite, kAEGPLayerSuiteVersion10, &g_layerSuite, true, false},
    {kAEGPLayerSuite, kAEGPLayerSuiteVersion11, &g_layerSuite, true, false},
    {kAEGPLayerSuite, kAEGPLayerSuiteVersion13, &g_layerSuite, true, false},
    {kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion3, &g_keyframeSuite, true, false},
};

PF_Err Acquire(const char* name, int32_t version, const void** suite)
{
    return Host().AcquireSuite(name, version, suite);
}
PF_Err Release(const char* name, int32_t version)
{
    return Host().ReleaseSuite(name, version);
}

// The two functions a plug-in starts from; what it gets from the other tables it first asks for
// here.
PF_BasicSuite g_basicSuite{Safe<Acquire>, Safe<Release>};

}  // namespace

PF_Err FxHost::AcquireSuite(const char* name, int32_t version, const void** suite)
{
    if (!name || !suite)
        return PF_Err_BAD_CALLBACK_PARAM;
    *suite = nullptr;
    // A suite named as missing by the test setup is treated like one the host does not know, for
    // all its versions, which exercises the plug-in's fallback.
    if (!m_faults.missingSuites.count(name)) {
        for (const SuiteEntry& entry : g_suites) {
            // The version must match exactly, with no newer or older table in its place, and the
            // row must be offered by this kind of host. An After Effects suite requested under
            // Premiere is therefore not found.
            if (std::strcmp(entry.name, name) == 0 && entry.version == version &&
                (Premiere() ? entry.premiere : entry.afterEffects))
                *suite = entry.table;
        }
    }
    // Failed requests are logged too, with found as 0, so the log shows what the plug-in looked
    // for in vain.
    m_log.Add("acquire_suite").Str("name", name).Int("version", version).Int("found", *suite != nullptr);
    if (!*suite)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Counted by name and version together, so two versions of one suite are released separately.
    // Failed requests do not reach this line and need no release.
    ++m_acquired[std::string(name) + " " + std::to_string(version)];
    return PF_Err_NONE;
}

PF_Err FxHost::ReleaseSuite(const char* name, int32_t version)
{
    if (!name)
        return PF_Err_BAD_CALLBACK_PARAM;
    auto found = m_acquired.find(std::string(name) + " " + std::to_string(version));
    // A release with no matching acquire gets its own log event, which makes an unbalanced plug-in
    // easy to spot in the log.
    if (found == m_acquired.end() || found->second <= 0) {
        m_log.Add("bad_release_suite").Str("name", name).Int("version", version);
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Entries vanish at zero, so whatever is left in m_acquired is a suite still held, with the
    // number of releases it lacks.
    if (--found->second == 0)
        m_acquired.erase(found);
    m_log.Add("release_suite").Str("name", name).Int("version", version);
    return PF_Err_NONE;
}

void FxHostInitCallbacks(PF_InteractCallbacks& inter, PF_UtilCallbacks& utils)
{
    inter = PF_InteractCallbacks{Safe<CheckoutParam>, Safe<CheckinParam>, Safe<AddParam>, Safe<RegisterUI>, Safe<Abort>};
    // Clears the whole struct first, so members not assigned below are null and not leftovers from
    // earlier use.
    utils = PF_UtilCallbacks{};
    // Stored without the wrapper; std::strcpy throws no C++ exception.
    utils.ansi.strcpy = AnsiStrcpy;
    // These are the same functions as in the handle suite, so a handle made through one route can
    // be locked, resized or disposed through the other.
    utils.new_handle = Safe<NewHandle>;
    utils.lock_handle = Safe<LockHandle>;
    utils.unlock_handle = Safe<UnlockHandle>;
    utils.dispose_handle = Safe<DisposeHandle>;
    utils.get_handle_size = Safe<HandleSize>;
    utils.copy = Safe<Copy>;
    utils.fill = Safe<FillWorld>;
}

void FxHostInitPreRenderCallbacks(PF_PreRenderCallbacks& callbacks)
{
    // Sets this one member and leaves the rest of the struct to the caller.
    callbacks.checkout_layer = Safe<CheckoutLayer>;
}

void FxHostInitSmartRenderCallbacks(PF_SmartRenderCallbacks& callbacks)
{
    // These work on what CheckoutLayer recorded in the host during pre-render, so those records
    // must still be there when smart render runs.
    callbacks.checkout_layer_pixels = Safe<CheckoutLayerPixels>;
    callbacks.checkin_layer_pixels = Safe<CheckinLayerPixels>;
    callbacks.checkout_output = Safe<CheckoutOutput>;
}

PF_BasicSuite* FxHostBasicSuite()
{
    // The table has static storage: it lives as long as the program, is shared by all hosts and
    // must not be freed.
    return &g_basicSuite;
}
