#pragma once
// The file-system root under which the system's built-in absolute folders live
// ("/Library/Application Support/Velquin/...", "/Users/Shared/Velquin/...").
// Every built-in folder is formed through FxRootPath, so one environment variable,
// VELQUIN_ROOT, moves the whole install (tests point it at a temporary folder).
// The variable is read once, on first use; later changes to it are not seen.
#include "foundation/FxString.h"

#include <string>

// The prefix without a trailing separator: "" when VELQUIN_ROOT is unset, empty or "/".
const std::string& FxRootPrefix();

// The built-in absolute path (beginning with '/') moved under the root prefix.
CFxString FxRootPath(const char* absolutePath);

// The prefix a given VELQUIN_ROOT value yields (null means unset); what FxRootPrefix caches.
std::string FxRootPrefixFrom(const char* value);
