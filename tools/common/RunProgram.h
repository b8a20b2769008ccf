#pragma once
// Runs a program the build made (a command-line tool) with arguments, without a shell, and
// waits for it: tool tests check its exit status and the files it wrote.
#include <string>
#include <vector>

// The program's exit status, or -1 when it could not start or did not exit normally.
int RunProgram(const std::string& program, const std::vector<std::string>& args);
// The same, with everything the program wrote to its standard output in output.
int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string& output);
// The same, with everything the program wrote to its standard error in errors.
int RunProgramErrors(const std::string& program, const std::vector<std::string>& args, std::string& errors);
// The same with every file the program writes limited to `maxFileBytes`: a write beyond fails
// as it does on a full disk (the program is not stopped by a signal for it).
int RunProgramOnFullDisk(const std::string& program, const std::vector<std::string>& args, long maxFileBytes,
    std::string& errors);
