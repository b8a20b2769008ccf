/*
 * Specifies CScriptVar, the value type of the script engine: operators, conversions, child links,
 * arrays, reference counts, copies and text output. A value carries type flags, its data and a
 * list of named links to other values; each link holds one reference, and the last one to go frees
 * the value. A value that has never been linked or referenced has count 0 and belongs to whoever
 * made it, which is why the tests keep such values on the stack or in a VarPtr. Operators and
 * copies hand back new values under the same rule, and script errors arrive as thrown pointers.
 */
#include "script/ScriptLex.h"
#include "script/ScriptVar.h"
#include "script/ScriptTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using VarPtr = std::unique_ptr<CScriptVar>;

// "i:3", "d:1.500000", "s:ab", "n", "u", "a", "o" or "f:..."; a raised error as "!" + its text.
std::string Describe(CScriptVar* v)
{
    if (v->isInt())
        return "i:" + v->getString();
    if (v->isDouble())
        return "d:" + v->getString();
    if (v->isString())
        return "s:" + v->getString();
    if (v->isNull())
        return "n";
    if (v->isArray())
        return "a";
    if (v->isObject())
        return "o";
    if (v->isUndefined())
        return "u";
    // Functions have no check of their own here: what is left after all the others is printed as a
    // function, with its body as text.
    return "f:" + v->getString();
}

std::string Apply(CScriptVar* a, CScriptVar* b, int op)
{
    return TextOrError([&] {
        // mathsOp returns a new value that the caller owns. The count has to be 0, because the
        // VarPtr deletes the value directly and a link still holding it would be left dangling. If
        // mathsOp raises, TextOrError turns the error into the text to compare.
        VarPtr result(a->mathsOp(b, op));
        EXPECT_EQ(result->getRefs(), 0);
        return Describe(result.get());
    });
}

// One operand of each kind, shared by the whole case table. All have count 0 and are deleted by
// their VarPtr, so none may be put in a link: releasing that link would free the value a second
// time.
struct Operands {
    VarPtr i7 { new CScriptVar(7) };
    VarPtr i2 { new CScriptVar(2) };
    VarPtr iMinus7 { new CScriptVar(-7) };
    VarPtr iZero { new CScriptVar(0) };
    VarPtr iMin { new CScriptVar(INT32_MIN) };
    VarPtr iMinus1 { new CScriptVar(-1) };
    VarPtr iMax { new CScriptVar(INT32_MAX) };
    VarPtr d2 { new CScriptVar(2.0) };
    VarPtr d15 { new CScriptVar(1.5) };
    VarPtr dZero { new CScriptVar(0.0) };
    VarPtr dNan { new CScriptVar(std::numeric_limits<double>::quiet_NaN()) };
    VarPtr sAbc { new CScriptVar(std::string("abc")) };
    VarPtr sAbd { new CScriptVar(std::string("abd")) };
    VarPtr sAb { new CScriptVar(std::string("ab")) };
    VarPtr sUpperB { new CScriptVar(std::string("B")) };
    VarPtr sOne { new CScriptVar(std::string("1")) };
    VarPtr sHigh { new CScriptVar(std::string("\xC8")) };
    VarPtr arr { new CScriptVar(std::string(), FLAG_ARRAY) };
    VarPtr obj { new CScriptVar(std::string(), FLAG_OBJECT) };
    VarPtr obj2 { new CScriptVar(std::string(), FLAG_OBJECT) };
    VarPtr null { new CScriptVar(std::string(), FLAG_NULL) };
    VarPtr undef { new CScriptVar() };
    VarPtr fn { new CScriptVar("{ return 1; }", FLAG_FUNCTION) };
};

