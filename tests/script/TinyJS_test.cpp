/*
 * Drives the TinyJS interpreter with small scripts and pins down their values, error texts,
 * printed output and resource limits. Most tests are tables of ScriptCase rows passed to Check,
 * which builds a new Interpreter for a row, runs the script and, if that raised nothing, evaluates
 * the expression and compares texts. Errors travel as ordinary strings beginning with '!', so one
 * comparison covers success and failure. Tests that need printed text, host access to variables,
 * random draws or several runs on the same interpreter hold an Interpreter themselves. The last
 * test repeats deep scripts on a thread with a small stack, using RunOnStack.
 */
#include "foundation/FxRandom.h"
#include "script/ScriptMath.h"
#include "script/ScriptTesting.h"
#include "script/TinyJS.h"
#include "script/TinyJS_Functions.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// An interpreter with both sets of built-ins, as the effect bridge builds it.
struct Interpreter {
    Interpreter()
    {
        registerFunctions(&js);
        registerMathFunctions(&js);
    }
    // Gives an empty string when the script ends normally and the error text, starting with '!',
    // when it raises. Callers use the empty string as the sign that they may go on to Eval.
    std::string Run(const std::string& code)
    {
        return TextOrError([&] {
            js.execute(code);
            return std::string();
        });
    }
    // Evaluates on the same interpreter as Run, so it sees the globals an earlier Run left behind,
    // including those set before an error.
    std::string Eval(const std::string& code)
    {
        return TextOrError([&] { return js.evaluate(code); });
    }
    // Open to the tests, which reach through it for the root, variables by path and native
    // registration.
    CTinyJS js;
};

// One table row. A row that expects the script itself to fail can leave the expression empty,
// because it is then not evaluated.
struct ScriptCase {
    std::string script;     // executed first; an error here is the result
    std::string expression; // then evaluated
    std::string expected;   // a trailing "..." compares only the beginning
};

// Runs every row and reports a mismatch with the script and expression that caused it. EXPECT
// rather than ASSERT lets the remaining rows run after a failure.
void Check(const std::vector<ScriptCase>& cases)
{
    for (const ScriptCase& c : cases) {
        // A new interpreter for each row keeps globals such as x or f from leaking into the next
        // one, so rows can reuse names and be reordered.
        Interpreter interpreter;
        std::string result;
        // Some rows print a diagnostic besides raising, the loop guard for instance, so both calls
        // run inside the capture.
        const std::string printed = Printed([&] {
            // The expression is evaluated only if the script gave no error text; otherwise the
            // script's error would be overwritten by a later result.
            result = interpreter.Run(c.script);
            if (result.empty())
                result = interpreter.Eval(c.expression);
        });
        // The size test must come first. For an expected text like "2", size() - 3 would wrap
        // around to a huge position and compare would throw std::out_of_range.
        const bool prefix = c.expected.size() >= 3 && c.expected.compare(c.expected.size() - 3, 3, "...") == 0;
        // Cutting the three dots off both sides leaves out the position and call stack that follow
        // a message. If the result is shorter than the prefix, substr returns all of it and the
        // comparison simply fails.
        if (prefix)
            EXPECT_EQ(result.substr(0, c.expected.size() - 3), c.expected.substr(0, c.expected.size() - 3))
                << c.script << " | " << c.expression;
        else
            EXPECT_EQ(result, c.expected) << c.script << " | " << c.expression;
    }
}

// Ordinary behaviour: values are compared in their string form, where booleans read 1 and 0 and
// doubles have six decimals. Operators of equal rank work from the left, so 1 + 2 + 'a' is 3a but
// 'a' + 1 + 2 is a12.
TEST(TinyJS, EvaluatesStatementsAndExpressions)
{
    // Some rows pack two results into one number: t * 10 + u gives 12 only if t is 1 and u is 2. A
    // repeated key in an object literal keeps its first value, and a number used as a key goes by
    // its string form, so o[1.5] and o['1.500000'] are the same member.
    Check({
        { "var a = 1; a = a + 1;", "a", "2" },
        { "", "", "undefined" },
        { "", "1;2", "2" },
        { "", "1 + 2 * 3 - 4 / 2", "5" },
        { "", "7 % 4 + 10 / 4.0", "5.500000" },
        { "", "'a' + 1 + 2", "a12" },
        { "", "1 + 2 + 'a'", "3a" },
        { "", "-3 + 1", "-2" },
        { "", "1 == -1", "0" },
        { "", "!0", "1" },
        { "", "!'x'", "0" },
        { "", "1 ? 'y' : 'n'", "y" },
        { "", "0 ? 'y' : 0 ? 'a' : 'b'", "b" },
        { "k = 1; k += 2; k -= 5;", "k", "-2" },
        { "s = 'a'; s += 'b';", "s", "ab" },
        { "var v.w = 4;", "v.w", "4" },
        { "var p = 1, q = 2, r;", "p + q + r", "3" },
        { "var x = 1; var x;", "x", "1" },
        { "", "{ a : 1, 'b c' : 2 }['b c']", "!Error Got '[' expected ';'..." },
        { "o = { a : 1, 'b c' : 2 };", "o['b c'] + o.a", "3" },
        { "o = { k : 1, k : 2 };", "o.k", "1" },
        { "a = [1, 'x', [2]];", "a[1] + a[2][0] + a.length", "x23" },
        { "a = [];", "a.length", "0" },
        { "o = {};", "o[1.5] = 3; o['1.500000']", "3" },
        { "", "undefined == null", "1" },
        { "", "true + true", "2" },
        { "", "null", "null" },
        { "x = 5; ;;", "x", "5" },
        { "{ y = 1; { y = y + 1; } }", "y", "2" },
        { "if (1) t = 1; else t = 2; if (0) u = 1; else u = 2;", "t * 10 + u", "12" },
        { "if (0) x = [1, 2]; if (0) x = { a : 1 }; function F() {} if (0) x = new F();", "x", "undefined" },
        { "if ('1') z = 1; else z = 2;", "z", "2" },
        { "", "var x = 1", "!Error Got var expected EOF..." },
        { "", "1 +", "1" },
        { "", "x =", "undefined" },
    });
}

