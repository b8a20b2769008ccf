#pragma once
// Keeps the tests of one program from seeing each other's files. A test program runs in one
// temporary root for its whole life (the root prefix is read once), so whatever a test or a
// test suite adds below it would otherwise still be there for the next one. The sweeper notes
// what the root holds when a test suite and when a test starts and removes what was added when
// it ends. What a program prepares once, on first use, for all of its tests (an install) is
// kept by calling KeepForProgram once it is there.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

class RootSweeper : public testing::EmptyTestEventListener {
public:
    explicit RootSweeper(std::string root);
    ~RootSweeper() override;

    // Everything the root holds now stays for the rest of the program.
    static void KeepForProgram();

    void OnTestSuiteStart(const testing::TestSuite& suite) override;
    void OnTestSuiteEnd(const testing::TestSuite& suite) override;
    void OnTestStart(const testing::TestInfo& test) override;
    void OnTestEnd(const testing::TestInfo& test) override;

private:
    std::set<std::string> Entries() const;
    // Removes every entry below the root that `kept` does not hold.
    void Sweep(const std::set<std::string>& kept) const;

    std::string m_root;
    // What the root held at the start of the suite and of the test that run now.
    std::vector<std::set<std::string>> m_marks;
};
