#pragma once
// Whether the user gave up on the request a render link is waiting for. The link itself knows
// no host: the program that runs host commands names its two questions once (the plug-in shell
// does as it is loaded), and a program that names none is never cancelled.

// The two questions: whether the user asks to stop now, and whether the running command has
// been cancelled already. Either may be null.
void FxSetLinkCancelChecks(bool (*userCancelled)(), bool (*commandCancelled)());

// The first question's answer; false when none was named.
bool FxLinkUserCancelled();
// The second question's answer; false when none was named.
bool FxLinkCommandCancelled();
