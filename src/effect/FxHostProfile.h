#pragma once
// The host profile: which host application the engine serves in this process, fixed by the
// first host argument that reaches it (every library entry point but one passes one, the
// render server passes the one of each request), with the settings key that belongs to that
// host and the engine's settings store opened on the shared system store. The module also
// holds the engine's process-wide folders. None of these variables has a lock: they are set
// once, early, and read afterwards.
#include "foundation/FxRegistry.h"
#include "foundation/FxString.h"

// The engine's own scope for them: the plug-in shell keeps a host profile of its own under
// the same names (FxShellHost), and one process may hold both.
namespace FxHostProfile {

// Host code of the process: 0 until a host code from 1 to 8 has been set, then fixed.
extern int g_NLE;
// The multi-effect bit (0 or 0x10000) of the latest host argument.
extern int g_MFX;
// The engine's settings store; SetNLE points it, read-only, at the system store file.
extern CFxRegistry FxReg;

// Root folder of the engine's system files (compiled effects, default presets, gradient maps,
// the load-error file), under the root prefix. basePath, tempPath and dataPath hold the same
// text and are read by nothing in the engine.
extern CFxString docPath;
extern CFxString basePath;
extern CFxString tempPath;
extern CFxString dataPath;

// The host's settings key, its short key and the renderer folder name; until a host is set
// they keep their initial values.
extern const char* lpSubKey;
extern const char* lpSetKey;
extern const char* lpSysH;

// The key sets of the hosts that have one (AP 1, AE 2, PS 4, MV 6, MX 7, CL 8).
extern const char* const lpSubKeyAP;
extern const char* const lpSetKeyAP;
extern const char* const lpSysHAP;
extern const char* const lpSubKeyAE;
extern const char* const lpSetKeyAE;
extern const char* const lpSysHAE;
extern const char* const lpSubKeyPS;
extern const char* const lpSetKeyPS;
extern const char* const lpSysHPS;
extern const char* const lpSubKeyMV;
extern const char* const lpSetKeyMV;
extern const char* const lpSysHMV;
extern const char* const lpSubKeyMX;
extern const char* const lpSetKeyMX;
extern const char* const lpSysHMX;
extern const char* const lpSubKeyCL;
extern const char* const lpSetKeyCL;
extern const char* const lpSysHCL;

// Folders the engine forms below docPath, and the default system effect folder.
extern const char* const lpDataSysFolder;       // "/.System": the load-error file's folder
extern const char* const lpDataSysFxFolder;     // "/System/Fx": compiled effects
extern const char* const lpDataSysTfFolder;     // "/System/Tf": shared gradient maps
extern const char* const lpDefaultFXSysFolder;  // "[sys]/xFx"
// Graph mode of parameters without "float_only"; 1 from the start, changed by nothing.
extern int percent;

} // namespace FxHostProfile

// The system store file, under the root prefix.
CFxString FxSystemStorePath();

// Sets the host profile from a host argument: low 16 bits the host code, bit 0x10000 the
// multi-effect bit, other bits ignored. g_MFX follows every call. Returns 0 when it set the
// profile, the host code set before when there is one (nothing else changes), and 9 for a
// host code of 9 or more (nothing set). A host code of 0 configures the store but leaves the
// profile unset, so a later call can still set it.
int SetNLE(unsigned int hostArgument);
