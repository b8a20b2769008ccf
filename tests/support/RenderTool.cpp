/*
 * Runs the renderer as a child process, has it write the frame to a numbered file below the test
 * root, then reads that file back and deletes it.
 */
#include "support/RenderTool.h"

#include "common/RunProgram.h"
#include "common/TemporaryRoot.h"
#include "foundation/FxRoot.h"

#include <cstdio>
#include <filesystem>

std::vector<uint8_t> RenderWithTool(const std::string& fxrender, const std::string& block,
    const std::vector<std::string>& rawInputs, int width, int height, int depth, double completion,
    std::string& errors)
{
    // Counts up on each call, so calls within one process use different output names.
    static int run = 0;
    const std::string output = FxRootPrefix() + "/tool_frame_" + std::to_string(++run) + ".raw";
    std::vector<std::string> args;
    for (const std::string& input : rawInputs)
        args.insert(args.end(), {"--raw-input", input});
    char completionText[32];
    std::snprintf(completionText, sizeof completionText, "%.3f", completion);
    // The depth goes from bytes to bits a channel: 2 is passed as "16".
    args.insert(args.end(), {"--size", std::to_string(width) + "x" + std::to_string(height), "--depth",
        std::to_string(depth * 8), "--completion", completionText, "--raw", "--bottom-up", "--output", output, "--preset",
        block});
    if (RunProgramErrors(fxrender, args, errors) != 0)
        return {};
    const std::string bytes = ReadWholeFile(output);
    std::filesystem::remove(output);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
