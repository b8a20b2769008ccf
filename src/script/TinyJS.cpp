/*
 * Runs script text while parsing it: there is no syntax tree, and the expression rules, from base
 * (assignment) down to factor (operands), consume tokens from the current lexer "l" and return
 * links to their values. The "execute" flag, handed down by reference, tells a rule whether to act
 * or only to consume tokens; a return clears it to skip the rest of a function. Loops and function
 * bodies run by pointing "l" at another lexer and putting it back afterwards. RunState saves and
 * restores what nested runs share, and script errors travel as thrown CScriptException pointers.
 */
#include "script/TinyJS.h"

#include "script/ScriptNumbers.h"
#include "script/ScriptStack.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Holds one reference on a value for as long as a parse step needs it.
class VarHolder {
public:
    VarHolder() = default;
    explicit VarHolder(CScriptVar* value) { reset(value); }
    ~VarHolder()
    {
        if (m_value)
            m_value->unref();
    }
    VarHolder(const VarHolder&) = delete;
    VarHolder& operator=(const VarHolder&) = delete;

    void reset(CScriptVar* value)
    {
        // The new value gains its reference before the old one is released, so resetting to the
        // value already held cannot free it.
        if (value)
            value->ref();
        if (m_value)
            m_value->unref();
        m_value = value;
    }
    CScriptVar* get() const { return m_value; }
    CScriptVar* operator->() const { return m_value; }

private:
    CScriptVar* m_value = nullptr;
};

// A new temporary link to a new value.
ScriptResult Temp(CScriptVar* value, const std::string& name = std::string())
{
    // The link takes its own reference, so a new value with count 0 then belongs to the link
    // alone.
    return ScriptResult(new CScriptVarLink(value, name));
}

// Places an operator's result (a new value with count 0): a temporary operand link is
// retargeted to it, an owned one (a variable) is left alone and a new temporary carries it.
void Place(ScriptResult& operand, CScriptVar* value)
{
    std::unique_ptr<CScriptVar> owned(value);
    // In "x + 1" the left operand is the link in x's scope, and retargeting it would assign to x.
    // In "2 + 1" the link made for 2 is simply reused for the 3.
    if (operand->isOwned) {
        ScriptResult result = Temp(owned.get());
        // Let go only now: until the new link exists, a failed allocation must still free the
        // value.
        owned.release();
        operand = std::move(result);
    } else {
        operand->replaceWith(owned.release());
    }
}

// Retargets a link to a new value with count 0.
void Retarget(CScriptVarLink* link, CScriptVar* value)
{
    // Unlike Place, this also moves a variable's own link, which is what "+=" and "-=" need.
    std::unique_ptr<CScriptVar> owned(value);
    link->replaceWith(owned.release());
}

} // namespace

// Everything a run changes and must give back: the current lexer and the scope stack, and the
// loop lexers an error leaves behind. The outermost run also makes the interpreter's heap
// current, starts the work budget (or takes the shared one), and collects the cycles it left
// behind when it ends.
class CTinyJS::RunState {
public:
    // OutermostWork reads runDepth before the body raises it, so a depth of 0 there means that
    // this run is the outermost one.
    explicit RunState(CTinyJS& js)
        : m_js(js), m_heap(js.heap), m_work(OutermostWork(js)), m_lexer(js.l), m_scopes(js.scopeStack),
          m_abandonedMark(js.abandonedLexers.size())
    {
        ++m_js.runDepth;
    }
    ~RunState()
    {
        // After an error "l" may still point at one of the abandoned lexers, so it is put back
        // before they are dropped below.
        m_js.l = m_lexer;
        m_js.scopeStack.swap(m_scopes);
        // Entries below the mark belong to an enclosing run and stay.
        if (m_js.abandonedLexers.size() > m_abandonedMark)
            m_js.abandonedLexers.resize(m_abandonedMark);
        // The members are destroyed after this body, so the collection still runs with this
        // interpreter's heap and budget current.
        if (--m_js.runDepth == 0)
            m_js.heap.collectIfDue();
    }
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

private:
    // Nested runs (exec and eval) spend the budget of the run that called them.
    static CScriptWork& OutermostWork(CTinyJS& js)
    {
        if (js.runDepth > 0 && CScriptWork::current())
            return *CScriptWork::current();
        // A shared budget is taken as it stands, so charges add up over the runs that share it;
        // only the interpreter's own budget is refilled here.
        if (js.sharedWork)
            return *js.sharedWork;
        js.runWork.refill();
        return js.runWork;
    }

    CTinyJS& m_js;
    CScriptHeap::Scope m_heap;
    CScriptWork::Scope m_work;
    CScriptLex* m_lexer;
    // The scope stack as it was when the run began, swapped back at the end; runGuarded works on a
    // stack of its own in between.
    std::vector<CScriptVar*> m_scopes;
    // How many abandoned lexers there were when the run began.
    size_t m_abandonedMark;
};

// Counts one level of nesting and refuses to go past the limit, so a hostile script ends in an
// error rather than in a stack overflow.
class CTinyJS::DepthGuard {
public:
    DepthGuard(int& depth, int limit, const char* message) : m_depth(depth)
    {
        // Throws before counting: no destructor runs for a guard that was not fully built, so a
        // level counted here would stay counted for good. A level can also be refused below the
        // limit, when ScriptStackShort() answers true.
        if (m_depth >= limit || ScriptStackShort())
            throw new CScriptException(message);
        ++m_depth;
    }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    // The interpreter's own counter, callDepth or nestingDepth, which the guards alive at one time
    // share.
    int& m_depth;
};

