#pragma once
// Runs the install step (scripts/install) of a build tree into the test program's temporary
// root, as a user installs the system: the tests that look at the installed tree use it.
#include <string>
#include <utility>

// Runs scripts/install of the source tree on the build tree, with environment settings put in
// front of the command; the exit status and everything it printed.
std::pair<int, std::string> RunInstallStep(const std::string& sourceDir, const std::string& buildDir,
                                           const std::string& environment = "");
