#pragma once
// The build's resource effect: a settings-format file in the plug-in bundle (32-byte signature
// beginning "Qivra", then one instance block) whose block carries the effect description. The
// global set-up loads it once per process into the global data, where it stays as the template
// of every instance's block, with its description text inflated beside it. The block goes
// through the strict block reader before anything of it is used.
#include "foundation/FxString.h"
#include "plugin/params/FxGlobalData.h"

// Where the build's resource file is looked for: the bundle's own copy (GetBundlePath +
// lpFxResource), or, when the bundle cannot be told, the installed bundle's
// (lpFxFolder + lpFxFileName + lpFxResource below the root).
CFxString FxResourcePath();

// Loads the resource effect into the record: 1 with the loaded flag 1, the block and the
// description text in place; 0 with the loaded flag 0 for a missing, short, foreign or damaged
// file (bad signature, no "EFX" block, sizes beyond the bytes read, a payload that does not
// inflate or a text of 64 KiB or more). Only the record is used of the three arguments.
int LoadResourceFx(void* instance, my_global_data* global, int flag);
