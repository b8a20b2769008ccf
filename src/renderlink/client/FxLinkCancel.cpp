/*
 * Keeps two process-wide callbacks that one setter replaces and two queries call on the asking
 * thread.
 */
#include "renderlink/client/FxLinkCancel.h"

#include <atomic>

namespace {

std::atomic<bool (*)()> g_userCancelled{nullptr};
std::atomic<bool (*)()> g_commandCancelled{nullptr};

} // namespace

void FxSetLinkCancelChecks(bool (*userCancelled)(), bool (*commandCancelled)())
{
    g_userCancelled.store(userCancelled);
    g_commandCancelled.store(commandCancelled);
}

bool FxLinkUserCancelled()
{
    // Loaded once, so a concurrent change cannot put null between the test and the call.
    bool (*const ask)() = g_userCancelled.load();
    return ask && ask();
}

bool FxLinkCommandCancelled()
{
    bool (*const ask)() = g_commandCancelled.load();
    return ask && ask();
}
