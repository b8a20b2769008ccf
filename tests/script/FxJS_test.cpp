/*
 * Checks how CFxJS turns named numbers into script variables and reads expressions over them back
 * as float, int or bool. AddFloat and AddInt build up the declarations text and LoadVariables runs
 * it in the interpreter, so the load comes before the Evaluate and Set calls that use the names.
 * The later tests feed it broken, random and memory-hungry scripts: an error has to end in printed
 * text and a zero or false result, with the interpreter still usable afterwards.
 */
#include "script/FxJS.h"
#include "script/ScriptTesting.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(FxJS, DeclaresVariablesAsScriptText)
{
    CFxJS js;
    EXPECT_EQ(js.AddFloat("speed", 0.5f), 1);
    EXPECT_EQ(js.AddInt("count", -3), 1);
    // Floats are written with six decimals, so 1e-7 becomes 0.000000 and later evaluates to
    // exactly 0.
    EXPECT_EQ(js.AddFloat("tiny", 1e-7f), 1);
    // An empty name is refused with 0 and leaves no trace in the declarations text.
    EXPECT_EQ(js.AddInt("", 4), 0);
    EXPECT_EQ(js.AddFloat("", 4.0f), 0);
    EXPECT_EQ(js.declarations, "var speed=0.500000;var count=-3;var tiny=0.000000;");
    EXPECT_EQ(js.LoadVariables(), 1);
    // The type comes from the text: 0.500000 has a decimal point and loads as a double, -3 loads
    // as an int.
    EXPECT_TRUE(js.interpreter.getScriptVariable("speed")->isDouble());
    EXPECT_TRUE(js.interpreter.getScriptVariable("count")->isInt());
    EXPECT_EQ(js.EvaluateFloat("count"), -3.0f);
    EXPECT_EQ(js.EvaluateFloat("tiny"), 0.0f);
}

TEST(FxJS, EvaluatesExpressionsAndConditions)
{
    CFxJS js;
    js.AddFloat("a", 0.5f);
    js.AddInt("n", 3);
    js.LoadVariables();
    struct FloatCase {
        const char* expression;
        float expected;
    };
    // Two int operands divide as ints, so 1/3 is 0, while 1/3.0 is a double. The exact match with
    // 0.333333f, not the float nearest to a third, shows the result passing through six-decimal
    // text. A string counts by its leading number.
    for (const FloatCase& c : std::vector<FloatCase> {
             { "a*2", 1.0f }, { "1/3", 0.0f }, { "1/3.0", 0.333333f }, { "n", 3.0f }, { "'2.5x'", 2.5f },
             { "undefined", 0.0f }, { "Math.sqrt(n+1)", 2.0f },
             { "1/0.0", std::numeric_limits<float>::infinity() } })
        EXPECT_EQ(js.EvaluateFloat(c.expression), c.expected) << c.expression;

    struct IntCase {
        const char* expression;
        int expected;
    };
    // Fractions are cut towards zero: 2.75 gives 2 and -2.75 gives -2.
    for (const IntCase& c : std::vector<IntCase> { { "a*2", 1 }, { "2.75", 2 }, { "-2.75", -2 }, { "'12ab'", 12 },
                                                   { "null", 0 }, { "n+1", 4 } })
        EXPECT_EQ(js.EvaluateInt(c.expression), c.expected) << c.expression;

    struct BoolCase {
        const char* expression;
        bool expected;
    };
    // A number is true only if its integer part is not zero, so 0.5 and 0.999 are false and 1.5 is
    // true. Conditions on fractions therefore need a comparison such as a > 0.
    for (const BoolCase& c : std::vector<BoolCase> { { "a", false }, { "a > 0", true }, { "0.999", false },
                                                     { "1.5", true }, { "2 > 1", true }, { "'3x'", true },
                                                     { "'x3'", false }, { "n == 3 && a < 1", true } })
        EXPECT_EQ(js.EvaluateBool(c.expression), c.expected) << c.expression;
}

