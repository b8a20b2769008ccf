#pragma once
// The records a command passes as its `extra` pointer: the changed parameter, a custom panel
// event, an arbitrary-data call, and the two smart-render steps with their callbacks.
#include "plugin/api/EffectRecords.h"

// PF_Cmd_USER_CHANGED_PARAM.
struct PF_UserChangedParamExtra {
    int32_t param_index;
};

// ---- Custom panel (PF_Cmd_EVENT) ----

// register_ui `events`: where the plug-in draws its own controls.
enum : int32_t {
    PF_CustomEFlag_EFFECT = 4,  // the effect-controls window
};

struct PF_CustomUIInfo {
    int32_t events;             // PF_CustomEFlag_*
    int32_t comp_ui_width;
    int32_t comp_ui_height;
    int32_t comp_ui_alignment;
    int32_t layer_ui_width;
    int32_t layer_ui_height;
    int32_t layer_ui_alignment;
    int32_t preview_ui_width;
    int32_t preview_ui_height;
    int32_t preview_ui_alignment;
};

typedef int32_t PF_EventType;
enum : PF_EventType {
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAG = 3,
    PF_Event_DRAW = 4,
    PF_Event_ADJUST_CURSOR = 9,
};

// Area of the effect-controls window an event lies in.
enum : int32_t {
    PF_EA_NONE = 0,
    PF_EA_PARAM_TITLE = 1,
    PF_EA_CONTROL = 2,
};

// `evt_out_flags`.
enum : int32_t {
    PF_EO_HANDLED_EVENT = 1,
    PF_EO_UPDATE_NOW = 8,
};

// Modifier keys of a click (`modifiers`).
enum : int32_t {
    PF_Mod_SHIFT_KEY = 0x200,
    PF_Mod_CMD_CTRL_KEY = 0x100,
    PF_Mod_OPT_ALT_KEY = 0x800,
};

// Cursor codes for `set_cursor`.
enum : int32_t {
    PF_Cursor_NONE = 0,
    PF_Cursor_FINGER_POINTER = 23,
};

// The drawing context of an event: handed to the custom UI suite for a drawing reference.
struct PF_ContextRecord;
typedef PF_ContextRecord* PF_ContextH;

struct PF_EffectWindowInfo {
    int32_t index;              // the parameter whose panel the event concerns
    int32_t area;               // PF_EA_*
    PF_LRect current_frame;     // the panel's frame in window coordinates
};

struct PF_DoClickEventInfo {
    uint32_t when;
    int32_t modifiers;          // PF_Mod_*
    PF_Point screen_point;      // the mouse, in the same coordinates as current_frame
    int32_t num_clicks;
    int32_t send_drag;          // a click handler sets 1 to receive the drag events that follow
    int32_t last_time;          // drag: 1 on the event of the mouse release
    int64_t continue_refcon[4]; // kept by the host from the click through its drags
};

struct PF_DrawEventInfo {
    PF_LRect update_rect;
    int32_t depth;
};

struct PF_AdjustCursorEventInfo {
    PF_Point screen_point;
    int32_t modifiers;
    int32_t set_cursor;         // PF_Cursor_*; left at PF_Cursor_NONE keeps the host's cursor
};

struct PF_EventExtra {
    PF_ContextH contextH;
    PF_EventType e_type;
    PF_EffectWindowInfo effect_win;
    union {
        PF_DoClickEventInfo do_click;  // PF_Event_DO_CLICK and PF_Event_DRAG
        PF_DrawEventInfo draw;
        PF_AdjustCursorEventInfo adjust_cursor;
    } u;
    int32_t evt_out_flags;      // PF_EO_*
};

// ---- Arbitrary data (PF_Cmd_ARBITRARY_CALLBACK) ----

enum : int32_t {
    PF_Arbitrary_NEW_FUNC = 0,
    PF_Arbitrary_DISPOSE_FUNC = 1,
    PF_Arbitrary_COPY_FUNC = 2,
    PF_Arbitrary_FLAT_SIZE_FUNC = 3,
    PF_Arbitrary_FLATTEN_FUNC = 4,
    PF_Arbitrary_UNFLATTEN_FUNC = 5,
    PF_Arbitrary_INTERP_FUNC = 6,
    PF_Arbitrary_COMPARE_FUNC = 7,
    PF_Arbitrary_PRINT_SIZE_FUNC = 8,
    PF_Arbitrary_PRINT_FUNC = 9,
    PF_Arbitrary_SCAN_FUNC = 10,
};

