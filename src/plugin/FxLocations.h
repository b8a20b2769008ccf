#pragma once
// Where the installation lives. Every plug-in build finds the install folder (render server
// and library bundles, the browser and controller application), the help pages, the shared
// data folder (exchange files, recent lists, preview frames), the preset libraries and the
// preset lists through these functions. Each store-backed reader takes an override from the
// install settings store FxReg (machine file, written by the installer, never by us) when it
// names an existing directory, and the built-in folder below the root prefix otherwise.
// Stored paths may use '\' as separator; PortFolder turns them into '/' before a file is opened.
#include "foundation/FxRegistry.h"
#include "foundation/FxString.h"

// The shell's built-in folders, settings keys and install store belong to its host profile
// (FxShell.h), in the scope of their own that keeps them apart from the engine's.
namespace FxShellHost {

// Built-in folders, as absolute paths of the installed system; the functions below move them
// under the root prefix (FxRootPath) before handing them out.
extern const char* const lpRegMain;
extern const char* const lpServersLocation;
extern const char* const lpDSystem;
extern const char* const lpHelpLocation;
extern const char* const lpTempLocation;
extern const char* const lpDDocuments;
// Marker of the shared folder inside a path, and the preset and recent lists below a location.
extern const char* const lpFolderBase;
extern const char* const lpDataSysFxFolder;

// Settings keys: the install locations, and the host-specific keys. lpSubKey is chosen by the
// global set-up (lpSubKeyAE outside Premiere Pro) and holds lpSubKeyPP until then.
extern const char* const lpSubKeyF;
extern const char* const lpSubKeyPP;
extern const char* const lpSubKeyAE;
extern const char* lpSubKey;

// The install settings store, opened read-only by the global set-up on
// GetRegLocation + "/System/lm.reg" and "/System/cu.reg". Only its machine file is read here.
extern CFxRegistry FxReg;

} // namespace FxShellHost

// The store-backed readers. Without a stored value the output is the built-in folder and the
// result 1; a stored value that is the absolute path of an existing directory is the output as
// stored, result 1; any other stored value (missing path, a file, '\' separators, a relative
// path) gives the built-in folder and 0.
int GetLocation(CFxString& location);      // "Location": server and library bundles, applications
int GetHelpLocation(CFxString& location);  // "HelpLocation": help pages
int GetTempLocation(CFxString& location);  // "TempLocation": shared data, recent lists, previews
int GetDocuments(CFxString& location);     // "Documents": preset libraries
int GetSystem(CFxString& location);        // "System" under lpSubKey: preset lists of pop-ups
// The folder of the install settings store files; always 1.
int GetRegLocation(CFxString& location);

// Turns every '\' into '/' in place; 0 (nothing changed) for an empty string, else 1.
int PortFolder(CFxString& path);

// The recent-list path of a preset folder, in the current user's own folder below the shared
// System folder, where the menu helper reads it (FxRecentListPath); 0 and the output
// unchanged for an empty folder or one outside the shared tree.
int GetTempFolder(const CFxString& folder, CFxString& recentPath);
