#include "script/ScriptWork.h"

#include "script/ScriptTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A charge of exactly what is left uses the budget up without an error; one unit more is the
// error, for each kind of charge.
TEST(ScriptWork, TheWholeBudgetIsSpentAndOneUnitMoreRaises)
{
    struct Case {
        const char* what;
        std::function<void(long)> charge; // charges n of its units
        long units;                       // the budget in its units
    } cases[] = {
        { "steps", [](long n) { CScriptWork::Spend(n); }, CScriptWork::kBudget },
        { "bytes copied", [](long n) { CScriptWork::SpendBytes(size_t(n)); }, CScriptWork::kBudget / CScriptWork::kByteUnits },
        { "bytes lexed", [](long n) { CScriptWork::SpendLexed(size_t(n)); }, CScriptWork::kBudget / CScriptWork::kLexByteUnits },
        { "owed", [](long n) { CScriptWork::Owe(n); CScriptWork::Spend(0); }, CScriptWork::kBudget },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScriptWork work;
        const CScriptWork::Scope scope(work);
        EXPECT_EQ(TextOrError([&] { c.charge(c.units); return std::string("spent"); }), "spent");
        EXPECT_FALSE(work.usedUp());
        EXPECT_EQ(TextOrError([&] { c.charge(1); return std::string("spent"); }), "!Script ran too long");
        EXPECT_TRUE(work.usedUp());
        work.refill();
        EXPECT_FALSE(work.usedUp());
    }
    // Outside a budget nothing is counted.
    EXPECT_EQ(TextOrError([] { CScriptWork::Spend(CScriptWork::kBudget + 1); return std::string("free"); }), "free");
}

} // namespace
