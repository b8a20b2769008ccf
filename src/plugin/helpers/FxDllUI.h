#pragma once
// The browser and controller launch: DoDllUI (declared with the panel's routes) starts the
// browser and controller application as the preset browser or as the controller, shows the
// about box and runs the preset-folder and recent-preset pop-ups through the menu helper. For
// the browser it hands over the instance's current settings in "preset.qivi" and takes the
// chosen preset's path back from "preset.qivo", both in the shared System folder.
#include "foundation/FxString.h"
#include "renderlink/client/FxChildProcess.h"

#include "plugin/api/EffectApi.h"

// The application below the install location (GetLocation).
extern const char* const lpFxBrowser;

// GetLocation + lpFxBrowser.
CFxString FxBrowserPath();

// The wait for the browser or the controller: as long as the user takes, until the host's
// abort callback (when it has one) asks to stop, which ends the application.
FxChildWait FxHostWait(const PF_InData* in_data);

// Runs the browser on the folder in the mode and takes its answer: 1 with the chosen preset's
// path (one that opens for reading) in the folder, else 0 with the folder unchanged (also when
// the wait was given up).
int FxRunBrowser(CFxString& folder, const char* mode, const FxChildWait& wait);

// The browser's mode text for a command word and effect type: "SW" with the gradient-map bit
// (0x100), else "TW" for a transition (effect type 2 or 16), else "FW".
const char* FxBrowserMode(unsigned command, unsigned effectType);
// The preset kind text in the same way: ".QIVS", ".QIVT" or ".QIVA".
const char* FxPresetKind(unsigned command, unsigned effectType);
// Effect types 2 and 16 are transitions (two inputs).
inline bool FxIsTransition(unsigned effectType) { return effectType == 2 || effectType == 16; }

// Saved presets are shared by every user of the machine in the libraries' folders: the next
// user's plug-in must be able to rewrite one in place where the folder's sticky bit keeps it
// from replacing it, so they are readable and writable for all. Exchange files are the user's
// own (FX_EXCHANGE_FILE_MODE).
constexpr unsigned FX_SHARED_FILE_MODE = 0666;

// Writes the instance's current settings (GetSData) as a preset file at path. 1 when written;
// 0 when the file cannot be written; -1, with nothing written, when there is no instance
// block of the settings (memory is short, the block cannot be built or is not one).
int FxWriteCurrentSettings(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], const char* path,
    unsigned mode = FX_SHARED_FILE_MODE);
