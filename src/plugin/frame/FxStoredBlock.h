#pragma once
// The 3D build and the two browser builds keep each instance's whole effect block in the
// instance's sequence data (the stored effect block) instead of rebuilding it from host
// parameters: sequence set-up fills it from the resource effect, a loaded preset replaces it,
// the host saves it with the project, and every render sends it unchanged. The only setting
// the host sees is the progress ("Progress" slider and pop-up), which the render commands turn
// into the request's time fields. These are those builds' own versions of the shell's
// parameter definition, block readers, preset applier and preset loader; the shell's
// functions hand over to them by the build's kind.
#include "plugin/FxBuilds.h"
#include "plugin/api/EffectApi.h"
#include "renderlink/FxAdapter.h"

#include <cstddef>
#include <cstdint>

struct my_global_data;

// The instance's sequence data, locked for one use: its bytes and their number (0 and null
// when the instance has none). Unlocked when it goes.
class FxSequenceBytes {
public:
    explicit FxSequenceBytes(const PF_InData* in_data);
    ~FxSequenceBytes();
    FxSequenceBytes(const FxSequenceBytes&) = delete;
    FxSequenceBytes& operator=(const FxSequenceBytes&) = delete;
    unsigned char* data() const { return m_data; }
    size_t size() const { return m_size; }
    // The stored effect block, null when the data is too short to hold one.
    unsigned char* StoredBlock() const;
    // The browser builds' library name field (FX_LIBRARY_NAME_SIZE bytes), null when the data
    // is too short to hold one.
    char* LibraryName() const;

private:
    const PF_InData* m_inData;
    unsigned char* m_data = nullptr;
    size_t m_size = 0;
};

// The parameter definition: the "Progress" slider (record 0) and the progress pop-up
// (record 1) only. The 3D build and the transitions browser mark the slider as the one the
// pop-up drives (0x140) and make it the progress parameter (index 5); the effects browser
// leaves the slider's record for hiding (0x10040), its pop-up hidden in every host (0x10080)
// and the progress index at 0. *count: 2, or 0 when a parameter is refused, whose error is
// the result.
PF_Err FxDefineProgressUI(PF_InData* in_data, my_global_data* global, bool premiere, const FxBuild& build, int* count);

// GetTData and GetSData of these builds: copies the stored effect block into `destination`
// (FX_STORED_BLOCK_SIZE bytes): as many bytes as its size word says, at most that many. The
// bytes copied; 0 without a destination, global data, sequence data or loaded resource, and
// for a stored block that the strict block reader refuses (a saved project is outside input).
int FxCopyStoredBlock(PF_InData* in_data, void* destination);

// UpdateUI of these builds: the text is not applied (the block is already stored); the hidden
// "DProgress" slider moves on by 1 (back to 0 from 100) and is flagged as changed, so the
// host renders the frame again with the new block. Always 0.
int FxNudgeProgress(PF_InData* in_data, PF_ParamDef* params[]);

// LoadPreset of these builds: checks the block held in `available` bytes with the strict
// block reader, then the effect: the 3D build takes a block of its own effect (the resource
// block's file-name hash) or, as its g_MFX is set, one that carries its own effect (0x200);
// the browser builds take any effect and mark the caller's block with 0x200. A text payload
// must unpack. A taken block replaces the stored block (the rest of the field zeroed) and is
// applied with FxNudgeProgress. 1 when taken; 0 when refused, with nothing changed.
int FxLoadStoredPreset(PF_InData* in_data, PF_ParamDef* params[], char* block, size_t available, const FxBuild& build);

// What the render command read of the two progress parameters.
struct FxProgressReading {
    bool sliderRead = false;
    double slider = 0;      // the "Progress" slider, 0 to 100
    bool popupRead = false;
    int popup = 0;          // the pop-up's choice, from 1
};

// The position of the frame in the transition: current time ÷ total time, 0.5 when the total
// time is 0.
double FxTimeProgress(int32_t currentTime, int32_t totalTime);
// The render command's progress (0 to 1): with the progress index 5 from the slider or, in
// Premiere with a pop-up choice of 2 or more, from the choice's time curve over t0 (held in
// 0..1); t0 itself when the index is another or a parameter cannot be read. Whether the frame
// passes a layer through instead is the render commands' shared shortcut.
double FxRenderProgress(double t0, uint32_t progressIndex, bool premiere, const FxProgressReading& reading);
// The smart render command's progress: the slider with progress index 5 (0.5 when it cannot
// be read), else 0.5; the pop-up is not read.
double FxSmartRenderProgress(uint32_t progressIndex, bool sliderRead, double slider);

// The request's time fields of these builds: rate × S, frame count × S and progress × frame
// count × S truncated (held in 0..2^31 - 1, the record's words being signed), S chosen so that
// frame count × S stays below 2^31.
struct FxTimeFields {
    uint32_t rate = 0;
    uint32_t duration = 0;
    uint32_t position = 0;
};
FxTimeFields FxScaledTimeFields(uint32_t rate, uint32_t frames, double progress);

// The render commands' frame record in these builds: the rate, duration and frame words the
// commands filled are replaced by the scaled time fields of the frame's progress (read from
// `params`, or checked out without them; the smart render's rule when `smart`). Nothing
// changes in the other builds.
void FxStoredTiming(tagDSADAPTER& record, PF_InData* in_data, PF_ParamDef* params[], bool smart);