// Pins behaviour that differs from standard JavaScript, so that a change to the parser which
// "corrects" one of these shows up here. Existing scripts may be written against any of them.
TEST(TinyJS, KeepsTheLanguageQuirks)
{
    // In a + b++ the increment lands on the running sum, so b stays 2 and z is 3, packed as 23. In
    // q << 1 << 2 the count is 1 << 2 = 4, so q itself becomes 16 and so does r, together 32. In q
    // << 1 == 2 the count is the comparison, 0, and q stays 5. An empty array passed as an
    // argument acts like a basic value: p(e) leaves e.length at 0.
    Check({
        // scope follows the calls, undeclared names become globals
        { "function f() { x = 5; } f();", "x", "5" },
        { "function f() { var y = 5; } f();", "y", "undefined" },
        { "function g() { return y; } function f() { var y = 3; return g(); }", "f()", "3" },
        { "function f() { var loc = 7; return eval('loc'); }", "f()", "undefined" },
        // postfix increments the operand it stands on
        { "x = 1; y = x++;", "x * 10 + y", "21" },
        { "x = 3; y = x--;", "x * 10 + y", "23" },
        { "a = 1; b = 2; z = a + b++;", "b * 10 + z", "23" },
        // shifts change their left operand and take a whole expression as count
        { "x = 3; y = x << 1;", "x * 10 + y", "66" },
        { "q = 1; r = q << 1 << 2;", "q + r", "32" },
        { "q = 5; r = q << 1 == 2;", "q", "5" },
        { "", "1 << 33", "2" },
        { "v = -8 >> 1;", "v", "-4" },
        { "w = -8 >>> 28;", "w", "15" },
        { "", "1 << 31", "-2147483648" },
        // && and || share one level with & | ^, all looser than comparisons
        { "called = 0; function f() { called = 1; return 1; } r = 0 && f();", "r + called", "0" },
        { "function f() { return 1; }", "2 || f()", "2" },
        { "", "2 && 3", "1" },
        { "", "0 || 0", "0" },
        { "", "1 && 0.5", "0" },
        { "", "1 || 0 & 0", "0" },
        { "", "2 == 2 & 0", "0" },
        { "", "6 ^ 3 | 8", "13" },
        // a minus sign starts only the first operand of an additive chain
        { "b = 1;", "2 * -b", "!Error Got '-' expected EOF..." },
        { "b = 1;", "2 + -b", "!Error Got '-' expected EOF..." },
        { "", "!!1", "!Error Got '!' expected EOF..." },
        // lengths and members
        { "s = 'abc';", "s.length", "3" },
        { "a = [5, 6];", "a.length", "2" },
        { "a = [5, 6]; a[5] = 1;", "a.length", "6" },
        { "'abc'.length;", "", "!Error Got '.' expected ';'..." },
        { "s = 'hello';", "s.indexOf('l')", "2" },
        { "o = {};", "o.missing", "undefined" },
        { "o = { v : 3, get : function() { return this.v; } };", "o.get()", "3" },
        // arguments: exact count, objects shared, basic values copied
        { "function f(a, b) { return a; }", "f(1)", "!Error Got ')' expected EOF..." },
        { "function f(a, b) { return a; }", "f(1, 2, 3)", "!Error Got INT expected ')'..." },
        { "function m(o) { o.k = 2; } o = { k : 1 }; m(o);", "o.k", "2" },
        { "function n(i) { i = 5; } i0 = 1; n(i0);", "i0", "1" },
        { "function p(a) { a[0] = 1; } e = []; p(e);", "e.length", "0" },
        { "function f(a, a) { return a; }", "f(4)", "4" },
        // new and prototypes
        { "function F() { this.v = 2; } o = new F();", "o.v", "2" },
        { "P = { k : 1 }; o = new P;", "o.k", "1" },
        { "P = { k : 1 }; o = new P();", "o.k", "1" },
        { "P = { k : 1 }; Q = new P; o = new Q;", "o.k", "1" },
        { "x = new Nope();", "", "!Error Got ID expected ';'..." },
        // statements the language does not have
        { "do x;", "", "!Error Got do expected EOF..." },
        { "break;", "", "!Error Got break expected EOF..." },
        { "continue;", "", "!Error Got continue expected EOF..." },
        { "(1);", "", "!Error Got '(' expected EOF..." },
        { "k = 1; k <<= 1;", "", "!Error Got <<= expected ';'..." },
        { "x = 1 $ 2;", "", "!Error Got '$' expected ';'..." },
        // unclosed blocks
        { "if (1) { x = 1;", "", "!Error Got EOF expected '}'..." },
        { "if (0) { x = 1;", "x", "undefined" },
        // return clears the run flag
        { "function f() { return 1; x = 2; } f();", "x", "undefined" },
        { "function f() { i = 0; while (1) { i = i + 1; if (i == 5) return i; } } r = f();", "r + i", "10" },
        { "function f() { for (i = 0; i < 10; i++) { if (i == 3) return i; } } r = f();", "r", "3" },
        { "function f() { return; } r = f();", "r", "undefined" },
        { "function f() {} r = f();", "r", "undefined" },
    });
}