CTinyJS::CTinyJS()
{
    // The interpreter holds its own reference on each of these objects besides the one from the
    // root's link. Method lookup goes through these pointers, so built-in methods are still found
    // after a script assigns something else to String, Array or Object.
    root = (new CScriptVar(std::string(), FLAG_OBJECT))->ref();
    stringMethods = (new CScriptVar(std::string(), FLAG_OBJECT))->ref();
    arrayMethods = (new CScriptVar(std::string(), FLAG_OBJECT))->ref();
    objectMethods = (new CScriptVar(std::string(), FLAG_OBJECT))->ref();
    root->addChild("String", stringMethods);
    root->addChild("Array", arrayMethods);
    root->addChild("Object", objectMethods);
}

CTinyJS::~CTinyJS()
{
    scopeStack.clear();
    stringMethods->unref();
    arrayMethods->unref();
    objectMethods->unref();
    root->unref();
    // Values that refer to each other keep their counts above zero after the root is gone, so they
    // are left to the heap.
    heap.collect();
}

void CTinyJS::step()
{
    CScriptWork::Spend(CScriptWork::kStepUnits);
}

void CTinyJS::trace()
{
    root->trace();
}

// Common frame of execute and evaluateComplex: runs parse over a lexer for the code, with an empty
// call stack and the root as the only scope. A nested run therefore sees the globals but not the
// locals of the function that called it. A script error leaves as a new exception whose text also
// has the call stack and the position.
template <typename Parse>
CScriptVarLink CTinyJS::runGuarded(const std::string& code, Parse parse)
{
    // Declared before the RunState so that it is destroyed after it: "l" must be put back before
    // this lexer goes.
    std::unique_ptr<CScriptLex> lexer(new CScriptLex(code));
    RunState state(*this);
    l = lexer.get();
    callStack.clear();
    scopeStack.assign(1, root);
    try {
        // Charged inside the try, so that a shared budget already used up by an earlier run stops
        // this one at once with an ordinary script error.
        step();
        return parse();
    } catch (CScriptException* e) {
        // Script errors are thrown as pointers, so whoever catches one has to delete it.
        std::unique_ptr<CScriptException> caught(e);
        std::string message = "Error " + e->text;
        // Innermost call first: when f calls g and g fails, the list shows entry 1 for g and then
        // entry 0 for f.
        for (size_t i = callStack.size(); i-- > 0;)
            message += "\n" + std::to_string(i) + ": " + callStack[i];
        // The RunState is still alive here, so "l" has not yet gone back to the lexer of an
        // enclosing run.
        message += " at " + l->getPosition();
        throw new CScriptException(message);
    }
}

void CTinyJS::execute(const std::string& code)
{
    runGuarded(code, [this] {
        // One flag serves the whole text, so a "return" outside a function clears it and the
        // remaining statements are parsed without effect.
        bool execute = true;
        while (l->tokenKind)
            statement(execute);
        // There is no result to hand out; the link to the root only fills runGuarded's return
        // type.
        return CScriptVarLink(root);
    });
}

CScriptVarLink CTinyJS::evaluateComplex(const std::string& code)
{
    // Takes expressions separated by ";", not statements, and keeps the value of the last one: "a
    // = 1; a + 2" gives 3. A final ";" is allowed, and an empty text gives undefined, because
    // factor accepts the end of the text as an operand.
    return runGuarded(code, [this] {
        ScriptResult v;
        do {
            v.reset();
            bool execute = true;
            v = base(execute);
            if (l->tokenKind != TOK_EOF)
                l->match(';');
        } while (l->tokenKind != TOK_EOF);
        // The copy holds its own reference, so the value outlives v.
        return CScriptVarLink(*v.get());
    });
}

std::string CTinyJS::evaluate(const std::string& code)
{
    // The named link keeps the value alive until its text has been copied out.
    CScriptVarLink result = evaluateComplex(code);
    return result.var->getString();
}

void CTinyJS::parseFunctionArguments(CScriptVar* funcVar)
{
    // The parameter names become child links of the function value, where functionCall reads them
    // back. A comma before the closing parenthesis is accepted.
    l->match('(');
    while (l->tokenKind != ')') {
        funcVar->addChildNoDup(l->tokenText);
        l->match(TOK_ID);
        if (l->tokenKind != ')')
            l->match(',');
    }
    l->match(')');
}

// Reads a declaration such as "function A.B.f(x)": A and B are looked up from the root and created
// as objects when absent, and f is then added to B. The call does not go through runGuarded, so an
// error in the description leaves without call stack or position.
void CTinyJS::addNative(const std::string& funcDesc, NativeCallback ptr, void* userdata)
{
    std::unique_ptr<CScriptLex> lexer(new CScriptLex(funcDesc));
    RunState state(*this);
    l = lexer.get();

    CScriptVar* holder = root;
    l->match(KW_FUNCTION);
    // The text has to be taken before match(), which moves on to the next token. The same order is
    // kept wherever a name is read.
    std::string funcName = l->tokenText;
    l->match(TOK_ID);
    while (l->tokenKind == '.') {
        l->match('.');
        CScriptVarLink* link = holder->findChild(funcName);
        if (!link)
            link = holder->addChild(funcName, new CScriptVar(std::string(), FLAG_OBJECT));
        holder = link->var;
        funcName = l->tokenText;
        l->match(TOK_ID);
    }
    // Held here while the parameter list is parsed, because a syntax error there throws.
    std::unique_ptr<CScriptVar> funcVar(new CScriptVar(std::string(), FLAG_FUNCTION | FLAG_NATIVE));
    funcVar->setCallback(ptr, userdata);
    parseFunctionArguments(funcVar.get());
    holder->addChild(funcName, funcVar.release());
}

