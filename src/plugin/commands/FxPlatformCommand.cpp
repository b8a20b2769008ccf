/*
 * Keeps the running host command and a cancel flag per thread; a mark saves the outer pair and its
 * destructor restores it, so a cancellation inside a nested command does not show in the outer
 * one.
 */
#include "plugin/commands/FxPlatformCommand.h"

#include "renderlink/client/FxLinkCancel.h"

namespace {

thread_local const PF_InData* t_command = nullptr;
thread_local bool t_cancelled = false;

// Every wait of the render link asks the running host command whether the user cancelled.
[[maybe_unused]] const bool g_linkAsks = (FxSetLinkCancelChecks(FxUserCancelled, FxCommandCancelled), true);

} // namespace

FxPlatformCommand::FxPlatformCommand(const PF_InData* in_data) : m_outer(t_command), m_outerCancelled(t_cancelled)
{
    t_command = in_data;
    t_cancelled = false;
}

FxPlatformCommand::~FxPlatformCommand()
{
    t_command = m_outer;
    t_cancelled = m_outerCancelled;
}

bool FxUserCancelled()
{
    if (!t_command || !t_command->inter.abort)
        return false;
    if (t_command->inter.abort(t_command->effect_ref) == PF_Err_NONE)
        return false;
    // Stays set until the mark ends, even if a later abort check succeeds.
    t_cancelled = true;
    return true;
}

bool FxCommandCancelled() { return t_cancelled; }

const PF_InData* FxRunningCommand() { return t_command; }
