// The three grouping-text parsers, one table each: text in, every field out.
#include "controls/FxRandomParser.h"
#include "controls/FxSectionParser.h"
#include "controls/FxTopicParser.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs a text with the state a fresh parser must show after reading it. In the flags the
// rows use 2 for a twirl, 4 for closed, 8 for a B right after _STOPIC and 1 for a base that comes
// with a twirl.
struct GroupCase {
    const char* text;
    int result;
    uint32_t flags;
    // Separate from flag 1: a base after NOTWIRL sets this field while the flags stay 0.
    uint32_t basePresent;
    const char* name;
    const char* help;
    const char* base;
    // A TWIRL without a number counts as 128, and a text without a twirl leaves 0.
    int32_t count;
};

template <class Parser>
void ExpectGroupRows(const std::vector<GroupCase>& rows)
{
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Every row needs a new parser, because flags of an earlier text would survive in a reused
        // one and spoil the next row.
        Parser parser;
        EXPECT_EQ(parser.ParseString(row.text), row.result);
        EXPECT_EQ(parser.m_nFlags, row.flags);
        EXPECT_EQ(parser.m_nBase, row.basePresent);
        EXPECT_EQ(parser.m_strName, row.name);
        EXPECT_EQ(parser.m_strHelp, row.help);
        EXPECT_EQ(parser.m_strBase, row.base);
        EXPECT_EQ(parser.m_nCount, row.count);
    }
}

} // namespace

// The character after the six of _TOPIC is skipped whatever it is, so _TOPICxTitle still yields
// Title. After TWIRL comes an optional O or C and then digits: TWIRLC5 gives 2 + 4 = 6 with count
// 5, digits end at the first other character, and a number too large for the field stops at
// 2147483647.
TEST(FxTopicParser, SplitsTopicTexts)
{
    // The base may stand in the third or the fourth field after the prefix. An empty [BASE] counts
    // as no base, and text after the next semicolon is dropped.
    ExpectGroupRows<CFxTopicParser>({
        {"", 0, 0, 0, "", "", "", 0},
        {"_TOPI", 0, 0, 0, "", "", "", 0},
        {"_STOPIC;A;B;TWIRL", 0, 0, 0, "", "", "", 0},
        {"_TOPIC", 1, 0, 0, "", "", "", 0},
        {"_TOPIC;", 1, 0, 0, "", "", "", 0},
        {"_TOPIC;Title", 1, 0, 0, "Title", "", "", 0},
        {"_TOPIC;Title;", 1, 0, 0, "Title", "", "", 0},
        {"_TOPIC;Title;Help", 1, 0, 0, "Title", "Help", "", 0},
        {"_TOPICxTitle;Help", 1, 0, 0, "Title", "Help", "", 0},
        {"_TOPIC;Title;Help;TWIRL", 1, 2, 0, "Title", "Help", "", 128},
        {"_TOPIC;Title;Help;TWIRLO", 1, 2, 0, "Title", "Help", "", 128},
        {"_TOPIC;Title;Help;TWIRLC", 1, 6, 0, "Title", "Help", "", 128},
        {"_TOPIC;Title;Help;TWIRL0", 1, 0, 0, "Title", "Help", "", 0},
        {"_TOPIC;Title;Help;TWIRL3", 1, 2, 0, "Title", "Help", "", 3},
        {"_TOPIC;Title;Help;TWIRLC5", 1, 6, 0, "Title", "Help", "", 5},
        {"_TOPIC;Title;Help;TWIRLO7x", 1, 2, 0, "Title", "Help", "", 7},
        {"_TOPIC;Title;Help;TWIRLx", 1, 0, 0, "Title", "Help", "", 0},
        {"_TOPIC;Title;Help;TWIRL99999999999999", 1, 2, 0, "Title", "Help", "", 2147483647},
        {"_TOPIC;Title;Help;NOTWIRL;[BASE]Presets", 1, 0, 1, "Title", "Help", "Presets", 0},
        {"_TOPIC;Title;Help;twirl", 1, 0, 0, "Title", "Help", "", 0},
        {"_TOPIC;Title;Help;TWIRL4;[BASE]Presets", 1, 3, 1, "Title", "Help", "Presets", 4},
        {"_TOPIC;Title;Help;TWIRL4;[BASE]", 1, 2, 0, "Title", "Help", "", 4},
        {"_TOPIC;Title;Help;[BASE]Looks", 1, 0, 1, "Title", "Help", "Looks", 0},
        {"_TOPIC;Title;Help;TWIRL2;[BASE]A;ignored", 1, 3, 1, "Title", "Help", "A", 2},
    });
}

