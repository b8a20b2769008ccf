#pragma once
// Starting the system's helper programs. A child gets the argument list it is given and an
// environment that holds only the root prefix (VELQUIN_ROOT) and the display variables, never
// the host's own environment; it inherits no file actions and no attributes.
#include <sys/types.h>

#include <string>
#include <vector>

// The environment a child program is started with ("NAME=value" entries).
std::vector<std::string> FxChildEnvironment();

// Starts the program arguments[0] with that argument list; its pid, or 0 when it could not be
// started.
pid_t FxSpawnProgram(const std::vector<std::string>& arguments);