// The body is not run or translated here: its source text is stored in the function value and
// lexed again at each call. Since block() only counts braces in skip mode, mistakes in the body's
// statements come to light when the function is called.
ScriptResult CTinyJS::parseFunctionDefinition()
{
    l->match(KW_FUNCTION);
    std::string funcName;
    if (l->tokenKind == TOK_ID) {
        funcName = l->tokenText;
        l->match(TOK_ID);
    }
    CScriptVar* funcVar = new CScriptVar(std::string(), FLAG_FUNCTION);
    ScriptResult funcLink = Temp(funcVar, funcName);
    parseFunctionArguments(funcVar);
    const int funcBegin = l->tokenBegin;
    bool noExecute = false;
    block(noExecute);
    // Taken once the block has been passed, from the opening brace on, so that a call can hand the
    // text straight to block().
    funcVar->textValue = l->getSubString(funcBegin);
    return funcLink;
}

// Runs a call whose "(" is the current token. The arguments are evaluated in the caller's scopes
// and stored in a new scope value, then the native callback or the body runs with that scope on
// top of the stack. "parent" becomes "this" and may be null.
ScriptResult CTinyJS::functionCall(bool& execute, ScriptResult& function, CScriptVar* parent)
{
    if (!execute) {
        // Skip mode: the arguments (and a body written after the call) are consumed.
        l->match('(');
        while (l->tokenKind != ')') {
            bool noExecute = false;
            base(noExecute);
            if (l->tokenKind != ')')
                l->match(',');
        }
        l->match(')');
        if (l->tokenKind == '{') {
            bool noExecute = false;
            block(noExecute);
        }
        // Returning the callee's link keeps the result non-null, so identifier can go on through
        // the rest of a chain.
        return std::move(function);
    }

    // Checked only when running, because in skip mode the link is a placeholder that was not
    // looked up.
    if (!function->var->isFunction())
        throw new CScriptException("Expecting '" + function->linkName + "' to be a function");
    step();
    DepthGuard depth(callDepth, TINYJS_MAX_CALL_DEPTH, "Too many nested function calls");
    l->match('(');
    // The function and its parameter names stay fixed while the arguments run script code.
    VarHolder functionValue(function->var);
    // In "f(f = 1)" the argument retargets the very link the call came through; the held value and
    // the copied names keep the call on the old function.
    const std::string functionName = function->linkName;
    std::vector<std::string> parameters;
    for (CScriptVarLink* v = functionValue->firstLink; v; v = v->nextLink)
        parameters.push_back(v->linkName);

    // The scope is an ordinary value whose children are "this", the parameters, "return" and
    // whatever the body declares.
    VarHolder scope(new CScriptVar(std::string(), FLAG_FUNCTION));
    if (parent)
        scope->addChildNoDup("this", parent);
    // Arguments and parameters must match in number: with too few, base fails on the ")", and with
    // too many, the match after the loop fails.
    for (const std::string& parameter : parameters) {
        ScriptResult value = base(execute);
        // The copy matters because shift() changes a value in place: a number shifted in the
        // callee must not change in the caller.
        if (execute) {
            // Values without children are copied, objects and arrays with content are shared.
            if (value->var->isBasic())
                scope->addChild(parameter, value->var->deepCopy());
            else
                scope->addChild(parameter, value->var);
        }
        value.reset();
        if (l->tokenKind != ')')
            l->match(',');
    }
    l->match(')');

    // Made ahead of the body so that returnStatement finds a link to retarget. A function that
    // ends without a return leaves it as it was made.
    scope->addChild("return");
    // Pushed only after the arguments are done, so that their names were resolved in the caller's
    // scopes and not among the new parameters.
    scopeStack.push_back(scope.get());
    // The stack holds plain pointers without references, so the entry has to go on errors too,
    // before the holder above releases the scope.
    struct PopScope {
        std::vector<CScriptVar*>& stack;
        ~PopScope() { stack.pop_back(); }
    } popScope { scopeStack };
    // Only the normal path pops this entry. After an error it stays, and runGuarded lists it in
    // the message.
    callStack.push_back(functionName + " from " + l->getPosition());

    if (functionValue->isNative()) {
        // A native reads and copies its text arguments (and "this") a few times over.
        size_t textBytes = 0;
        for (CScriptVarLink* argument = scope->firstLink; argument; argument = argument->nextLink)
            textBytes += argument->var->textValue.size();
        // Charged before the callback, so that with the budget used up the native does not start.
        CScriptWork::SpendBytes(textBytes);
        if (functionValue->jsCallback)
            functionValue->jsCallback(scope.get(), functionValue->nativeUserData);
    } else {
        std::unique_ptr<CScriptLex> bodyLexer(new CScriptLex(functionValue->getString()));
        // Declared after bodyLexer and so destroyed before it: "l" leaves the body's lexer before
        // that is freed. On an error this makes the reported position that of the call, while the
        // call stack names the function.
        struct RestoreLexer {
            CScriptLex*& current;
            CScriptLex* previous;
            ~RestoreLexer() { current = previous; }
        } restoreLexer { l, l };
        l = bodyLexer.get();
        block(execute);
        // Skip mode returned at the top, so true is the value the caller came with.
        execute = true; // a return cleared it
    }

    // A nested exec or eval may have emptied the call stack already.
    if (!callStack.empty())
        callStack.pop_back();
    CScriptVarLink* returnLink = scope->findChild("return");
    // The temporary takes its reference before the scope gives the value up. If the scope has no
    // "return" link any more, the call gives undefined.
    ScriptResult result = Temp(returnLink ? returnLink->var : new CScriptVar());
    scope->removeLink(returnLink);
    return result;
}

