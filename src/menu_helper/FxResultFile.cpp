#include "menu_helper/FxResultFile.h"

#include "foundation/FxExchangeFile.h"
#include "foundation/FxRoot.h"
#include "menu_helper/FxMenuLocations.h"

#include <unistd.h>

CFxString FxResultFilePath() { return FxRootPath(lpSelO) + "/sel.qivo"; }

bool FxWriteResultFile(const CFxString& text)
{
    // The text and its terminating zero, readable and replaceable by every user's plug-ins.
    return FxReplaceFile(FxResultFilePath(), text.str().c_str(), static_cast<size_t>(text.GetLength()) + 1, 0666);
}

void FxDeleteResultFile() { ::unlink(FxResultFilePath()); }
