/*
 * Checks how ParseMenuCommand splits a command string into kind, action, extension and screen
 * point, and what it prints on the way. Parse sends the printed text into a memory stream, so each
 * test can look at the returned fields, the text or both.
 */
#include "menu_helper/FxMenuCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Parses the command and keeps what the parser printed.
FxMenuCommand Parse(const char* command, std::string& printed)
{
    // text and size are settled only once fclose has run, and the caller has to free the buffer.
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    const FxMenuCommand parsed = ParseMenuCommand(command, out);
    std::fclose(out);
    printed.assign(text, size);
    std::free(text);
    return parsed;
}

TEST(FxMenuCommand, PointIsReadFromA24CharacterCommandOnly)
{
    // X is read from characters 8 to 15 and Y from 16 to 23, counted from 0: 000001F4 gives 500
    // and 00000258 gives 600.
    struct Case {
        const char* command;
        int x, y;
    } cases[] = {
        { "TSxxxxxx000001F400000258", 500, 600 },
        { "TSxxxxxx0000000000000000", 0, 0 },
        { "TS", 0, 0 },
        { "TSxxxxxx000001F40000025", 0, 0 },     // 23 characters
        { "TSxxxxxx000001F4000002580", 0, 0 },   // 25 characters
        { "TSxxxxxxFFFFFFFF00000258", 0, 600 },  // negative in 32 bits, above 8000 as read
        { "TSxxxxxx0000000000000258", 0, 600 },
        { "TSxxxxxx00001F4000001F41", 8000, 0 }, // 8000 is kept, 8001 is not
        { "TSxxxxxx1G000000xxxxxxxx", 1, 0 },    // the longest hexadecimal prefix
        { "TSxxxxxx-00000010000000a", 0, 10 },
    };
    for (const Case& c : cases) {
        std::string printed;
        const FxMenuCommand parsed = Parse(c.command, printed);
        EXPECT_EQ(parsed.x, c.x) << c.command;
        EXPECT_EQ(parsed.y, c.y) << c.command;
    }
}

TEST(FxMenuCommand, KindGivesTheExtension)
{
    // Kind is matched by case. The one-letter command finds the string's ending zero as its
    // action, while its extension is still chosen.
    struct Case {
        const char* command;
        char kind, action;
        const char* extension;
    } cases[] = {
        { "TS", 'T', 'S', ".QIVT" }, { "EM", 'E', 'M', ".QIVA" }, { "SL", 'S', 'L', ".QIVS" },
        { "UR", 'U', 'R', "" },      { "tS", 't', 'S', "" },      { "T", 'T', 0, ".QIVT" },
    };
    for (const Case& c : cases) {
        std::string printed;
        const FxMenuCommand parsed = Parse(c.command, printed);
        EXPECT_EQ(parsed.kind, c.kind) << c.command;
        EXPECT_EQ(parsed.action, c.action) << c.command;
        EXPECT_STREQ(parsed.extension, c.extension) << c.command;
    }
}

TEST(FxMenuCommand, PrintsLengthFieldsAndPoint)
{
    // 0x2000 is 8192, above 8000, so Y prints as 0.
    std::string printed;
    Parse("TSxxxxxxFFFFFFFF00002000", printed);
    // X as read, Y after the range rule.
    EXPECT_EQ(printed, "s=24\n0xFFFFFFFF\ns=-1\n0x00002000\ns=0\np=0,0,\n");
    Parse("TS", printed);
    EXPECT_EQ(printed, "s=2\np=0,0,\n");
}

} // namespace