// The left operand is looked at first for arrays and objects: on the left they allow only
// comparison by identity, but 7 + object joins texts, and the object's text is empty, so the
// result is "7". A string on either side otherwise selects the string rules, then a double the
// double rules, and what remains is done on ints.
TEST(ScriptVar, AppliesEveryOperatorByOperandTypes)
{
    Operands v;
    // Errors are written as "!" and their text, so a case can expect a value or a failure in the
    // same column.
    struct Case {
        CScriptVar* a;
        int op;
        CScriptVar* b;
        const char* expected;
    };
    // Int results wrap modulo 2^32: 2147483647 + 7 is 2147483654, and less 4294967296 that is
    // -2147483642. With NaN both < and >= are false, so neither may be computed as the opposite of
    // the other. The byte 0xC8 sorts after "abc" only because bytes compare as unsigned, 200
    // against 97.
    const std::vector<Case> cases = {
        // integers: 32-bit, wrapping, truncating division
        { v.i7.get(), '+', v.i2.get(), "i:9" },
        { v.i7.get(), '-', v.i2.get(), "i:5" },
        { v.i7.get(), '*', v.i2.get(), "i:14" },
        { v.i7.get(), '/', v.i2.get(), "i:3" },
        { v.iMinus7.get(), '/', v.i2.get(), "i:-3" },
        { v.iMinus7.get(), '%', v.i2.get(), "i:-1" },
        { v.i7.get(), '&', v.i2.get(), "i:2" },
        { v.i7.get(), '|', v.i2.get(), "i:7" },
        { v.i7.get(), '^', v.i2.get(), "i:5" },
        { v.i7.get(), '<', v.i2.get(), "i:0" },
        { v.i7.get(), '>', v.i2.get(), "i:1" },
        { v.i7.get(), TOK_EQ, v.i7.get(), "i:1" },
        { v.i7.get(), TOK_NE, v.i2.get(), "i:1" },
        { v.i7.get(), TOK_LE, v.i7.get(), "i:1" },
        { v.i2.get(), TOK_GE, v.i7.get(), "i:0" },
        { v.iMax.get(), '+', v.i7.get(), "i:-2147483642" },
        { v.iMin.get(), '-', v.i7.get(), "i:2147483641" },
        { v.iMax.get(), '*', v.iMax.get(), "i:1" },
        { v.i7.get(), TOK_SHL, v.i2.get(), "!Operation << not supported on the Int datatype" },
        { v.i7.get(), TOK_LOGIC_AND, v.i2.get(), "!Operation && not supported on the Int datatype" },
        // integer division faults raise instead of stopping the process
        { v.i7.get(), '/', v.iZero.get(), "!Division by zero" },
        { v.i7.get(), '%', v.iZero.get(), "!Division by zero" },
        { v.iMin.get(), '/', v.iMinus1.get(), "!Integer division overflow" },
        { v.iMin.get(), '%', v.iMinus1.get(), "!Integer division overflow" },
        // null and undefined count as 0 beside numbers
        { v.null.get(), '+', v.i7.get(), "i:7" },
        { v.undef.get(), '+', v.i7.get(), "i:7" },
        { v.null.get(), TOK_EQ, v.undef.get(), "i:1" },
        { v.undef.get(), TOK_EQ, v.undef.get(), "i:1" },
        { v.undef.get(), TOK_NE, v.undef.get(), "i:0" },
        { v.undef.get(), '*', v.undef.get(), "u" },
        // doubles: IEEE arithmetic, no error on a zero divisor
        { v.i7.get(), '/', v.d2.get(), "d:3.500000" },
        { v.d15.get(), '+', v.i2.get(), "d:3.500000" },
        { v.d15.get(), '-', v.d2.get(), "d:-0.500000" },
        { v.d15.get(), '*', v.d2.get(), "d:3.000000" },
        { v.i7.get(), '/', v.dZero.get(), "d:inf" },
        { v.d2.get(), TOK_EQ, v.i2.get(), "i:1" },
        { v.dNan.get(), TOK_EQ, v.dNan.get(), "i:0" },
        { v.dNan.get(), TOK_NE, v.dNan.get(), "i:1" },
        { v.dNan.get(), '<', v.d2.get(), "i:0" },
        { v.dNan.get(), TOK_GE, v.d2.get(), "i:0" },
        { v.d15.get(), TOK_LE, v.d2.get(), "i:1" },
        { v.d15.get(), '>', v.d2.get(), "i:0" },
        { v.d15.get(), '%', v.d2.get(), "!Operation '%' not supported on the Double datatype" },
        { v.d15.get(), '&', v.i2.get(), "!Operation '&' not supported on the Double datatype" },
        { v.d15.get(), '^', v.i2.get(), "!Operation '^' not supported on the Double datatype" },
        // strict equality compares the type bits too
        { v.i2.get(), TOK_STRICT_EQ, v.d2.get(), "i:0" },
        { v.i2.get(), TOK_STRICT_NE, v.d2.get(), "i:1" },
        { v.sOne.get(), TOK_STRICT_EQ, v.iMinus1.get(), "i:0" },
        { v.i7.get(), TOK_STRICT_EQ, v.i7.get(), "i:1" },
        { v.sAbc.get(), TOK_STRICT_EQ, v.sAbc.get(), "i:1" },
        // strings: concatenation and unsigned byte order
        { v.sAbc.get(), '+', v.i7.get(), "s:abc7" },
        { v.i7.get(), '+', v.sAbc.get(), "s:7abc" },
        { v.sAbc.get(), '+', v.d15.get(), "s:abc1.500000" },
        { v.null.get(), '+', v.sAbc.get(), "s:nullabc" },
        { v.undef.get(), '+', v.sAbc.get(), "s:undefinedabc" },
        { v.i7.get(), '+', v.obj.get(), "s:7" },
        { v.sAbc.get(), '<', v.sAbd.get(), "i:1" },
        { v.sAb.get(), '<', v.sAbc.get(), "i:1" },
        { v.sUpperB.get(), '<', v.sAb.get(), "i:1" },
        { v.sAbc.get(), '<', v.sHigh.get(), "i:1" },
        { v.sAbc.get(), TOK_LE, v.sAbc.get(), "i:1" },
        { v.sAbc.get(), '>', v.sAbd.get(), "i:0" },
        { v.sAbc.get(), TOK_GE, v.sAb.get(), "i:1" },
        { v.sAbc.get(), TOK_EQ, v.sAbc.get(), "i:1" },
        { v.sOne.get(), TOK_EQ, v.iMinus1.get(), "i:0" },
        { v.sAbc.get(), TOK_NE, v.sAbd.get(), "i:1" },
        { v.sAbc.get(), '-', v.sAb.get(), "!Operation '-' not supported on the string datatype" },
        { v.i7.get(), '*', v.sAb.get(), "!Operation '*' not supported on the string datatype" },
        { v.fn.get(), TOK_EQ, v.fn.get(), "i:1" },
        { v.fn.get(), '+', v.sAb.get(), "s:{ return 1; }ab" },
        // arrays and objects: identity only
        { v.arr.get(), TOK_EQ, v.arr.get(), "i:1" },
        { v.arr.get(), TOK_EQ, v.i7.get(), "i:0" },
        { v.arr.get(), TOK_NE, v.i7.get(), "i:1" },
        { v.arr.get(), '+', v.i7.get(), "!Operation '+' not supported on the Array datatype" },
        { v.arr.get(), '<', v.arr.get(), "!Operation '<' not supported on the Array datatype" },
        { v.obj.get(), TOK_EQ, v.obj2.get(), "i:0" },
        { v.obj.get(), TOK_NE, v.obj2.get(), "i:1" },
        { v.obj.get(), TOK_EQ, v.obj.get(), "i:1" },
        { v.obj.get(), '+', v.i7.get(), "!Operation '+' not supported on the Object datatype" },
        { v.obj.get(), '/', v.sAb.get(), "!Operation '/' not supported on the Object datatype" },
    };
    // Operands and operator are printed on failure, since the cases have no names.
    for (const Case& c : cases)
        EXPECT_EQ(Apply(c.a, c.b, c.op), c.expected)
            << Describe(c.a) << " " << CScriptLex::getTokenStr(c.op) << " " << Describe(c.b);
}

