/*
 * Finds the folders the plug-in works with, preferring a stored override to a built-in default.
 * Most getters go through ReadLocation, which reads the shared FxReg and puts the default below
 * the root prefix. PortFolder turns stored backslash paths into slash paths, and GetTempFolder
 * applies it before asking for the recent list's path.
 */
#include "plugin/FxLocations.h"

#include "foundation/FxFileFind.h"
#include "foundation/FxRecentFileList.h"
#include "foundation/FxRoot.h"

#include <string>
#include <sys/stat.h>

using namespace FxShellHost;

namespace FxShellHost {

const char* const lpRegMain = "/Library/Application Support/Velquin/Tavelline";
const char* const lpServersLocation = "/Library/Application Support/Velquin/Tavelline";
const char* const lpDSystem = "/Library/Application Support/Velquin/Tavelline";
const char* const lpHelpLocation = "/Users/Shared/Velquin/Tavelline";
const char* const lpTempLocation = "/Users/Shared/Velquin/Tavelline";
const char* const lpDDocuments = "/Users/Shared/Velquin/Tavelline";
const char* const lpFolderBase = "/Velquin/Tavelline/";
const char* const lpDataSysFxFolder = "\\System\\Fx";

const char* const lpSubKeyF = "SOFTWARE\\Velquin Software\\Tavelline";
const char* const lpSubKeyPP = "SOFTWARE\\Velquin Software\\VirtuonP";
const char* const lpSubKeyAE = "SOFTWARE\\Velquin Software\\VirtuonA";
// The pointer itself can be changed, and GetSystem reads it at each call, so a new key takes
// effect from the next lookup.
const char* lpSubKey = lpSubKeyPP;

CFxRegistry FxReg;

} // namespace FxShellHost

namespace {

// A stored location has at most 259 characters.
constexpr unsigned kLocationBuffer = 260;

// The override under key\name when it is an absolute path of an existing directory, else the
// built-in folder.
int ReadLocation(const char* key, const char* name, const char* builtIn, CFxString& location)
{
    char stored[kLocationBuffer];
    // Having no override counts as success: the result is 1 with the built-in folder.
    if (!FxReg.ReadStringLM(key, name, stored, kLocationBuffer)) {
        location = FxRootPath(builtIn);
        return 1;
    }
    // A relative path would name a folder of whatever the host's working folder is.
    CFxFileFind find;
    // The order matters: the status is read only after the find has succeeded. An empty value
    // fails at the first test.
    if (stored[0] == '/' && find.FindFile(stored) && (find.GetStatus().st_mode & S_IFMT) == S_IFDIR) {
        location = stored;
        return 1;
    }
    location = FxRootPath(builtIn);
    // 0 reports an override that was refused; location still holds a usable default path.
    return 0;
}

} // namespace

int GetLocation(CFxString& location) { return ReadLocation(lpSubKeyF, "Location", lpServersLocation, location); }

int GetHelpLocation(CFxString& location)
{
    return ReadLocation(lpSubKeyF, "HelpLocation", lpHelpLocation, location);
}

int GetTempLocation(CFxString& location)
{
    return ReadLocation(lpSubKeyF, "TempLocation", lpTempLocation, location);
}

int GetDocuments(CFxString& location) { return ReadLocation(lpSubKeyF, "Documents", lpDDocuments, location); }

int GetSystem(CFxString& location) { return ReadLocation(lpSubKey, "System", lpDSystem, location); }

// Unlike its neighbours it reads no override.
int GetRegLocation(CFxString& location)
{
    location = FxRootPath(lpRegMain);
    return 1;
}

// Works in place, one character for another, so the length stays the same: "\System\Fx" becomes
// "/System/Fx". An empty path gives 0.
int PortFolder(CFxString& path)
{
    if (path.IsEmpty())
        return 0;
    char* text = path.GetBuffer();
    for (int i = 0; i < path.GetLength(); ++i)
        if (text[i] == '\\')
            text[i] = '/';
    return 1;
}

int GetTempFolder(const CFxString& folder, CFxString& recentPath)
{
    // The copy leaves the caller's folder as it was. PortFolder's result is ignored, so an empty
    // folder is passed on too.
    CFxString portable = folder;
    PortFolder(portable);
    return FxRecentListPath(portable, recentPath);
}