// A loop may make 8191 iterations; one that needs 8192 raises LOOP_ERROR. The pairs of rows with
// 8191 and 8192 hold the limit from both sides, for while and for alike. An empty condition or
// step in a for header is a syntax error, not an endless loop.
TEST(TinyJS, LoopsStopAtTheGuard)
{
    Check({
        { "s = ''; for (i = 0; i < 3; i++) s = s + i;", "s", "012" },
        { "i = 0; while (i < 8191) i = i + 1;", "i", "8191" },
        { "for (i = 0; i < 8191; i++) ;", "i", "8191" },
        { "n = 0; for (var i = 0; i < 0; i++) n = 1;", "n", "0" },
        { "i = 0; while (i < 3) { i = i + 1; }", "i", "3" },
        { "i = 0; while (i < 8192) i = i + 1;", "", "!Error LOOP_ERROR at (line: 1, col: 34)" },
        { "for (i = 0; i < 8192; i++) ;", "", "!Error LOOP_ERROR at (line: 1, col: 28)" },
        { "for (i = 0; i < 3;) ;", "", "!Error Got ')' expected EOF..." },
        { "for (i = 0; ; i++) ;", "", "!Error Got ';' expected EOF..." },
    });

    // Check doesn't compare what is printed, so the message that accompanies the error is tested
    // on an interpreter of its own.
    Interpreter interpreter;
    std::string result;
    const std::string printed = Printed([&] { result = interpreter.Run("i = 0;\nwhile (i < 9000) i = i + 1;"); });
    EXPECT_EQ(result, "!Error LOOP_ERROR at (line: 2, col: 26)");
    // One line, never the variable table (inside a host that would be kilobytes every frame).
    EXPECT_EQ(printed, "WHILE Loop exceeded 8192 iterations at (line: 2, col: 26)\n");

    // The same interpreter is used again right after an error, so this also shows that a stopped
    // loop leaves it able to run the next script.
    const std::string forPrinted = Printed([&] { interpreter.Run("for (j = 0; j < 9000; j++) ;"); });
    EXPECT_EQ(forPrinted, "FOR Loop exceeded 8192 iterations at (line: 1, col: 28)\n");
}

// Compares the whole printed text of a script, including whether it ends in a newline. The result
// of Run is dropped, so a row says nothing about errors: x = new Nope(); prints this message and
// also raises a syntax error, which the quirks table covers.
TEST(TinyJS, PrintsWhatItDoesNotRaise)
{
    struct Case {
        const char* script;
        const char* printed;
    };
    const std::vector<Case> cases = {
        { "a = [1]; a.length = 5;", "Trying to assign to an un-named type\n" },
        { "return 5; x = 1;", "RETURN statement, but not in a function.\n" },
        { "function () {}", "Functions defined at statement-level are meant to have a name\n" },
        { "f = function g() { return 1; };", "Functions not defined at statement-level are not meant to have a name" },
        { "x = new Nope();", "Nope is not a valid class name" },
        { "v = 1; v.dump();", "> '' = '1' INTEGER \n" },
    };
    for (const Case& c : cases) {
        Interpreter interpreter;
        EXPECT_EQ(Printed([&] { interpreter.Run(c.script); }), c.printed) << c.script;
    }

    // Checks the effect behind two of the messages: assigning to length leaves the array at one
    // element, and a return outside a function skips the rest of the script, so x is not set.
    Interpreter interpreter;
    Printed([&] { interpreter.Run("a = [1]; a.length = 5; return 5; x = 1;"); });
    EXPECT_EQ(interpreter.Eval("a.length"), "1");
    EXPECT_EQ(interpreter.Eval("x"), "undefined");
}

// An error text is the message, then one line per active call with the innermost first and the
// outermost numbered 0, then the position. The runs share one interpreter on purpose, as g in the
// second run calls the f defined in the first.
TEST(TinyJS, WrapsErrorsWithTheCallStack)
{
    Interpreter interpreter;
    EXPECT_EQ(interpreter.Run("function f() { var o = {}; return o + 1; }\nf();"),
              "!Error Operation '+' not supported on the Object datatype\n"
              "0: f from (line: 2, col: 2) at (line: 2, col: 2)");
    // Positions inside a function count from the opening brace of its body, not from the start of
    // the script. In "{ return f(); }" the closing parenthesis of the call is the 12th character,
    // hence col 12, while the call of g is placed in the outer script.
    EXPECT_EQ(interpreter.Run("function g() { return f(); }\nx = 1;\n g();"),
              "!Error Operation '+' not supported on the Object datatype\n"
              "1: f from (line: 1, col: 12)\n"
              "0: g from (line: 3, col: 3) at (line: 3, col: 3)");
    EXPECT_EQ(interpreter.Run("x = 1 / 0;"), "!Error Division by zero at (line: 1, col: 9)");
    // An error inside exec is caught and wrapped again by the run around it, which is why the word
    // Error appears twice. Only the first 12 characters, exactly "!Error Error", are compared.
    EXPECT_EQ(interpreter.Run("exec('x = ;;) (');").substr(0, 12), "!Error Error");
    EXPECT_EQ(interpreter.Run("undefinedName();"), "!Error Expecting 'undefinedName' to be a function at (line: 1, col: 13)");
    // The interpreter is idle and usable again; root keeps what ran before the error.
    EXPECT_EQ(interpreter.Run("y = 2; y = y / 0;"), "!Error Division by zero at (line: 1, col: 16)");
    // The division failed before its assignment took place, so y still holds 2 and the sum is 3.
    EXPECT_EQ(interpreter.Eval("y + 1"), "3");
}