TEST(ScriptVar, OperandsKeepTheirValues)
{
    Operands v;
    // This division raises, so it also shows that a failed operation leaves both operands as they
    // were.
    Apply(v.i7.get(), v.iZero.get(), '/');
    Apply(v.sAbc.get(), v.i2.get(), '+');
    EXPECT_EQ(Describe(v.i7.get()), "i:7");
    EXPECT_EQ(Describe(v.sAbc.get()), "s:abc");
    EXPECT_EQ(Describe(v.i2.get()), "i:2");
}

TEST(ScriptVar, RefusesToBuildAnOverlongString)
{
    // Two halves that are one character too long exceed the limit by 2 and are refused. Two exact
    // halves reach the limit and are accepted, so the limit itself is still a legal length.
    VarPtr big(new CScriptVar(std::string(SCRIPT_MAX_STRING_LENGTH / 2 + 1, 'x')));
    EXPECT_EQ(Apply(big.get(), big.get(), '+'), "!String too long");
    VarPtr half(new CScriptVar(std::string(SCRIPT_MAX_STRING_LENGTH / 2, 'x')));
    VarPtr joined(half->mathsOp(half.get(), '+'));
    EXPECT_EQ(joined->getString().size(), SCRIPT_MAX_STRING_LENGTH);
}

