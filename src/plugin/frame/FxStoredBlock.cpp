/*
 * Keeps an instance's effect block in its sequence data and turns the frame's progress into the
 * time fields of a render request. A preset is checked in full before it overwrites the stored
 * block, and a nudge of a hidden slider then makes the host render again. On the way out the
 * stored block is checked once more and copied to the caller, with the resource block in the
 * global data standing in when nothing usable is stored. Timing is separate: the progress index in
 * the global data decides whether the slider is consulted, and the result is scaled into whole
 * numbers.
 */
#include "plugin/frame/FxStoredBlock.h"

#include "foundation/FxBlockReader.h"
#include "plugin/params/FxDefineUI.h"
#include "plugin/params/FxGlobalData.h"
#include "plugin/FxIdentity.h"
#include "plugin/params/FxParamKeys.h"
#include "plugin/params/FxParamRead.h"
#include "plugin/params/FxParamWalker.h"
#include "plugin/commands/FxShell.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The progress index of the builds whose slider carries the progress.
constexpr uint32_t kProgressIndex = FX_PROGRESS_PARAM;

// Copied out byte by byte because the block may start at an address that is not aligned for a
// 32-bit read.
uint32_t SizeWord(const unsigned char* block)
{
    uint32_t size = 0;
    std::memcpy(&size, block + offsetof(tagFX_FILE_HEADER, totalSize), sizeof size);
    return size;
}

} // namespace

FxSequenceBytes::FxSequenceBytes(const PF_InData* in_data) : m_inData(in_data)
{
    // Each early return leaves the size at 0, so StoredBlock and LibraryName give null and callers
    // need no separate check of the lock.
    if (!in_data || !in_data->sequence_data || !in_data->utils || !in_data->utils->lock_handle)
        return;
    m_data = static_cast<unsigned char*>(in_data->utils->lock_handle(in_data->sequence_data));
    if (!m_data)
        return;
    // Without the size the fields behind the head are not trusted to be there.
    m_size = in_data->utils->get_handle_size ? static_cast<size_t>(in_data->utils->get_handle_size(in_data->sequence_data))
                                             : FX_SEQUENCE_HEAD_SIZE;
}

FxSequenceBytes::~FxSequenceBytes()
{
    // A non-null m_data proves that in_data and its utils were present in the constructor, so they
    // are not tested again. The in_data passed in must outlive this object.
    if (m_data && m_inData->utils->unlock_handle)
        m_inData->utils->unlock_handle(m_inData->sequence_data);
}

unsigned char* FxSequenceBytes::StoredBlock() const
{
    return m_size >= FX_STORED_BLOCK_OFFSET + FX_STORED_BLOCK_SIZE ? m_data + FX_STORED_BLOCK_OFFSET : nullptr;
}

char* FxSequenceBytes::LibraryName() const
{
    return m_size >= FX_LIBRARY_NAME_OFFSET + FX_LIBRARY_NAME_SIZE ? reinterpret_cast<char*>(m_data + FX_LIBRARY_NAME_OFFSET)
                                                                    : nullptr;
}

PF_Err FxDefineProgressUI(PF_InData* in_data, my_global_data* global, bool premiere, const FxBuild& build, int* count)
{
    if (count)
        *count = 0;
    const bool effects = FxIsEffectBuild(build.kind);
    const FxWalkHost host{premiere, build.hvprogress};
    FxParamEntry slider = CFxParamWalker::ProgressEntry(FxEntryKind::progressSlider, host);
    slider.recordFlags = effects ? FX_RECORD_DISPATCHED | FX_RECORD_PROGRESS_SLIDER
                               : FX_RECORD_RANGE_SLIDER | FX_RECORD_PROGRESS_SLIDER;
    // Builds that skip this keep an index that does not match kProgressIndex, which sends the
    // progress functions below to their fallbacks: clip time, or 0.5 in smart rendering.
    if (!effects)
        global->progress = kProgressIndex;
    if (const PF_Err err = FxAddEntry(in_data, global, slider, premiere))
        return err;
    FxParamEntry popup = CFxParamWalker::ProgressEntry(FxEntryKind::progressPopup, host);
    if (effects)
        popup.recordFlags = FX_RECORD_DISPATCHED | FX_RECORD_PROGRESS_PRESETS;
    if (const PF_Err err = FxAddEntry(in_data, global, popup, premiere))
        return err;
    if (count)
        *count = 2;
    return PF_Err_NONE;
}