// Built-ins for strings, arrays, integers, JSON and nested evaluation, mostly at their edges:
// positions out of range, empty strings and missing matches.
TEST(TinyJS, RunsGeneralBuiltIns)
{
    // Characters are signed bytes: 0xC8 is 200 and reads as 200 - 256 = -56, and fromCharCode(321)
    // keeps 321 - 256 = 65, an A. split keeps an empty piece at the front but drops one at the
    // end, so ',a' gives 2 pieces and 'a,' gives 1. remove works by value, takes out every match
    // and closes the gaps: [1, 2, 1, 3] without 1 is [2, 3].
    Check({
        { "s = 'hello';", "s.indexOf('z')", "-1" },
        { "s = 'hello';", "s.indexOf('')", "0" },
        { "s = 'hello';", "s.substring(1,3)", "el" },
        { "s = 'hello';", "s.substring(3,1) + '|' + s.substring(0,9) + '|'", "||" },
        { "s = 'hello';", "s.charAt(5) + '|' + s.charAt(1)", "|e" },
        { "s = 'hello';", "s.charCodeAt(0) + s.charCodeAt(-1)", "104" },
        { "s = '\\xC8';", "s.charCodeAt(0) + ',' + charToInt(s) + ',' + Integer.valueOf(s)", "-56,-56,-56" },
        { "", "charToInt('')", "0" },
        { "", "String.fromCharCode(65) + String.fromCharCode(321) + '|' + String.fromCharCode(0) + '|'", "AA||" },
        { "", "Integer.parseInt('0x1A') + ',' + Integer.parseInt('010') + ',' + Integer.parseInt(' 42abc')",
          "26,8,42" },
        { "", "Integer.parseInt('abc') + ',' + Integer.valueOf('A') + ',' + Integer.valueOf('AB')", "0,65,0" },
        { "t = 'a,b';", "t.split(',').join('|')", "a|b" },
        { "t = ',a';", "t.split(',').length + t.split(',').join('|')", "2|a" },
        { "t = 'a,';", "t.split(',').length + t.split(',').join('|')", "1a" },
        { "t = '';", "t.split(',').length", "0" },
        { "t = 'xabyabz';", "t.split('ab').join('|')", "x|by|bz" },
        { "t = 'abc';", "t.split('').join('|')", "a|b|c" },
        { "a = [1, 2, 1, 3]; a.remove(1);", "a.length + ':' + a[0] + a[1] + ':' + a.contains(3) + a.contains(1)",
          "2:23:10" },
        { "a = [1, 2, 1, 3]; a.remove(1);", "a.join('-')", "2-3" },
        { "a = [1]; a[3] = 4;", "a.join(',')", "1,null,null,4" },
        { "o = { a : 1 };", "JSON.stringify(o)", "!Error Got ')' expected EOF..." },
        { "o = { a : 1 };", "JSON.stringify(o, 0)", "{ \n  \"a\" : 1\n}" },
        { "", "eval('1+2')", "3" },
        { "exec('x = 5;');", "x", "5" },
        { "", "exec('x = ;')", "!Error Error Got ';' expected EOF..." },
        { "v = { k : { n : 1 } }; c = v.clone(); c.k.n = 2;", "v.k.n + c.k.n", "3" },
        { "v = 5; c = v.clone();", "c", "5" },
        { "", "Math.randInt(3, 3)", "3" },
        { "", "Math.randInt(4, 3)", "!Error Math.randInt has an empty range..." },
        { "", "Math.randInt(-2147483648, 2147483647)", "!Error Math.randInt has an empty range..." },
    });
}

