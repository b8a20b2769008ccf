/*
 * Creates, copies and disposes the host-owned handle that holds an instance's record, and reads or
 * writes the gradient-map text inside it. Set-up fills a fresh zeroed handle from the global data;
 * the copy command puts an old record into a new handle of the build's full size, so that later
 * commands can rely on that size. Access follows one order: lock, work on the bytes, unlock, and
 * dispose only after unlocking. The reference functions return early when the handle or the lock
 * callback is absent.
 */
#include "plugin/commands/FxSequenceData.h"

#include "renderlink/client/Fx3DServer.h"
#include "plugin/frame/FxCriticalSection.h"
#include "plugin/FxIdentity.h"
#include "plugin/FxLocations.h"
#include "plugin/commands/FxShell.h"
#include "plugin/commands/FxSuiteHandler.h"

#include <algorithm>
#include <cstring>

const char* const lpFxB = "Not Selected";

namespace {

void ReopenSettingsStore()
{
    CFxString folder;
    GetRegLocation(folder);
    FxShellHost::FxReg.SetMode(0, 1, 1, folder + lpRegLM, folder + lpRegCU);
}

} // namespace

PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* out_data)
{
    if (in_data->sequence_data) {
        FxSuiteHandler suites(in_data, out_data);
        suites.Handles()->host_dispose_handle(in_data->sequence_data);
    }
    in_data->sequence_data = nullptr;
    out_data->sequence_data = nullptr;
    // The renderers stay: the other instances render on with them. Idle ones are freed by the
    // render front's idle rule, and all of them at global set-down.
    return PF_Err_NONE;
}

PF_Err SequenceSetup(PF_InData* in_data, PF_OutData* out_data)
{
    ReopenSettingsStore();
    int32_t loaded = 0, fxtype = 0;
    uint32_t progress = 0;
    {
        // Copies the three values out and releases the lock at the end of the block, before old
        // data is disposed and a new handle is allocated. Without global data the command succeeds
        // and leaves the instance's record as it was.
        FxGlobalLock global(in_data);
        if (!global)
            return PF_Err_NONE;
        loaded = global->loaded;
        fxtype = static_cast<int32_t>(global->fxtype);
        progress = global->progress;
    }
    if (in_data->sequence_data)
        SequenceSetdown(in_data, out_data);

    FxSuiteHandler suites(in_data, out_data);
    const PF_HandleSuite2* handles = suites.Handles();
    const uint32_t size = FxSequenceSize(g_FxBuild.kind);
    PF_Handle handle = handles->host_new_handle(size);
    if (!handle)
        return PF_Err_OUT_OF_MEMORY;
    auto* record = static_cast<my_sequence_data*>(handles->host_lock_handle(handle));
    if (!record) {
        handles->host_dispose_handle(handle);
        return PF_Err_OUT_OF_MEMORY;
    }
    std::memset(record, 0, size);
    // Without the resource the record stays all zeros, valid included, but still has the build's
    // full size.
    if (loaded) {
        record->valid = 1;
        record->fxtype = fxtype;
        record->progress = progress;
        if (FxStoresBlock(g_FxBuild.kind)) {
            auto* bytes = reinterpret_cast<unsigned char*>(record);
            FxGlobalLock global(in_data);
            if (global)
                std::memcpy(bytes + FX_STORED_BLOCK_OFFSET, global->block, FX_STORED_BLOCK_SIZE);
            // Copies at most one byte less than the field holds, so the zero from the memset ends
            // the name.
            if (FxIsBrowserBuild(g_FxBuild.kind))
                std::memcpy(bytes + FX_LIBRARY_NAME_OFFSET, lpFxB, std::min<size_t>(std::strlen(lpFxB), FX_LIBRARY_NAME_SIZE - 1));
        }
    }
    out_data->sequence_data = handle;
    handles->host_unlock_handle(handle);
    return PF_Err_NONE;
}

