#pragma once
// Basic types of the host effect interface: error numbers, host time, fixed point, rectangles,
// four-character codes and the opaque host objects (handles, the effect reference).
// The names and numbers are the host's; the layouts are our own: plug-ins and the simulated
// host (tools/fxhost) are always built from these same headers, so no foreign ABI applies.
#include <cstdint>

typedef int32_t PF_Err;

// Host error numbers: the result of every entry-point command and of most host calls.
enum : PF_Err {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    // Also what a missing host suite yields.
    PF_Err_BAD_CALLBACK_PARAM = 516,
    // The user asked the plug-in to stop (the abort callback's answer).
    PF_Interrupt_CANCEL = 517,
};

// 16.16 signed fixed point (angles in degrees, point coordinates in pixels).
typedef int32_t PF_Fixed;
constexpr PF_Fixed PF_FIXED_ONE = 0x10000;

// A ratio such as a downsample factor or a pixel aspect: num / den.
struct PF_RationalScale {
    int32_t num;
    uint32_t den;
};

// Host time: value / scale seconds.
struct A_Time {
    int32_t value;
    uint32_t scale;
};

// A rectangle of pixels: left and top inside, right and bottom just outside. Empty when
// left >= right or top >= bottom.
struct PF_LRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct PF_Point {
    int32_t x;
    int32_t y;
};

// Application codes (`appl_id`, the application-info suite): the first character in the
// highest byte, so 'PrMr' reads 0x50724D72.
constexpr int32_t PF_AppCode(const char (&code)[5])
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(code[3])));
}
constexpr int32_t PF_APPL_ID_PREMIERE = PF_AppCode("PrMr");         // 0x50724D72
constexpr int32_t PF_APPL_ID_PREMIERE_ELEMENTS = PF_AppCode("PrEl"); // 0x5072456C, app-info suite only
// Our simulated After Effects announces itself with this code; the plug-in treats every code
// other than 'PrMr' as After Effects.
constexpr int32_t PF_APPL_ID_AFTER_EFFECTS = PF_AppCode("FxAE");
static_assert(PF_APPL_ID_PREMIERE == 0x50724D72);
static_assert(PF_APPL_ID_PREMIERE_ELEMENTS == 0x5072456C);

// A block of host memory: created, locked, unlocked, resized and disposed only through the host
// (the handle suite or the utility callbacks). Opaque to plug-ins.
struct PF_HandleRecord;
typedef PF_HandleRecord* PF_Handle;

// The host's reference to one effect instance, passed back with every host call.
struct PF_EffectRefRecord;
typedef PF_EffectRefRecord* PF_EffectRef;
