#pragma once
// What every command-line tool does alike: its exit codes (0 done, 1 the work failed, 2 a wrong
// command line), its usage on standard output for --help or -h and on standard error after a
// wrong option, its messages prefixed with its name, picture depth given in bits a channel, and
// progress ("frame n of N") on standard error only when that is a terminal.
#include <string>
#include <string_view>

constexpr int kFxToolDone = 0;
constexpr int kFxToolFailed = 1;
constexpr int kFxToolUsage = 2;

class FxToolCommand {
public:
    FxToolCommand(const char* name, const char* usage) : m_name(name), m_usage(usage) {}

    // Whether the command line asks for help (--help or -h among the arguments); the usage is
    // then printed on standard output.
    bool AnswersHelp(int argc, char** argv) const;
    // Prints "NAME: PROBLEM" (when given) and the usage on standard error; returns kFxToolUsage.
    int Usage(const std::string& problem = std::string()) const;
    // Prints "NAME: PROBLEM" on standard error for a wrong value or input the command line named;
    // returns kFxToolUsage.
    int Refuse(const std::string& problem) const;
    // Prints "NAME: MESSAGE" on standard error; returns kFxToolFailed.
    int Fail(const std::string& message) const;
    // Prints "NAME: warning: MESSAGE" on standard error.
    void Warn(const std::string& message) const;
    // "NAME: frame n of N" on one terminal line (n from 1), ended after the last; nothing when
    // standard error is no terminal.
    void Progress(int done, int count) const;

private:
    const char* m_name;
    const char* m_usage;
};

// A depth in bits a channel (8, 16 or 32 for float) as the engine's bytes a channel (1, 2, 4).
bool FxParseDepthBits(std::string_view text, int& bytes);