// Resolves a name and the chain of calls, members and indexes behind it. The result is the link
// itself, not a copy of the value, so base can assign through it.
ScriptResult CTinyJS::identifier(bool& execute)
{
    ScriptResult a;
    if (execute)
        a = ScriptResult(findInScopes(l->tokenText));
    if (!a) // an unknown name stands as a named temporary, so that assigning to it makes a global
        a = Temp(new CScriptVar(), execute ? l->tokenText : std::string());
    l->match(TOK_ID);

    // The value the last member or index step started from: "this" of a following call.
    VarHolder parent;
    // One step per pass. In "a.b[0](x)" the first pass moves to b with a as parent, the second to
    // element 0 with b as parent, and the third calls that element with b as "this".
    while (l->tokenKind == '(' || l->tokenKind == '.' || l->tokenKind == '[') {
        if (l->tokenKind == '(') {
            a = functionCall(execute, a, parent.get());
        } else if (l->tokenKind == '.') {
            l->match('.');
            const std::string name = l->tokenText;
            l->match(TOK_ID);
            if (execute) {
                // An own member wins over the prototype chain and the built-in methods, and these
                // win over the computed length. For a string the length is its size in bytes.
                ScriptResult child;
                if (CScriptVarLink* found = a->var->findChild(name))
                    child = ScriptResult(found);
                else if (CScriptVarLink* method = findInParentClasses(a->var, name))
                    child = ScriptResult(method);
                else if (a->var->isArray() && name == "length")
                    child = Temp(new CScriptVar(a->var->getArrayLength()));
                else if (a->var->isString() && name == "length")
                    child = Temp(new CScriptVar(static_cast<int>(a->var->getString().size())));
                else // reading a missing member creates it
                    child = ScriptResult(a->var->addChild(name));
                // Held before "a" is replaced: in "f().x" the temporary link may have the only
                // reference on the object that x belongs to.
                parent.reset(a->var);
                a = std::move(child);
            }
        } else {
            l->match('[');
            ScriptResult index = base(execute);
            l->match(']');
            if (execute) {
                // Elements are children named by their index, so the index is used as text. Only
                // direct children count here: prototypes, built-in methods and the computed length
                // are not consulted.
                ScriptResult child(a->var->findChildOrCreate(index->var->getString()));
                parent.reset(a->var);
                a = std::move(child);
            }
        }
    }
    return a;
}

// Creates an object either through a constructor function or from a prototype object, depending on
// what the class name refers to.
ScriptResult CTinyJS::newObject(bool& execute)
{
    l->match(KW_NEW);
    const std::string className = l->tokenText;
    if (!execute) {
        l->match(TOK_ID);
        if (l->tokenKind == '(') {
            l->match('(');
            l->match(')');
        }
        return Temp(new CScriptVar());
    }
    ScriptResult classLink(findInScopes(className));
    if (!classLink) {
        // The name is left in place: the statement fails at its next expected token.
        std::printf("%s is not a valid class name", className.c_str());
        return Temp(new CScriptVar());
    }
    l->match(TOK_ID);
    CScriptVar* obj = new CScriptVar(std::string(), FLAG_OBJECT);
    ScriptResult objLink = Temp(obj);
    // A function runs as the constructor with the new object as "this", and its own result is
    // dropped; it needs its parentheses. Any other value becomes the object's "prototype", where
    // findInParentClasses finds its members, and the empty parentheses may be left out.
    if (classLink->var->isFunction()) {
        functionCall(execute, classLink, obj);
    } else {
        obj->addChild("prototype", classLink->var);
        if (l->tokenKind == '(') {
            l->match('(');
            l->match(')');
        }
    }
    return objLink;
}

