#pragma once
// The script interpreter. A recursive-descent parser that evaluates while it parses: every parse
// step takes a run flag, evaluating when it is set and consuming the same tokens without effect
// when it is clear. Functions keep their body as text and are lexed again at every call; loops
// replay sub-lexers over their condition, body and step. The effect bridge owns one interpreter;
// the built-ins `exec` and `eval` re-enter it on the same thread.
//
// Kept for stored effects: scoping follows the calls (a function sees its callers' variables),
// assigning to an undeclared name creates a global, `<<` and `>>` change their left operand,
// `&&`/`||` yield the left operand when they skip the right one, and a loop stops with
// "LOOP_ERROR" once its guard of 8192 passes is used up. Effect scripts come from other people,
// so call depth and nesting depth are bounded (by count and by the stack the thread has left):
// deep scripts raise an error instead of overflowing the stack; and one run, with every exec
// and eval inside it, has a budget of work (CScriptWork: steps, bytes lexed and copied), so
// nested loops, doubly recursive functions or copies of long strings end in an error within
// about 50 ms. A loop that reaches its guard prints one line, never the variable table.
// Reference cycles a run leaves behind are freed by the interpreter's heap between runs.
#include "script/ScriptHeap.h"
#include "script/ScriptLex.h"
#include "script/ScriptVar.h"
#include "script/ScriptWork.h"

#include <memory>
#include <string>
#include <vector>

// A loop stops with "LOOP_ERROR" once its guard counter, starting here, is used up.
constexpr int TINYJS_LOOP_MAX_ITERATIONS = 8192;
// Script function calls (and natives) active at once.
constexpr int TINYJS_MAX_CALL_DEPTH = 200;
// Statements and expressions nested inside each other, through calls too. One level takes about
// 1 KB of stack in an optimised build (3.5 KB with the address sanitizer); on a thread with a
// small stack the check of the stack left stops a script earlier.
constexpr int TINYJS_MAX_NESTING = 500;

// The result of a parse step: a link the step hands to its caller. A temporary (not owned)
// link is deleted with the result; an owned link (a variable, member or element) is pinned for
// as long as the result holds it.
class ScriptResult {
public:
    ScriptResult() = default;
    explicit ScriptResult(CScriptVarLink* link) : m_link(link)
    {
        if (m_link && m_link->isOwned)
            m_link->pin();
    }
    ScriptResult(ScriptResult&& other) noexcept : m_link(other.m_link) { other.m_link = nullptr; }
    ScriptResult& operator=(ScriptResult&& other) noexcept
    {
        if (this != &other) {
            CScriptVarLink* link = other.m_link;
            other.m_link = nullptr;
            reset();
            m_link = link;
        }
        return *this;
    }
    ScriptResult(const ScriptResult&) = delete;
    ScriptResult& operator=(const ScriptResult&) = delete;
    ~ScriptResult() { reset(); }

    void reset()
    {
        CScriptVarLink* link = m_link;
        m_link = nullptr;
        if (!link)
            return;
        if (link->isOwned)
            link->unpin();
        else
            delete link;
    }
    CScriptVarLink* get() const { return m_link; }
    CScriptVarLink* operator->() const { return m_link; }
    explicit operator bool() const { return m_link != nullptr; }

private:
    CScriptVarLink* m_link = nullptr;
};

class CTinyJS {
public:
    CTinyJS();
    ~CTinyJS();
    CTinyJS(const CTinyJS&) = delete;
    CTinyJS& operator=(const CTinyJS&) = delete;

    // Runs the text as statements in the root scope; errors are raised as CScriptException*
    // with the call stack and position appended.
    void execute(const std::string& code);
    // Evaluates expressions separated by ";" and returns (a copy of the link to) the last value.
    CScriptVarLink evaluateComplex(const std::string& code);
    std::string evaluate(const std::string& code);
    // Registers a native under the dotted name of a signature like "function Math.abs(a)".
    void addNative(const std::string& funcDesc, NativeCallback ptr, void* userdata);
    // The value at a dotted path from the root, or null; the empty path is the root.
    CScriptVar* getScriptVariable(const std::string& path);
    const std::string* getVariable(const std::string& path);
    // Sets an existing value from text, keeping its type: integers and doubles are parsed.
    bool setVariable(const std::string& path, const std::string& varData);
    void trace();
    // Runs draw from the given budget instead of starting one each (null: each outermost run
    // starts its own again). The caller refills it and keeps it alive while it is shared.
    void shareWork(CScriptWork* work) { sharedWork = work; }
    // Values of this interpreter alive now.
    size_t liveValues() const { return heap.size(); }

    CScriptVar* root = nullptr;

private:
    // The values built while the interpreter runs; cycles left among them are freed after the
    // outermost run.
    CScriptHeap heap;
    CScriptLex* l = nullptr;
    std::vector<CScriptVar*> scopeStack;
    std::vector<std::string> callStack;
    CScriptVar* stringMethods = nullptr;
    CScriptVar* objectMethods = nullptr;
    CScriptVar* arrayMethods = nullptr;

    // Loop sub-lexers left behind by an error: the error position is read from them before
    // the run that made them deletes them.
    std::vector<std::unique_ptr<CScriptLex>> abandonedLexers;
    int callDepth = 0;
    int nestingDepth = 0;
    int runDepth = 0;
    // The budget of the current outermost run, unless a shared one is set.
    CScriptWork runWork;
    CScriptWork* sharedWork = nullptr;

    class RunState;
    class DepthGuard;

    template <typename Parse>
    CScriptVarLink runGuarded(const std::string& code, Parse parse);

    ScriptResult functionCall(bool& execute, ScriptResult& function, CScriptVar* parent);
    ScriptResult factor(bool& execute);
    ScriptResult identifier(bool& execute);
    ScriptResult newObject(bool& execute);
    ScriptResult unary(bool& execute);
    ScriptResult term(bool& execute);
    ScriptResult expression(bool& execute);
    ScriptResult shift(bool& execute);
    ScriptResult condition(bool& execute);
    ScriptResult logic(bool& execute);
    ScriptResult ternary(bool& execute);
    ScriptResult base(bool& execute);
    void block(bool& execute);
    void statement(bool& execute);
    void varStatement(bool& execute);
    void ifStatement(bool& execute);
    void whileLoop(bool& execute);
    void forLoop(bool& execute);
    void returnStatement(bool& execute);
    void loopLimitReached(const char* kind);
    void step();
    ScriptResult parseFunctionDefinition();
    void parseFunctionArguments(CScriptVar* funcVar);

    CScriptVarLink* findInScopes(const std::string& childName);
    CScriptVarLink* findInParentClasses(CScriptVar* object, const std::string& name);
};
