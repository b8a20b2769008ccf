/*
 * Pins the edge rules of the string class and its array: cuts, indexing, null operands, search,
 * replace, case and formatting. Cases run on short literals, so each expected text can be worked
 * out by hand. The tests share no state. Many rules differ between neighbouring calls, such as
 * GetAt and operator[], and callers may lean on either.
 */
#include "foundation/FxString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FxString, CutsFollowTheirBoundaryRules)
{
    const CFxString abc("abc");
    // A count of -1 makes Mid take the rest and Left the whole text, while Right gives nothing for
    // a negative count. Counts past the end are cut: Mid(2, 9) of "abc" is "c".
    struct Case {
        CFxString got;
        const char* expected;
    } cases[] = {
        { abc.Mid(3), "" },
        { abc.Mid(4), "" },
        { abc.Mid(-1), "" },
        { abc.Mid(1, -1), "bc" },
        { abc.Mid(1, 1), "b" },
        { abc.Mid(2, 9), "c" },
        { abc.Left(-1), "abc" },
        { abc.Left(10), "abc" },
        { abc.Left(2), "ab" },
        { abc.Right(0), "" },
        { abc.Right(-2), "" },
        { abc.Right(5), "abc" },
        { abc.Right(2), "bc" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.got, c.expected);
}

TEST(FxString, IndexedReadsStayInsideTheText)
{
    const CFxString abc("abc");
    EXPECT_EQ(abc.GetAt(3), 0);
    EXPECT_EQ(abc.GetAt(-1), 0);
    EXPECT_EQ(abc.GetAt(1), 'b');
    // operator[] clamps a negative index to the first character, where GetAt gives 0.
    EXPECT_EQ(abc[-1], 'a');
    EXPECT_EQ(abc[3], 0);
    EXPECT_EQ(abc[100], 0);
}

TEST(FxString, ConcatenationWithANullSideIsEmpty)
{
    const CFxString ab("ab");
    // A null operand empties the whole sum, whereas += with null keeps the text and assigning null
    // clears it.
    EXPECT_TRUE((ab + static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_TRUE((static_cast<const char*>(nullptr) + ab).IsEmpty());
    EXPECT_STREQ(ab + "c", "abc");
    EXPECT_STREQ("z" + ab, "zab");
    CFxString appended = ab;
    appended += static_cast<const char*>(nullptr);
    EXPECT_STREQ(appended, "ab");
    appended = static_cast<const char*>(nullptr);
    EXPECT_TRUE(appended.IsEmpty());
}

TEST(FxString, OneCharacterMakesOrEndsAString)
{
    EXPECT_STREQ(CFxString('x'), "x");
    EXPECT_EQ(CFxString('x').GetLength(), 1);
    EXPECT_TRUE(CFxString('\0').IsEmpty());
    const CFxString root("Root");
    EXPECT_STREQ(root + '\\', "Root\\");
    EXPECT_STREQ(CFxString() + 'a', "a");
    // A zero character adds no length, so "Root" stays at 4.
    EXPECT_EQ((root + '\0').GetLength(), 4);
    EXPECT_STREQ(root, "Root");
}

TEST(FxString, ComparisonUsesTheZeroTerminatedView)
{
    EXPECT_TRUE(CFxString("ab") == "ab");
    EXPECT_FALSE(CFxString("ab") == "AB");
    EXPECT_FALSE(CFxString("ab") == static_cast<const char*>(nullptr));
    EXPECT_TRUE(CFxString("ab") != static_cast<const char*>(nullptr));
    // The left side is built from five bytes, but the comparison stops at the zero after "ab".
    EXPECT_TRUE(CFxString(std::string("ab\0cd", 5)) == CFxString("ab"));
}

TEST(FxString, FindRules)
{
    const CFxString abc("abcabc");
    EXPECT_EQ(abc.Find('c'), 2);
    EXPECT_EQ(abc.Find('c', 3), 5);
    EXPECT_EQ(abc.Find('c', 6), -1);
    EXPECT_EQ(abc.Find('c', -1), -1);
    EXPECT_EQ(abc.Find(CFxString("")), 0);
    EXPECT_EQ(abc.Find(CFxString("ca")), 2);
    EXPECT_EQ(abc.Find(CFxString("x")), -1);
    EXPECT_EQ(abc.ReverseFind('a'), 3);
    EXPECT_EQ(abc.ReverseFind('x'), -1);
}

TEST(FxString, ReplaceCountsNonOverlappingOccurrences)
{
    // The search resumes behind the inserted text: "aa" with a to aa makes 2 replacements and ends
    // as "aaaa" instead of looping. A null replacement deletes, and an empty or null search text
    // matches nothing.
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        int count;
        const char* result;
    } cases[] = {
        { "aaaa", "aa", "b", 2, "bb" },
        { "aa", "a", "aa", 2, "aaaa" },
        { "abc", "", "x", 0, "abc" },
        { "abc", nullptr, "x", 0, "abc" },
        { "abc", "x", "y", 0, "abc" },
        { "a-b-c", "-", nullptr, 2, "abc" },
        { "to 1 to 10", "to 1", "to 100", 2, "to 100 to 1000" },
    };
    for (const Case& c : cases) {
        CFxString text(c.text);
        EXPECT_EQ(text.Replace(c.from, c.to), c.count) << c.text;
        EXPECT_STREQ(text, c.result) << c.text;
    }
}

TEST(FxString, CaseChangesOnlyAsciiLetters)
{
    std::string bytes = "aZ";
    // Bytes from 0x80 up would show a conversion that depends on the locale.
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes.push_back(static_cast<char>(b));
    CFxString text(bytes);
    text.MakeUpper();
    EXPECT_EQ(text.str().substr(0, 2), "AZ");
    EXPECT_EQ(text.str().substr(2), bytes.substr(2));
    text.MakeLower();
    EXPECT_EQ(text.str().substr(0, 2), "az");
    EXPECT_EQ(text.str().substr(2), bytes.substr(2));
}

TEST(FxString, FormatKeepsTheOldTextAtTheSizeLimit)
{
    CFxString text("old");
    // The width argument pads 7 with zeros to 262144 characters, one more than Format accepts.
    text.Format("%0*d", 262144, 7);
    EXPECT_STREQ(text, "old");
    text.Format("%0*d", 262143, 7);
    EXPECT_EQ(text.GetLength(), 262143);
    EXPECT_EQ(text.GetAt(262142), '7');
    text.Format("%s=%d", "x", 5);
    EXPECT_STREQ(text, "x=5");
    text.Format(nullptr);
    EXPECT_STREQ(text, "x=5");
}

TEST(FxStringArray, AddsCopiesInOrder)
{
    CFxStringArray list;
    // Add returns the new count, not the index of the added item.
    EXPECT_EQ(list.Add("a"), 1);
    EXPECT_EQ(list.Add("b"), 2);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list[1], "b");
    EXPECT_STREQ(list[-1], "a");
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
}

} // namespace