ScriptResult CTinyJS::factor(bool& execute)
{
    // Lookups and lexing only owe their work: every operand settles it.
    CScriptWork::Spend(0);
    // Kept because match() replaces tokenKind, and several cases still need the kind afterwards.
    const int kind = l->tokenKind;
    switch (kind) {
    case '(': {
        l->match('(');
        ScriptResult a = base(execute);
        l->match(')');
        return a;
    }
    case KW_TRUE:
    case KW_FALSE: {
        ScriptResult a = Temp(new CScriptVar(kind == KW_TRUE ? 1 : 0));
        l->match(kind);
        return a;
    }
    case KW_NULL:
    case KW_UNDEFINED: {
        ScriptResult a = Temp(kind == KW_NULL ? new CScriptVar(std::string(), FLAG_NULL) : new CScriptVar());
        l->match(kind);
        return a;
    }
    case TOK_ID:
        return identifier(execute);
    case TOK_INT:
    case TOK_FLOAT:
    case TOK_STRING: {
        const int flags = kind == TOK_INT ? FLAG_INTEGER : kind == TOK_FLOAT ? FLAG_DOUBLE : FLAG_STRING;
        // Literals are built in skip mode too; the callers then ignore the value.
        ScriptResult a = Temp(new CScriptVar(l->tokenText, flags));
        l->match(kind);
        return a;
    }
    case '{': {
        CScriptVar* contents = new CScriptVar(std::string(), FLAG_OBJECT);
        ScriptResult object = Temp(contents);
        l->match('{');
        while (l->tokenKind != '}') {
            const std::string id = l->tokenText;
            // A key is a name or a quoted string; another token fails this match.
            l->match(l->tokenKind == TOK_STRING ? TOK_STRING : TOK_ID);
            l->match(':');
            ScriptResult value = base(execute);
            if (execute)
                contents->addChild(id, value->var);
            if (l->tokenKind != '}')
                l->match(',');
        }
        l->match('}');
        return object;
    }
    case '[': {
        CScriptVar* contents = new CScriptVar(std::string(), FLAG_ARRAY);
        ScriptResult array = Temp(contents);
        l->match('[');
        // Counts the elements to name them: "[5, 6]" gets the children "0" and "1".
        int idx = 0;
        while (l->tokenKind != ']') {
            ScriptResult value = base(execute);
            if (execute)
                contents->addChild(ScriptFormatInt(idx), value->var);
            if (l->tokenKind != ']')
                l->match(',');
            ++idx;
        }
        l->match(']');
        return array;
    }
    case KW_FUNCTION: {
        // The message is only a notice: the function is returned all the same, and its name is
        // entered in no scope.
        ScriptResult funcLink = parseFunctionDefinition();
        if (!funcLink->linkName.empty())
            std::printf("Functions not defined at statement-level are not meant to have a name");
        return funcLink;
    }
    case KW_NEW:
        return newObject(execute);
    default:
        // At the end of the text an operand reads as undefined; anything else is an error.
        l->match(TOK_EOF);
        return Temp(new CScriptVar());
    }
}

ScriptResult CTinyJS::unary(bool& execute)
{
    if (l->tokenKind != '!')
        return factor(execute);
    l->match('!');
    ScriptResult a = factor(execute);
    if (execute) {
        // Negation is the comparison "operand == 0", so its outcome follows the equality rules of
        // mathsOp, not getBool().
        CScriptVar zero(0);
        Place(a, a->var->mathsOp(&zero, TOK_EQ));
    }
    return a;
}

ScriptResult CTinyJS::term(bool& execute)
{
    ScriptResult a = unary(execute);
    // Folds from the left: "12 / 2 * 3" makes 6 first and then 18.
    while (l->tokenKind == '*' || l->tokenKind == '/' || l->tokenKind == '%') {
        const int op = l->tokenKind;
        l->match(op);
        ScriptResult b = unary(execute);
        if (execute)
            Place(a, a->var->mathsOp(b->var, op));
    }
    return a;
}

ScriptResult CTinyJS::expression(bool& execute)
{
    // A leading minus covers the whole first term and is done as a subtraction from zero: "-2 * 3
    // + 1" computes 6, then 0 - 6, then -5.
    const bool negate = l->tokenKind == '-';
    if (negate)
        l->match('-');
    ScriptResult a = term(execute);
    if (negate && execute) {
        CScriptVar zero(0);
        Place(a, zero.mathsOp(a->var, '-'));
    }
    while (l->tokenKind == '+' || l->tokenKind == '-' || l->tokenKind == TOK_INC || l->tokenKind == TOK_DEC) {
        const int op = l->tokenKind;
        l->match(op);
        if (op == TOK_INC || op == TOK_DEC) {
            // Postfix: the link moves to the new value, the result is the old one.
            if (execute) {
                CScriptVar one(1);
                std::unique_ptr<CScriptVar> newValue(a->var->mathsOp(&one, op == TOK_INC ? '+' : '-'));
                // The old value gets its second reference here, before replaceWith releases the
                // one from the variable. With a at 5, "a++ + 1" leaves 6 in a, and the loop goes
                // on with 5 to give 6.
                ScriptResult oldValue = Temp(a->var);
                a->replaceWith(newValue.release());
                a = std::move(oldValue);
            }
        } else {
            ScriptResult b = term(execute);
            if (execute)
                Place(a, a->var->mathsOp(b->var, op));
        }
    }
    return a;
}

ScriptResult CTinyJS::shift(bool& execute)
{
    ScriptResult a = expression(execute);
    const int op = l->tokenKind;
    if (op != TOK_SHL && op != TOK_SHR && op != TOK_USHR)
        return a;
    l->match(op);
    // The count is a whole expression, so in "1 << 2 + 1" the sum is done first and the result is
    // 8.
    ScriptResult b = base(execute);
    if (execute) {
        // Only the low five bits of the count matter. The left operand itself changes: a
        // variable shifted in an expression keeps the shifted value.
        const unsigned count = static_cast<unsigned>(b->var->getInt()) & 31u;
        b.reset();
        // Works on 32 bits. A left shift and ">>>" go through uint32_t so that the sign bit is
        // handled as a plain bit: "-1 >>> 28" gives 15, while "-1 >> 28" stays -1. A count of 33
        // shifts by 1.
        const int32_t value = a->var->getInt();
        int32_t shifted;
        if (op == TOK_SHL)
            shifted = static_cast<int32_t>(static_cast<uint32_t>(value) << count);
        else if (op == TOK_SHR)
            shifted = value >> count;
        else
            shifted = static_cast<int32_t>(static_cast<uint32_t>(value) >> count);
        a->var->setInt(shifted);
    }
    return a;
}