// Scripts and engine code draw from one generator, so a seed set in C++ fixes what a script gets,
// and a script's draw moves the sequence on for everyone else.
TEST(TinyJS, RandomBuiltInsDrawFromTheEnginesGenerator)
{
    Interpreter interpreter;
    FxSrand(99);
    const int first = FxRand();
    const int second = FxRand();
    // The same seed starts the sequence over, so the two built-ins below must receive first and
    // second in that order. An additional draw inside either of them would break the match.
    FxSrand(99);
    // The expected text is produced by a CScriptVar, so it is rounded to the same decimals as the
    // script's result.
    EXPECT_EQ(interpreter.Eval("Math.rand()"), CScriptVar(static_cast<double>(first) / 2147483647.0).getString());
    // The range 10 to 19 holds 19 - 10 + 1 = 10 values, so the draw is taken modulo 10 and moved
    // up by 10.
    EXPECT_EQ(interpreter.Eval("Math.randInt(10, 19)"), std::to_string(second % 10 + 10));
    for (int i = 0; i < 50; ++i) {
        const int dice = std::stoi(interpreter.Eval("Math.randInt(1, 6)"));
        EXPECT_TRUE(dice >= 1 && dice <= 6) << dice;
        // With reversed bounds the span is 2 - 5 + 1 = -2. The remainder of a non-negative draw by
        // -2 is 0 or 1, which added to 5 gives 5 or 6. Only a span of 0, as in randInt(4, 3), is
        // the empty range that raises.
        const int reversed = std::stoi(interpreter.Eval("Math.randInt(5, 2)"));
        EXPECT_TRUE(reversed == 5 || reversed == 6) << reversed;
        const double unit = std::stod(interpreter.Eval("Math.rand()"));
        // Both ends belong to the range, since the largest draw divided by 2147483647 is exactly
        // 1.
        EXPECT_TRUE(unit >= 0.0 && unit <= 1.0) << unit;
    }
}

// The type of the arguments shows in the result: whole numbers stay integers where the function
// allows it, and a double among them turns the result of min or max into a double with six
// decimals. A string yields undefined from abs and round but counts as 0 in max.
TEST(TinyJS, RunsMathBuiltIns)
{
    // sqrt works in single precision: 16777217 is 2^24 + 1, which a float rounds to 16777216,
    // giving exactly 4096, and 1e300 exceeds a float and becomes inf. round moves halves away from
    // zero. The long sum of hyperbolic functions is 1 because only cosh(0) is not zero. sin and
    // cos are globals, so Math.sin is not a function.
    Check({
        { "", "Math.abs(-3)", "3" },
        { "", "Math.abs(-2.5)", "2.500000" },
        { "", "Math.abs('x')", "undefined" },
        { "", "Math.abs(-2147483647 - 1)", "-2147483648" },
        { "", "Math.round(7)", "7" },
        { "", "Math.round(2.5) + ',' + Math.round(-0.5) + ',' + Math.round(0.49)", "3.000000,-1.000000,0.000000" },
        { "", "Math.round(-2.5)", "-3.000000" },
        { "", "Math.round(1e10)", "-2147483648.000000" },
        { "", "Math.round('x')", "undefined" },
        { "", "Math.min(3, 5) + ',' + Math.min(3, 5.5)", "3,3.000000" },
        { "", "Math.min(3)", "!Error Got ')' expected EOF..." },
        { "", "Math.max(3, 5) + ',' + Math.max(3, 'x')", "5,3.000000" },
        { "", "Math.range(5, 0, 10) + ',' + Math.range(-1, 0, 10) + ',' + Math.range(12, 0, 10)", "5,0,10" },
        { "", "Math.range(5, 0.5, 10) + ',' + Math.range(5.5, 0, 10) + ',' + Math.range(5, 10, 0)", "5,5.500000,10" },
        { "", "Math.sign(-7) + ',' + Math.sign(0.0) + ',' + Math.sign(-0.1) + ',' + Math.sign(9)",
          "-1,0.000000,-1.000000,1" },
        { "", "Math.PI()", "3.141593" },
        { "", "Math.E() == 2.718281828459045", "1" },
        { "", "Math.toDegrees(Math.PI()) == 180.0", "1" },
        { "", "Math.toRadians(180) == Math.PI()", "1" },
        { "", "Math.sqrt(2) == 1.4142135381698608", "1" },
        { "", "Math.sqrt(16777217)", "4096.000000" },
        { "", "Math.sqrt(-1)", "-nan" },
        { "", "Math.sqrt(1e300)", "inf" },
        { "", "Math.sqr(3) + ',' + Math.pow(2, 10)", "9.000000,1024.000000" },
        { "", "Math.atanh(0.5) == 0.5493061443340548", "1" },
        { "", "sin(0) + ',' + cos(0) + ',' + Math.tan(0)", "0.000000,1.000000,0.000000" },
        { "", "Math.asin(1) * 2 == Math.PI()", "1" },
        { "", "Math.log(Math.E()) + Math.log10(100) + Math.exp(0)", "4.000000" },
        { "", "Math.sinh(0) + Math.cosh(0) + Math.tanh(0) + Math.asinh(0) + Math.acosh(1) + Math.acos(1) + "
              "Math.atan(0)",
          "1.000000" },
        { "", "Math.sin(0)", "!Error Expecting 'sin' to be a function..." },
        { "", "Math.sqrt('x') + Math.pow(2)", "!Error Got ')' expected EOF..." },
    });
}