PF_Err SequenceCopy(PF_InData* in_data, PF_OutData* out_data, FxSequenceCopy kind)
{
    const bool resetup = kind == FxSequenceCopy::resetup;
    const PF_Err failed = resetup ? PF_Err_NONE : PF_Err_INTERNAL_STRUCT_DAMAGED;
    PF_Handle old = in_data->sequence_data;
    if (!old)
        return failed;
    FxSuiteHandler suites(in_data, out_data);
    const PF_HandleSuite2* handles = suites.Handles();
    const uint32_t full = FxSequenceSize(g_FxBuild.kind);
    // Bounds both sides of the copy: an old handle of 100 bytes in a build of 324 gives 100 copied
    // bytes and 224 zeros, and a longer one is cut to 324.
    const size_t size = static_cast<size_t>(std::min<uint64_t>(handles->host_get_handle_size(old), full));
    auto* from = static_cast<unsigned char*>(handles->host_lock_handle(old));
    if (!from)
        return failed;
    if (size == 0 && !resetup) {
        handles->host_unlock_handle(old);
        return PF_Err_NONE;
    }
    // Cleared in the old record before the copy, so the new one inherits the 0, and the old one
    // keeps it even if the allocation below fails. The test needs 12 + 4 = 16 bytes, as a shorter
    // record does not hold the whole field.
    if (kind == FxSequenceCopy::flatten && size >= offsetof(my_sequence_data, labels) + sizeof(int32_t)) {
        const int32_t cleared = 0;
        std::memcpy(from + offsetof(my_sequence_data, labels), &cleared, sizeof cleared);
    }
    PF_Handle fresh = handles->host_new_handle(full);
    auto* to = fresh ? static_cast<unsigned char*>(handles->host_lock_handle(fresh)) : nullptr;
    if (!to) {
        if (fresh)
            handles->host_dispose_handle(fresh);
        handles->host_unlock_handle(old);
        return failed;
    }
    std::memset(to, 0, full);
    std::memcpy(to, from, size);
    // Set after the copy, which would otherwise bring back an old 0.
    const int32_t valid = 1;
    std::memcpy(to + offsetof(my_sequence_data, valid), &valid, sizeof valid);
    handles->host_unlock_handle(old);
    if (kind != FxSequenceCopy::getFlattened)
        handles->host_dispose_handle(old);
    out_data->sequence_data = fresh;
    handles->host_unlock_handle(fresh);
    return PF_Err_NONE;
}

std::string FxTarleText(const my_sequence_data& record)
{
    return std::string(record.tarle, strnlen(record.tarle, sizeof record.tarle));
}

std::string FxTarleReference(const PF_InData* in_data)
{
    if (!in_data || !in_data->sequence_data || !in_data->utils || !in_data->utils->lock_handle)
        return std::string();
    const auto* record = static_cast<const my_sequence_data*>(in_data->utils->lock_handle(in_data->sequence_data));
    if (!record)
        return std::string();
    std::string reference = FxTarleText(*record);
    if (in_data->utils->unlock_handle)
        in_data->utils->unlock_handle(in_data->sequence_data);
    return reference;
}

bool FxSetTarleReference(const PF_InData* in_data, const std::string& reference)
{
    if (!in_data || !in_data->sequence_data || !in_data->utils || !in_data->utils->lock_handle)
        return false;
    auto* record = static_cast<my_sequence_data*>(in_data->utils->lock_handle(in_data->sequence_data));
    if (!record)
        return false;
    // Clears the whole field first, so nothing of a longer earlier reference remains and byte 259
    // stays 0: a 300-character reference is stored as its first 259.
    std::memset(record->tarle, 0, sizeof record->tarle);
    std::memcpy(record->tarle, reference.data(), std::min(reference.size(), sizeof record->tarle - 1));
    if (in_data->utils->unlock_handle)
        in_data->utils->unlock_handle(in_data->sequence_data);
    return true;
}