ScriptResult CTinyJS::condition(bool& execute)
{
    // Equality and ordering operators share this one level and fold from the left, so "a == b < c"
    // compares the result of "a == b" with c.
    ScriptResult a = shift(execute);
    for (;;) {
        const int op = l->tokenKind;
        if (op != TOK_EQ && op != TOK_NE && op != TOK_STRICT_EQ && op != TOK_STRICT_NE && op != TOK_LE &&
            op != TOK_GE && op != '<' && op != '>')
            return a;
        l->match(op);
        ScriptResult b = shift(execute);
        if (execute)
            Place(a, a->var->mathsOp(b->var, op));
    }
}

ScriptResult CTinyJS::logic(bool& execute)
{
    ScriptResult a = condition(execute);
    for (;;) {
        int op = l->tokenKind;
        if (op != '&' && op != '|' && op != '^' && op != TOK_LOGIC_AND && op != TOK_LOGIC_OR)
            return a;
        l->match(op);
        // When the left side already decides "&&" or "||", the right side is parsed without
        // running and the left value itself is the result: "5 || f()" gives 5 and does not call f.
        bool shortCircuit = false;
        bool toBoolean = false;
        if (op == TOK_LOGIC_AND) {
            op = '&';
            shortCircuit = !a->var->getBool();
            toBoolean = true;
        } else if (op == TOK_LOGIC_OR) {
            op = '|';
            shortCircuit = a->var->getBool();
            toBoolean = true;
        }
        bool noExecute = false;
        ScriptResult b = condition(shortCircuit ? noExecute : execute);
        if (execute && !shortCircuit) {
            // The logical operators are computed with "&" and "|", so both sides are first reduced
            // to 0 or 1. Without this "1 && 2" would become 1 & 2, which is 0.
            if (toBoolean) {
                Place(a, new CScriptVar(a->var->getBool() ? 1 : 0));
                Place(b, new CScriptVar(b->var->getBool() ? 1 : 0));
            }
            Place(a, a->var->mathsOp(b->var, op));
        }
    }
}

ScriptResult CTinyJS::ternary(bool& execute)
{
    ScriptResult lhs = logic(execute);
    if (l->tokenKind != '?')
        return lhs;
    l->match('?');
    bool noExecute = false;
    if (!execute) {
        base(noExecute);
        l->match(':');
        base(noExecute);
        return lhs;
    }
    // Both branches have to be consumed to bring the lexer past the expression, but only the
    // chosen one runs.
    const bool first = lhs->var->getBool();
    lhs.reset();
    if (first) {
        lhs = base(execute);
        l->match(':');
        base(noExecute);
    } else {
        base(noExecute);
        l->match(':');
        lhs = base(execute);
    }
    return lhs;
}

ScriptResult CTinyJS::base(bool& execute)
{
    // Parentheses, indexes, arguments and literals all recurse through base, so guarding it here
    // and in statement(), on one counter, bounds the nesting of expressions and blocks together.
    DepthGuard depth(nestingDepth, TINYJS_MAX_NESTING, "Script nested too deeply");
    ScriptResult lhs = ternary(execute);
    const int op = l->tokenKind;
    if (op != '=' && op != TOK_ADD_ASSIGN && op != TOK_SUB_ASSIGN)
        return lhs;
    if (execute && !lhs->isOwned) {
        if (!lhs->linkName.empty()) {
            // Assigning to an undeclared name creates a global, whatever scope is current.
            lhs = ScriptResult(root->addChildNoDup(lhs->linkName, lhs->var));
        } else {
            // Only a notice: the assignment goes on but moves just the temporary link, so no
            // variable changes.
            std::printf("Trying to assign to an un-named type\n");
        }
    }
    l->match(op);
    // The right side is parsed by base again, so assignments group to the right: "a = b = 3" sets
    // b first and then a. An undeclared name on the left already exists as a global while the
    // right side runs.
    ScriptResult rhs = base(execute);
    if (execute) {
        // "=" points the left link at the right side's value, while "+=" and "-=" build a new
        // value and move only this link. After "b = a; a += 1" b still has the old value.
        if (op == '=')
            lhs->replaceWith(rhs.get());
        else
            Retarget(lhs.get(), lhs->var->mathsOp(rhs->var, op == TOK_ADD_ASSIGN ? '+' : '-'));
    }
    return lhs;
}

void CTinyJS::block(bool& execute)
{
    l->match('{');
    // If a return clears the flag part-way, the loop keeps calling statement() in skip mode, so
    // the lexer still ends up behind the closing brace.
    if (execute) {
        while (l->tokenKind && l->tokenKind != '}')
            statement(execute);
        l->match('}');
        return;
    }
    // Skip mode counts braces; a block left open ends quietly at the end of the text.
    int brackets = 1;
    while (l->tokenKind && brackets) {
        if (l->tokenKind == '{')
            ++brackets;
        if (l->tokenKind == '}')
            --brackets;
        // Matching a token against its own kind just moves on. The closing brace is counted first
        // and consumed here, so for "{ {} }" the count goes 1, 2, 1, 0 and the lexer stands behind
        // the block.
        l->match(l->tokenKind);
    }
}

