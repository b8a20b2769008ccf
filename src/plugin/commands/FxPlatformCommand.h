#pragma once
// The host command running on this thread, as the entry point marks it: the platform layer
// reaches the host's suites through its input data, and every wait that can last longer than
// a frame (a helper program, the browser, the render server) asks its host whether the user
// cancelled. Outside a command there is no host to ask, and nobody has cancelled.
#include "plugin/api/EffectApi.h"

// Marks the command running on this thread for the functions below; nested marks restore the
// outer one.
class FxPlatformCommand {
public:
    explicit FxPlatformCommand(const PF_InData* in_data);
    ~FxPlatformCommand();
    FxPlatformCommand(const FxPlatformCommand&) = delete;
    FxPlatformCommand& operator=(const FxPlatformCommand&) = delete;

private:
    const PF_InData* m_outer;
    bool m_outerCancelled;
};

// Whether the user asked the running command's host to stop: its abort check answers anything
// but success. False outside a command and for a host without the check. Every wait that can
// last longer than a frame (a helper program, the browser, the render server) asks this while
// it waits, at least every 100 ms, and gives up when it answers true.
bool FxUserCancelled();
// Whether FxUserCancelled answered true during the running command: what was left undone then
// was cancelled, not failed.
bool FxCommandCancelled();

// The input data of the command running on this thread; null outside a command.
const PF_InData* FxRunningCommand();
