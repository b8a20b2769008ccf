#pragma once
// Parameter definitions: what the plug-in registers with `add_param` at parameter set-up, what
// the host passes in the parameter array of render and user-interface commands, and what
// `checkout_param` returns for a parameter at any time. A plug-in clears a definition to zero
// before filling it; the host copies definitions in and out, so a definition never owns memory
// (texts it points to must outlive the call that hands them over).
#include "plugin/api/EffectWorld.h"

// `param_type`: the parameter kinds the plug-ins use.
typedef int32_t PF_ParamType;
enum : PF_ParamType {
    PF_Param_LAYER = 0,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_ARBITRARY_DATA = 11,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15,
};

// `flags`.
enum : int32_t {
    PF_ParamFlag_CANNOT_TIME_VARY = 2,  // no keyframes: one static value
    PF_ParamFlag_START_COLLAPSED = 32,  // a group start shown closed
    PF_ParamFlag_SUPERVISE = 64,        // every change is sent as PF_Cmd_USER_CHANGED_PARAM
};

// `ui_flags`.
enum : int32_t {
    PF_PUI_CONTROL = 2,             // the plug-in draws the control (custom panel)
    PF_PUI_DISABLED = 0x20,
    PF_PUI_DONT_ERASE_CONTROL = 128,
    PF_PUI_INVISIBLE = 512,
};

// `uu.change_flags`: set by the plug-in on a parameter of the array to hand a new value back.
enum : int32_t {
    PF_ChangeFlag_CHANGED_VALUE = 1,
};

// Float slider `display_flags`.
enum : int16_t {
    PF_ValueDisplayFlag_NONE = 0,
    PF_ValueDisplayFlag_PERCENT = 1,
};

// Layer parameter defaults.
enum : int32_t {
    PF_LayerDefault_MYSELF = -1,
    PF_LayerDefault_NONE = 0,
};

constexpr int PF_MAX_EFFECT_PARAM_NAME_LEN = 31;  // the name field holds 31 characters and a NUL

struct PF_LayerParam {
    PF_LayerDef world;        // checked-out pixels; data is null when the layer is empty
    int32_t default_layer;    // PF_LayerDefault_*
};

struct PF_AngleParam {
    PF_Fixed value;           // degrees, 16.16
    PF_Fixed default_value;
};

struct PF_CheckboxParam {
    int32_t value;            // 0 or 1
    int32_t default_value;
    const char* label;        // the box's own caption
};

struct PF_ColorParam {
    PF_Pixel value;
    PF_Pixel default_value;
};

struct PF_PointParam {
    PF_Fixed x_value;         // pixels, 16.16, in the layer's full-resolution coordinates
    PF_Fixed y_value;
    PF_Fixed x_default;       // percent of the layer, 16.16
    PF_Fixed y_default;
    int32_t restrict_bounds;  // 1: the user cannot move the point off the layer
};

struct PF_PopupParam {
    int32_t value;            // 1-based
    int32_t num_choices;
    int32_t default_value;
    const char* choices;      // items separated by '|'; "(-" is a separator line
};

struct PF_FloatSliderParam {
    double value;
    float valid_min;
    float valid_max;
    float slider_min;
    float slider_max;
    float default_value;
    float curve_tolerance;
    int16_t precision;        // decimals shown
    int16_t display_flags;    // PF_ValueDisplayFlag_*
};

// The value of an arbitrary-data parameter lives in a host handle that the plug-in creates and
// interprets through PF_Cmd_ARBITRARY_CALLBACK.
typedef PF_Handle PF_ArbitraryH;
struct PF_ArbitraryParam {
    int32_t id;               // handed back with every arbitrary-data call
    PF_ArbitraryH value;
    PF_ArbitraryH default_value;
    uint64_t refcon;          // handed back with every arbitrary-data call
};

struct PF_ButtonParam {
    const char* label;
};

union PF_ParamDefUnion {
    PF_LayerParam layer;
    PF_AngleParam angle;
    PF_CheckboxParam checkbox;
    PF_ColorParam color;
    PF_PointParam point;
    PF_PopupParam popup;
    PF_FloatSliderParam slider;
    PF_ArbitraryParam arb;
    PF_ButtonParam button;
};

struct PF_ParamDef {
    union {
        int32_t id;           // at registration: the parameter's id, kept with saved projects
        int32_t change_flags; // in the parameter array: PF_ChangeFlag_*
    } uu;
    PF_ParamType param_type;
    int32_t ui_flags;         // PF_PUI_*
    int16_t ui_width;         // custom panel size (PF_PUI_CONTROL)
    int16_t ui_height;
    int32_t flags;            // PF_ParamFlag_*
    char name[32];
    PF_ParamDefUnion u;
};

typedef PF_ParamDef* PF_ParamDefPtr;
typedef PF_ParamDef** PF_ParamList;
