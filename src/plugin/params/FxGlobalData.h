#pragma once
// The plug-in's per-process global data (the host's global data handle) and the record it
// keeps for every host parameter that the effect description adds. The global set-up
// allocates the block zero-filled; parameter definition fills the records through
// SetParamInfo; parameter reading, the command dispatch and preset loading look a host
// parameter up through its record. Both layouts are fixed byte for byte and pinned below.
#include <cstddef>
#include <cstdint>

// One host parameter as the effect description added it; record k describes host index k + 5.
struct my_param_data {
    uint32_t type;        // host parameter type: 3 angle, 4 check box, 5 colour, 6 point, 7 pop-up,
                          // 10 float slider, 13 group start, 14 group end, 15 button
    uint32_t index;       // host parameter index
    uint32_t id;          // host parameter id: 16 "Progress", 17 progress pop-up, else
                          // 16 x effect parameter index + control code (32 main control, ...)
    uint32_t fxindex;     // index of the parameter in the effect description (0 for the fixed ones)
    uint32_t reserved;    // written 0
    uint32_t topics;      // topic groups opened so far
    uint32_t group;       // id of the enclosing topic group start, 0 outside a group
    uint32_t flags;       // FX_RECORD_* bits below
    int32_t used;         // 1 for a record in use
    uint8_t zero1[28];
    char text[260];       // folder of a section preset pop-up's list, else empty
    uint8_t zero2[188];
};

// Bits of a record's flags.
constexpr uint32_t FX_RECORD_PRESETS = 0x1;             // a preset pop-up or button; its text is the folder
constexpr uint32_t FX_RECORD_PROGRESS = 0x10;           // a progress control
constexpr uint32_t FX_RECORD_MAIN_PROGRESS = 0x20;      // the effect's slider whose control is "main_progress"
constexpr uint32_t FX_RECORD_PROGRESS_SLIDER = 0x40;    // the fixed "Progress" slider
constexpr uint32_t FX_RECORD_PROGRESS_PRESETS = 0x80;   // the fixed progress-preset pop-up
constexpr uint32_t FX_RECORD_PROGRESS_ANY = 0xF0;       // any of the four above
constexpr uint32_t FX_RECORD_RANGE_SLIDER = 0x100;      // its keyframes give a preset's range
constexpr uint32_t FX_RECORD_TARLE_BUTTON = 0x200;      // the gradient-map chooser button
constexpr uint32_t FX_RECORD_DISPATCHED = 0x10000;      // acted on by the command dispatch (hidden
                                                        // from the panel on its first refresh)

constexpr unsigned FX_PARAM_RECORDS = 128;
constexpr unsigned FX_PARAM_TEXT_MAX = 259;  // characters kept in the record's text
// Host index of the first parameter that the effect description adds.
constexpr unsigned FX_FIRST_EFFECT_PARAM = 5;

struct my_global_data {
    int32_t loaded;           // 1 after global set-up; then whether the resource effect loaded
    int32_t aegpid;           // the plug-in's AEGP plug-in id (After Effects; 0 elsewhere)
    uint32_t numparams;       // host parameters added by the effect description (records in use)
    int32_t elements;         // Premiere Elements: 0 other hosts, 1 version 11 or older, 2 newer
    uint32_t progress;        // host index of the transition progress parameter, 0 none
    uint32_t fxtype;          // effect type: the resource block's header word at 16
    int32_t host;             // host profile: 1 Premiere Pro, 2 After Effects
    uint8_t zero[36];
    unsigned char block[65536];       // the resource effect's instance block (template of UpdateData)
    char description[65536];          // its description text, inflated, NUL-terminated
    my_param_data params[FX_PARAM_RECORDS];
    char tarlefolder[260];            // gradient-map preset sub-folder
};

static_assert(sizeof(my_param_data) == 512);
static_assert(offsetof(my_param_data, type) == 0);
static_assert(offsetof(my_param_data, index) == 4);
static_assert(offsetof(my_param_data, id) == 8);
static_assert(offsetof(my_param_data, fxindex) == 12);
static_assert(offsetof(my_param_data, reserved) == 16);
static_assert(offsetof(my_param_data, topics) == 20);
static_assert(offsetof(my_param_data, group) == 24);
static_assert(offsetof(my_param_data, flags) == 28);
static_assert(offsetof(my_param_data, used) == 32);
static_assert(offsetof(my_param_data, text) == 64);
static_assert(offsetof(my_param_data, zero2) == 324);

static_assert(sizeof(my_global_data) == 196932);
static_assert(offsetof(my_global_data, aegpid) == 4);
static_assert(offsetof(my_global_data, numparams) == 8);
static_assert(offsetof(my_global_data, elements) == 12);
static_assert(offsetof(my_global_data, progress) == 16);
static_assert(offsetof(my_global_data, fxtype) == 20);
static_assert(offsetof(my_global_data, host) == 24);
static_assert(offsetof(my_global_data, block) == 64);
static_assert(offsetof(my_global_data, description) == 65600);
static_assert(offsetof(my_global_data, params) == 131136);
static_assert(offsetof(my_global_data, tarlefolder) == 196672);

// Fills a record: bytes 36 to 511 cleared, the nine numbers stored in the record's field
// order, then the text (cut to 259 characters) when it is not empty. 0 for a null record.
int SetParamInfo(my_param_data* record, uint32_t type, uint32_t index, uint32_t id, uint32_t fxindex,
    uint32_t reserved, uint32_t topics, uint32_t group, int32_t used, uint32_t flags, const char* text);
