#pragma once
// The plug-in's small platform layer: what it asks of the desktop rather than of the host's
// effect interface. The modifier keys and the mouse location come from the host's
// input-state suite, the message boxes (about box, alerts) go through the host's alert suite,
// both reached through the input data of the command that is running on this thread (the
// entry point marks it with FxPlatformCommand). Without a running command or without the
// suites the keys read as up, the mouse as (0, 0), and alerts go to standard error. The
// plug-in's own bundle is found from the loaded object's path.
#include "foundation/FxString.h"
#include "plugin/commands/FxPlatformCommand.h"
#include "plugin/api/EffectApi.h"

// Virtual key codes of the modifier keys.
constexpr uint16_t FX_KEY_COMMAND = 0x37;
constexpr uint16_t FX_KEY_SHIFT = 0x38;
constexpr uint16_t FX_KEY_OPTION = 0x3A;

// Whether the key is held now.
bool FxKeyDown(uint16_t virtualKey);
// The mouse location in screen points (origin at the bottom left), truncated toward zero; 1.
int getMPos(int& x, int& y);
// Shows the text in a message box and returns when it is closed.
void FxShowAlert(const char* text);

// The maker's web address shown in the about box.
extern const char* const lpMakerWebAddress;
// The about box: the display name, "Velquin FX", the maker's web address and the version; 0.
int doExtAbout(const char* displayName);

// The folder of this plug-in's bundle ("<...>/<Build>.plugin"), from the path of the loaded
// object, which must lie at "Contents/MacOS" of a bundle named as the build's lpFxFileName.
// 1 with the path; 0 and an empty path when the object lies anywhere else.
int GetBundlePath(CFxString& path);
