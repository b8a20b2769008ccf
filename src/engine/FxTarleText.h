#pragma once
// The texts that gradient-map parameters hold (byte blocks of the parameter set): for the
// gradient-map and further-gradient-map controls, five flag characters, each '1' for on and
// anything else for off, followed by the image path; for the gradient-map choice control the
// path alone. A path that begins "<TFFolder>" names a file of the shared gradient-map folder
// below the install folder ("<SFFolder>" one of its "System/Sf" folder), so stored settings and
// the shipped reference files stay valid wherever the system is set up. Any other path, such as
// an absolute one stored earlier, is taken as it stands.
#include "foundation/FxString.h"

// The prefix that stands for the shared gradient-map folder.
inline constexpr char kFxTarleFolderPrefix[] = "<TFFolder>";
// The prefix that stands for the install folder's "System/Sf" folder.
inline constexpr char kFxSfFolderPrefix[] = "<SFFolder>";

struct FxTarleText {
    int flags[5] = { 0, 0, 0, 0, 0 }; // 1 for a '1' character, else 0
    int mode = 0; // 1 when flag 0 is on, plus 2 when flag 1 is off
    CFxString path; // the text after the flags, the folder prefix expanded
};

// Reads a flags-and-path text; false (and `out` untouched) for a text of fewer than five
// characters, which configures nothing.
bool FxReadTarleText(const CFxString& text, FxTarleText& out);

// The path with a leading "<TFFolder>" or "<SFFolder>" replaced by its folder below the given
// install folder; any other path as it is.
CFxString FxExpandTarlePath(const CFxString& installFolder, const CFxString& path);

// The same below the engine's install folder.
CFxString FxExpandTarlePath(const CFxString& path);