// The way a host reads and writes script variables: by dotted path from the root, with nullptr or
// false for a path that does not exist.
TEST(TinyJS, ReachesVariablesByPath)
{
    Interpreter interpreter;
    interpreter.Run("n = 3; d = 1.5; s = 'x'; o = { k : { m : 1 } };");
    // The empty path means the root object itself, not a failed lookup.
    EXPECT_EQ(interpreter.js.getScriptVariable(""), interpreter.js.root);
    EXPECT_EQ(interpreter.js.getScriptVariable("o.k.m")->getInt(), 1);
    EXPECT_EQ(interpreter.js.getScriptVariable("o.x"), nullptr);
    EXPECT_EQ(*interpreter.js.getVariable("s"), "x");
    EXPECT_EQ(interpreter.js.getVariable("nothing"), nullptr);

    // setVariable reads the text according to the type the variable already has, and does not
    // create missing ones. The integer n takes 0x10 as 16, the integer o.k.m cuts 2.750000 to 2,
    // and the string s stays a string, so s + 1 is 121.
    EXPECT_TRUE(interpreter.js.setVariable("n", "0x10"));
    EXPECT_TRUE(interpreter.js.setVariable("d", "2.750000"));
    EXPECT_TRUE(interpreter.js.setVariable("s", "12"));
    EXPECT_TRUE(interpreter.js.setVariable("o.k.m", "2.750000"));
    EXPECT_FALSE(interpreter.js.setVariable("missing", "1"));
    EXPECT_EQ(interpreter.Eval("n + ',' + d + ',' + (s + 1) + ',' + o.k.m"), "16,2.750000,121,2");
    // 4294967297 is 2^32 + 1, which does not fit a 32-bit integer and wraps to 1 instead of being
    // refused.
    EXPECT_TRUE(interpreter.js.setVariable("n", "4294967297"));
    EXPECT_EQ(interpreter.Eval("n"), "1");
}

// A native declared under a dotted name can be called and looked up by that same path, although no
// script created Deep or Down.
TEST(TinyJS, NativesRegisterUnderDottedNames)
{
    Interpreter interpreter;
    interpreter.js.addNative(
        "function Deep.Down.twice(v)",
        [](CScriptVar* c, void* data) {
            // The native gets its arguments by parameter name and hands its result back through
            // the return variable. With the user data 1, twice(4) is 4 * 2 + 1 = 9.
            c->getReturnVar()->setInt(c->getParameter("v")->getInt() * 2 + *static_cast<int*>(data));
        },
        new int(1));
    EXPECT_EQ(interpreter.Eval("Deep.Down.twice(4)"), "9");
    CScriptVar* native = interpreter.js.getScriptVariable("Deep.Down.twice");
    EXPECT_EQ(native->typeFlags, FLAG_FUNCTION | FLAG_NATIVE);
    // The user data belongs to whoever registered the native. It is freed here while the
    // interpreter still holds the variable that points to it, so the function must not be called
    // after this line.
    delete static_cast<int*>(native->nativeUserData);
}

// In these scripts one part of an expression replaces or removes an object that another part is
// still working on, so the interpreter has to keep hold of each value until the expression is
// done.
TEST(TinyJS, SurvivesScriptsThatFreeWhatTheyUse)
{
    // In o.a + (o = 2) the left operand was read before o was replaced, giving 1 + 2 = 3. The
    // prototype rows build a cycle, which a lookup of a missing member must leave again; their
    // last assignments undo the cycle. Doubling a string 30 times would reach 2^30 bytes, and the
    // length bound stops it.
    Check({
        { "o = { a : 1 }; o.a = (o = 5);", "o", "5" },
        { "x = { y : { z : 1 } }; x.y.z = (x = 0);", "x", "0" },
        { "o = { f : function(x) { return x; } }; r = o.f(o = 1);", "r", "1" },
        { "a = [1, 2]; a[0] = a.remove(1);", "a.length", "1" },
        { "o = { a : 1 }; r = o.a + (o = 2);", "r", "3" },
        { "o = { a : 8 }; r = o.a << (o = 1);", "r", "16" },
        { "function f() { o = 0; return 1; } o = { a : 1 }; o.a = f();", "o", "0" },
        { "function f() { f = 0; return 2; } r = f();", "r + f", "2" },
        { "function mk() { return { v : 4 }; }", "mk().v", "4" },
        { "function mk() { return { g : function() { return this.v; }, v : 6 }; }", "mk().g()", "6" },
        { "A = {}; B = {}; A.prototype = B; B.prototype = A; o = new A; r = o.missing;"
          "A.prototype = 0; B.prototype = 0;",
          "r", "undefined" },
        { "A = {}; A.prototype = A; o = new A; r = o.nothing; A.prototype = 0;", "r", "undefined" },
        { "s = 'x'; i = 0; while (i < 30) { s = s + s; i = i + 1; }", "", "!Error String too long..." },
    });
}

// The parser and function calls recurse on the native stack, so nesting has to be counted and
// refused before the stack runs out. There is one row for each construct that can nest, including
// calls that go through exec and eval.
TEST(TinyJS, DeepNestingRaisesInsteadOfOverflowingTheStack)
{
    const std::string parens = std::string(100000, '(') + "1" + std::string(100000, ')');
    const std::string arrays = std::string(100000, '[') + std::string(100000, ']');
    const std::string blocks = std::string(100000, '{') + std::string(100000, '}');
    // An if without braces nests too, because each one is the body of the one before it, and no
    // bracket is there to be counted.
    std::string ifs;
    for (int i = 0; i < 100000; ++i)
        ifs += "if(1)";
    ifs += "x=1;";
    std::string negations;
    // Each negation needs its own parenthesis, since the grammar rejects two exclamation marks in
    // a row and would stop with a syntax error before any depth was reached.
    for (int i = 0; i < 100000; ++i)
        negations += "!(";
    negations += "1" + std::string(100000, ')');
    Check({
        { "x = " + parens + ";", "", "!Error Script nested too deeply..." },
        { "", parens, "!Error Script nested too deeply..." },
        { "x = " + arrays + ";", "", "!Error Script nested too deeply..." },
        { blocks, "", "!Error Script nested too deeply..." },
        { ifs, "", "!Error Script nested too deeply..." },
        { "", negations, "!Error Script nested too deeply..." },
        { "function r(n) { return r(n); }", "r(1)", "!Error Too many nested function calls..." },
        { "function e() { exec('e()'); }", "e()", "!Error Error Error..." },
        { "function v() { return eval('v()'); }", "v()", "!Error Error Error..." },
        { "function r(n) { if (n > 0) return r(n - 1); return 'done'; }", "r(100)", "done" },
        { "", std::string(400, '(') + "1" + std::string(400, ')'), "1" },
        { "", std::string(600, '(') + "1" + std::string(600, ')'), "!Error Script nested too deeply..." },
    });
}