void CTinyJS::statement(bool& execute)
{
    // Skipped statements are charged as well, since parsing them is work too.
    step();
    DepthGuard depth(nestingDepth, TINYJS_MAX_NESTING, "Script nested too deeply");
    switch (l->tokenKind) {
    case TOK_ID:
    case TOK_INT:
    case TOK_FLOAT:
    case TOK_STRING:
    case '-':
        base(execute);
        l->match(';');
        break;
    case '{':
        block(execute);
        break;
    case ';':
        l->match(';');
        break;
    case KW_VAR:
        varStatement(execute);
        break;
    case KW_IF:
        ifStatement(execute);
        break;
    case KW_WHILE:
        whileLoop(execute);
        break;
    case KW_FOR:
        forLoop(execute);
        break;
    case KW_RETURN:
        returnStatement(execute);
        break;
    // The name is entered in the current scope when the statement runs, not earlier, so a
    // definition must have run before a call can find it.
    case KW_FUNCTION: {
        ScriptResult funcLink = parseFunctionDefinition();
        if (execute) {
            if (funcLink->linkName.empty())
                std::printf("Functions defined at statement-level are meant to have a name\n");
            else
                scopeStack.back()->addChildNoDup(funcLink->linkName, funcLink->var);
        }
        break;
    }
    default:
        // Passes at the end of the text. A statement that begins with a token not listed above is
        // an error.
        l->match(TOK_EOF);
        break;
    }
}

void CTinyJS::varStatement(bool& execute)
{
    l->match(KW_VAR);
    while (l->tokenKind != ';') {
        ScriptResult a;
        // Only the innermost scope is searched, so inside a function "var x" makes a local even
        // when a global x exists. In skip mode "a" stays null, hence the checks on execute below.
        if (execute)
            a = ScriptResult(scopeStack.back()->findChildOrCreate(l->tokenText));
        l->match(TOK_ID);
        // A dotted name such as "var a.b = 1" creates the members that are absent on the way.
        while (l->tokenKind == '.') {
            l->match('.');
            if (execute) {
                ScriptResult member(a->var->findChildOrCreate(l->tokenText));
                a = std::move(member);
            }
            l->match(TOK_ID);
        }
        // Without an initialiser a variable that already exists keeps its value.
        if (l->tokenKind == '=') {
            l->match('=');
            ScriptResult value = base(execute);
            if (execute)
                a->replaceWith(value.get());
        }
        if (l->tokenKind != ';')
            l->match(',');
    }
    l->match(';');
}

void CTinyJS::ifStatement(bool& execute)
{
    l->match(KW_IF);
    l->match('(');
    ScriptResult var = base(execute);
    l->match(')');
    const bool cond = execute && var->var->getBool();
    var.reset();
    bool noExecute = false;
    // The branch gets "execute" itself and not a copy, so that a return inside it also stops the
    // blocks around it.
    statement(cond ? execute : noExecute);
    if (l->tokenKind == KW_ELSE) {
        l->match(KW_ELSE);
        // In skip mode cond is false and the else branch receives "execute", which is false as
        // well, so neither branch runs.
        statement(cond ? noExecute : execute);
    }
}

void CTinyJS::returnStatement(bool& execute)
{
    l->match(KW_RETURN);
    ScriptResult result;
    if (l->tokenKind != ';')
        result = base(execute);
    if (execute) {
        // functionCall put this link in the scope before the body began. A bare "return;" has no
        // result link, and replaceWith turns that into undefined.
        CScriptVarLink* resultVar = scopeStack.back()->findChild("return");
        if (resultVar)
            resultVar->replaceWith(result.get());
        else
            std::printf("RETURN statement, but not in a function.\n");
        // This is how a function is left: enclosing blocks parse on without effect, loops stop,
        // and functionCall sets the flag again after the body.
        execute = false;
    }
    result.reset();
    l->match(';');
}

void CTinyJS::loopLimitReached(const char* kind)
{
    // The loops put "l" back first, so the position is the one behind the loop and no longer
    // depends on the loop's own lexers.
    std::printf("%s Loop exceeded %d iterations at %s\n", kind, TINYJS_LOOP_MAX_ITERATIONS, l->getPosition().c_str());
    throw new CScriptException("LOOP_ERROR");
}

void CTinyJS::whileLoop(bool& execute)
{
    l->match(KW_WHILE);
    l->match('(');
    // The first pass runs straight from the main lexer, which has to get past the loop anyway. The
    // stretches it covers are kept as separate lexers, and the later passes rewind those.
    const int whileCondStart = l->tokenBegin;
    ScriptResult cond = base(execute);
    bool loopCond = execute && cond->var->getBool();
    cond.reset();
    // Made while ")" is still the current token, so that the parenthesis does not become part of
    // the condition.
    std::unique_ptr<CScriptLex> whileCond(l->getSubLex(whileCondStart));
    l->match(')');
    const int whileBodyStart = l->tokenBegin;
    bool noExecute = false;
    statement(loopCond ? execute : noExecute);
    std::unique_ptr<CScriptLex> whileBody(l->getSubLex(whileBodyStart));

    CScriptLex* const oldLex = l;
    int loopCount = TINYJS_LOOP_MAX_ITERATIONS;
    try {
        // Each pass counts against the limit, including the last one, which only finds the
        // condition false.
        while (loopCond && loopCount-- > 0) {
            step();
            whileCond->reset();
            l = whileCond.get();
            cond = base(execute);
            // After a return in the body the condition is parsed in skip mode, and its placeholder
            // value must not decide; the false flag ends the loop.
            loopCond = execute && cond->var->getBool();
            cond.reset();
            if (loopCond) {
                whileBody->reset();
                l = whileBody.get();
                statement(execute);
            }
        }
    } catch (...) {
        // The error's position is read from the current lexer: keep these until the run ends.
        abandonedLexers.push_back(std::move(whileCond));
        abandonedLexers.push_back(std::move(whileBody));
        throw;
    }
    l = oldLex;
    if (loopCount <= 0)
        loopLimitReached("WHILE");
}

