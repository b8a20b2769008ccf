/*
 * Checks the text that the process-wide error list builds from plain errors, debug errors and
 * compiler logs, down to the line feeds. The fixture empties the list around each test, and the
 * tests compare the list's whole text or count its lines.
 */
#include "foundation/FxErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class ErrorList : public testing::Test {
protected:
    // The list is a singleton that outlives a test, so lines left by one test would show up in the
    // text of the next.
    void SetUp() override { CErrorsContainer::GetInstance().ClearErrors(); }
    void TearDown() override { CErrorsContainer::GetInstance().ClearErrors(); }
    static std::string Text() { return CErrorsContainer::GetInstance().GetString().str(); }
};

TEST_F(ErrorList, JoinsLinesWithLineFeeds)
{
    EXPECT_EQ(Text(), "");
    CErrorsContainer::GetInstance().AddError("x");
    CErrorsContainer::GetInstance().AddError("y");
    EXPECT_EQ(Text(), " - x\n - y\n");
}

TEST_F(ErrorList, DebugErrorPrintsCodeAndFileLine)
{
    CErrorsContainer::GetInstance().AddDebugError("bad", static_cast<long>(0x80004005L), "a.cpp", 12);
    EXPECT_EQ(Text(), "Err: bad ( 0x80004005 )\n      file: a.cpp(line: 12)\n");
}

TEST_F(ErrorList, DebugInfoSplitsCompilerLogs)
{
    // CR LF, a lone LF and a trailing CR each end a line, and empty lines are dropped. The file
    // line comes once, after the whole log, even when the log holds only a line feed.
    struct Case {
        std::string text;
        std::string lines;
    } cases[] = {
        { "single", "--- single\n" },
        { "ab\r\ncd\r\n", "--- ab\n--- cd\n" },
        { "ab\ncd\n", "--- ab\n--- cd\n" },
        { "ab\ncd", "--- ab\n--- cd\n" },
        { "\nab", "--- ab\n" },
        { "\n", "" },
        { "ab\r", "--- ab\n" },
        { "0:1(2): error: x\n0:2(3): error: y\n", "--- 0:1(2): error: x\n--- 0:2(3): error: y\n" },
    };
    for (const Case& c : cases) {
        CErrorsContainer::GetInstance().ClearErrors();
        CErrorsContainer::GetInstance().AddDebugInfo(c.text, "f.cpp", 7);
        EXPECT_EQ(Text(), c.lines + "      file: f.cpp(line: 7)\n") << testing::PrintToString(c.text);
    }
}

TEST_F(ErrorList, OverlongLinesLoseTheirTextNotTheirPlace)
{
    // The longest result is 1023 characters; from 1024 on the result is empty, not cut.
    EXPECT_EQ(CErrorsContainer::MakeString("%s", std::string(1023, 'a').c_str()).GetLength(), 1023);
    EXPECT_TRUE(CErrorsContainer::MakeString("%s", std::string(1024, 'a').c_str()).IsEmpty());
    CErrorsContainer::GetInstance().AddError(CErrorsContainer::MakeString("%s", std::string(1030, 'a').c_str()));
    EXPECT_EQ(Text(), " - \n");
}

TEST_F(ErrorList, AcceptsLinesFromSeveralThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i)
                CErrorsContainer::GetInstance().AddError("line");
        });
    for (auto& t : threads)
        t.join();
    // Read only after the joins, when no thread adds lines. Each AddError ends in one line feed,
    // so 4 * 250 calls must give 1000; a smaller count means lost lines.
    const std::string text = Text();
    size_t count = 0;
    for (char c : text)
        count += c == '\n';
    EXPECT_EQ(count, 1000u);
}

} // namespace
