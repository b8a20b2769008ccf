#pragma once
// The value of the "Presets" arbitrary-data parameter (host parameter 1, where the plug-in
// draws its preset panel). The host keeps an 8-byte opaque word for it in a host handle and
// asks the plug-in, through PF_Cmd_ARBITRARY_CALLBACK, to create, copy, flatten, compare,
// print and scan it. Nothing else in the plug-in reads the value. The print form is one
// letter 'A' + nibble per 4 bits (low nibble first): 16 letters and a NUL, so every byte scans
// back; the 15-letter form of a 16-byte buffer scans back with byte 7's high nibble 0. A value
// handle is read only as far as it reaches (zeros after), however short the host made it.
#include "plugin/api/EffectApi.h"

#include <cstdint>

constexpr uint32_t FX_ARB_SIZE = 8;
// The print size announced to the host: 16 letters and a NUL. Print and scan take 16 bytes.
constexpr uint32_t FX_ARB_PRINT_SIZE = 17;
constexpr uint32_t FX_ARB_MIN_TEXT = 16;
// The reference value the "Presets" parameter is registered with: "QIV" and NULs.
constexpr uint64_t FX_ARB_REFCON = 0x564951;

// Creates a zero value in the slot: 0, or 4 (nothing stored) when the handle cannot be had.
PF_Err CreateDefaultArb(PF_InData* in_data, PF_OutData* out_data, PF_ArbitraryH* slot);
// Copies the source value into the destination handle: 0 (also when either is missing), 4
// when a handle cannot be locked.
PF_Err Arb_Copy(PF_InData* in_data, PF_OutData* out_data, const PF_ArbitraryH* source, PF_ArbitraryH* destination);
// The result becomes a copy of the right-hand value, whatever t is.
PF_Err Arb_Interpolate(PF_InData* in_data, PF_OutData* out_data, double t, const PF_ArbitraryH* left,
    const PF_ArbitraryH* right, PF_ArbitraryH* result);
// PF_ArbCompare_EQUAL or PF_ArbCompare_NOT_EQUAL; two missing values are equal, a missing and
// a present one differ. 514 when a handle cannot be locked.
PF_Err Arb_Compare(PF_InData* in_data, PF_OutData* out_data, const PF_ArbitraryH* first,
    const PF_ArbitraryH* second, int32_t* comparison);
// The letters and a NUL (print flags 0) or the empty text (other flags). 514 for a buffer
// below 16 bytes or none; 0 with the buffer untouched for a missing value.
PF_Err Arb_Print(PF_InData* in_data, PF_OutData* out_data, int32_t print_flags, PF_ArbitraryH value,
    uint32_t buffer_size, char* buffer);
// Creates a value in the slot and decodes the text (read within `size` bytes) into it. 514
// when fewer than 16 bytes are offered or the refcon is not ours.
PF_Err Arb_Scan(PF_InData* in_data, PF_OutData* out_data, uint64_t refcon, const char* text, uint32_t size,
    PF_ArbitraryH* slot);

// The whole arbitrary-data command: the call's selector picks the operation; selectors above
// 10 do nothing and answer 0.
PF_Err FxArbitraryCallback(PF_InData* in_data, PF_OutData* out_data, PF_ArbParamsExtra* extra);
