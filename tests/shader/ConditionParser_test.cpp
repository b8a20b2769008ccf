// The condition evaluator: tokens, the right-grouping grammar, the mixed-type comparisons,
// and the default truth value for every kind of error, with its report line.
#include "EffectTexts.h"
#include "LoadedEffectTest.h"
#include "foundation/FxErrors.h"
#include "shader/ConditionParser.h"

namespace {

const std::string kConditionEffect = EffectDocument(
    R"(<a Type="float"><Default v0="1"/></a>
       <b Type="float"><Default v0="2"/></b>
       <zero Type="float"/>
       <x Type="int"><Default v0="0"/></x>
       <flag Type="bool"><Default v0="true"/></flag>
       <other Type="string"/>)",
    "<Code><Functions>" + FlatFunction("PSFlat") +
        R"(</Functions><Techniques><T><P0><PS ID="PSFlat"/></P0></T></Techniques></Code>)");

class ConditionParserTest : public LoadedEffectTest {
protected:
    void SetUp() override
    {
        LoadedEffectTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(tester->Load(kConditionEffect));
        CErrorsContainer::GetInstance().ClearErrors();
    }

    XFX3DTECHNIQUE* Technique() { return Effect().GetTechniqueByIndex(0); }
};

constexpr int kDefault = -1;

std::string Repeat(const std::string& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

} // namespace

TEST_F(ConditionParserTest, EvaluatesConditionsOrFallsBackToTheDefault)
{
    // a = 1, b = 2, zero = 0 (floats), x = 0 (int), flag = true (a bool).
    const struct {
        std::string text;
        int expected;  // 1 true, 0 false, kDefault: whatever default the caller gave
    } rows[] = {
        {"a < b", 1},
        {"a<b", 1},
        {"(a < b)", 1},
        {"( ( ( a < b ) ) )", 1},
        {"((a < b))", kDefault},  // "((" is one token
        {"! ( a < b )", 0},
        {"!(a < b)", kDefault},   // so is "!("
        {"!true", 0},
        {"not false", 1},
        {"true and false or true", 1},  // true and (false or true)
        {"false and true or true", 0},
        {"true && false || true", 1},
        {"a != b", 1},
        {"a <= a", 1},
        {"b <= a", 0},
        {"b > a", 1},
        {"a > a", 0},
        {"a >= a", 1},
        {"a >= b", 0},
        {"x == 0.5", 0},
        {"x == 0.00000001", 1},
        {"true == 0.0000001", 0},  // a bool on the left needs a number beyond 1e-7
        {"0.0000001 == true", 1},  // a number on the left is true when not zero
        {"true == 'x'", 1},
        {"true == ''", kDefault},  // two quotes are no string token
        {"'abc' == 'abc'", 1},
        {"'abc\" == \"abc'", 1},   // either quote closes a string
        {"'abc' == 'abd'", 0},
        {"'abc == 1", kDefault},   // unclosed string
        {"not 1", kDefault},
        {"1 < 2 < 3", kDefault},   // 1 < (2 < 3): a number against a bool
        {"'a' < 'b'", kDefault},
        {"'a' == 1", kDefault},
        {"zero ==", 1},            // a missing last operand reads as 0
        {"zero == ", 1},
        {"true junk", 1},          // text after the first expression is not read
        {"@anything", 0},
        {"@ anything or true", 1},
        {"flag == false", 0},
        {"flag == true", 1},
        {"missing == 1", kDefault},
        {"other == 'x'", kDefault},  // a variable of no known type
        {"a'b == 1", kDefault},
        {"1.2.3 == 1", kDefault},
        {"true or 1", kDefault},   // both operands are evaluated, no short cut
        {"true or missing", kDefault},
        {"1", kDefault},           // no truth value
        {"", kDefault},
        {"   \t\r\n", kDefault},
        {"\xC3\xA9", kDefault},
        {"( a < b", kDefault},
        // Nesting deeper than any real condition ends in an error, not in a stack overflow.
        {Repeat("( ", 2000) + "true" + Repeat(" )", 2000), kDefault},
        {Repeat("not ", 5000) + "true", kDefault},
        {Repeat("( ", 20) + "true" + Repeat(" )", 20), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        CConditionParser parser{CFxString(row.text)};
        for (const bool defaultValue : {false, true}) {
            const bool expected = row.expected == kDefault ? defaultValue : row.expected == 1;
            EXPECT_EQ(parser.EvaluateT(&Effect(), nullptr, Technique(), defaultValue), expected);
        }
    }
}

TEST_F(ConditionParserTest, ReportsTheErrorWithTechniqueOrPassAndOffset)
{
    CConditionParser unclosed{CFxString("( a < b")};
    EXPECT_TRUE(unclosed.EvaluateT(&Effect(), nullptr, Technique(), true));
    CConditionParser missing{CFxString("a == nothing")};
    EXPECT_FALSE(missing.EvaluateP(&Effect(), nullptr, Effect().GetPass(Technique(), 0), false));
    CConditionParser string{CFxString("'abc")};
    EXPECT_FALSE(string.EvaluateP(&Effect(), nullptr, Effect().GetPass(Technique(), 0), false));
    EXPECT_EQ(CErrorsContainer::GetInstance().GetString(),
        " - Parser Error: 'expected ')'' technique: 'T' offset: 7 condition: <( a < b>\n"
        " - Parser Error: 'cannot find effect parameter: nothing' pass: 'P0' offset: 12 condition: <a == nothing>\n"
        " - Parser Error: 'str = ''abc'' pass: 'P0' offset: 0 condition: <'abc>\n");
}

TEST_F(ConditionParserTest, WithoutAnEffectLiteralsStillEvaluate)
{
    CConditionParser literal{CFxString("1 < 2 and 'x' == 'x'")};
    EXPECT_TRUE(literal.EvaluateT(nullptr, nullptr, nullptr, false));
    // A name has no value without an effect: the default, and nothing to report against.
    CConditionParser named{CFxString("a < 2")};
    EXPECT_TRUE(named.EvaluateT(nullptr, nullptr, nullptr, true));
    EXPECT_FALSE(named.EvaluateT(nullptr, nullptr, nullptr, false));
    EXPECT_EQ(CErrorsContainer::GetInstance().GetString(), "");
}

TEST_F(ConditionParserTest, SeesVariableValuesAtEachEvaluation)
{
    CConditionParser parser{CFxString("a > 1.5")};
    EXPECT_FALSE(parser.EvaluateT(&Effect(), nullptr, Technique(), true));
    Effect().SetFloat(Effect().GetParameterByName(nullptr, "a"), 3);
    EXPECT_TRUE(parser.EvaluateT(&Effect(), nullptr, Technique(), false));
}
