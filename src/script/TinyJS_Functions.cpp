/*
 * Supplies the natives behind the script language's general built-ins. A native finds its
 * arguments, and the object it was called on, by name in the call variable it is given, and leaves
 * a result, if it has one, in that call's return variable. registerFunctions binds the natives to
 * their dotted script names, and those signatures declare the names that the natives look up.
 * exec, eval and trace also need the interpreter, which reaches them as userdata. Split, contains,
 * remove and join draw on the run's work budget as they loop, since their cost grows with script
 * data.
 */
#include "script/TinyJS_Functions.h"

#include "foundation/FxRandom.h"
#include "script/ScriptNumbers.h"
#include "script/TinyJS.h"
#include "script/ScriptWork.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <unordered_map>

namespace {

CScriptVar* This(CScriptVar* c)
{
    return c->getParameter("this");
}

std::string TextParameter(CScriptVar* c, const char* name)
{
    return c->getParameter(name)->getString();
}

void scExec(CScriptVar* c, void* data)
{
    // Leaves the return variable untouched; a script that wants the value of the code has to use
    // eval.
    static_cast<CTinyJS*>(data)->execute(TextParameter(c, "jsCode"));
}

void scEval(CScriptVar* c, void* data)
{
    CScriptVarLink result = static_cast<CTinyJS*>(data)->evaluateComplex(TextParameter(c, "jsCode"));
    // Makes the evaluated variable itself the return value, where the other natives fill in the
    // return variable already there.
    c->setReturnVar(result.var);
}

void scTrace(CScriptVar*, void* data)
{
    static_cast<CTinyJS*>(data)->root->trace();
}

void scObjectDump(CScriptVar* c, void*)
{
    This(c)->trace("> ");
}

void scObjectClone(CScriptVar* c, void*)
{
    c->getReturnVar()->copyValue(This(c));
}

void scMathRand(CScriptVar* c, void*)
{
    // The double divisor keeps the fraction that an integer division would drop. A draw of 0 gives
    // 0.0 and one of 2147483647 gives exactly 1.0, so the upper end is not excluded by the
    // formula.
    c->getReturnVar()->setDouble(static_cast<double>(FxRand()) / 2147483647.0);
}

void scMathRandInt(CScriptVar* c, void*)
{
    const int32_t min = c->getParameter("min")->getInt();
    const int32_t max = c->getParameter("max")->getInt();
    // rand() % (max - min + 1) + min in wrapping 32-bit arithmetic; max < min - 1 gives a
    // negative divisor and results above min, as stored effects expect. Only the zero divisor
    // (max = min - 1, or the whole 32-bit range) has no result.
    const int32_t divisor = static_cast<int32_t>(static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u);
    // A remainder by zero is undefined in C++, so this has to come before the draw is reduced.
    if (divisor == 0)
        throw new CScriptException("Math.randInt has an empty range");
    // The remainder takes its sign from the draw, not the divisor. Min 5 and max 8 give divisor 4,
    // and a draw of 7 leaves 3, so the result is 8. Min 5 and max 2 give divisor -2, and the same
    // draw leaves 1, so the result is 6.
    const int32_t drawn = FxRand() % divisor;
    c->getReturnVar()->setInt(static_cast<int32_t>(static_cast<uint32_t>(drawn) + static_cast<uint32_t>(min)));
}

void scCharToInt(CScriptVar* c, void*)
{
    const std::string text = TextParameter(c, "ch");
    // Bytes from 0x80 up come out negative: 0xE9 gives -23. The explicit signed char keeps this
    // the same where plain char is unsigned.
    c->getReturnVar()->setInt(text.empty() ? 0 : static_cast<signed char>(text[0]));
}

void scStringIndexOf(CScriptVar* c, void*)
{
    const std::string text = This(c)->getString();
    const size_t at = text.find(TextParameter(c, "search"));
    // The position counts bytes. An empty search text is found at 0.
    c->getReturnVar()->setInt(at == std::string::npos ? -1 : static_cast<int>(at));
}

void scStringSubstring(CScriptVar* c, void*)
{
    const std::string text = This(c)->getString();
    // Widened to 64 bits so that hi - lo cannot overflow for extreme arguments.
    const int64_t lo = c->getParameter("lo")->getInt();
    const int64_t hi = c->getParameter("hi")->getInt();
    // The range includes lo and excludes hi: 1 and 3 on "abcdef" give "bc". Bounds are neither
    // clamped nor swapped, so 0 and 5 on "abc" give an empty string.
    if (hi - lo > 0 && lo >= 0 && hi <= static_cast<int64_t>(text.size()))
        c->getReturnVar()->setString(text.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)));
    else
        c->getReturnVar()->setString(std::string());
}

