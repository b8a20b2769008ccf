#pragma once
// Evaluates the condition text of a technique or a pass as a small boolean expression over
// literals and the effect's variables, by recursive descent straight over the text: no token
// list, no syntax tree. One parser is made per condition text and may evaluate it any number
// of times; an evaluation returns true or false, and any error in the text gives the default
// the caller passes in (with one report line in the error list). Errors travel inside as
// CParserException and never leave EvaluateT or EvaluateP. Evaluations never change the effect.
//
// Grammar (every two-operand operator takes the whole rest of its level as its right operand,
// so chains group from the right, and "and" and "or" share one precedence):
//   exp    := relexp [ ("or" | "||" | "and" | "&&") exp ]
//   relexp := factor [ ("==" | "!=" | "<" | "<=" | ">" | ">=") relexp ]
//   factor := ("not" | "!") factor | "true" | "false" | "(" exp ")" | "@" token
//           | string | number | variable name
#include "foundation/FxString.h"
#include "shader/FX3DEffect.h"

#include <cstdint>

class CMEShaderEffect;

class CParserException {
public:
    explicit CParserException(const CFxString& text) : message(text) {}
    CFxString message;
};

class CConditionParser {
public:
    struct SParserValue {
        enum : int {
            kParserValueType_None = 0,
            kParserValueType_String = 1,
            kParserValueType_Bool = 2,
            kParserValueType_Double = 3,
        };

        SParserValue() = default;
        explicit SParserValue(bool value) : type(kParserValueType_Bool), boolValue(value) {}
        explicit SParserValue(const CFxString& value) : type(kParserValueType_String), strValue(value) {}
        explicit SParserValue(double value) : type(kParserValueType_Double), numValue(value) {}

        int type = kParserValueType_None;
        CFxString strValue;
        bool boolValue = false;
        double numValue = 0;
    };

    explicit CConditionParser(const CFxString& condition);
    virtual ~CConditionParser();

    bool EvaluateT(CMEShaderEffect* effect, const char** ppText, XFX3DTECHNIQUE* technique, bool defaultValue);
    bool EvaluateP(CMEShaderEffect* effect, const char** ppText, XFX3DPASS* pass, bool defaultValue);

private:
    bool Evaluate(bool defaultValue);
    void Report(const char* message);

    SParserValue EvaluateExp();
    SParserValue EvaluateRelExp();
    SParserValue EvaluateFactor();
    CFxString NextToken(bool advance);
    static bool IsTokenString(const CFxString& token);
    static bool IsTokenDigit(const CFxString& token);
    static bool IsTokenID(const CFxString& token);
    static void ValuesEq(const SParserValue& left, const SParserValue& right, SParserValue& result);
    static void ValuesLess(const SParserValue& left, const SParserValue& right, SParserValue& result);
    static void ValuesOR(const SParserValue& left, const SParserValue& right, SParserValue& result);
    static void ValuesAND(const SParserValue& left, const SParserValue& right, SParserValue& result);

    const char** m_ppText = nullptr;
    CMEShaderEffect* m_pEffect = nullptr;
    XFX3DTECHNIQUE* m_pTechnique = nullptr;
    XFX3DPASS* m_pPass = nullptr;
    int64_t m_nPos = 0;
    CFxString m_strCondition;
    int64_t m_nLength = 0;
    int m_nDepth = 0;  // nesting of the descent, bounded against hostile texts
};