enum : int32_t {
    PF_ArbCompare_EQUAL = 0,
    PF_ArbCompare_LESS = 1,
    PF_ArbCompare_MORE = 2,
    PF_ArbCompare_NOT_EQUAL = 3,
};

// One arbitrary-data call: `which_function` picks the member of `u` that holds its arguments.
// "Slots" are host variables the plug-in stores a new value handle into.
struct PF_ArbParamsExtra {
    int32_t which_function;
    int32_t id;                 // the parameter's arbitrary-data id
    union {
        struct { uint64_t refcon; PF_ArbitraryH* value_slot; } new_func;
        struct { uint64_t refcon; PF_ArbitraryH value; } dispose_func;
        struct { uint64_t refcon; PF_ArbitraryH source; PF_ArbitraryH* destination_slot; } copy_func;
        struct { uint64_t refcon; PF_ArbitraryH value; uint32_t* flat_size; } flat_size_func;
        struct { uint64_t refcon; PF_ArbitraryH value; uint32_t buffer_size; void* flat_data; } flatten_func;
        struct { uint64_t refcon; uint32_t buffer_size; const void* flat_data; PF_ArbitraryH* value_slot; } unflatten_func;
        struct {
            uint64_t refcon;
            PF_ArbitraryH left;
            PF_ArbitraryH right;
            double t;
            PF_ArbitraryH* result_slot;
        } interp_func;
        struct { uint64_t refcon; PF_ArbitraryH first; PF_ArbitraryH second; int32_t* result; } compare_func;
        struct { uint64_t refcon; PF_ArbitraryH value; uint32_t* print_size; } print_size_func;
        struct {
            uint64_t refcon;
            int32_t print_flags;
            PF_ArbitraryH value;
            uint32_t buffer_size;
            char* buffer;
        } print_func;
        struct { uint64_t refcon; const char* text; uint32_t size; PF_ArbitraryH* value_slot; } scan_func;
    } u;
};

// ---- Smart rendering (PF_Cmd_SMART_PRE_RENDER, PF_Cmd_SMART_RENDER) ----

// What the host asks the effect to render, and what the effect asks of an input layer.
struct PF_RenderRequest {
    PF_LRect rect;
    int32_t field;
    uint32_t channel_mask;
    int32_t preserve_rgb_of_zero_alpha;
};

// What a pre-render check-out of an input layer yields.
struct PF_CheckoutResult {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_RationalScale par;
    int32_t solid;
    int32_t ref_width;          // the layer's own size; 0 for an empty layer
    int32_t ref_height;
};

enum : int32_t {
    PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS = 1,
};

struct PF_PreRenderInput {
    PF_RenderRequest output_request;
    int32_t bitdepth;           // 8, 16 or 32
};

struct PF_PreRenderOutput {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    int32_t solid;
    int32_t flags;              // PF_RenderOutputFlag_*
};

struct PF_PreRenderCallbacks {
    // Asks for an input layer (parameter index) under a check-out id that the smart render
    // then uses to fetch its pixels.
    PF_Err (*checkout_layer)(PF_EffectRef effect_ref, int32_t index, int32_t checkout_id,
                             const PF_RenderRequest* request, int32_t what_time, int32_t time_step,
                             uint32_t time_scale, PF_CheckoutResult* result);
};

struct PF_PreRenderExtra {
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    PF_PreRenderCallbacks* cb;
};

struct PF_SmartRenderInput {
    PF_RenderRequest output_request;
    int32_t bitdepth;
};

struct PF_SmartRenderCallbacks {
    // The pixels of a layer checked out at pre-render; null world for an empty layer.
    PF_Err (*checkout_layer_pixels)(PF_EffectRef effect_ref, int32_t checkout_id, PF_EffectWorld** pixels);
    PF_Err (*checkin_layer_pixels)(PF_EffectRef effect_ref, int32_t checkout_id);
    PF_Err (*checkout_output)(PF_EffectRef effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra {
    PF_SmartRenderInput* input;
    PF_SmartRenderCallbacks* cb;
};
