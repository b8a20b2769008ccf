#pragma once
// The host's suites: tables of host functions that a plug-in acquires by name and version
// through `in_data->pica_basicP` and releases when done. A host that lacks a suite (or the
// version asked for) refuses the acquisition; the plug-in must then carry on as its commands
// say, typically with PF_Err_BAD_CALLBACK_PARAM. Keyframes and streams (the AEGP suites) exist
// in After Effects only; AEGP calls need the plug-in id that AEGP registration returned.
#include "plugin/api/EffectExtras.h"

// ---- The suite broker ----

struct PF_BasicSuite {
    // Sets *suite to the table and returns PF_Err_NONE, or returns an error and sets null.
    PF_Err (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    PF_Err (*ReleaseSuite)(const char* name, int32_t version);
};

// ---- Effect suites ----

constexpr const char* kPFHandleSuite = "PF Handle Suite";
constexpr int32_t kPFHandleSuiteVersion2 = 2;
struct PF_HandleSuite2 {
    PF_Handle (*host_new_handle)(uint64_t size);       // zero-filled; null when refused
    void* (*host_lock_handle)(PF_Handle handle);       // null when it cannot be locked
    void (*host_unlock_handle)(PF_Handle handle);
    void (*host_dispose_handle)(PF_Handle handle);
    uint64_t (*host_get_handle_size)(PF_Handle handle);
    PF_Err (*host_resize_handle)(uint64_t new_size, PF_Handle* handle);
};

constexpr const char* kPFPixelFormatSuite = "PF Pixel Format Suite";
constexpr int32_t kPFPixelFormatSuiteVersion1 = 1;
struct PF_PixelFormatSuite1 {
    // Premiere global set-up: the formats the effect renders in, most preferred first.
    PF_Err (*ClearSupportedPixelFormats)(PF_EffectRef effect_ref);
    PF_Err (*AddSupportedPixelFormat)(PF_EffectRef effect_ref, PF_PixelFormat format);
    PF_Err (*GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* format);
};

constexpr const char* kPFWorldSuite = "PF World Suite";
constexpr int32_t kPFWorldSuiteVersion2 = 2;
struct PF_WorldSuite2 {
    PF_Err (*PF_NewWorld)(PF_EffectRef effect_ref, int32_t width, int32_t height, int32_t clear_pixels,
                          PF_PixelFormat format, PF_EffectWorld* world);
    PF_Err (*PF_DisposeWorld)(PF_EffectRef effect_ref, PF_EffectWorld* world);
    PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* format);
};

constexpr const char* kPFUtilitySuite = "PF Utility Suite";
constexpr int32_t kPFUtilitySuiteVersion4 = 4;
struct PF_UtilitySuite4 {
    PF_Err (*EffectWantsCheckedOutFramesToMatchRenderPixelFormat)(PF_EffectRef effect_ref);
};

constexpr const char* kPFTransitionSuite = "PF Transition Suite";
constexpr int32_t kPFTransitionSuiteVersion2 = 2;
struct PF_TransitionSuite2 {
    // Premiere: the layer parameter at this index is the transition's second input.
    PF_Err (*RegisterTransitionInputParam)(PF_EffectRef effect_ref, int32_t index);
};

constexpr const char* kPFParamUtilsSuite = "PF Param Utils Suite";
constexpr int32_t kPFParamUtilsSuiteVersion3 = 3;
struct PF_ParamUtilsSuite3 {
    // Changes a registered parameter's name, ui_flags or flags from a copy of its definition.
    PF_Err (*PF_UpdateParamUI)(PF_EffectRef effect_ref, int32_t index, const PF_ParamDef* def);
};

constexpr const char* kPFAppSuite = "PF AE App Suite";
constexpr int32_t kPFAppSuiteVersion6 = 6;
struct PF_App_Color {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};
struct PF_AppSuite6 {
    PF_Err (*PF_AppGetBgColor)(PF_App_Color* color);
};

// ---- Application information (Premiere) ----

