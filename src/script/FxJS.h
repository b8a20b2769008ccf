#pragma once
// The bridge between a shader effect and the script interpreter. The effect declares its scalar
// variables once (AddInt/AddFloat, then LoadVariables), pushes their values before every render
// (SetInt/SetFloat) and evaluates the conditions and uniform expressions of its effect file
// (EvaluateBool/EvaluateInt/EvaluateFloat). Effect files come from other people: no script
// error or exception ever leaves the bridge. Errors are printed as "ERRORn: " lines on standard
// output and answered with a fixed fallback value. Integer results 1 and 0 mean done and not done.
// Between BeginFrame and EndFrame every evaluation draws from one work budget, so a frame's
// conditions and expressions together stay within it; once it is used up each further
// evaluation fails at once.
#include "foundation/FxString.h"
#include "script/TinyJS.h"

class CFxJS {
public:
    CFxJS();
    ~CFxJS();
    CFxJS(const CFxJS&) = delete;
    CFxJS& operator=(const CFxJS&) = delete;

    int AddInt(CFxString name, int value);
    int AddFloat(CFxString name, float value);
    int LoadVariables();
    int SetInt(CFxString name, int value);
    int SetFloat(CFxString name, float value);
    int EvaluateInt(CFxString expression);
    float EvaluateFloat(CFxString expression);
    bool EvaluateBool(CFxString expression);

    void BeginFrame();
    void EndFrame();
    // Whether the evaluations since BeginFrame used the frame's budget up.
    bool FrameWorkUsedUp() const { return m_frameWork.usedUp(); }

    // One "var name=value;" statement per declared variable, in declaration order.
    CFxString declarations;
    CTinyJS interpreter;

private:
    CScriptWork m_frameWork;

    int AddDeclaration(const CFxString& name, const std::string& valueText);
    int SetVariable(const CFxString& name, const std::string& valueText, const char* errorFormat);
    template <typename Result, typename Read>
    Result Evaluate(const CFxString& expression, const char* errorFormat, Result fallback, Read read);
};
