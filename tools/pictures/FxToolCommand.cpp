/*
 * Turns a tool's outcomes into terminal messages and exit codes, so that a caller can end main
 * with the value a method returns. Requested help goes to standard output and the rest to standard
 * error, which keeps piped output free of messages.
 */
#include "pictures/FxToolCommand.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

bool FxToolCommand::AnswersHelp(int argc, char** argv) const
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(m_usage, stdout);
            return true;
        }
    }
    return false;
}

int FxToolCommand::Usage(const std::string& problem) const
{
    if (!problem.empty())
        std::fprintf(stderr, "%s: %s\n", m_name, problem.c_str());
    std::fputs(m_usage, stderr);
    return kFxToolUsage;
}

int FxToolCommand::Refuse(const std::string& problem) const
{
    std::fprintf(stderr, "%s: %s\n", m_name, problem.c_str());
    return kFxToolUsage;
}

int FxToolCommand::Fail(const std::string& message) const
{
    std::fprintf(stderr, "%s: %s\n", m_name, message.c_str());
    return kFxToolFailed;
}

void FxToolCommand::Warn(const std::string& message) const
{
    std::fprintf(stderr, "%s: warning: %s\n", m_name, message.c_str());
}

void FxToolCommand::Progress(int done, int count) const
{
    if (!isatty(STDERR_FILENO))
        return;
    // The carriage return makes the next frame overwrite this text; without a newline the text
    // needs the flush below to appear in time.
    std::fprintf(stderr, "\r%s: frame %d of %d", m_name, done, count);
    if (done >= count)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool FxParseDepthBits(std::string_view text, int& bytes)
{
    // Zero stands for an unknown depth, so `bytes` is overwritten even when the result is false.
    bytes = text == "8" ? 1 : text == "16" ? 2 : text == "32" ? 4 : 0;
    return bytes != 0;
}