TEST(ScriptVar, ConvertsBetweenTypes)
{
    struct Case {
        VarPtr value;
        int asInt;
        double asDouble;
        std::string asString;
    };
    std::vector<Case> cases;
    // Integer text follows the C prefixes: 010 is octal 8 and 0x1F is 31. In 09 the leading 0
    // selects octal and the 9 is no octal digit, so reading stops and the value is 0.
    cases.push_back({ VarPtr(new CScriptVar("010", FLAG_INTEGER)), 8, 8.0, "8" });
    cases.push_back({ VarPtr(new CScriptVar("0x1F", FLAG_INTEGER)), 31, 31.0, "31" });
    cases.push_back({ VarPtr(new CScriptVar("09", FLAG_INTEGER)), 0, 0.0, "0" });
    // 4294967297 is 2^32 + 1. The value keeps it whole for getDouble and getString, while getInt
    // returns the low 32 bits, which are 1.
    cases.push_back({ VarPtr(new CScriptVar("4294967297", FLAG_INTEGER)), 1, 4294967297.0, "4294967297" });
    cases.push_back({ VarPtr(new CScriptVar("1.5e-3", FLAG_DOUBLE)), 0, 0.0015, "0.001500" });
    cases.push_back({ VarPtr(new CScriptVar(1.5)), 1, 1.5, "1.500000" });
    cases.push_back({ VarPtr(new CScriptVar(-1.5)), -1, -1.5, "-1.500000" });
    cases.push_back({ VarPtr(new CScriptVar(0.5)), 0, 0.5, "0.500000" });
    // The fraction is dropped before the range matters, so 2147483647.9 still fits an int. From
    // 2147483648.0 on, as for NaN and the infinities, getInt gives INT32_MIN.
    cases.push_back({ VarPtr(new CScriptVar(2147483647.9)), 2147483647, 2147483647.9, "2147483647.900000" });
    cases.push_back({ VarPtr(new CScriptVar(2147483648.0)), INT32_MIN, 2147483648.0, "2147483648.000000" });
    cases.push_back({ VarPtr(new CScriptVar(-2147483649.0)), INT32_MIN, -2147483649.0, "-2147483649.000000" });
    // The text of a double is cut off after 31 characters, so what is left of 1e300 is only its
    // first digits and its size can no longer be told from it.
    cases.push_back({ VarPtr(new CScriptVar(1e300)), INT32_MIN, 1e300, "1000000000000000052504760255204" });
    cases.push_back({ VarPtr(new CScriptVar(std::numeric_limits<double>::quiet_NaN())), INT32_MIN, NAN, "nan" });
    cases.push_back({ VarPtr(new CScriptVar(-std::numeric_limits<double>::infinity())), INT32_MIN,
                      -std::numeric_limits<double>::infinity(), "-inf" });
    // getInt and getDouble do not parse a string value: "12" gives 0 for both.
    cases.push_back({ VarPtr(new CScriptVar(std::string("12"))), 0, 0.0, "12" });
    cases.push_back({ VarPtr(new CScriptVar(std::string(), FLAG_NULL)), 0, 0.0, "null" });
    cases.push_back({ VarPtr(new CScriptVar()), 0, 0.0, "undefined" });
    cases.push_back({ VarPtr(new CScriptVar(std::string(), FLAG_OBJECT)), 0, 0.0, "" });
    for (Case& c : cases) {
        SCOPED_TRACE(c.asString);
        EXPECT_EQ(c.value->getInt(), c.asInt);
        // getBool follows getInt, so 0.5 is false although it is not zero.
        EXPECT_EQ(c.value->getBool(), c.asInt != 0);
        // NaN is not equal to itself, so EXPECT_EQ could never pass for it.
        if (std::isnan(c.asDouble))
            EXPECT_TRUE(std::isnan(c.value->getDouble()));
        else
            EXPECT_EQ(c.value->getDouble(), c.asDouble);
        EXPECT_EQ(c.value->getString(), c.asString);
    }
    VarPtr big(new CScriptVar("4294967297", FLAG_INTEGER));
    VarPtr zero(new CScriptVar(0));
    // Arithmetic works on the 32-bit value, so adding 0 to 4294967297 gives 1 and loses the upper
    // bits.
    EXPECT_EQ(Describe(VarPtr(big->mathsOp(zero.get(), '+')).get()), "i:1");
}

