/*
 * Evaluates a condition while reading it: EvaluateExp, EvaluateRelExp and EvaluateFactor call each
 * other down the grammar, and each returns a typed value instead of a tree node. They share the
 * read position m_nPos, which NextToken moves only when asked to, so a method can look at a token
 * and leave it for its caller. The Values methods combine two operands and reject type pairs they
 * do not accept. Errors are thrown from any depth and caught in Evaluate, which reports them and
 * falls back to the default. The effect pointer is held only for the length of one evaluation, and
 * a parser's state is not shared between threads by any lock.
 */
#include "shader/ConditionParser.h"

#include "foundation/FxErrors.h"
#include "shader/EffectNumbers.h"
#include "shader/MEShaderEffect.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

using Value = CConditionParser::SParserValue;

// Conditions come from effect files: a text of thousands of "not" or "(" must end in an
// error, not in a stack overflow. Real conditions nest a handful of levels.
constexpr int kMaxNesting = 1000;

// Two numbers closer than this are equal; a number further from 0 counts as true.
constexpr double kEpsilon = 1e-7;

bool IsBlank(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

bool IsNameChar(char c)
{
    return IsLetter(c) || IsDigit(c) || c == '_';
}

// Being noreturn lets EvaluateFactor end in a failing default case without a return value.
[[noreturn]] void Fail(const CFxString& message)
{
    throw CParserException(message);
}

// An operand of no type (a variable name read without an effect) breaks the evaluator's
// rules rather than the text's; it ends the evaluation like any other error.
void RequireValue(const Value& value)
{
    if (value.type == Value::kParserValueType_None)
        throw std::logic_error("operand without a value");
}

// Counts one level for each active descent method, not for each parenthesis. A parenthesis costs
// three levels (exp, relexp, factor) and a "not" or a chained operator one, so 332 nested
// parentheses pass (3 * 333 = 999) and 333 fail.
class NestingGuard {
public:
    explicit NestingGuard(int& depth) : m_depth(depth)
    {
        // When this throws, the destructor does not run and the count stays one too high; Evaluate
        // sets it back to 0 before the next descent.
        if (++m_depth > kMaxNesting)
            Fail("expression nested too deeply");
    }
    ~NestingGuard() { --m_depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    int& m_depth;
};

} // namespace

CConditionParser::CConditionParser(const CFxString& condition)
    : m_strCondition(condition), m_nLength(condition.str().size())
{
}

CConditionParser::~CConditionParser() = default;

bool CConditionParser::EvaluateT(CMEShaderEffect* effect, const char** ppText, XFX3DTECHNIQUE* technique,
    bool defaultValue)
{
    m_pEffect = effect;
    m_ppText = ppText;
    m_pTechnique = technique;
    m_pPass = nullptr;
    return Evaluate(defaultValue);
}

bool CConditionParser::EvaluateP(CMEShaderEffect* effect, const char** ppText, XFX3DPASS* pass, bool defaultValue)
{
    m_pEffect = effect;
    m_ppText = ppText;
    // Report takes a non-null technique as the owner of the condition, so one left from an earlier
    // EvaluateT would be named in place of this pass.
    m_pTechnique = nullptr;
    m_pPass = pass;
    return Evaluate(defaultValue);
}

bool CConditionParser::Evaluate(bool defaultValue)
{
    bool result = defaultValue;
    m_nPos = 0;
    m_nDepth = 0;
    try {
        // Text after the first complete expression is not read. A lone number or string is
        // no truth value: the default stands.
        const Value value = EvaluateExp();
        if (value.type == Value::kParserValueType_Bool)
            result = value.boolValue;
    } catch (const CParserException& error) {
        Report(error.message);
    } catch (...) {
        // Anything that is not a parser error, such as the logic_error of RequireValue, is
        // reported as unknown.
        Report(nullptr);
    }
    // Cleared only after the reports above, which need the effect to look up the name.
    m_pEffect = nullptr;
    m_ppText = nullptr;
    return result;
}

// One line in the error list naming the error, the technique or pass, where reading stopped
// and the condition; nothing when the technique or pass cannot be described.
void CConditionParser::Report(const char* message)
{
    if (!m_pEffect)
        return;
    try {
        const char* owner = nullptr;
        const char* kind = nullptr;
        if (m_pTechnique) {
            _FX3DXTECHNIQUE_DESC desc;
            if (FxFailed(m_pEffect->GetTechniqueDesc(m_pTechnique, &desc)))
                return;
            owner = desc.Name;
            kind = "technique";
        } else {
            _FX3DXPASS_DESC desc;
            if (FxFailed(m_pEffect->GetPassDesc(m_pPass, &desc)))
                return;
            owner = desc.Name;
            kind = "pass";
        }
        // This is the end of the last consumed token, not the start of the faulty one: "1 < )"
        // reports offset 3, because the ")" was only looked at.
        const int offset = static_cast<int>(m_nPos);
        const CFxString line = message
            ? CErrorsContainer::MakeString("Parser Error: '%s' %s: '%s' offset: %d condition: <%s>", message, kind,
                  owner ? owner : "", offset, static_cast<const char*>(m_strCondition))
            : CErrorsContainer::MakeString("Parser Error: <unknown> %s: '%s' offset: %d condition: <%s>", kind,
                  owner ? owner : "", offset, static_cast<const char*>(m_strCondition));
        if (!line.IsEmpty())
            CErrorsContainer::GetInstance().AddError(line);
    } catch (...) {
        // The report is a courtesy; the evaluation's result stands without it.
    }
}

CConditionParser::SParserValue CConditionParser::EvaluateExp()
{
    const NestingGuard guard(m_nDepth);
    const Value left = EvaluateRelExp();
    const CFxString op = NextToken(false);
    Value result;
    if (op == "or" || op == "||") {
        NextToken(true);
        // The right side is always evaluated, even when the left already decides, so an unknown
        // variable in "true or x" is still an error. Grouping from the right makes "false and true
        // or true" false: it is read as false and (true or true).
        ValuesOR(left, EvaluateExp(), result);
        return result;
    }
    if (op == "and" || op == "&&") {
        NextToken(true);
        ValuesAND(left, EvaluateExp(), result);
        return result;
    }
    // An unknown token is left unread; this is how a closing parenthesis gets back to the
    // EvaluateFactor that opened it.
    return left;
}

CConditionParser::SParserValue CConditionParser::EvaluateRelExp()
{
    const NestingGuard guard(m_nDepth);
    const Value left = EvaluateFactor();
    const CFxString op = NextToken(false);
    if (op != "==" && op != "!=" && op != "<" && op != "<=" && op != ">" && op != ">=")
        return left;
    NextToken(true);
    // The rest of the chain is taken first: "1 < 2 == true" compares 1 with the bool from "2 ==
    // true" and fails, as "<" accepts only numbers.
    const Value right = EvaluateRelExp();
    Value result;
    if (op == "==") {
        ValuesEq(left, right, result);
    } else if (op == "!=") {
        ValuesEq(left, right, result);
        result.boolValue = !result.boolValue;
    } else if (op == "<") {
        // Plain "<" ignores the epsilon, so 0.29999999 is both less than and equal to 0.3.
        ValuesLess(left, right, result);
    } else if (op == "<=") {
        ValuesLess(left, right, result);
        if (!result.boolValue)
            ValuesEq(left, right, result);
    } else if (op == ">") {
        // Computes "<=" and negates it, so numbers within the epsilon are not greater: 0.30000001
        // > 0.3 is false.
        ValuesLess(left, right, result);
        if (!result.boolValue)
            ValuesEq(left, right, result);
        result.boolValue = !result.boolValue;
    } else {
        // Starts from "not less" and tries equality only if the left was less, so 0.29999999 >=
        // 0.3 is true.
        ValuesLess(left, right, result);
        result.boolValue = !result.boolValue;
        if (!result.boolValue)
            ValuesEq(left, right, result);
    }
    return result;
}

// The order of the tests matters: "not", "true" and "false" would also pass as variable names, so
// they are tried first. There are no signed literals: "-1" gives the token "-", which is a bad
// factor.
CConditionParser::SParserValue CConditionParser::EvaluateFactor()
{
    const NestingGuard guard(m_nDepth);
    const CFxString token = NextToken(false);
    if (token == "not" || token == "!") {
        NextToken(true);
        // "not" takes a single factor, so "not 1 == 2" tries to negate the number 1 and fails.
        const Value value = EvaluateFactor();
        if (value.type != Value::kParserValueType_Bool)
            Fail("expected: boolean factor after 'not'");
        return Value(!value.boolValue);
    }
    if (token == "true" || token == "false") {
        NextToken(true);
        return Value(token == "true");
    }
    if (token == "(") {
        NextToken(true);
        const Value value = EvaluateExp();
        // The parenthesis must be a token by itself. In "(a)==b" the token is ")==", which fails
        // here; a blank after the parenthesis avoids it.
        if (NextToken(true) != ")")
            Fail("expected ')'");
        return value;
    }
    // Consumes the "@" and whatever token follows, and counts as false without looking anything
    // up.
    if (token == "@") {
        NextToken(true);
        NextToken(true);
        return Value(false);
    }
    if (IsTokenString(token)) {
        NextToken(true);
        return Value(token.Mid(1, token.GetLength() - 2));
    }
    if (IsTokenDigit(token)) {
        // The empty token counts as a number, so a missing last operand reads as 0.
        NextToken(true);
        return Value(FxEffectNumbers::ToDouble(token.str()));
    }
    if (!IsTokenID(token))
        Fail("bad factor in expression");

    NextToken(true);
    // A value of no type cannot be combined with anything, and alone it leaves the default
    // standing.
    if (!m_pEffect)
        return Value();
    XFX3DPARAM* variable = m_pEffect->GetParameterByName(nullptr, token);
    _FX3DXPARAMETER_DESC desc;
    if (!variable || FxFailed(m_pEffect->GetParameterDesc(variable, &desc)))
        Fail(CErrorsContainer::MakeString("cannot find effect parameter: %s", static_cast<const char*>(token)));
    // A variable of an accepted type whose value cannot be read counts as false, 0 or the empty
    // string; only an unknown name or another type is an error.
    switch (desc.Type) {
    case 1: {
        bool value = false;
        if (FxFailed(m_pEffect->GetBool(variable, &value)))
            value = false;
        return Value(value);
    }
    case 2: {
        int value = 0;
        if (FxFailed(m_pEffect->GetInt(variable, &value)))
            value = 0;
        // Int and float both become double, the one number type the Values methods know.
        return Value(static_cast<double>(value));
    }
    case 3: {
        float value = 0;
        if (FxFailed(m_pEffect->GetFloat(variable, &value)))
            value = 0;
        // Widening keeps the float's rounding: 0.1f differs from 0.1 by about 1.5e-9 and still
        // equals it within the epsilon, but 100.1f is about 1.5e-6 off and does not.
        return Value(static_cast<double>(value));
    }
    case 4: {
        std::string value;
        if (FxFailed(m_pEffect->GetString(variable, &value)))
            value.clear();
        return Value(CFxString(value));
    }
    default:
        Fail(CErrorsContainer::MakeString("bad parameter type: %s (expected 'bool', 'int', 'float', or 'string'",
            static_cast<const char*>(token)));
    }
}

// Reads the token at the current position; only with advance does the position move past it.
CFxString CConditionParser::NextToken(bool advance)
{
    // Each call scans afresh from m_nPos, so looking at a token and then consuming it yields the
    // same text twice.
    const std::string& text = m_strCondition.str();
    int64_t pos = m_nPos;
    while (pos < m_nLength && IsBlank(text[static_cast<size_t>(pos)]))
        ++pos;
    const auto at = [&](int64_t i) { return text[static_cast<size_t>(i)]; };
    const int64_t start = pos;
    if (pos < m_nLength) {
        const char first = at(pos);
        const unsigned char byte = static_cast<unsigned char>(first);
        // The token stays empty, just as at the end of the text, so the descent treats such a byte
        // as the end.
        if (byte < 1 || byte > 127) {
            // No token starts here.
        } else if (IsQuote(first)) {
            // Either kind of quote closes a string, whichever opened it.
            bool closed = false;
            for (++pos; pos < m_nLength && !closed; ++pos)
                closed = IsQuote(at(pos));
            if (!closed)
                Fail(CErrorsContainer::MakeString("str = '%s'", text.substr(static_cast<size_t>(start)).c_str()));
        } else if (IsDigit(first)) {
            while (pos < m_nLength && (IsDigit(at(pos)) || at(pos) == '.'))
                ++pos;
        } else if (IsLetter(first) || first == '_') {
            // Quotes are swallowed into a name here, and IsTokenID then rejects the token.
            while (pos < m_nLength && (IsNameChar(at(pos)) || IsQuote(at(pos))))
                ++pos;
        } else {
            // Operators run on over every character that is no blank, name character or
            // quote, so "((" and "!(" are single tokens.
            ++pos;
            while (pos < m_nLength && !IsBlank(at(pos)) && !IsNameChar(at(pos)) && !IsQuote(at(pos)))
                ++pos;
        }
    }
    CFxString token(text.substr(static_cast<size_t>(start), static_cast<size_t>(pos - start)));
    // A failure above leaves the position before the token, so an unclosed string is reported at
    // the place where reading had got to.
    if (advance)
        m_nPos = pos;
    return token;
}

// At least one character must stand between the quotes; an empty pair is no string and ends as a
// bad factor.
bool CConditionParser::IsTokenString(const CFxString& token)
{
    const int length = token.GetLength();
    return length >= 3 && IsQuote(token.GetAt(0)) && IsQuote(token.GetAt(length - 1));
}

// True for the empty token too, which EvaluateFactor relies on. "1.2.3" is read as one token and
// refused here for its second point.
bool CConditionParser::IsTokenDigit(const CFxString& token)
{
    int points = 0;
    for (const char c : token.str()) {
        if (c == '.')
            ++points;
        else if (!IsDigit(c))
            return false;
    }
    return points <= 1;
}

bool CConditionParser::IsTokenID(const CFxString& token)
{
    if (token.IsEmpty() || IsDigit(token.GetAt(0)))
        return false;
    for (const char c : token.str()) {
        if (!IsNameChar(c))
            return false;
    }
    return true;
}

// The left operand's type picks the rule, so swapping sides can change the outcome: true == 'abc'
// holds because the string is not empty, while 'abc' == true is an error. Likewise true ==
// 0.00000001 is false, but 0.00000001 == true is true.
void CConditionParser::ValuesEq(const SParserValue& left, const SParserValue& right, SParserValue& result)
{
    RequireValue(left);
    switch (left.type) {
    case Value::kParserValueType_String:
        if (right.type != Value::kParserValueType_String)
            Fail("expected: 'string' - ('string')");
        result = Value(left.strValue == right.strValue);
        return;
    case Value::kParserValueType_Bool:
        // With the bool on the left a number is true only beyond the epsilon.
        if (right.type == Value::kParserValueType_Bool)
            result = Value(left.boolValue == right.boolValue);
        else if (right.type == Value::kParserValueType_Double)
            result = Value(left.boolValue == (std::fabs(right.numValue) > kEpsilon));
        else if (right.type == Value::kParserValueType_String)
            result = Value(left.boolValue == !right.strValue.IsEmpty());
        else
            Fail("expected: 'bool' - ('bool' or 'double' or 'string')");
        return;
    // Only numbers get here, since RequireValue has already refused an operand without a type.
    default:
        // With the number on the left any non-zero value is true.
        if (right.type == Value::kParserValueType_Bool)
            result = Value((left.numValue != 0) == right.boolValue);
        else if (right.type == Value::kParserValueType_Double)
            result = Value(std::fabs(left.numValue - right.numValue) < kEpsilon);
        else
            Fail("expected: 'double' - ('bool' or 'double')");
        return;
    }
}

// Orders numbers only; a bool or a string on either side is an error. All four ordering operators
// are built on this.
void CConditionParser::ValuesLess(const SParserValue& left, const SParserValue& right, SParserValue& result)
{
    RequireValue(left);
    if (left.type != Value::kParserValueType_Double)
        Fail("expected: 'double' unequal comparison");
    if (right.type != Value::kParserValueType_Double)
        Fail("expected: 'double' - 'double' unequal comparison");
    result = Value(left.numValue < right.numValue);
}

// Numbers are not taken as truth values here, unlike in ValuesEq: "1 or true" is an error.
void CConditionParser::ValuesOR(const SParserValue& left, const SParserValue& right, SParserValue& result)
{
    RequireValue(left);
    if (left.type != Value::kParserValueType_Bool || right.type != Value::kParserValueType_Bool)
        Fail("expected: 'bool' logical operations");
    result = Value(left.boolValue || right.boolValue);
}

// Keeps the same strict operand rule as ValuesOR, and checks both types even when the left is
// false.
void CConditionParser::ValuesAND(const SParserValue& left, const SParserValue& right, SParserValue& result)
{
    RequireValue(left);
    if (left.type != Value::kParserValueType_Bool || right.type != Value::kParserValueType_Bool)
        Fail("expected: 'bool' logical operations");
    result = Value(left.boolValue && right.boolValue);
}