// The loop guard limits a single loop, not loops inside loops or branching recursion. Those are
// stopped by a budget for the whole run.
TEST(TinyJS, OneRunHasABudgetOfSteps)
{
    // Both counters stay at 8000, below the guard of 8192, so only the budget can end the 64
    // million inner iterations. f(40) is shallow enough for the nesting bound but makes far too
    // many calls, whereas f(15) finishes with 610. An exec that runs out wraps the error once
    // more.
    Check({
        { "for (i = 0; i < 8000; i++) for (j = 0; j < 8000; j++) ;", "", "!Error Script ran too long..." },
        { "function f(n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }", "f(40)",
          "!Error Script ran too long..." },
        { "", "f = function(n) { return n < 2 ? n : f(n - 1) + f(n - 2); }; f(40)", "!Error Script ran too long..." },
        // exec and eval spend the budget of the run that calls them
        { "for (k = 0; k < 8000; k++) exec('for (i = 0; i < 8000; i++) ;');", "", "!Error Error Script ran too long..." },
        { "for (k = 0; k < 8000; k++) eval('1');", "k", "8000" },
        { "function f(n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }", "f(15)", "610" },
    });

    // Every run starts with the whole budget again.
    Interpreter interpreter;
    // The first 26 characters are exactly the message without its position. This run uses up its
    // budget so that the loop below starts from the worst case.
    Printed([&] { EXPECT_EQ(interpreter.Run("for (i = 0; i < 8000; i++) for (j = 0; j < 8000; j++) ;").substr(0, 26),
                            "!Error Script ran too long"); });
    // If the spent budget were carried over, the first of these runs would already fail.
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(interpreter.Run("for (i = 0; i < 8000; i++) { x = i; y = i; }"), "");
}

TEST(TinyJS, TheBudgetCountsBytesAndLookupsNotOnlySteps)
{
    // s: 256 KiB. A thousand steps that each copy it are a quarter of a gigabyte of work.
    const std::string text = "s = 'x'; for (i = 0; i < 18; i++) s = s + s; b = ' '; for (i = 0; i < 18; i++) b = b + b;";
    // Builds an object with 2000 members, k1999 being the last added. Looking it up 8000 times
    // past all the others makes 16 million comparisons out of only 8000 short statements.
    const std::string wide = "o = {}; for (i = 0; i < 2000; i++) o['k' + i] = i;";
    // The loops take few steps, but each step copies, compares, passes or parses a large text. The
    // function with 4096 spaces in its body costs about 32 million bytes, as the body is read
    // again at each of 8000 calls. Twenty copies of the 262144-byte string, some 5 million bytes,
    // still fit.
    Check({
        { text + "for (i = 0; i < 1000; i++) t = s + '';", "", "!Error Script ran too long..." },
        { text + "for (i = 0; i < 1000; i++) s == s;", "", "!Error Script ran too long..." },
        { text + "for (i = 0; i < 1000; i++) s.charAt(1);", "", "!Error Script ran too long..." },
        { text + "function g(a) {} for (i = 0; i < 1000; i++) g(s);", "", "!Error Script ran too long..." },
        { text + "c = b + '1'; for (i = 0; i < 1000; i++) eval(c);", "", "!Error Error Script ran too long..." },
        { text + "f = function() {" + std::string(4096, ' ') + "}; for (i = 0; i < 8000; i++) f();", "",
          "!Error Script ran too long..." },
        { wide + "for (i = 0; i < 8000; i++) o.k1999;", "", "!Error Script ran too long..." },
        // Work well within the budget is done.
        { text + "for (i = 0; i < 20; i++) t = s + '';", "t.length", "262144" },
        { wide + "for (i = 0; i < 100; i++) x = o.k1999;", "x", "1999" },
    });
}

TEST(TinyJS, CopiesAndSplitsMakeBoundedNumbersOfValues)
{
    // Twenty levels of an array that holds the level below twice: 2^20 leaves when expanded.
    const std::string shared = "a = [1]; for (i = 0; i < 20; i++) a = [a, a];";
    // 131072 bytes, within the string bound.
    const std::string text = "s = 'x'; for (i = 0; i < 17; i++) s = s + s;";
    // The nested arrays share their halves, so 20 levels are small in memory, but a copy would
    // expand them to over a million values; 12 levels end in 4096 leaves and pass. Splitting 65535
    // x's followed by y gives 65535 empty pieces and the y, 65536 in all.
    Check({
        { shared, "a.clone()", "!Error Value too large to copy..." },
        { "a = [1]; for (i = 0; i < 12; i++) a = [a, a];", "a.clone().length", "2" },
        { text, "s.split('').length", "!Error Array too long..." },
        { text, "s.split('x').length", "!Error Array too long..." },
        { text, "s.substring(0, 1000).split('').length", "1000" },
        { text + "t = s.substring(0, 65535) + 'y';", "t.split('x').length", "65536" },
    });
}

