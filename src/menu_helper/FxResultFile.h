#pragma once
// The helper's answer to the plug-in: the file "sel.qivo" in the shared system folder,
// holding the answer text and one zero byte, permissions 0666. A new answer replaces the file
// as an exchange file (FxReplaceFile): a symbolic link planted at its name is replaced, never
// written through.
#include "foundation/FxString.h"

// The result file's path below the root.
CFxString FxResultFilePath();
// Writes the answer; false when it cannot be written.
bool FxWriteResultFile(const CFxString& text);
// Removes the answer (a link at its name, not what it points to); a missing file is no error.
void FxDeleteResultFile();