int FxCopyStoredBlock(PF_InData* in_data, void* destination)
{
    if (!destination)
        return 0;
    // Held until the function returns, because `stored` may end up pointing into the global data's
    // own block.
    FxGlobalLock global(in_data);
    if (!global || !global->loaded)
        return 0;
    const FxSequenceBytes sequence(in_data);
    if (!sequence.data())
        return 0;
    const unsigned char* stored = sequence.StoredBlock();
    // A saved record that lost its stored block (too short to hold one, or a field of zeros, as
    // a host that kept only the record's head gives it back) renders from the build's resource
    // block, as the builds that rebuild their block for every frame do.
    if (!stored || std::all_of(stored, stored + FX_STORED_BLOCK_SIZE, [](unsigned char byte) { return byte == 0; }))
        stored = global->block;
    // The block came back with a saved project: it is checked as any block from outside before
    // a renderer, a preset file or the browser sees it.
    FxBlockView view;
    if (FxReadBlock(stored, FX_STORED_BLOCK_SIZE, view) != FX_BLOCK_OK)
        return 0;
    // The size word sets the length but cannot push the copy past the field: a larger value is cut
    // to FX_STORED_BLOCK_SIZE.
    const uint32_t size = std::min(SizeWord(stored), FX_STORED_BLOCK_SIZE);
    std::memcpy(destination, stored, size);
    return static_cast<int>(size);
}

int FxNudgeProgress(PF_InData* in_data, PF_ParamDef* params[])
{
    {
        // This lock lives in its own scope, so it is released before the sequence data is locked.
        FxGlobalLock global(in_data);
        if (!global || !global->loaded)
            return 0;
    }
    const FxSequenceBytes sequence(in_data);
    if (!sequence.data() || !params || !params[FX_DPROGRESS_PARAM])
        return 0;
    PF_ParamDef& dprogress = *params[FX_DPROGRESS_PARAM];
    // The host takes over a changed parameter value only when this flag is set with it.
    dprogress.uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    // The value just has to differ from the last one: 42 becomes 43, and 99 reaches 100 and wraps
    // to 0.
    dprogress.u.slider.value += 1.0;
    if (dprogress.u.slider.value >= 100.0)
        dprogress.u.slider.value = 0;
    return 0;
}

int FxLoadStoredPreset(PF_InData* in_data, PF_ParamDef* params[], char* block, size_t available, const FxBuild& build)
{
    if (!block)
        return 0;
    uint32_t ownHash = 0;
    {
        FxGlobalLock global(in_data);
        if (!global || !global->loaded)
            return 0;
        // The hash is copied so that the global lock can end here; FxNudgeProgress takes that lock
        // itself later on.
        std::memcpy(&ownHash, global->block + offsetof(tagFX_FILE_HEADER, nameHash), sizeof ownHash);
    }
    FxBlockView view;
    // Capping at the field's size here bounds both the check and the later copy into the stored
    // block.
    const size_t held = std::min<size_t>(available, FX_STORED_BLOCK_SIZE);
    if (FxReadBlock(block, held, view) != FX_BLOCK_OK)
        return 0;
    const bool carriesEffect = (view.header.flags & FX_BLOCK_MULTI_FX) != 0;
    // Outside the browser builds a block with a foreign hash passes only if g_MFX is non-zero and
    // the block has the FX_BLOCK_MULTI_FX flag; either one alone is not enough.
    if (!FxIsBrowserBuild(build.kind) && view.header.nameHash != ownHash && !(build.g_MFX != 0 && carriesEffect))
        return 0;
    // The unpacked text is thrown away; unpacking only proves that the payload can be read.
    std::string text;
    if ((view.header.flags & FX_BLOCK_TEXT) && !FxGetPayloadText(view, text))
        return 0;

    // The last test that can refuse. Neither the caller's block nor the stored one has been
    // written to up to this point, so a refusal leaves both as they were.
    FxSequenceBytes sequence(in_data);
    unsigned char* stored = sequence.StoredBlock();
    if (!stored)
        return 0;
    if (FxIsBrowserBuild(build.kind)) {
        // The caller's bytes need not be aligned for the header.
        uint32_t flags = 0;
        std::memcpy(&flags, block + offsetof(tagFX_FILE_HEADER, flags), sizeof flags);
        flags |= FX_BLOCK_MULTI_FX;
        std::memcpy(block + offsetof(tagFX_FILE_HEADER, flags), &flags, sizeof flags);
    }
    // The short form does not state its length reliably: every held byte goes with it.
    const size_t size = view.shortForm ? held : std::min<size_t>(view.header.totalSize, held);
    std::memcpy(stored, block, size);
    // Clears what a longer earlier block would leave behind the new one.
    std::memset(stored + size, 0, FX_STORED_BLOCK_SIZE - size);
    FxNudgeProgress(in_data, params);
    return 1;
}