// Unlike a topic, a random group with a bare number is closed: TWIRL3 gives 2 + 4 = 6, and only
// the letter O keeps it at 2. TWIRL0 drops the twirl but keeps the closed flag, hence 4.
TEST(FxRandomParser, SplitsRandomGroupTexts)
{
    ExpectGroupRows<CFxRandomParser>({
        {"_TOPIC;Title", 0, 0, 0, "", "", "", 0},
        {"_STOPIC", 1, 0, 0, "", "", "", 0},
        {"_STOPIC;", 1, 0, 0, "", "", "", 0},
        {"_STOPIC;Title;Help", 1, 0, 0, "Title", "Help", "", 0},
        {"_STOPICB", 1, 8, 0, "", "", "", 0},
        {"_STOPICB;Title;Help;TWIRL", 1, 10, 0, "Title", "Help", "", 128},
        {"_STOPIC;Title;Help;TWIRL", 1, 2, 0, "Title", "Help", "", 128},
        {"_STOPIC;Title;Help;TWIRL3", 1, 6, 0, "Title", "Help", "", 3},
        {"_STOPIC;Title;Help;TWIRLO3", 1, 2, 0, "Title", "Help", "", 3},
        {"_STOPIC;Title;Help;TWIRLC3", 1, 6, 0, "Title", "Help", "", 3},
        {"_STOPIC;Title;Help;TWIRL0", 1, 4, 0, "Title", "Help", "", 0},
        {"_STOPIC;Title;Help;TWIRL2;[BASE]Seeds", 1, 7, 1, "Title", "Help", "Seeds", 2},
        {"_STOPIC;Title;Help;NOTWIRL;[BASE]Seeds", 1, 0, 1, "Title", "Help", "Seeds", 0},
    });
}

// Here the base sets flag 1 with or without a button, so NONE;[BASE]Looks gives 1 and
// BUTTONM;[BASE]Looks gives 2 + 8 + 1 = 11.
TEST(FxSectionParser, SplitsSectionTexts)
{
    // There is no result column because the section parser returns 1 for every row, even for an
    // empty text or a foreign prefix; callers can't use the result to recognise a section.
    struct Row {
        const char* text;
        uint32_t flags;
        uint32_t basePresent;
        const char* name;
        const char* base;
    };
    const Row rows[] = {
        {"", 0, 0, "", ""},
        {"_TOPIC;Title;BUTTON", 0, 0, "", ""},
        {"_SECTION", 0, 0, "", ""},
        {"_SECTION;", 0, 0, "", ""},
        {"_SECTION;Title", 0, 0, "Title", ""},
        {"_SECTION;Title;", 0, 0, "Title", ""},
        {"_SECTION;Title;BUTTON", 2, 0, "Title", ""},
        {"_SECTION;Title;BUTTONC", 6, 0, "Title", ""},
        {"_SECTION;Title;BUTTONM", 10, 0, "Title", ""},
        {"_SECTION;Title;BUTTONI", 0x12, 0, "Title", ""},
        {"_SECTION;Title;button", 0, 0, "Title", ""},
        {"_SECTION;Title;BUTTONM;[BASE]Looks", 11, 1, "Title", "Looks"},
        {"_SECTION;Title;NONE;[BASE]Looks", 1, 1, "Title", "Looks"},
        {"_SECTION;Title;NONE;[BASE]", 0, 0, "Title", ""},
        {"_SECTION;Title;[BASE]Looks", 1, 1, "Title", "Looks"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        CFxSectionParser parser;
        EXPECT_EQ(parser.ParseString(row.text), 1);
        EXPECT_EQ(parser.m_nFlags, row.flags);
        EXPECT_EQ(parser.m_nBase, row.basePresent);
        EXPECT_EQ(parser.m_strName, row.name);
        EXPECT_EQ(parser.m_strBase, row.base);
    }
}

TEST(FxTopicParser, ParsingAgainOnlyAddsToTheFields)
{
    CFxTopicParser parser;
    parser.ParseString("_TOPIC;First;Help;TWIRLC2");
    parser.ParseString("_TOPIC;Second;Other;TWIRL3");
    // Name and count are replaced by the second text, while the flags are combined: 6 from TWIRLC2
    // with 2 from TWIRL3 remains 6.
    EXPECT_EQ(parser.m_strName, "Second");
    EXPECT_EQ(parser.m_nCount, 3);
    EXPECT_EQ(parser.m_nFlags, 6u);  // the closed flag of the first text stays
}