constexpr const char* kPrAppInfoSuite = "MediaCore App Info Suite";
constexpr int32_t kPrAppInfoSuiteVersion3 = 3;
enum : int32_t {
    PrAppInfo_FourCC = 0,   // out: int32_t application code ('PrMr', 'PrEl')
    PrAppInfo_Version = 1,  // out: int32_t major version
};
struct PrAppInfoSuite3 {
    PF_Err (*GetAppInfo)(int32_t what, void* value);
};

// ---- The user's input ----

// Modifier keys and the mouse as the plug-in reads them while a command runs (the platform
// layer of our own for the key state and mouse location the plug-in asks the system for):
// one virtual key's state, and the mouse location in screen points, origin at the bottom left.
constexpr const char* kFxInputStateSuite = "Fx Input State Suite";
constexpr int32_t kFxInputStateSuiteVersion1 = 1;
constexpr uint16_t kFxVirtualKey_Command = 0x37;
constexpr uint16_t kFxVirtualKey_Shift = 0x38;
constexpr uint16_t kFxVirtualKey_Option = 0x3A;
struct FxInputStateSuite1 {
    PF_Err (*IsKeyDown)(uint16_t virtual_key, int32_t* down);
    PF_Err (*GetMouseLocation)(float* x, float* y);
};

// ---- Custom panel drawing ----

struct DRAWBOT_DrawRecord;
struct DRAWBOT_SupplierRecord;
struct DRAWBOT_SurfaceRecord;
struct DRAWBOT_ObjectRecord;
typedef DRAWBOT_DrawRecord* DRAWBOT_DrawRef;
typedef DRAWBOT_SupplierRecord* DRAWBOT_SupplierRef;
typedef DRAWBOT_SurfaceRecord* DRAWBOT_SurfaceRef;
typedef DRAWBOT_ObjectRecord* DRAWBOT_ObjectRef;  // brushes and fonts
typedef DRAWBOT_ObjectRef DRAWBOT_BrushRef;
typedef DRAWBOT_ObjectRef DRAWBOT_FontRef;
typedef uint16_t DRAWBOT_UTF16Char;

struct DRAWBOT_ColorRGBA {
    float red;
    float green;
    float blue;
    float alpha;
};
struct DRAWBOT_RectF32 {
    float left;
    float top;
    float width;
    float height;
};
struct DRAWBOT_PointF32 {
    float x;
    float y;
};

enum : int32_t {
    kDRAWBOT_TextAlignment_Left = 0,
    kDRAWBOT_TextAlignment_Center = 1,
    kDRAWBOT_TextAlignment_Right = 2,
};
enum : int32_t {
    kDRAWBOT_TextTruncation_None = 0,
};

constexpr const char* kPFEffectCustomUISuite = "PF Effect Custom UI Suite";
constexpr int32_t kPFEffectCustomUISuiteVersion1 = 1;
struct PF_EffectCustomUISuite1 {
    PF_Err (*PF_GetDrawingReference)(PF_ContextH context, DRAWBOT_DrawRef* draw_ref);
};

constexpr const char* kDRAWBOT_DrawSuite = "Drawbot Suite";
constexpr int32_t kDRAWBOT_DrawSuiteVersion1 = 1;
struct DRAWBOT_DrawbotSuite1 {
    PF_Err (*GetSupplier)(DRAWBOT_DrawRef draw_ref, DRAWBOT_SupplierRef* supplier);
    PF_Err (*GetSurface)(DRAWBOT_DrawRef draw_ref, DRAWBOT_SurfaceRef* surface);
};

constexpr const char* kDRAWBOT_SupplierSuite = "Drawbot Supplier Suite";
constexpr int32_t kDRAWBOT_SupplierSuiteVersion1 = 1;
struct DRAWBOT_SupplierSuite1 {
    PF_Err (*NewBrush)(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color, DRAWBOT_BrushRef* brush);
    PF_Err (*GetDefaultFontSize)(DRAWBOT_SupplierRef supplier, float* size);
    PF_Err (*NewDefaultFont)(DRAWBOT_SupplierRef supplier, float size, DRAWBOT_FontRef* font);
    PF_Err (*ReleaseObject)(DRAWBOT_ObjectRef object);
};

