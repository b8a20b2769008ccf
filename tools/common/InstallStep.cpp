/*
 * Runs the install script through the shell and collects what it prints until it closes its
 * output.
 */
#include "common/InstallStep.h"

#include <cstdio>

std::pair<int, std::string> RunInstallStep(const std::string& sourceDir, const std::string& buildDir,
                                           const std::string& environment)
{
    // popen reads standard output alone, so errors are sent there too.
    const std::string command = environment + " '" + sourceDir + "/scripts/install' '" + buildDir + "' 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "cannot start the install step"};
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // This is the wait status: exit code 1 reads as 256.
    return {pclose(pipe), output};
}
