#pragma once
// The per-instance record the host keeps in the instance's sequence-data handle and saves with
// the project in its flattened form, so its layout is fixed (little-endian, pinned below): a
// 324-byte head in every build, followed in the 3D and browser builds by the stored effect
// block and in the browser builds by the library name (FxSequenceSize of the build's kind).
// Sequence set-up creates it; re-set-up, flatten and get-flattened copy at most the build's
// size of an old record (which may be shorter, or longer when another build appended more)
// into a fresh one.
#include "plugin/FxBuilds.h"
#include "plugin/api/EffectApi.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct my_sequence_data {
    int32_t valid;            // 1 when created with the resource loaded, and in every copy
    int32_t fxtype;           // the global data's effect type at creation
    int32_t zero8;
    int32_t labels;           // 1 once the parameter panel was refreshed; cleared by flatten
    int32_t zero16;
    uint32_t progress;        // the global data's progress parameter index at creation
    uint8_t presetItems[8];   // pop-up item last chosen with the n-th preset button (slot 0 unused)
    uint8_t zero32[32];
    char tarle[260];          // the chosen gradient map's path or reference text
};

static_assert(sizeof(my_sequence_data) == FX_SEQUENCE_HEAD_SIZE);
static_assert(offsetof(my_sequence_data, fxtype) == 4);
static_assert(offsetof(my_sequence_data, labels) == 12);
static_assert(offsetof(my_sequence_data, progress) == 20);
static_assert(offsetof(my_sequence_data, presetItems) == 24);
static_assert(offsetof(my_sequence_data, tarle) == 64);

// The initial library name of the browser builds' sequence data.
extern const char* const lpFxB;

// PF_Cmd_SEQUENCE_SETUP: a fresh record of the build's size; with the resource loaded, the
// stored effect block starts as the resource block and the library name as lpFxB (replacing, through SequenceSetdown, one the instance
// already has). 0, or 4 when the handle cannot be had; a record that cannot be locked is
// disposed again and the command fails with 4 rather than leaving the instance without data.
PF_Err SequenceSetup(PF_InData* in_data, PF_OutData* out_data);
// PF_Cmd_SEQUENCE_SETDOWN: disposes the record; the global front keeps its renderers for the
// other instances.
PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* out_data);

enum class FxSequenceCopy { resetup, flatten, getFlattened };
// Re-set-up, flatten and get-flattened: a fresh copy of the build's size of the old record with the
// valid flag set (flatten also clears the labels flag). Flatten and get-flattened answer 512
// when there is no record or no copy can be made (nothing is saved as if it had been);
// re-set-up then keeps the old record and answers 0. Flatten and re-set-up replace the old
// handle, get-flattened leaves it with the instance. A saved record shorter than the build's
// (an empty one included) comes back from re-set-up as a full record, its bytes then zeros, so
// no later command reads or writes past the handle; flatten and get-flattened of an empty
// record change nothing.
PF_Err SequenceCopy(PF_InData* in_data, PF_OutData* out_data, FxSequenceCopy kind);

// The text of a record's gradient-map field: up to its first NUL, or all 260 characters when a
// saved project filled the field without one. Every reader of the field goes through this.
std::string FxTarleText(const my_sequence_data& record);

// The instance's gradient-map reference (FxTarleText of its record); "" without a record.
std::string FxTarleReference(const PF_InData* in_data);
// Stores the reference, cut to 259 characters and NUL-terminated; false without a record.
bool FxSetTarleReference(const PF_InData* in_data, const std::string& reference);