// The condition and the step must both be present, because base fails on an empty one; the
// initialisation may be a lone ";".
void CTinyJS::forLoop(bool& execute)
{
    l->match(KW_FOR);
    l->match('(');
    statement(execute); // the initialisation, with its own ";"
    const int forCondStart = l->tokenBegin;
    ScriptResult cond = base(execute);
    bool loopCond = execute && cond->var->getBool();
    cond.reset();
    std::unique_ptr<CScriptLex> forCond(l->getSubLex(forCondStart));
    l->match(';');
    const int forIterStart = l->tokenBegin;
    bool noExecute = false;
    // The step stands before the body in the text but runs after it, so here it is only passed
    // over and recorded.
    base(noExecute);
    std::unique_ptr<CScriptLex> forIter(l->getSubLex(forIterStart));
    l->match(')');
    const int forBodyStart = l->tokenBegin;
    statement(loopCond ? execute : noExecute);
    std::unique_ptr<CScriptLex> forBody(l->getSubLex(forBodyStart));

    CScriptLex* const oldLex = l;
    int loopCount = TINYJS_LOOP_MAX_ITERATIONS;
    try {
        // The body has already run once in place, so its step comes first. For "for (i = 0; i < 2;
        // i++)" the body ran with 0, this makes i 1, the first pass below runs the body with 1 and
        // makes i 2, and the second finds the condition false.
        if (loopCond) {
            forIter->reset();
            l = forIter.get();
            base(execute);
        }
        while (execute && loopCond && loopCount-- > 0) {
            step();
            forCond->reset();
            l = forCond.get();
            cond = base(execute);
            loopCond = cond->var->getBool();
            cond.reset();
            if (execute && loopCond) {
                forBody->reset();
                l = forBody.get();
                statement(execute);
            }
            // Checked again because a return in the body must also keep the step from running.
            if (execute && loopCond) {
                forIter->reset();
                l = forIter.get();
                base(execute);
            }
        }
    } catch (...) {
        abandonedLexers.push_back(std::move(forCond));
        abandonedLexers.push_back(std::move(forIter));
        abandonedLexers.push_back(std::move(forBody));
        throw;
    }
    l = oldLex;
    if (loopCount <= 0)
        loopLimitReached("FOR");
}

CScriptVarLink* CTinyJS::findInScopes(const std::string& childName)
{
    // From the innermost scope outwards to the root at the bottom. The scopes of the calling
    // functions lie in between, so a name can also resolve to a caller's local.
    for (size_t s = scopeStack.size(); s-- > 0;)
        if (CScriptVarLink* v = scopeStack[s]->findChild(childName))
            return v;
    return nullptr;
}

CScriptVarLink* CTinyJS::findInParentClasses(CScriptVar* object, const std::string& name)
{
    // Walk the prototype chain. A chain that leads back to an earlier object is cut where the
    // walk comes round again (a slower walker along the same chain meets the faster one).
    CScriptVarLink* implementation = object->findChild("prototype");
    CScriptVar* slow = implementation ? implementation->var : nullptr;
    for (int steps = 1; implementation; ++steps) {
        if (CScriptVarLink* found = implementation->var->findChild(name))
            return found;
        implementation = implementation->var->findChild("prototype");
        // Moves the slow walker every second step. If A has prototype B and B has prototype A, a
        // lookup on A searches B, A and B once more, and then both walkers stand on A and the loop
        // ends.
        if (steps % 2 == 0) {
            CScriptVarLink* next = slow->findChild("prototype");
            slow = next ? next->var : nullptr;
        }
        if (implementation && implementation->var == slow)
            break;
    }
    if (object->isString())
        if (CScriptVarLink* method = stringMethods->findChild(name))
            return method;
    if (object->isArray())
        if (CScriptVarLink* method = arrayMethods->findChild(name))
            return method;
    // The last resort for a value of whatever kind, so the Object methods also work on strings and
    // arrays.
    return objectMethods->findChild(name);
}

// Follows a dotted path from the root: "a.b" looks up a, then b in its value. An element is
// reached by its index, as in "list.0", and an empty path means the root itself. Nothing is
// created on the way. The pointer comes without a reference, so it may be used only as long as the
// script still holds the value.
CScriptVar* CTinyJS::getScriptVariable(const std::string& path)
{
    CScriptVar* var = root;
    if (path.empty())
        return var;
    size_t begin = 0;
    for (;;) {
        const size_t dot = path.find('.', begin);
        const std::string part = path.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
        CScriptVarLink* link = var->findChild(part);
        if (!link)
            return nullptr;
        var = link->var;
        if (dot == std::string::npos)
            return var;
        begin = dot + 1;
    }
}

// The text belongs to the value, so a caller must copy it before the variable changes or goes
// away.
const std::string* CTinyJS::getVariable(const std::string& path)
{
    CScriptVar* var = getScriptVariable(path);
    return var ? &var->getString() : nullptr;
}

// Changes the existing value in place and keeps its type, so other links to the same value see the
// change too. An unknown path is refused rather than created. For an integer, base 0 lets the
// prefix choose the notation: "0x10" stores 16, and a text without a number stores 0.
bool CTinyJS::setVariable(const std::string& path, const std::string& varData)
{
    CScriptVar* var = getScriptVariable(path);
    if (!var)
        return false;
    if (var->isInt())
        var->setInt(static_cast<int>(std::strtol(varData.c_str(), nullptr, 0)));
    else if (var->isDouble())
        var->setDouble(ScriptStrtod(varData.c_str(), nullptr));
    else
        var->setString(varData);
    return true;
}
