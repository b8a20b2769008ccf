/*
 * Turns effect variables and expressions into script text, runs it in the one interpreter member
 * and converts the textual results back to C++ values. Declarations collect in a single string
 * that LoadVariables runs as a whole, while later sets go straight to the interpreter. Each of
 * these runs passes through Guarded, which turns a failure into a printed line.
 */
#include "script/FxJS.h"

#include "script/ScriptMath.h"
#include "script/ScriptNumbers.h"
#include "script/TinyJS_Functions.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// Runs a script action; a script error or any other exception prints its line and gives false.
template <typename Action>
bool Guarded(const char* errorFormat, Action action)
{
    try {
        action();
        return true;
    } catch (CScriptException* e) {
        // Script errors arrive as heap pointers, so the unique_ptr takes ownership and deletes the
        // object once its text is printed.
        std::unique_ptr<CScriptException> caught(e);
        std::printf(errorFormat, e->text.c_str());
    } catch (const std::exception& e) {
        // For example out of memory while a script builds a value.
        std::printf(errorFormat, e.what());
    }
    return false;
}

} // namespace

CFxJS::CFxJS()
{
    registerFunctions(&interpreter);
    registerMathFunctions(&interpreter);
}

CFxJS::~CFxJS() = default;

void CFxJS::BeginFrame()
{
    m_frameWork.refill();
    interpreter.shareWork(&m_frameWork);
}

void CFxJS::EndFrame()
{
    // The budget itself is not reset here, so FrameWorkUsedUp still answers for the finished
    // frame.
    interpreter.shareWork(nullptr);
}

// AddInt("n", 3) appends "var n=3;" and runs nothing yet. An empty name adds nothing and gives 0.
int CFxJS::AddDeclaration(const CFxString& name, const std::string& valueText)
{
    if (name.IsEmpty())
        return 0;
    declarations += "var ";
    declarations += name;
    declarations += "=";
    declarations += valueText.c_str();
    declarations += ";";
    return 1;
}

int CFxJS::AddInt(CFxString name, int value)
{
    return AddDeclaration(name, ScriptFormatInt(value));
}

int CFxJS::AddFloat(CFxString name, float value)
{
    return AddDeclaration(name, ScriptFormatFixed(value));
}

int CFxJS::LoadVariables()
{
    Guarded("ERROR1: %s\n", [this] { interpreter.execute(declarations.str()); });
    return 1;
}

int CFxJS::SetVariable(const CFxString& name, const std::string& valueText, const char* errorFormat)
{
    if (name.IsEmpty())
        return 0;
    // The 1 returned below only says that the name was not empty; a failing set shows just in the
    // printed line.
    Guarded(errorFormat, [&] { interpreter.setVariable(name.str(), valueText); });
    return 1;
}

int CFxJS::SetInt(CFxString name, int value)
{
    return SetVariable(name, ScriptFormatInt(value), "ERROR2: %s\n");
}

int CFxJS::SetFloat(CFxString name, float value)
{
    return SetVariable(name, ScriptFormatFixed(value), "ERROR3: %s\n");
}

template <typename Result, typename Read>
Result CFxJS::Evaluate(const CFxString& expression, const char* errorFormat, Result fallback, Read read)
{
    Result result = fallback;
    // The assignment comes last, so an exception in evaluate or read leaves the fallback in place.
    Guarded(errorFormat, [&] { result = read(interpreter.evaluate(expression.str())); });
    return result;
}

int CFxJS::EvaluateInt(CFxString expression)
{
    return Evaluate(expression, "ERROR4: %s\n", 0, [](const std::string& text) { return ScriptAtoi(text.c_str()); });
}

float CFxJS::EvaluateFloat(CFxString expression)
{
    return Evaluate(expression, "ERROR5: %s\n", 0.0f,
                    [](const std::string& text) { return ScriptNarrowToFloat(ScriptAtof(text.c_str())); });
}

bool CFxJS::EvaluateBool(CFxString expression)
{
    return Evaluate(expression, "ERROR6: %s\n", false,
                    [](const std::string& text) { return ScriptAtoi(text.c_str()) != 0; });
}
