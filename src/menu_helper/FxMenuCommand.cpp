/*
 * Splits the helper's command string into kind, action, extension and point, logging what it reads
 * to a stream.
 */
#include "menu_helper/FxMenuCommand.h"

#include <cstdlib>

namespace {

constexpr int kPositionCommandLength = 24;
constexpr long kMaxCoordinate = 8000;

// The field as "0x" + its characters, and the number read from it.
long ReadField(const CFxString& command, int start, CFxString& field)
{
    // The prefixed text goes back to the caller because the diagnostics print it. Base 0 makes
    // strtol act on the prefix, so "000001F4" reads as 500.
    field = "0x" + command.Mid(start, 8);
    return std::strtol(field, nullptr, 0);
}

// Each coordinate is judged alone: fields 000001F4 and FFFFFFFF give (500, 0), which is still a
// point and not the mouse location.
int InRange(long value) { return value < 0 || value > kMaxCoordinate ? 0 : static_cast<int>(value); }

} // namespace

CFxString FxKindExtension(char kind)
{
    switch (kind) {
    case 'T':
        return ".QIVT";
    case 'E':
        return ".QIVA";
    case 'S':
        return ".QIVS";
    default:
        return CFxString();
    }
}

FxMenuCommand ParseMenuCommand(const CFxString& command, FILE* diagnostics)
{
    FxMenuCommand parsed;
    parsed.kind = command[0];
    parsed.action = command.GetLength() > 1 ? command[1] : 0;
    parsed.extension = FxKindExtension(parsed.kind);
    std::fprintf(diagnostics, "s=%d\n", command.GetLength());
    if (command.GetLength() == kPositionCommandLength) {
        CFxString field;
        const long x = ReadField(command, 8, field);
        // X is logged as read, before the range check; Y below is logged after it.
        std::fprintf(diagnostics, "%s\ns=%d\n", static_cast<const char*>(field), static_cast<int>(x));
        parsed.x = InRange(x);
        parsed.y = InRange(ReadField(command, 16, field));
        std::fprintf(diagnostics, "%s\ns=%d\n", static_cast<const char*>(field), parsed.y);
    }
    std::fprintf(diagnostics, "p=%d,%d,\n", parsed.x, parsed.y);
    return parsed;
}