// Every bound on a run, at its last value that runs and the first that does not.
TEST(TinyJS, EachBoundTakesItsLimitAndRefusesOneMore)
{
    const auto parens = [](int n) { return std::string(size_t(n), '(') + "1" + std::string(size_t(n), ')'); };
    // An array of n elements from a split, and n levels of arrays around a number.
    const auto elements = [](int n) {
        // The text is n - 1 x's and a final y, so splitting at x gives n - 1 empty pieces and one
        // y. Without the y the last piece would be empty and dropped, leaving one too few. For n =
        // 65535, copying [a] makes 65535 values plus a itself, 65536, and [a, 1] is one over.
        return "s = 'x'; for (i = 0; i < 17; i++) s = s + s; t = s.substring(0, " + std::to_string(n - 1) +
               ") + 'y'; a = t.split('x');";
    };
    // The loop wraps a once per iteration, so n must stay below the loop guard of 8192 for the
    // depth bound to be what is tested.
    const auto levels = [](int n) { return "a = 1; for (i = 0; i < " + std::to_string(n) + "; i++) a = [a];"; };
    // The whole expression is one level, each pair of parentheses one more.
    Check({
        { "", parens(TINYJS_MAX_NESTING - 1), "1" },
        { "", parens(TINYJS_MAX_NESTING), "!Error Script nested too deeply..." },
        { elements(65536), "a.length", "65536" },
        { elements(65537), "a.length", "!Error Array too long..." },
        // A copy makes one value for every value below the one copied.
        { elements(65535) + "b = [a];", "b.clone().length", "1" },
        { elements(65535) + "b = [a, 1];", "b.clone().length", "!Error Value too large to copy..." },
        { levels(1000), "a.clone().length", "1" },
        { levels(1001), "a.clone().length", "!Error Value nested too deeply to copy..." },
        { levels(1000) + "j = JSON.stringify(a, 0);", "j.length", "1003001" },
        { levels(1001) + "j = JSON.stringify(a, 0);", "j.length", "!Error Value nested too deeply for JSON..." },
    });
}

// Runs the action on a thread with a stack of the given size.
void RunOnStack(size_t stackBytes, const std::function<void()>& action)
{
    // The ASSERT macros return from this helper only, not from the test that called it, and they
    // need a function that returns void.
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    // It captures nothing and can therefore convert to the plain function pointer that
    // pthread_create takes; the action reaches it through the argument.
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // Only the address of the action is handed over. The const_cast is there because the parameter
    // is a plain void pointer, and the body restores the const before calling.
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&action)), 0);
    // The thread uses the action and the locals it refers to in the caller, so this function must
    // not return until the thread has ended.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(TinyJS, DeepScriptsEndInAnErrorOnASmallThreadStack)
{
    // Hosts run the render library on threads with 512 KB stacks. Each script either gives its
    // value or ends in a script error; none may overflow the stack.
    const std::vector<ScriptCase> cases = {
        { "", std::string(499, '(') + "1" + std::string(499, ')'), "1" },
        { "x = " + std::string(499, '[') + std::string(499, ']') + ";", "1", "1" },
        { "function r(n) { if (n > 0) return r(n - 1) + 1; return 0; }", "r(199)", "199" },
        { "function r(n) { if (n > 0) { var a = [n]; return r(n - 1) + a[0] - n + 1; } return 0; }", "r(199)", "199" },
        { "a = 1; for (i = 0; i < 990; i++) a = [a];", "a.clone(); 1", "1" },
        { "a = 1; for (i = 0; i < 990; i++) a = [a];", "JSON.stringify(a, 0).length", "" },
        { "a = 1; for (i = 0; i < 990; i++) { b = {}; b.x = a; a = b; }", "exec('while (1) ;')", "" },
    };
    // Sized before the thread starts, so the thread only fills existing slots. The comparisons
    // wait until it has been joined.
    std::vector<std::string> results(cases.size());
    RunOnStack(512 * 1024, [&] {
        for (size_t i = 0; i < cases.size(); ++i) {
            // Created and destroyed inside the thread, so freeing a value nested 990 deep also has
            // to manage with the small stack.
            Interpreter interpreter;
            Printed([&] {
                results[i] = interpreter.Run(cases[i].script);
                if (results[i].empty())
                    results[i] = interpreter.Eval(cases[i].expression);
            });
        }
    });
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string& result = results[i];
        // A row passes with its expected value or with any script error, because how deep a script
        // gets may differ between builds. An empty expectation accepts any value; such rows only
        // demand that the thread survives. In the second recursive row a[0] - n cancels out, so
        // each level adds 1 and r(199) is 199.
        if (result.empty() || result[0] != '!')
            EXPECT_TRUE(cases[i].expected.empty() || result == cases[i].expected) << i << ": " << result;
        else
            EXPECT_EQ(result.substr(0, 7), "!Error ") << i;
    }
}

} // namespace