TEST(FxJS, UpdatesVariablesInPlaceKeepingTheirType)
{
    CFxJS js;
    js.AddInt("n", 3);
    js.AddFloat("f", 1.0f);
    js.LoadVariables();
    EXPECT_EQ(js.SetInt("n", 7), 1);
    EXPECT_EQ(js.EvaluateInt("n+1"), 8);
    EXPECT_EQ(js.SetFloat("n", 2.75f), 1); // an integer variable keeps the integer part
    EXPECT_EQ(js.EvaluateInt("n"), 2);
    EXPECT_EQ(js.SetFloat("f", 0.25f), 1);
    EXPECT_EQ(js.EvaluateFloat("f*2"), 0.5f);
    // The result 1 does not prove that the variable exists: an undeclared name also returns 1, and
    // nothing is created. Only an empty name returns 0.
    EXPECT_EQ(js.SetFloat("never", 1.0f), 1);
    EXPECT_EQ(js.interpreter.getScriptVariable("never"), nullptr);
    EXPECT_EQ(js.SetInt("", 1), 0);
    EXPECT_EQ(js.SetFloat("", 1.0f), 0);

    js.LoadVariables(); // runs the declarations again: back to the declared values
    EXPECT_EQ(js.EvaluateInt("n"), 3);
    EXPECT_EQ(js.EvaluateFloat("f"), 1.0f);
}

TEST(FxJS, PrintsErrorsAndFallsBack)
{
    CFxJS js;
    js.AddInt("before", 1);
    // The lexer reads 9 as a number where var needs a name. All declarations run as one script, so
    // the variable before it is kept and the one after it is never reached, yet LoadVariables
    // still returns 1.
    js.AddInt("9lives", 2);
    js.AddInt("after", 3);
    int loaded = 0;
    const std::string loadPrinted = Printed([&] { loaded = js.LoadVariables(); });
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(loadPrinted.rfind("ERROR1: Error Got INT expected ID", 0), 0u) << loadPrinted;
    EXPECT_NE(js.interpreter.getScriptVariable("before"), nullptr);
    EXPECT_EQ(js.interpreter.getScriptVariable("after"), nullptr);

    // The start values differ from the fallbacks 0, 0.0f and false, so the checks below prove that
    // each failing call returned its fallback.
    int intResult = -1;
    float floatResult = -1.0f;
    bool boolResult = true;
    // The first position is the unexpected '*' at column 4, the second the '+' before it at column
    // 3. The digit after ERROR tells the calls apart: 4 for int, 5 for float, 6 for bool.
    EXPECT_EQ(Printed([&] { intResult = js.EvaluateInt("1 +* 2"); }),
              "ERROR4: Error Got '*' expected EOF at (line: 1, col: 4) at (line: 1, col: 3)\n");
    EXPECT_EQ(intResult, 0);
    EXPECT_EQ(Printed([&] { floatResult = js.EvaluateFloat("1/0"); }),
              "ERROR5: Error Division by zero at (line: 1, col: 3)\n");
    EXPECT_EQ(floatResult, 0.0f);
    EXPECT_EQ(Printed([&] { boolResult = js.EvaluateBool("{} + 1"); }),
              "ERROR6: Error Operation '+' not supported on the Object datatype at (line: 1, col: 6)\n");
    EXPECT_FALSE(boolResult);

    // A value doubled in a loop ends in an error, not in exhausted memory.
    EXPECT_EQ(Printed([&] {
                  // Forty doublings would ask for 2^40 characters. The failing text runs inside
                  // exec, and the word Error appears once more than for a plain expression.
                  floatResult = js.EvaluateFloat("exec(\"s = 'x'; i = 0; while (i < 40) { s = s + s; i = i + 1; }\")");
              }).rfind("ERROR5: Error Error String too long", 0),
              0u);
    EXPECT_EQ(floatResult, 0.0f);

    // Exceptions other than script errors fall back the same way.
    js.interpreter.addNative(
        "function boom()", [](CScriptVar*, void*) { throw std::length_error("out of room"); }, nullptr);
    // Such an exception prints its what() text alone, without the word Error or a position.
    EXPECT_EQ(Printed([&] { floatResult = js.EvaluateFloat("boom()"); }), "ERROR5: out of room\n");
    EXPECT_EQ(floatResult, 0.0f);
    EXPECT_EQ(Printed([&] { intResult = js.EvaluateInt("boom()"); }), "ERROR4: out of room\n");
    EXPECT_EQ(Printed([&] { boolResult = js.EvaluateBool("boom()"); }), "ERROR6: out of room\n");
    EXPECT_FALSE(boolResult);
    EXPECT_EQ(js.EvaluateInt("before + 1"), 2); // still usable
}

