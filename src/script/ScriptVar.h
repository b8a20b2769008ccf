#pragma once
// Every datum of the script language: a reference-counted node with a type (flag bits), the
// payload of that type (text, integer, double or a native callback) and an ordered list of named
// children. Objects, arrays, functions, call scopes and the interpreter's root are all such nodes.
// A value is born with count 0; links take and release references; a value whose count drops to
// 0 is destroyed with its subtree (iteratively, so a chain of any length cannot exhaust the
// stack). Reference cycles are freed by the collector of the interpreter's heap (ScriptHeap.h).
// Values belong to the one thread that runs their interpreter.
//
// Integers are stored in 64 bits but computed in 32: stored effects depend on that, as on the
// six-decimal "%f" text of doubles.
#include "script/ScriptException.h"
#include "script/ScriptHeap.h"
#include "script/ScriptVarLink.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

enum ScriptVarFlags {
    FLAG_FUNCTION = 1,
    FLAG_OBJECT = 2,
    FLAG_ARRAY = 4,
    FLAG_DOUBLE = 8,
    FLAG_INTEGER = 16,
    FLAG_STRING = 32,
    FLAG_NULL = 64,
    FLAG_NATIVE = 128,
    FLAG_NUMERIC_MASK = FLAG_NULL | FLAG_DOUBLE | FLAG_INTEGER,
    FLAG_TYPE_MASK = 127,
};

// Bounds that keep hostile scripts from exhausting memory or the stack: no string value made by
// an operator, a join or a JSON text grows past SCRIPT_MAX_STRING_LENGTH bytes; one copy or one
// split makes at most SCRIPT_MAX_NEW_VALUES values (a tree that shares its branches would
// otherwise expand to gigabytes when copied); copying, JSON text and debug listings stop at
// SCRIPT_MAX_TREE_DEPTH levels of nesting (which also ends them on a value that contains
// itself), or earlier when the thread's stack runs short.
constexpr size_t SCRIPT_MAX_STRING_LENGTH = 1 << 20;
constexpr size_t SCRIPT_MAX_NEW_VALUES = 1 << 16;
constexpr int SCRIPT_MAX_TREE_DEPTH = 1000;

class CScriptVar;
using NativeCallback = void (*)(CScriptVar* var, void* userdata);

// The text in double quotes with control bytes, bytes from 128 up, quotes and backslashes escaped.
std::string getJSString(const std::string& text);

class CScriptVar {
public:
    CScriptVar();
    explicit CScriptVar(const std::string& text);
    // Literal constructor: FLAG_INTEGER reads the text with base-0 strtol (all 64 bits kept),
    // FLAG_DOUBLE with strtod, anything else keeps the text.
    CScriptVar(const std::string& text, int flags);
    explicit CScriptVar(double value);
    explicit CScriptVar(int value);
    ~CScriptVar();
    CScriptVar(const CScriptVar&) = delete;
    CScriptVar& operator=(const CScriptVar&) = delete;

    // Native call scope helpers.
    CScriptVar* getReturnVar();
    void setReturnVar(CScriptVar* var);
    CScriptVar* getParameter(const std::string& name);

    CScriptVarLink* findChild(const std::string& childName);
    CScriptVarLink* findChildOrCreate(const std::string& childName, int varFlags = 0);
    CScriptVarLink* findChildOrCreateByPath(const std::string& path);
    CScriptVarLink* addChild(const std::string& childName, CScriptVar* child = nullptr);
    CScriptVarLink* addChildNoDup(const std::string& childName, CScriptVar* child = nullptr);
    void removeChild(CScriptVar* child);
    void removeLink(CScriptVarLink* link);
    void removeAllChildren();
    // The element, or for a missing index a new null value with count 0 that the caller owns.
    CScriptVar* getArrayIndex(int idx);
    void setArrayIndex(int idx, CScriptVar* value);
    int getArrayLength();
    int getChildren() const;

    int getInt() const;
    bool getBool() const { return getInt() != 0; }
    double getDouble() const;
    // Valid until the value changes; numbers write their text into textValue.
    const std::string& getString();
    std::string getParsableString();
    void setInt(int num);
    void setDouble(double val);
    void setString(const std::string& str);
    void setUndefined();
    void setArray();
    bool equals(CScriptVar* v);

    bool isInt() const { return (typeFlags & FLAG_INTEGER) != 0; }
    bool isDouble() const { return (typeFlags & FLAG_DOUBLE) != 0; }
    bool isString() const { return (typeFlags & FLAG_STRING) != 0; }
    bool isNumeric() const { return (typeFlags & FLAG_NUMERIC_MASK) != 0; }
    bool isFunction() const { return (typeFlags & FLAG_FUNCTION) != 0; }
    bool isObject() const { return (typeFlags & FLAG_OBJECT) != 0; }
    bool isArray() const { return (typeFlags & FLAG_ARRAY) != 0; }
    bool isNative() const { return (typeFlags & FLAG_NATIVE) != 0; }
    bool isUndefined() const { return (typeFlags & FLAG_TYPE_MASK) == 0; }
    bool isNull() const { return (typeFlags & FLAG_NULL) != 0; }
    // No children: copied rather than shared when passed to a function.
    bool isBasic() const { return firstLink == nullptr; }

    // A new value (count 0, owned by the caller) holding this op b.
    CScriptVar* mathsOp(CScriptVar* b, int op);
    void copyValue(CScriptVar* val);
    CScriptVar* deepCopy();

    void trace(const std::string& indentStr = std::string(), const std::string& name = std::string());
    std::string getFlagsAsString() const;
    void getJSON(std::ostream& destination, const std::string& linePrefix = std::string());
    void setCallback(NativeCallback callback, void* userdata);

    CScriptVarLink* firstLink = nullptr;
    CScriptVarLink* lastLink = nullptr;

    CScriptVar* ref();
    void unref();
    int getRefs() const { return refCount; }

    int refCount = 0;
    // The heap the value joined when it was built (null: none), its neighbours there, its
    // place in the thread's list of values waiting to be destroyed, and the collector's marks.
    CScriptHeap* heap = nullptr;
    CScriptVar* heapPrev = nullptr;
    CScriptVar* heapNext = nullptr;
    CScriptVar* pendingNext = nullptr;
    int gcCount = 0;
    bool gcReached = false;
    std::string textValue;
    int64_t intValue = 0;
    double doubleValue = 0.0;
    int typeFlags = 0;
    NativeCallback jsCallback = nullptr;
    void* nativeUserData = nullptr;

private:
    void init();
    void copySimpleData(CScriptVar* val);
    void copyChildrenFrom(CScriptVar* val, int depth, size_t& valuesLeft);
    CScriptVar* deepCopyAt(int depth, size_t& valuesLeft);
    void appendJSON(std::string& out, const std::string& linePrefix, int depth);
    void traceAt(const std::string& indentStr, const std::string& name, std::vector<const CScriptVar*>& path,
                 int& linesLeft);
};
