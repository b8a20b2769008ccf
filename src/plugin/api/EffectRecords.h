#pragma once
// The records of every entry-point call: what the host tells the plug-in (PF_InData, with the
// interaction and utility callbacks and the suite broker) and what the plug-in answers
// (PF_OutData). The host owns both; the plug-in reads the input and writes the fields of the
// output that the command concerns.
#include "plugin/api/EffectParams.h"

struct PF_BasicSuite;
struct PF_CustomUIInfo;

// Interaction callbacks (`in_data->inter`). Each takes the instance's `effect_ref`.
struct PF_InteractCallbacks {
    // A parameter's definition and value at a time (time_step and time_scale as the input
    // data's). Layers come with their pixels; every check-out is checked in again.
    PF_Err (*checkout_param)(PF_EffectRef effect_ref, int32_t index, int32_t what_time, int32_t time_step,
                             uint32_t time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_EffectRef effect_ref, PF_ParamDef* param);
    // Parameter set-up only: appends a parameter (index -1) from a filled definition; the host
    // copies the definition and the texts it points to.
    PF_Err (*add_param)(PF_EffectRef effect_ref, int32_t index, const PF_ParamDef* def);
    // Parameter set-up only: announces the custom panel's events.
    PF_Err (*register_ui)(PF_EffectRef effect_ref, const PF_CustomUIInfo* info);
    // Whether the user wants the plug-in to stop what it is doing: PF_Interrupt_CANCEL then,
    // else PF_Err_NONE. The plug-in asks it while it waits on the host's thread (for a helper
    // program the user answers) and stops waiting when the host says so.
    PF_Err (*abort)(PF_EffectRef effect_ref);
};

// Text callbacks (`utils->ansi`).
struct PF_AnsiCallbacks {
    char* (*strcpy)(char* destination, const char* source);
};

// Utility callbacks (`in_data->utils`).
struct PF_UtilCallbacks {
    PF_AnsiCallbacks ansi;
    PF_Handle (*new_handle)(uint64_t size);         // zero-filled; null when refused
    void* (*lock_handle)(PF_Handle handle);         // null when it cannot be locked
    void (*unlock_handle)(PF_Handle handle);
    void (*dispose_handle)(PF_Handle handle);
    uint64_t (*get_handle_size)(PF_Handle handle);
    // Copies a world into another, scaling when the rectangles (whole worlds when null) differ
    // in size and converting between pixel formats.
    PF_Err (*copy)(PF_EffectRef effect_ref, PF_EffectWorld* source, PF_EffectWorld* destination,
                   const PF_LRect* source_rect, const PF_LRect* destination_rect);
    // Fills a rectangle (the whole world when null) with a colour (transparent black when null).
    PF_Err (*fill)(PF_EffectRef effect_ref, const PF_Pixel* color, const PF_LRect* rect, PF_EffectWorld* world);
};

// `field`: which rows a Premiere render covers.
enum : int32_t {
    PF_Field_FRAME = 0,
    PF_Field_UPPER = 1,
    PF_Field_LOWER = 2,
};

struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_EffectRef effect_ref;
    int32_t appl_id;              // 'PrMr' in Premiere (also Premiere Elements)
    int32_t num_params;           // parameters of the instance, the input layer included
    int32_t current_time;         // all times over time_scale
    int32_t time_step;
    int32_t total_time;
    int32_t local_time_step;
    uint32_t time_scale;
    int32_t field;                // PF_Field_*
    int32_t width;                // the input layer's size
    int32_t height;
    PF_LRect extent_hint;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_BasicSuite* pica_basicP;   // acquires the host's suites by name and version
};

constexpr int PF_MAX_RETURN_MSG = 256;

struct PF_OutData {
    uint32_t my_version;          // PF_VersionWord
    PF_Handle global_data;
    int32_t num_params;           // parameter set-up: the input layer included
    PF_Handle sequence_data;
    uint32_t out_flags;           // PF_OutFlag_*
    uint32_t out_flags2;          // PF_OutFlag2_*
    char return_msg[PF_MAX_RETURN_MSG];  // shown with PF_OutFlag_DISPLAY_ERROR_MESSAGE
};
