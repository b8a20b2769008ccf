/*
 * Splits a stored gradient-map text into switches and a path, then swaps a known folder prefix for
 * a real folder through one small table.
 */
#include "engine/FxTarleText.h"

#include "effect/FxHostProfile.h"

#include <cstring>

bool FxReadTarleText(const CFxString& text, FxTarleText& out)
{
    if (text.GetLength() < 5)
        return false;
    for (int i = 0; i < 5; ++i)
        out.flags[i] = text.GetAt(i) == '1' ? 1 : 0;
    // Leading flags "11" give mode 1, "10" 3, "01" 0 and "00" 2.
    out.mode = (out.flags[0] ? 1 : 0) + (out.flags[1] ? 0 : 2);
    out.path = FxExpandTarlePath(text.Mid(5));
    return true;
}

CFxString FxExpandTarlePath(const CFxString& installFolder, const CFxString& path)
{
    static const struct {
        const char* prefix;
        const char* folder;
    } kFolders[] = { { kFxTarleFolderPrefix, FxHostProfile::lpDataSysTfFolder },
        { kFxSfFolderPrefix, "/System/Sf" } };
    for (const auto& folder : kFolders) {
        const int length = static_cast<int>(std::strlen(folder.prefix));
        // Matching is case-sensitive, and no separator is added: "<SFFolder>/a.png" under "/opt/x"
        // becomes "/opt/x/System/Sf/a.png".
        if (std::strncmp(path, folder.prefix, static_cast<size_t>(length)) == 0)
            return installFolder + folder.folder + path.Mid(length);
    }
    return path;
}

CFxString FxExpandTarlePath(const CFxString& path) { return FxExpandTarlePath(FxHostProfile::docPath, path); }