TEST(ScriptVar, NumberTextIgnoresTheProcessLocale)
{
    if (!std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no comma-decimal locale installed";
    // Both conversions have to run while the comma locale is active. With locale-dependent
    // functions 0.5 would be written as 0,500000 and the reading of 2.25 would stop at the point
    // and give 2.
    CScriptVar half(0.5);
    const std::string text = half.getString();
    const double read = CScriptVar("2.25", FLAG_DOUBLE).getDouble();
    // The locale belongs to the whole process, so it is put back before the checks and later tests
    // are not affected.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text, "0.500000");
    EXPECT_EQ(read, 2.25);
}

TEST(ScriptVar, SettersReplaceTheTypeAndKeepNativeAndChildren)
{
    CScriptVar v(std::string(), FLAG_FUNCTION | FLAG_NATIVE);
    v.addChild("a");
    v.setInt(-5);
    // The native bit survives a new type, but the function bit is replaced. Numbers and strings
    // leave the children in place.
    EXPECT_EQ(v.typeFlags, FLAG_INTEGER | FLAG_NATIVE);
    EXPECT_EQ(v.intValue, -5);
    EXPECT_EQ(v.getChildren(), 1);
    v.setDouble(2.5);
    EXPECT_EQ(v.typeFlags, FLAG_DOUBLE | FLAG_NATIVE);
    // Changing the type also clears the number stored under the old one, so no stale int or double
    // remains.
    EXPECT_EQ(v.intValue, 0);
    v.setString("t");
    EXPECT_EQ(v.typeFlags, FLAG_STRING | FLAG_NATIVE);
    EXPECT_EQ(v.doubleValue, 0.0);
    EXPECT_EQ(v.getChildren(), 1);
    v.setArray();
    EXPECT_EQ(v.typeFlags, FLAG_ARRAY | FLAG_NATIVE);
    // setArray and setUndefined, unlike the number and string setters, drop all children.
    EXPECT_EQ(v.getChildren(), 0);
    v.addChild("0");
    v.setUndefined();
    // A value counts as undefined when it has no type bits; the native bit alone does not change
    // that.
    EXPECT_EQ(v.typeFlags, FLAG_NATIVE);
    EXPECT_TRUE(v.isUndefined());
    EXPECT_EQ(v.getChildren(), 0);
}

TEST(ScriptVar, ChildrenAreFoundCreatedAndRemoved)
{
    CScriptVar v;
    // Sets the native bit without any type, to show below that addChild drops it when it turns the
    // value into an object.
    v.typeFlags = FLAG_NATIVE;
    CScriptVarLink* a = v.addChild("a", new CScriptVar(1));
    EXPECT_EQ(v.typeFlags, FLAG_OBJECT); // an undefined value becomes exactly an object
    // isOwned marks a link that sits in a parent's child list.
    EXPECT_TRUE(a->isOwned);
    // addChild does not look for an existing name. The value now has two children called a, and a
    // lookup by name finds the first.
    CScriptVarLink* second = v.addChild("a", new CScriptVar(2));
    EXPECT_EQ(v.findChild("a"), a);
    // The existing link is kept and only its value is exchanged, so pointers to the link stay
    // valid while the old value loses that reference.
    EXPECT_EQ(v.addChildNoDup("a", new CScriptVar(3)), a);
    EXPECT_EQ(a->var->getInt(), 3);
    EXPECT_TRUE(v.addChild("u")->var->isUndefined());
    EXPECT_EQ(v.getChildren(), 3);
    v.removeLink(second);
    // A null link is ignored, so the result of a failed lookup can be passed straight in.
    v.removeLink(nullptr);
    // removeChild searches by value, not by name. The link goes with it, so a must not be used
    // after this line.
    v.removeChild(a->var);
    EXPECT_EQ(v.getChildren(), 1);
    // With one child left, both ends of the list have to point to it; a stale end would break the
    // next addChild.
    EXPECT_EQ(v.firstLink, v.lastLink);
    EXPECT_EQ(v.firstLink->linkName, "u");

    CScriptVar root;
    // Each missing step of the path is created. The steps on the way become objects because they
    // receive a child, and the last one stays undefined. Asking again returns the same link and
    // adds nothing.
    CScriptVarLink* c = root.findChildOrCreateByPath("a.b.c");
    EXPECT_TRUE(c->var->isUndefined());
    EXPECT_EQ(root.findChild("a")->var->typeFlags, FLAG_OBJECT);
    EXPECT_EQ(root.findChild("a")->var->findChild("b")->var->typeFlags, FLAG_OBJECT);
    EXPECT_EQ(root.findChildOrCreateByPath("a.b.c"), c);
}

TEST(ScriptVar, ArraysHaveLengthGapsAndIndexRules)
{
    CScriptVar arr(std::string(), FLAG_ARRAY);
    EXPECT_EQ(arr.getArrayLength(), 0);
    arr.addChild("0", new CScriptVar(1));
    arr.addChild("5", new CScriptVar(2));
    arr.addChild("-1", new CScriptVar(3));
    arr.addChild("x", new CScriptVar(4));
    // The length is the highest numeric name plus one, 5 + 1 here, and not the number of children.
    // The names -1 and x are stored but do not count as indexes.
    EXPECT_EQ(arr.getArrayLength(), 6);
    // For a gap getArrayIndex makes a new null value with count 0 that the caller must free. For
    // an existing index it returns the stored child, which belongs to the array, so the count has
    // to be looked at before deleting the result.
    VarPtr gap(arr.getArrayIndex(3));
    EXPECT_TRUE(gap->isNull());
    EXPECT_EQ(gap->getRefs(), 0);
    EXPECT_EQ(arr.getChildren(), 4); // a gap read is not added

    CScriptVar unnamed(std::string(), FLAG_ARRAY);
    // An empty name passes as a number and counts as index 0, which makes the length 1.
    unnamed.addChild("", new CScriptVar(1));
    EXPECT_EQ(unnamed.getArrayLength(), 1);
    CScriptVar huge(std::string(), FLAG_ARRAY);
    huge.addChild("2147483647");
    // The highest index plus one no longer fits an int and wraps round to INT32_MIN.
    EXPECT_EQ(huge.getArrayLength(), INT32_MIN);
    CScriptVar object;
    object.addChild("3");
    EXPECT_EQ(object.getArrayLength(), 0);

    // Storing undefined removes the element instead of linking the value, and at a gap it changes
    // nothing. That is also why a value on the stack can be passed here: a link would try to free
    // it later.
    CScriptVar undef;
    arr.setArrayIndex(2, &undef);
    EXPECT_EQ(arr.getChildren(), 4);
    arr.setArrayIndex(5, &undef);
    EXPECT_EQ(arr.getChildren(), 3);
    // With 5 gone, 0 is the highest index left, so the length drops from 6 to 1.
    EXPECT_EQ(arr.getArrayLength(), 1);
    CScriptVar* seven = new CScriptVar(7);
    // Index 0 exists, so its value is replaced; index 9 is new. Both links share the one value,
    // hence the count of 2.
    arr.setArrayIndex(0, seven);
    arr.setArrayIndex(9, seven);
    EXPECT_EQ(seven->getRefs(), 2);
    EXPECT_EQ(arr.getArrayIndex(0), seven);
    EXPECT_EQ(arr.getArrayLength(), 10);
    arr.removeAllChildren(); // releases seven (the sanitizer build checks)
}

TEST(ScriptVar, ReferenceCountsFollowTheLinks)
{
    CScriptVar* shared = new CScriptVar(1);
    {
        // A link takes a reference when it is made, and a copied link takes one of its own.
        CScriptVarLink link(shared, "x");
        EXPECT_EQ(shared->getRefs(), 1);
        CScriptVarLink copy(link);
        EXPECT_EQ(copy.linkName, "x");
        // The copy is not in any child list, even if the link it came from was.
        EXPECT_FALSE(copy.isOwned);
        EXPECT_EQ(shared->getRefs(), 2);
        link.replaceWith(shared); // the same value: kept alive
        EXPECT_EQ(shared->getRefs(), 2);
        // replaceWith also takes a value, so the cast is needed to choose the overload for links.
        // A null link leaves a fresh undefined value, so var is never null after the call.
        copy.replaceWith(static_cast<CScriptVarLink*>(nullptr));
        EXPECT_TRUE(copy.var->isUndefined());
        EXPECT_EQ(shared->getRefs(), 1);
        // Names are kept as text, and the int form is converted on each way, including the sign.
        copy.setIntName(-42);
        EXPECT_EQ(copy.linkName, "-42");
        EXPECT_EQ(copy.getIntName(), -42);
    } // the last link frees the value (the sanitizer build checks)

    CScriptVar alive(3);
    // One unref too many on a count of 0 prints a warning and goes to -1 but does not free the
    // value. This matters here because alive is on the stack.
    const std::string printed = Printed([&] { alive.unref(); });
    EXPECT_EQ(printed, "OMFG, we have unreffed too far!\n");
    EXPECT_EQ(alive.getRefs(), -1);
    EXPECT_EQ(alive.getInt(), 3);
}

TEST(ScriptVar, ReleasesALongChainWithoutRecursion)
{
    CScriptVar* head = new CScriptVar();
    head->ref();
    CScriptVar* tail = head;
    // Each value is held only by the link in the one before it, so releasing the head releases all
    // 300000. A destructor that released its children by nested calls would need stack for every
    // level.
    for (int i = 0; i < 300000; ++i)
        tail = tail->addChild("next")->var;
    head->unref(); // freed in a loop: no stack overflow, no leak under the sanitizer
}

TEST(ScriptVar, CopiesShareThePrototypeAndCopyEverythingElse)
{
    CScriptVar* proto = new CScriptVar(std::string(), FLAG_OBJECT);
    CScriptVar source(std::string(), FLAG_OBJECT);
    source.addChild("prototype", proto);
    CScriptVar* inner = source.addChild("inner", new CScriptVar(std::string(), FLAG_OBJECT))->var;
    inner->addChild("k", new CScriptVar(std::string("v")));
    // Only the link in source holds the prototype so far; the count of 2 below shows that the copy
    // added a link instead of a second object.
    EXPECT_EQ(proto->getRefs(), 1);

    VarPtr copy(source.deepCopy());
    EXPECT_EQ(copy->getRefs(), 0);
    EXPECT_EQ(copy->findChild("prototype")->var, proto);
    EXPECT_EQ(proto->getRefs(), 2);
    CScriptVar* copiedInner = copy->findChild("inner")->var;
    EXPECT_NE(copiedInner, inner);
    EXPECT_EQ(copiedInner->findChild("k")->var->getString(), "v");
    // Changing the copied leaf must not reach the original, which proves that the copy goes below
    // the first level.
    copiedInner->findChild("k")->var->setString("changed");
    EXPECT_EQ(inner->findChild("k")->var->getString(), "v");

    CScriptVar native(std::string(), FLAG_FUNCTION | FLAG_NATIVE);
    native.setCallback([](CScriptVar*, void*) {}, nullptr);
    VarPtr nativeCopy(native.deepCopy());
    // A copied native function loses both the native bit and its callback, so the copy can no
    // longer call into C++.
    EXPECT_EQ(nativeCopy->typeFlags, FLAG_FUNCTION);
    EXPECT_EQ(nativeCopy->jsCallback, nullptr);

    CScriptVar target(5);
    target.addChild("old");
    // copyValue replaces everything: the number 5 and the child old go, and the type and both
    // children of source take their place.
    target.copyValue(&source);
    EXPECT_EQ(target.typeFlags, FLAG_OBJECT);
    EXPECT_EQ(target.getChildren(), 2);
    EXPECT_EQ(target.findChild("old"), nullptr);
    target.copyValue(&target); // into itself: the children survive
    EXPECT_EQ(target.findChild("inner")->var->findChild("k")->var->getString(), "v");
    // A null source is allowed and turns the target into undefined without children.
    target.copyValue(nullptr);
    EXPECT_TRUE(target.isUndefined());
    EXPECT_EQ(target.getChildren(), 0);
}

TEST(ScriptVar, RefusesToCopyAValueThatContainsItself)
{
    CScriptVar* loop = new CScriptVar(std::string(), FLAG_OBJECT);
    // This reference keeps loop alive apart from its link to itself. Without it the count would be
    // 1, and removing the child further down would free the value in the middle of that call.
    loop->ref();
    loop->addChild("self", loop);
    try {
        // Following self would never end, so the copy stops at a depth limit and raises.
        VarPtr copy(loop->deepCopy());
        ADD_FAILURE() << "no error";
    } catch (CScriptException* e) {
        std::unique_ptr<CScriptException> owned(e);
        EXPECT_EQ(e->text, "Value nested too deeply to copy");
    }
    loop->removeAllChildren(); // break the cycle so the value can go
    loop->unref();
}

TEST(ScriptVar, WritesSourceTextAndFlags)
{
    CScriptVar fn("{ return a+b; }", FLAG_FUNCTION);
    fn.addChild("a");
    fn.addChild("b");
    // The children of a function are its parameters, written in the order they were added.
    EXPECT_EQ(fn.getParsableString(), "function (a,b) { return a+b; }");
    EXPECT_EQ(CScriptVar(std::string("a\"b")).getParsableString(), "\"a\\\"b\"");
    EXPECT_EQ(CScriptVar(std::string(), FLAG_NULL).getParsableString(), "null");
    EXPECT_EQ(CScriptVar(2.5).getParsableString(), "2.500000");
    // Arrays have no source text in this form; getJSON is the way to write them out.
    EXPECT_EQ(CScriptVar(std::string(), FLAG_ARRAY).getParsableString(), "undefined");
    // A tab has no short escape here and becomes \x09, and bytes above 127 are written in
    // hexadecimal too.
    EXPECT_EQ(getJSString(std::string("\a\n\r\"\\\t\xC8 ok")), "\"\\a\\n\\r\\\"\\\\\\x09\\xC8 ok\"");

    EXPECT_EQ(CScriptVar(std::string(), FLAG_FUNCTION | FLAG_NATIVE).getFlagsAsString(), "FUNCTION NATIVE ");
    // Names come in a fixed order, each followed by a space. The null bit has no name, so a null
    // value gives the same empty text as undefined.
    EXPECT_EQ(CScriptVar(std::string(), 127).getFlagsAsString(), "FUNCTION OBJECT ARRAY DOUBLE INTEGER STRING ");
    EXPECT_EQ(CScriptVar(std::string(), FLAG_NULL).getFlagsAsString(), "");
    EXPECT_EQ(CScriptVar().getFlagsAsString(), "");
}

std::string JSON(CScriptVar& v, const std::string& prefix = std::string())
{
    std::ostringstream out;
    v.getJSON(out, prefix);
    return out.str();
}

TEST(ScriptVar, WritesJSONText)
{
    CScriptVar object;
    object.addChild("a", new CScriptVar(1));
    CScriptVar* array = object.addChild("b", new CScriptVar(std::string(), FLAG_ARRAY))->var;
    array->addChild("0", new CScriptVar(2));
    array->addChild("1", new CScriptVar(3));
    // Members of an object are indented by two spaces, but array elements start at the line's
    // beginning; only the closing bracket is indented.
    EXPECT_EQ(JSON(object), "{ \n"
                            "  \"a\" : 1,\n"
                            "  \"b\" : [\n"
                            "2,\n"
                            "3\n"
                            "  ]\n"
                            "}");

    CScriptVar emptyObject(std::string(), FLAG_OBJECT);
    EXPECT_EQ(JSON(emptyObject, ">"), "{ \n\n>}");
    CScriptVar gaps(std::string(), FLAG_ARRAY);
    EXPECT_EQ(JSON(gaps, ">"), "[\n\n>]");
    gaps.addChild("2", new CScriptVar(std::string("s")));
    // The length is 3, so the missing indexes 0 and 1 are written as null to keep the position of
    // the element at 2.
    EXPECT_EQ(JSON(gaps), "[\nnull,\nnull,\n\"s\"\n]");
    CScriptVar fn("{}", FLAG_FUNCTION);
    EXPECT_EQ(JSON(fn), "function () {}");

    CScriptVar longArray(std::string(), FLAG_ARRAY);
    longArray.addChild("20000", new CScriptVar(1));
    const std::string text = JSON(longArray);
    // The array has length 20001 but its output is capped. One line break follows the opening
    // bracket and one each of the 10000 elements written, which makes 10001.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10001); // at most 10000 elements
}

TEST(ScriptVar, JSONOfAValueThatContainsItselfRaises)
{
    CScriptVar* loop = new CScriptVar(std::string(), FLAG_OBJECT);
    loop->ref();
    // With two links back to itself the number of paths doubles at every level. The writer
    // therefore has to give up altogether at its depth limit; cutting off single branches would
    // still leave it walking all the others.
    loop->addChild("a", loop);
    loop->addChild("b", loop);
    try {
        JSON(*loop);
        ADD_FAILURE() << "no error";
    } catch (CScriptException* e) {
        std::unique_ptr<CScriptException> owned(e);
        EXPECT_EQ(e->text, "Value nested too deeply for JSON");
    }
    const std::string printed = Printed([&] { loop->trace(); });
    EXPECT_EQ(printed, "'' = '' OBJECT \n 'a' = '' OBJECT \n 'b' = '' OBJECT \n"); // not followed again
    // Removing the children breaks the cycle; the unref then drops the last reference and frees
    // the value.
    loop->removeAllChildren();
    loop->unref();
}

TEST(ScriptVar, TraceListsTheTree)
{
    CScriptVar object;
    object.addChild("n", new CScriptVar(2));
    // Only an undefined value turns into an object when it gets a child: s stays a string and the
    // trace lists x beneath it.
    object.addChild("s", new CScriptVar(std::string("t")))->var->addChild("x", new CScriptVar(1.5));
    // The first argument goes before every line and the second names the root; each level adds one
    // space.
    EXPECT_EQ(Printed([&] { object.trace("> ", "root"); }), "> 'root' = '' OBJECT \n"
                                                             ">  'n' = '2' INTEGER \n"
                                                             ">  's' = 't' STRING \n"
                                                             ">   'x' = '1.500000' DOUBLE \n");
}

TEST(ScriptVar, NativeScopeHelpersReadAndWriteChildren)
{
    CScriptVar scope(std::string(), FLAG_FUNCTION);
    scope.addChild("a", new CScriptVar(4));
    EXPECT_EQ(scope.getParameter("a")->getInt(), 4);
    // A missing parameter comes back as an undefined value and not as a null pointer, so a native
    // function can read it without a check.
    EXPECT_TRUE(scope.getParameter("missing")->isUndefined());
    scope.getReturnVar()->setInt(9);
    // The result of a call is simply the child named return. getReturnVar gives access to it for
    // changes in place, and setReturnVar puts another value there.
    EXPECT_EQ(scope.findChild("return")->var->getInt(), 9);
    scope.setReturnVar(new CScriptVar(std::string("r")));
    EXPECT_EQ(scope.getReturnVar()->getString(), "r");
    EXPECT_TRUE(scope.equals(&scope));
}

} // namespace
