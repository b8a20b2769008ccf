#include "engine/FxTarleText.h"

#include "effect/FxHostProfile.h"

#include <cstring>

bool FxReadTarleText(const CFxString& text, FxTarleText& out)
{
    if (text.GetLength() < 5)
        return false;
    for (int i = 0; i < 5; ++i)
        out.flags[i] = text.GetAt(i) == '1' ? 1 : 0;
    out.mode = (out.flags[0] ? 1 : 0) + (out.flags[1] ? 0 : 2);
    out.path = FxExpandTarlePath(text.Mid(5));
    return true;
}

CFxString FxExpandTarlePath(const CFxString& path)
{
    constexpr int kPrefixLength = sizeof(kFxTarleFolderPrefix) - 1;
    if (std::strncmp(path, kFxTarleFolderPrefix, kPrefixLength) != 0)
        return path;
    return docPath + lpDataSysTfFolder + path.Mid(kPrefixLength);
}