void scStringCharAt(CScriptVar* c, void*)
{
    const std::string text = This(c)->getString();
    const int pos = c->getParameter("pos")->getInt();
    // Positions are bytes, so a multi-byte UTF-8 character comes back one piece at a time.
    if (pos >= 0 && static_cast<size_t>(pos) < text.size())
        c->getReturnVar()->setString(text.substr(static_cast<size_t>(pos), 1));
    else
        c->getReturnVar()->setString(std::string());
}

void scStringCharCodeAt(CScriptVar* c, void*)
{
    const std::string text = This(c)->getString();
    const int pos = c->getParameter("pos")->getInt();
    if (pos >= 0 && static_cast<size_t>(pos) < text.size())
        c->getReturnVar()->setInt(static_cast<signed char>(text[static_cast<size_t>(pos)]));
    else
        c->getReturnVar()->setInt(0);
}

void scStringFromCharCode(CScriptVar* c, void*)
{
    // Only the low byte counts: 321 gives "A" (65), and the -23 that charCodeAt reports for byte
    // 0xE9 turns back into that byte.
    const char ch = static_cast<char>(c->getParameter("char")->getInt() & 0xFF);
    c->getReturnVar()->setString(ch ? std::string(1, ch) : std::string());
}

void scStringSplit(CScriptVar* c, void*)
{
    const std::string text = This(c)->getString();
    const std::string separator = TextParameter(c, "separator");
    CScriptVar* result = c->getReturnVar();
    result->setArray();
    // The array was just emptied and indexes only grow, so elements are appended directly.
    // Like a string, the result is bounded: one value per element.
    int index = 0;
    auto append = [&](std::string element) {
        if (static_cast<size_t>(index) >= SCRIPT_MAX_NEW_VALUES)
            throw new CScriptException("Array too long");
        // The length check and both charges come before the new value is allocated, so an error
        // raised by them leaves no unattached value behind.
        CScriptWork::Spend(CScriptWork::kValueUnits);
        CScriptWork::SpendBytes(element.size());
        result->addChild(ScriptFormatInt(index++), new CScriptVar(element));
    };
    if (separator.empty()) {
        // An empty separator is found at every position: one element per byte.
        for (char ch : text)
            append(std::string(1, ch));
        return;
    }
    // The text after a match starts one byte after the separator's start, whatever its length.
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
        append(text.substr(from, at - from));
        // With "--" as separator, "a--b--c" becomes "a", "-b" and "-c": the second dash stays with
        // the text that follows.
        from = at + 1;
    }
    // Text ending in a one-byte separator gets no empty last element: "a,b," gives two elements,
    // while "a,,b" keeps its empty middle one. An empty text gives an empty array.
    if (from < text.size())
        append(text.substr(from));
}

void scIntegerParseInt(CScriptVar* c, void*)
{
    const std::string text = TextParameter(c, "str");
    // Base 0 lets the prefix choose the base: "0x1F" gives 31, "010" gives 8 and "12px" gives 12.
    // Text without a leading number gives 0.
    c->getReturnVar()->setInt(static_cast<int>(std::strtol(text.c_str(), nullptr, 0)));
}

void scIntegerValueOf(CScriptVar* c, void*)
{
    const std::string text = TextParameter(c, "str");
    // Gives the byte value of a one-byte text, not the number it spells: "7" gives 55 and "12"
    // gives 0.
    c->getReturnVar()->setInt(text.size() == 1 ? static_cast<signed char>(text[0]) : 0);
}

void scJSONStringify(CScriptVar* c, void*)
{
    std::ostringstream result;
    c->getParameter("obj")->getJSON(result);
    c->getReturnVar()->setString(result.str());
}

void scArrayContains(CScriptVar* c, void*)
{
    CScriptVar* obj = c->getParameter("obj");
    bool contains = false;
    for (CScriptVarLink* v = This(c)->firstLink; v && !contains; v = v->nextLink) {
        CScriptWork::Spend(CScriptWork::kLinkUnits);
        contains = v->var->equals(obj);
    }
    c->getReturnVar()->setInt(contains ? 1 : 0);
}