double FxTimeProgress(int32_t currentTime, int32_t totalTime)
{
    return totalTime == 0 ? 0.5 : static_cast<double>(currentTime) / totalTime;
}

double FxRenderProgress(double t0, uint32_t progressIndex, bool premiere, const FxProgressReading& reading)
{
    if (progressIndex != kProgressIndex || !reading.sliderRead)
        return t0;
    if (premiere) {
        // In Premiere an unread pop-up gives up the slider too, since its choice decides which of
        // the two applies.
        if (!reading.popupRead)
            return t0;
        if (reading.popup >= 2)
            return FxProgressCurve(reading.popup, std::clamp(t0, 0.0, 1.0));
    }
    // Reached outside Premiere, or with a pop-up choice below 2: a slider at 25 gives 0.25.
    return std::clamp(reading.slider * 0.01, 0.0, 1.0);
}

double FxSmartRenderProgress(uint32_t progressIndex, bool sliderRead, double slider)
{
    if (progressIndex != kProgressIndex || !sliderRead)
        return 0.5;
    return std::clamp(slider * 0.01, 0.0, 1.0);
}

// Rate and duration grow by the same factor, so their ratio holds while the position gains finer
// steps. With rate 30, 300 frames and progress 0.5 the scale is 10000, giving 300000, 3000000 and
// 1500000.
FxTimeFields FxScaledTimeFields(uint32_t rate, uint32_t frames, double progress)
{
    // Larger counts get smaller factors to keep the product below 2^31: 65534 frames give
    // 655340000, 100000 frames use 1000, and from 0xFFFFFF frames up the factor stays 1.
    uint32_t scale = 1;
    if (frames < 0xFFFF)
        scale = 10000;
    else if (frames < 0xFFFFF)
        scale = 1000;
    else if (frames < 0xFFFFFF)
        scale = 100;
    FxTimeFields fields;
    fields.rate = rate * scale;
    fields.duration = frames * scale;
    // A time outside the clip stays inside the field's range.
    const double position = std::trunc(progress * frames * scale);
    fields.position = static_cast<uint32_t>(std::clamp(position, 0.0, 2147483647.0));
    return fields;
}

// Call it once for each filled record: it reads the rate and duration it then overwrites, so a
// second call would scale them again.
void FxStoredTiming(tagDSADAPTER& record, PF_InData* in_data, PF_ParamDef* params[], bool smart)
{
    if (!FxStoresBlock(g_FxBuild.kind))
        return;
    uint32_t progressIndex = 0;
    {
        FxGlobalLock global(in_data);
        if (global)
            progressIndex = global->progress;
    }
    PF_ParamDef slider{};
    // With another index the parameter is not read at all, and the zeroed `slider` supplies a
    // value that the progress functions ignore.
    const bool sliderRead = progressIndex == kProgressIndex && GetParamDef(kProgressIndex, in_data, &slider, params);
    double progress = 0.5;
    if (smart) {
        progress = FxSmartRenderProgress(progressIndex, sliderRead, slider.u.slider.value);
    } else {
        FxProgressReading reading;
        reading.sliderRead = sliderRead;
        reading.slider = slider.u.slider.value;
        const bool premiere = FxIsPremiere(in_data);
        // The pop-up sits right after the slider and matters only in Premiere, so other hosts are
        // spared the read.
        if (sliderRead && premiere) {
            PF_ParamDef popup{};
            reading.popupRead = GetParamDef(kProgressIndex + 1, in_data, &popup, params) != 0;
            reading.popup = popup.u.popup.value;
        }
        progress = FxRenderProgress(FxTimeProgress(in_data->current_time, in_data->total_time), progressIndex, premiere, reading);
    }
    const FxTimeFields fields = FxScaledTimeFields(uint32_t(record.FrameRate), uint32_t(record.Duration), progress);
    record.FrameRate = int32_t(fields.rate);
    record.Duration = int32_t(fields.duration);
    record.Frame = int32_t(fields.position);
}