TEST(FxJS, DeclaresNonFiniteFloatsAsUndefined)
{
    CFxJS js;
    js.AddFloat("big", std::numeric_limits<float>::infinity());
    // The text inf is no number to the lexer but a name that nothing declares, so big gets the
    // value undefined, which evaluates to 0.
    EXPECT_EQ(js.declarations, "var big=inf;");
    js.LoadVariables();
    EXPECT_TRUE(js.interpreter.getScriptVariable("big")->isUndefined());
    EXPECT_EQ(js.EvaluateFloat("big"), 0.0f);
}

TEST(FxJS, SurvivesRandomAndDeeplyNestedText)
{
    // Whole tokens get further into the parser than random bytes would. Some entries are broken on
    // purpose, such as the unfinished exponent 1e, a lone backslash and a single byte above 127.
    static const std::vector<std::string> vocabulary = {
        "a", "b", "n", "x", "1", "0", "2.5", "0x1F", "010", "1e", "'s'", "\"t\"", "+", "-", "*", "/", "%", "<",
        ">", "<=", ">=", "==", "!=", "===", "!==", "&&", "||", "&", "|", "^", "<<", ">>", ">>>", "!", "?", ":",
        "(", ")", ",", ";", "=", "+=", "-=", "++", "--", "{", "}", "true", "false", "null", "undefined", "new",
        "function", "var", "if", "while", "return", "Math.sqrt(", "Math.randInt(", "Math.round(", "sin(",
        "Math.min(", "String.fromCharCode(", "'abc'.length", "JSON.stringify(", "$", "\\", "\xC3",
    };
    CFxJS js;
    js.AddFloat("a", 0.5f);
    js.AddFloat("b", -2.0f);
    js.AddInt("n", 3);
    js.LoadVariables();
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(20261217);
    std::uniform_int_distribution<size_t> pick(0, vocabulary.size() - 1);
    std::uniform_int_distribution<int> length(1, 24);
    Printed([&] {
        for (int i = 0; i < 2000; ++i) {
            std::string text;
            const int tokens = length(random);
            for (int t = 0; t < tokens; ++t) {
                text += vocabulary[pick(random)];
                // About one token in three gets no space after it and can merge with the next: "<"
                // followed by "<=" is read as "<<=".
                if (random() % 3)
                    text += ' ';
            }
            js.EvaluateFloat(text);
            js.EvaluateBool(text);
        }
        const std::string parens = std::string(100000, '(') + "1" + std::string(100000, ')');
        // The parentheses balance around 1, so a result of 0 means that the evaluation gave up
        // with an error instead of overflowing the stack. The function r below never stops calling
        // itself and must end the same way.
        EXPECT_EQ(js.EvaluateFloat(parens), 0.0f);
        EXPECT_FALSE(js.EvaluateBool(parens));
        EXPECT_EQ(js.EvaluateInt("exec('function r(n) { return r(n); }') + r(1)"), 0);
    });
    EXPECT_EQ(js.EvaluateInt("1 + 1"), 2);
}

TEST(FxJS, ExpressionsThatBuildCyclesEveryFrameKeepMemoryFlat)
{
    CFxJS js;
    js.AddFloat("t", 0.0f);
    js.LoadVariables();
    // Each frame builds an object that holds itself through me and list[0]. Reference counts alone
    // cannot free it once o is assigned again. The final 1 is the value of the expression.
    const char* const expression = "o = {}; o.me = o; o.list = [o, t]; 1";
    size_t early = 0;
    for (int frame = 0; frame < 20000; ++frame) {
        js.SetFloat("t", static_cast<float>(frame));
        ASSERT_EQ(js.EvaluateInt(expression), 1);
        if (frame == 999)
            early = js.interpreter.liveValues();
    }
    // Without collection at least one object and one array would stay behind per frame, 40000
    // after 20000 frames, well over both limits.
    EXPECT_LT(js.interpreter.liveValues(), early + 20000u);
    EXPECT_LT(js.interpreter.liveValues(), 20000u);
    // The newest object has to survive collection whole: its list holds the t of the last frame,
    // 19999.
    EXPECT_EQ(js.EvaluateFloat("o.list[1]"), 19999.0f);
    EXPECT_EQ(js.EvaluateInt("o.me.me.list[0] == o"), 1);
}

} // namespace