constexpr const char* kDRAWBOT_SurfaceSuite = "Drawbot Surface Suite";
constexpr int32_t kDRAWBOT_SurfaceSuiteVersion1 = 1;
struct DRAWBOT_SurfaceSuite1 {
    PF_Err (*PaintRect)(DRAWBOT_SurfaceRef surface, const DRAWBOT_ColorRGBA* color, const DRAWBOT_RectF32* rect);
    // text: zero-terminated; origin: the baseline point that `alignment` refers to.
    PF_Err (*DrawString)(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_FontRef font,
                         const DRAWBOT_UTF16Char* text, const DRAWBOT_PointF32* origin, int32_t alignment,
                         int32_t truncation, float truncation_width);
};

// ---- AEGP: projects, layers, streams and keyframes (After Effects) ----

typedef int32_t AEGP_PluginID;
typedef uint32_t AEGP_LayerIDVal;
struct AEGP_EffectRecord;
struct AEGP_StreamRecord;
struct AEGP_LayerRecord;
struct AEGP_CompRecord;
typedef AEGP_EffectRecord* AEGP_EffectRefH;
typedef AEGP_StreamRecord* AEGP_StreamRefH;
typedef AEGP_LayerRecord* AEGP_LayerH;
typedef AEGP_CompRecord* AEGP_CompH;

// Time of layer calls: in the layer's own time or the composition's.
enum : int32_t {
    AEGP_LTimeMode_LayerTime = 0,
    AEGP_LTimeMode_CompTime = 1,
};

// A stream's value: up to four components, read by the parameter type.
//   float slider, check box, pop-up: value[0]; angle: value[0] degrees;
//   point: value[0], value[1] pixels; colour: value[0..3] alpha, red, green, blue from 0 to 1;
//   layer: layer_id (0 for none).
struct AEGP_StreamValue {
    AEGP_StreamRefH streamH;
    double value[4];
    AEGP_LayerIDVal layer_id;
};

typedef int32_t AEGP_KeyframeInterpolationType;
enum : AEGP_KeyframeInterpolationType {
    AEGP_KeyInterp_NONE = 0,
    AEGP_KeyInterp_LINEAR = 1,
    AEGP_KeyInterp_BEZIER = 2,
    AEGP_KeyInterp_HOLD = 3,
};

// Temporal ease of one side of a keyframe: speed in value units per second, influence as the
// fraction (0 to 1) of the segment's duration that the handle reaches.
struct AEGP_KeyframeEase {
    double speed;
    double influence;
};

enum : int32_t {
    AEGP_DynStreamFlag_HIDDEN = 2,
};

constexpr const char* kAEGPUtilitySuite = "AEGP Utility Suite";
constexpr int32_t kAEGPUtilitySuiteVersion7 = 7;
struct AEGP_UtilitySuite7 {
    PF_Err (*AEGP_RegisterWithAEGP)(void* global_refcon, const char* plugin_name, AEGP_PluginID* plugin_id);
};

constexpr const char* kAEGPPFInterfaceSuite = "AEGP PF Interface Suite";
constexpr int32_t kAEGPPFInterfaceSuiteVersion1 = 1;
struct AEGP_PFInterfaceSuite1 {
    PF_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID plugin_id, PF_EffectRef effect_ref, AEGP_EffectRefH* effect);
    PF_Err (*AEGP_GetEffectLayer)(PF_EffectRef effect_ref, AEGP_LayerH* layer);
};

constexpr const char* kAEGPEffectSuite = "AEGP Effect Suite";
constexpr int32_t kAEGPEffectSuiteVersion2 = 2;
struct AEGP_EffectSuite2 {
    PF_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effect);
};

// Versions 7 and 9 are the same table.
constexpr const char* kAEGPStreamSuite = "AEGP Stream Suite";
constexpr int32_t kAEGPStreamSuiteVersion7 = 7;
constexpr int32_t kAEGPStreamSuiteVersion9 = 9;
struct AEGP_StreamSuite {
    // The stream of an effect parameter (host index).
    PF_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID plugin_id, AEGP_EffectRefH effect, int32_t index,
                                             AEGP_StreamRefH* stream);
    PF_Err (*AEGP_DisposeStream)(AEGP_StreamRefH stream);
    // The value at a time; without keyframes the static value.
    PF_Err (*AEGP_GetNewStreamValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH stream, int32_t time_mode,
                                     const A_Time* time, int32_t pre_expression, AEGP_StreamValue* value);
    PF_Err (*AEGP_DisposeStreamValue)(AEGP_StreamValue* value);
    // Sets the static value; refused while the stream has keyframes.
    PF_Err (*AEGP_SetStreamValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH stream, AEGP_StreamValue* value);
    PF_Err (*AEGP_GetStreamValueDimensionality)(AEGP_StreamRefH stream, int16_t* dimensions);
};

