#include "menu_helper/FxResultFile.h"

#include "foundation/FxExchangeFile.h"

#include <unistd.h>

CFxString FxResultFilePath() { return FxUserExchangeFile("sel.qivo").c_str(); }

bool FxWriteResultFile(const CFxString& text)
{
    // The text and its terminating zero, for this user's plug-in only.
    return FxReplaceFile(FxResultFilePath(), text.str().c_str(), static_cast<size_t>(text.GetLength()) + 1,
        FX_EXCHANGE_FILE_MODE);
}

void FxDeleteResultFile() { ::unlink(FxResultFilePath()); }
