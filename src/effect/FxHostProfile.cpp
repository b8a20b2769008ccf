/*
 * Holds the process-wide settings that depend on the host application: the folder paths, the
 * active registry-style key names and the settings store. The key names start with a default set,
 * and SetNLE replaces them with the set of the host code it is given. Once a nonzero code has been
 * accepted, later calls keep that host and its keys. SetNLE also points the store at the system
 * file.
 */
#include "effect/FxHostProfile.h"

#include "foundation/FxRoot.h"

using namespace FxHostProfile;

// Static initialisation runs in the order of definition: the store first, then the folders.
namespace FxHostProfile {

CFxRegistry FxReg;
CFxString basePath = FxRootPath("/Library/Application Support/Velquin/Tavelline");
CFxString tempPath = basePath;
CFxString dataPath = basePath;
CFxString docPath = basePath;

// 0 means that no host has been fixed yet, and it is also the value host code 0 leaves behind.
int g_NLE = 0;
int g_MFX = 0;
int percent = 1;

const char* const lpSubKeyAP = "SOFTWARE\\Velquin Software\\Tavelline PP";
const char* const lpSetKeyAP = "Velquin Software\\Tavelline PP";
const char* const lpSysHAP = "\\System\\CR";
const char* const lpSubKeyAE = "SOFTWARE\\Velquin Software\\Tavelline AE";
const char* const lpSetKeyAE = "Velquin Software\\Tavelline AE";
const char* const lpSysHAE = "\\System\\CR";
const char* const lpSubKeyPS = "SOFTWARE\\Velquin Software\\Tavelline PS";
const char* const lpSetKeyPS = "Velquin Software\\Tavelline PS";
const char* const lpSysHPS = "\\System\\CR";
const char* const lpSubKeyMV = "SOFTWARE\\Velquin Software\\Ofelline";
const char* const lpSetKeyMV = "Velquin Software\\Ofelline";
const char* const lpSysHMV = "\\System\\CR";
const char* const lpSubKeyMX = "SOFTWARE\\Velquin Software\\VirtuonM";
const char* const lpSetKeyMX = "Velquin Software\\VirtuonM";
const char* const lpSysHMX = "\\System\\CR";
const char* const lpSubKeyCL = "SOFTWARE\\Velquin Software\\VirtuonC";
const char* const lpSetKeyCL = "Velquin Software\\VirtuonC";
const char* const lpSysHCL = "\\System\\CR";

// The active set: the pointers themselves are reassigned by SetNLE, unlike the constant sets
// above.
const char* lpSubKey = "SOFTWARE\\Velquin Software\\VirtuonP";
const char* lpSetKey = "Velquin Software\\Virtuon";
const char* lpSysH = "\\System\\CR";

const char* const lpDataSysFolder = "/.System";
const char* const lpDataSysFxFolder = "/System/Fx";
const char* const lpDataSysTfFolder = "/System/Tf";
const char* const lpDefaultFXSysFolder = "[sys]/xFx";

} // namespace FxHostProfile

namespace {

constexpr unsigned FX_HOST_MFX = 0x10000;
constexpr unsigned FX_HOST_CODE_MASK = 0xFFFF;
// Serves as both the first code out of range and the value returned for it.
constexpr int FX_HOST_REFUSED = 9;

struct HostKeys {
    unsigned code;
    const char* const* subKey;
    const char* const* setKey;
    const char* const* sysH;
};

// Hosts 0, 3 and 5 have no key set of their own and keep the initial keys.
const HostKeys kHostKeys[] = {
    {1, &lpSubKeyAP, &lpSetKeyAP, &lpSysHAP},
    {2, &lpSubKeyAE, &lpSetKeyAE, &lpSysHAE},
    {4, &lpSubKeyPS, &lpSetKeyPS, &lpSysHPS},
    {6, &lpSubKeyMV, &lpSetKeyMV, &lpSysHMV},
    {7, &lpSubKeyMX, &lpSetKeyMX, &lpSysHMX},
    {8, &lpSubKeyCL, &lpSetKeyCL, &lpSysHCL},
};

} // namespace

CFxString FxSystemStorePath()
{
    return FxRootPath("/Users/Shared/Velquin/Tavelline/System/kfx.reg");
}

// Returns 0 when the code is accepted, the host already fixed when there is one, and 9 for a code
// of 9 or more. The flag in bit 16 is stored on each call, even a refused one: 0x10002 gives g_MFX
// 0x10000 and host code 2.
int SetNLE(unsigned int hostArgument)
{
    g_MFX = int(hostArgument & FX_HOST_MFX);
    if (g_NLE != 0)
        return g_NLE;

    const unsigned code = hostArgument & FX_HOST_CODE_MASK;
    if (code >= unsigned(FX_HOST_REFUSED))
        return FX_HOST_REFUSED;

    // Code 0 passes the range check but leaves g_NLE at 0, so a later call can still choose a host
    // and will set up the store again.
    g_NLE = int(code);
    for (const HostKeys& keys : kHostKeys) {
        if (keys.code == code) {
            lpSubKey = *keys.subKey;
            lpSetKey = *keys.setKey;
            lpSysH = *keys.sysH;
        }
    }
    // The machine-wide system store, read-only; no per-user store.
    const CFxString storePath = FxSystemStorePath();
    FxReg.SetMode(0, 1, 1, storePath, nullptr);
    return 0;
}