constexpr const char* kAEGPDynamicStreamSuite = "AEGP Dynamic Stream Suite";
constexpr int32_t kAEGPDynamicStreamSuiteVersion2 = 2;
struct AEGP_DynamicStreamSuite2 {
    PF_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH stream, int32_t flag, int32_t undoable, int32_t set);
};

// Versions 10, 11 and 13 are the same table. Layer in points and durations come in the
// layer's own time scale; convert them before comparing with the input data's times.
constexpr const char* kAEGPLayerSuite = "AEGP Layer Suite";
constexpr int32_t kAEGPLayerSuiteVersion10 = 10;
constexpr int32_t kAEGPLayerSuiteVersion11 = 11;
constexpr int32_t kAEGPLayerSuiteVersion13 = 13;
struct AEGP_LayerSuite {
    PF_Err (*AEGP_GetLayerInPoint)(AEGP_LayerH layer, int32_t time_mode, A_Time* in_point);
    PF_Err (*AEGP_GetLayerDuration)(AEGP_LayerH layer, int32_t time_mode, A_Time* duration);
    PF_Err (*AEGP_GetLayerParentComp)(AEGP_LayerH layer, AEGP_CompH* comp);
    PF_Err (*AEGP_GetLayerFromLayerID)(AEGP_CompH comp, AEGP_LayerIDVal id, AEGP_LayerH* layer);
    PF_Err (*AEGP_ConvertCompToLayerTime)(AEGP_LayerH layer, const A_Time* comp_time, A_Time* layer_time);
};

constexpr const char* kAEGPKeyframeSuite = "AEGP Keyframe Suite";
constexpr int32_t kAEGPKeyframeSuiteVersion3 = 3;
struct AEGP_KeyframeSuite3 {
    // Keyframe times are in the input data's time scale.
    PF_Err (*AEGP_GetStreamNumKFs)(AEGP_StreamRefH stream, int32_t* count);
    PF_Err (*AEGP_GetKeyframeTime)(AEGP_StreamRefH stream, int32_t index, int32_t time_mode, A_Time* time);
    // Inserts a keyframe holding the stream's value at that time (or replaces the one there);
    // *index receives its position in time order.
    PF_Err (*AEGP_InsertKeyframe)(AEGP_StreamRefH stream, int32_t time_mode, const A_Time* time, int32_t* index);
    PF_Err (*AEGP_DeleteKeyframe)(AEGP_StreamRefH stream, int32_t index);
    PF_Err (*AEGP_GetNewKeyframeValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH stream, int32_t index,
                                       AEGP_StreamValue* value);
    PF_Err (*AEGP_SetKeyframeValue)(AEGP_StreamRefH stream, int32_t index, const AEGP_StreamValue* value);
    PF_Err (*AEGP_SetKeyframeInterpolation)(AEGP_StreamRefH stream, int32_t index,
                                            AEGP_KeyframeInterpolationType in_type,
                                            AEGP_KeyframeInterpolationType out_type);
    PF_Err (*AEGP_SetKeyframeTemporalEase)(AEGP_StreamRefH stream, int32_t index, int32_t dimension,
                                           const AEGP_KeyframeEase* in_ease, const AEGP_KeyframeEase* out_ease);
};

// ---- Alerts ----

// A message box the plug-in shows the user (the about box, alerts): the host shows the text
// and returns when the user has closed it. Hosts without it leave the plug-in to report the
// text on its standard error.
constexpr const char* kFxAlertSuite = "Fx Alert Suite";
constexpr int32_t kFxAlertSuiteVersion1 = 1;
struct FxAlertSuite1 {
    PF_Err (*ShowAlert)(const char* text);
};