void scArrayRemove(CScriptVar* c, void*)
{
    CScriptVar* obj = c->getParameter("obj");
    CScriptVar* arr = This(c);
    std::vector<int> removedIndices;
    for (CScriptVarLink* v = arr->firstLink; v;) {
        // The next link and the index name are both read before removeLink, because v must not be
        // used after it.
        CScriptVarLink* next = v->nextLink;
        CScriptWork::Spend(CScriptWork::kLinkUnits);
        if (v->var->equals(obj)) {
            removedIndices.push_back(v->getIntName());
            arr->removeLink(v);
        }
        v = next;
    }
    // Each remaining element moves down by the number of removed indexes below it.
    std::sort(removedIndices.begin(), removedIndices.end());
    for (CScriptVarLink* v = arr->firstLink; v; v = v->nextLink) {
        const int n = v->getIntName();
        // Counts the removed indexes strictly below n, which needs the sorted list. If 1 and 3
        // were removed from five elements, 0 stays, 2 becomes 1 and 4 becomes 2.
        const auto below = std::lower_bound(removedIndices.begin(), removedIndices.end(), n) - removedIndices.begin();
        const int newn = static_cast<int>(static_cast<int64_t>(n) - below);
        if (newn != n)
            v->setIntName(newn);
    }
}

void scArrayJoin(CScriptVar* c, void*)
{
    const std::string separator = TextParameter(c, "separator");
    CScriptVar* arr = This(c);
    // Element lookup by index name (the first child of a name wins), built once instead of a
    // list scan per index.
    std::unordered_map<std::string, CScriptVar*> elements;
    for (CScriptVarLink* v = arr->firstLink; v; v = v->nextLink)
        elements.emplace(v->linkName, v->var);
    const int length = arr->getArrayLength();
    std::string joined;
    for (int i = 0; i < length; ++i) {
        // Charged for each index up to the length, so gaps in a sparse array cost work too.
        CScriptWork::Spend(CScriptWork::kValueUnits);
        CScriptWork::SpendBytes(separator.size());
        if (i > 0)
            joined += separator;
        const auto element = elements.find(ScriptFormatInt(i));
        // A missing index is written as "null": elements "a" at 0 and "c" at 2 joined with ","
        // give "a,null,c".
        joined += element == elements.end() ? std::string("null") : element->second->getString();
        // Checked on every pass, so the text can outgrow the limit by no more than one separator
        // and one element before the error.
        if (joined.size() > SCRIPT_MAX_STRING_LENGTH)
            throw new CScriptException("String too long");
    }
    c->getReturnVar()->setString(joined);
}

} // namespace

// Parameter names in these signatures must stay equal to the names the natives ask for. scExec,
// scEval and scTrace cast their userdata to the interpreter without a check, so they must be given
// tinyJS, not null.
void registerFunctions(CTinyJS* tinyJS)
{
    tinyJS->addNative("function exec(jsCode)", scExec, tinyJS);
    tinyJS->addNative("function eval(jsCode)", scEval, tinyJS);
    tinyJS->addNative("function trace()", scTrace, tinyJS);
    tinyJS->addNative("function Object.dump()", scObjectDump, nullptr);
    tinyJS->addNative("function Object.clone()", scObjectClone, nullptr);
    tinyJS->addNative("function Math.rand()", scMathRand, nullptr);
    tinyJS->addNative("function Math.randInt(min, max)", scMathRandInt, nullptr);
    tinyJS->addNative("function charToInt(ch)", scCharToInt, nullptr);
    tinyJS->addNative("function String.indexOf(search)", scStringIndexOf, nullptr);
    tinyJS->addNative("function String.substring(lo,hi)", scStringSubstring, nullptr);
    tinyJS->addNative("function String.charAt(pos)", scStringCharAt, nullptr);
    tinyJS->addNative("function String.charCodeAt(pos)", scStringCharCodeAt, nullptr);
    tinyJS->addNative("function String.fromCharCode(char)", scStringFromCharCode, nullptr);
    tinyJS->addNative("function String.split(separator)", scStringSplit, nullptr);
    tinyJS->addNative("function Integer.parseInt(str)", scIntegerParseInt, nullptr);
    tinyJS->addNative("function Integer.valueOf(str)", scIntegerValueOf, nullptr);
    tinyJS->addNative("function JSON.stringify(obj, replacer)", scJSONStringify, nullptr);
    tinyJS->addNative("function Array.contains(obj)", scArrayContains, nullptr);
    tinyJS->addNative("function Array.remove(obj)", scArrayRemove, nullptr);
    tinyJS->addNative("function Array.join(separator)", scArrayJoin, nullptr);
}
