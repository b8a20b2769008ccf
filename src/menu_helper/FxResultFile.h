#pragma once
// The helper's answer to the plug-in: the file "sel.qivo" in the user's own folder below the
// shared System folder (FxUserExchangeFile), holding the answer text and one zero byte,
// permissions 0600. A new answer replaces the file as an exchange file (FxReplaceFile): a
// symbolic link at its name is replaced, never written through.
#include "foundation/FxString.h"

// The result file's path; "" when the user's folder cannot be had.
CFxString FxResultFilePath();
// Writes the answer; false when it cannot be written.
bool FxWriteResultFile(const CFxString& text);
// Removes the answer (a link at its name, not what it points to); a missing file is no error.
void FxDeleteResultFile();
