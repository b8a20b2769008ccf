/*
 * Implements the node behind every script value: child list, reference count, conversions,
 * operators, copies and text forms. The type bits in typeFlags decide which payload counts, and
 * the conversions and mathsOp test them in a fixed order. Object members, array elements, function
 * parameters and a native call's result are all named links in one ordered list, so a lookup walks
 * it and reports its steps to CScriptWork. New nodes start with count 0, so a caller must link
 * them, pair ref with unref, or delete them. Copies, string operators and JSON text also charge
 * their work, and throw a CScriptException pointer past their bounds.
 */
#include "script/ScriptVar.h"

#include "script/ScriptLex.h"
#include "script/ScriptNumbers.h"
#include "script/ScriptStack.h"
#include "script/ScriptWork.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Values whose count reached 0 while another value was being destroyed wait in this list
// (linked through the values themselves), so that a long chain of values is freed in a loop
// rather than by nested destructor calls. Plain data: values can still be released after the
// thread's other objects are gone, as by an engine with static storage at the process's end.
thread_local bool t_draining = false;
thread_local CScriptVar* t_pendingFirst = nullptr;

// getString returns a reference, so these texts need storage that outlives the call.
const std::string kNullText = "null";
const std::string kUndefinedText = "undefined";

// Array elements are ordinary children whose name is the decimal index: element 3 is the child
// "3".
std::string IndexName(int idx)
{
    return ScriptFormatInt(idx);
}

// Errors are thrown as pointers to heap objects, so a handler must catch CScriptException*; a
// catch by reference would not match.
[[noreturn]] void ThrowUnsupported(int op, const char* typeName)
{
    throw new CScriptException("Operation " + CScriptLex::getTokenStr(op) + " not supported on the " + typeName +
                               " datatype");
}

// The language has no boolean type: a truth value is an integer node, so it can go straight into
// arithmetic. The caller owns the result, which has count 0.
CScriptVar* NewBool(bool value)
{
    return new CScriptVar(value ? 1 : 0);
}

// The six comparisons give the integer 1 or 0; null when op is not a comparison.
template <typename T>
CScriptVar* Compare(int op, const T& a, const T& b)
{
    // The operands arrive already converted to one type. Doubles follow IEEE rules, so NaN gives 0
    // for everything but TOK_NE; strings compare byte by byte, so "10" < "9" gives 1. Returning
    // null leaves it to the caller to name its own type in the error.
    switch (op) {
    case TOK_EQ: return NewBool(a == b);
    case TOK_NE: return NewBool(a != b);
    case '<': return NewBool(a < b);
    case TOK_LE: return NewBool(a <= b);
    case '>': return NewBool(a > b);
    case TOK_GE: return NewBool(a >= b);
    default: return nullptr;
    }
}

} // namespace

std::string getJSString(const std::string& text)
{
    std::string quoted = "\"";
    for (char ch : text) {
        // Where char is signed, bytes from 128 up are negative; without the cast they would miss
        // the range test below and index kHex out of bounds.
        const unsigned char byte = static_cast<unsigned char>(ch);
        switch (byte) {
        case 7:
            quoted += "\\a";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        default:
            // Control bytes without a case above and all bytes from 128 up become two upper-case
            // hex digits: tab gives \x09 and byte 233 gives \xE9. Byte 127 passes through
            // unchanged.
            if (byte < 32 || byte >= 128) {
                static const char kHex[] = "0123456789ABCDEF";
                quoted += "\\x";
                quoted += kHex[byte >> 4];
                quoted += kHex[byte & 15];
            } else {
                quoted += ch;
            }
            break;
        }
    }
    quoted += '"';
    return quoted;
}

// ---- construction -------------------------------------------------------------------------

CScriptVar::CScriptVar()
{
    init();
}

CScriptVar::CScriptVar(const std::string& text)
{
    init();
    typeFlags = FLAG_STRING;
    textValue = text;
}

CScriptVar::CScriptVar(const std::string& text, int flags)
{
    init();
    typeFlags = flags;
    // Base 0 lets the prefix choose the radix: "0x1F" gives 31 and "010" gives 8. Flags that are
    // neither integer nor double, including 0 and FLAG_NULL, just keep the text.
    if (flags & FLAG_INTEGER)
        intValue = std::strtol(text.c_str(), nullptr, 0);
    else if (flags & FLAG_DOUBLE)
        doubleValue = ScriptStrtod(text.c_str(), nullptr);
    else
        textValue = text;
}

CScriptVar::CScriptVar(double value)
{
    init();
    setDouble(value);
}

CScriptVar::CScriptVar(int value)
{
    init();
    setInt(value);
}

// Children are released first; when unref started this destruction, those that reach count 0 are
// queued instead of being destroyed inside this call. The node then leaves the heap it joined when
// built, which need not be the current one.
CScriptVar::~CScriptVar()
{
    removeAllChildren();
    if (heap)
        heap->remove(this);
}

// Shared by all constructors, which set type and payload afterwards. The node joins whichever heap
// is current at this moment; with none it stays outside any heap, and the destructor then skips
// the removal.
void CScriptVar::init()
{
    firstLink = nullptr;
    lastLink = nullptr;
    refCount = 0;
    textValue.clear();
    intValue = 0;
    doubleValue = 0.0;
    typeFlags = 0;
    jsCallback = nullptr;
    nativeUserData = nullptr;
    if (CScriptHeap* current = CScriptHeap::current())
        current->add(this);
}

// ---- reference counting -------------------------------------------------------------------

CScriptVar* CScriptVar::ref()
{
    ++refCount;
    return this;
}

void CScriptVar::unref()
{
    if (refCount <= 0)
        std::printf("OMFG, we have unreffed too far!\n");
    // Only the step from 1 to 0 destroys the value. A count already at 0 goes to -1 and returns
    // here, so the node is not deleted a second time.
    if (--refCount != 0)
        return;
    // A destructor further up the stack is already draining, so this value is only queued. For a
    // chain a, b, c: deleting a queues b, the loop deletes b, which queues c, and the loop deletes
    // c, all at the same stack depth.
    if (t_draining) {
        pendingNext = t_pendingFirst;
        t_pendingFirst = this;
        return;
    }
    t_draining = true;
    delete this;
    while (CScriptVar* next = t_pendingFirst) {
        // The head is unhooked before the delete, because the destructor may push more values onto
        // the list and the link lives inside the node being freed.
        t_pendingFirst = next->pendingNext;
        delete next;
    }
    t_draining = false;
}

// ---- native call scope --------------------------------------------------------------------

CScriptVar* CScriptVar::getReturnVar()
{
    return getParameter("return");
}

// A native call's result is the scope's child named "return". This swaps in another node, while
// getReturnVar hands out the present one to be filled in place.
void CScriptVar::setReturnVar(CScriptVar* var)
{
    findChildOrCreate("return")->replaceWith(var);
}

// Never null: a parameter that was not passed is added to the scope as an undefined child, so
// asking for it changes the scope.
CScriptVar* CScriptVar::getParameter(const std::string& name)
{
    return findChildOrCreate(name)->var;
}

// ---- children -----------------------------------------------------------------------------

CScriptVarLink* CScriptVar::findChild(const std::string& childName)
{
    // A lookup walks the list: in an object of thousands of members that is work of the run.
    long walked = 1;
    CScriptVarLink* v = firstLink;
    for (; v && v->linkName != childName; v = v->nextLink)
        ++walked;
    // The charge grows with the position: a match on the third link costs 3 units of kLinkUnits, a
    // miss among n links costs n + 1, and an empty list still costs 1. With duplicate names the
    // first link wins.
    CScriptWork::Owe(walked * CScriptWork::kLinkUnits);
    return v;
}

// varFlags matters only when the child is created; an existing child keeps its type, whatever was
// asked for.
CScriptVarLink* CScriptVar::findChildOrCreate(const std::string& childName, int varFlags)
{
    if (CScriptVarLink* link = findChild(childName))
        return link;
    return addChild(childName, new CScriptVar(std::string(), varFlags));
}

// For "a.b.c" this finds or creates a as an object, then handles "b.c" inside it. Only missing
// steps are created as objects; the last name is created undefined.
CScriptVarLink* CScriptVar::findChildOrCreateByPath(const std::string& path)
{
    const size_t dot = path.find('.');
    if (dot == std::string::npos)
        return findChildOrCreate(path);
    return findChildOrCreate(path.substr(0, dot), FLAG_OBJECT)->var->findChildOrCreateByPath(path.substr(dot + 1));
}

// Appends without looking for the name, so the caller must rule out duplicates or use
// addChildNoDup. Order of insertion is kept, and function parameters and JSON members are listed
// in it.
CScriptVarLink* CScriptVar::addChild(const std::string& childName, CScriptVar* child)
{
    // Only an undefined node turns into an object by gaining a child; arrays, functions and
    // scalars keep their type.
    if (isUndefined())
        typeFlags = FLAG_OBJECT;
    if (!child)
        child = new CScriptVar();
    CScriptVarLink* link = new CScriptVarLink(child, childName);
    link->isOwned = true;
    if (lastLink) {
        lastLink->nextLink = link;
        link->prevLink = lastLink;
        lastLink = link;
    } else {
        firstLink = link;
        lastLink = link;
    }
    return link;
}

CScriptVarLink* CScriptVar::addChildNoDup(const std::string& childName, CScriptVar* child)
{
    // The default value is made before the lookup, so passing null for an existing name replaces
    // its value with undefined instead of keeping it.
    if (!child)
        child = new CScriptVar();
    if (CScriptVarLink* link = findChild(childName)) {
        link->replaceWith(child);
        return link;
    }
    return addChild(childName, child);
}

// Matches by identity, not by equality, and removes just the first link: a value held under two
// names stays under the second. Nothing happens when it is absent.
void CScriptVar::removeChild(CScriptVar* child)
{
    for (CScriptVarLink* link = firstLink; link; link = link->nextLink)
        if (link->var == child) {
            removeLink(link);
            return;
        }
}

// The link must belong to this node, since firstLink and lastLink are adjusted here. Neighbours
// and ends are all repaired before dispose, so the list is whole while the value is being
// released.
void CScriptVar::removeLink(CScriptVarLink* link)
{
    if (!link)
        return;
    if (link->nextLink)
        link->nextLink->prevLink = link->prevLink;
    if (link->prevLink)
        link->prevLink->nextLink = link->nextLink;
    if (lastLink == link)
        lastLink = link->prevLink;
    if (firstLink == link)
        firstLink = link->nextLink;
    link->dispose();
}

void CScriptVar::removeAllChildren()
{
    // The list is detached first: releasing a child may release other values, never this list.
    CScriptVarLink* link = firstLink;
    firstLink = nullptr;
    lastLink = nullptr;
    while (link) {
        // The successor is read before dispose; the link is not touched afterwards.
        CScriptVarLink* next = link->nextLink;
        link->dispose();
        link = next;
    }
}

// Counts links of every name, unlike getArrayLength: an array holding only element 5 has one child
// but length 6.
int CScriptVar::getChildren() const
{
    int count = 0;
    for (CScriptVarLink* link = firstLink; link; link = link->nextLink)
        ++count;
    return count;
}

// ---- arrays -------------------------------------------------------------------------------

CScriptVar* CScriptVar::getArrayIndex(int idx)
{
    if (CScriptVarLink* link = findChild(IndexName(idx)))
        return link->var;
    // Reading a missing element does not add it to the array. The new null belongs to the caller,
    // who can free it with a ref and unref pair as appendJSON does.
    return new CScriptVar(std::string(), FLAG_NULL);
}

// Storing undefined deletes the element, and storing it at a missing index does nothing. Since the
// length follows the highest index, setting element 2 of a three-element array to undefined makes
// the length 2.
void CScriptVar::setArrayIndex(int idx, CScriptVar* value)
{
    const std::string name = IndexName(idx);
    if (CScriptVarLink* link = findChild(name)) {
        if (value->isUndefined())
            removeLink(link);
        else
            link->replaceWith(value);
    } else if (!value->isUndefined()) {
        addChild(name, value);
    }
}

int CScriptVar::getArrayLength()
{
    if (!isArray())
        return 0;
    // Starting at -1 makes an array without numeric names come out as 0, since the unsigned sum
    // below wraps from 4294967295 to 0. Gaps count: elements 0 and 7 alone give 8.
    int highest = -1;
    long walked = 1;
    for (CScriptVarLink* link = firstLink; link; link = link->nextLink, ++walked)
        if (isNumber(link->linkName)) {
            const int child = ScriptAtoi(link->linkName.c_str());
            if (child > highest)
                highest = child;
        }
    CScriptWork::Owe(walked * CScriptWork::kLinkUnits);
    // A child named 2147483647 would make the length wrap; do it without overflow.
    return static_cast<int>(static_cast<uint32_t>(highest) + 1u);
}

// ---- conversions --------------------------------------------------------------------------

int CScriptVar::getInt() const
{
    // Only the low 32 bits are used: a literal 4294967297 reads as 1 here, though getString still
    // prints all its digits.
    if (isInt())
        return static_cast<int32_t>(intValue);
    if (isNull())
        return 0;
    if (isDouble())
        return ScriptDoubleToInt(doubleValue);
    // Text is not parsed: strings, objects, arrays, functions and undefined all give 0. getBool
    // builds on this, so they are false, as is 0.5, which truncates to 0.
    return 0;
}

double CScriptVar::getDouble() const
{
    if (isDouble())
        return doubleValue;
    // Uses all 64 stored bits, so an integer literal beyond 32 bits gives a different number here
    // than through getInt.
    if (isInt())
        return static_cast<double>(intValue);
    return 0.0;
}

const std::string& CScriptVar::getString()
{
    // Number text is formatted into a 32-byte buffer by the stored-file format: it never
    // exceeds 31 characters.
    if (isInt()) {
        textValue = ScriptFormatInt(intValue);
        return textValue;
    }
    // The limit cuts text, it does not round: 1e40 keeps its first 31 digits and loses the rest
    // together with the point and decimals.
    if (isDouble()) {
        textValue = ScriptFormatFixed(doubleValue);
        if (textValue.size() > 31)
            textValue.resize(31);
        return textValue;
    }
    if (isNull())
        return kNullText;
    if (isUndefined())
        return kUndefinedText;
    return textValue;
}

std::string CScriptVar::getParsableString()
{
    // isNumeric includes null, so null comes out as "null" here. Objects, arrays and undefined
    // fall through to "undefined" at the end.
    if (isNumeric())
        return getString();
    if (isFunction()) {
        std::string text = "function (";
        // The names of all children form the parameter list, so a function with children a and b
        // gives "function (a,b) " followed by its stored text.
        for (CScriptVarLink* link = firstLink; link; link = link->nextLink) {
            text += link->linkName;
            if (link->nextLink)
                text += ",";
        }
        text += ") ";
        text += getString();
        return text;
    }
    if (isString())
        return getJSString(getString());
    return "undefined";
}

// ---- setters ------------------------------------------------------------------------------

void CScriptVar::setInt(int num)
{
    // FLAG_NATIVE lies outside FLAG_TYPE_MASK and survives a change of type. The scalar setters
    // also leave the children in place; setUndefined and setArray drop them.
    typeFlags = (typeFlags & ~FLAG_TYPE_MASK) | FLAG_INTEGER;
    intValue = num;
    doubleValue = 0.0;
    textValue.clear();
}

void CScriptVar::setDouble(double val)
{
    typeFlags = (typeFlags & ~FLAG_TYPE_MASK) | FLAG_DOUBLE;
    doubleValue = val;
    intValue = 0;
    textValue.clear();
}

void CScriptVar::setString(const std::string& str)
{
    typeFlags = (typeFlags & ~FLAG_TYPE_MASK) | FLAG_STRING;
    textValue = str;
    intValue = 0;
    doubleValue = 0.0;
}

void CScriptVar::setUndefined()
{
    typeFlags &= ~FLAG_TYPE_MASK;
    textValue.clear();
    intValue = 0;
    doubleValue = 0.0;
    removeAllChildren();
}

void CScriptVar::setArray()
{
    typeFlags = (typeFlags & ~FLAG_TYPE_MASK) | FLAG_ARRAY;
    textValue.clear();
    intValue = 0;
    doubleValue = 0.0;
    removeAllChildren();
}

bool CScriptVar::equals(CScriptVar* v)
{
    // mathsOp returns a node with count 0 that no link holds, so it is deleted directly rather
    // than through unref.
    std::unique_ptr<CScriptVar> result(mathsOp(v, TOK_EQ));
    return result->getBool();
}

// ---- operators ----------------------------------------------------------------------------

CScriptVar* CScriptVar::mathsOp(CScriptVar* b, int op)
{
    CScriptVar* a = this;
    // Strict comparison first needs equal type bits, then falls back on TOK_EQ. Integer 1 and
    // double 1.0 are therefore equal but not strictly equal, and so are null and undefined.
    if (op == TOK_STRICT_EQ || op == TOK_STRICT_NE) {
        bool strictlyEqual = (a->typeFlags & FLAG_TYPE_MASK) == (b->typeFlags & FLAG_TYPE_MASK);
        if (strictlyEqual) {
            std::unique_ptr<CScriptVar> equal(a->mathsOp(b, TOK_EQ));
            strictlyEqual = equal->getBool();
        }
        return NewBool(op == TOK_STRICT_EQ ? strictlyEqual : !strictlyEqual);
    }
    if (a->isUndefined() && b->isUndefined()) {
        if (op == TOK_EQ)
            return NewBool(true);
        if (op == TOK_NE)
            return NewBool(false);
        // Every other operator on two undefined values, even '<', gives undefined rather than an
        // error.
        return new CScriptVar();
    }
    // Null and undefined count as 0 beside a number, so null + 5 is 5 and null == 0 is 1. One
    // double operand makes the whole operation double, which has no '%' or bitwise form and throws
    // for them.
    if ((a->isNumeric() || a->isUndefined()) && (b->isNumeric() || b->isUndefined())) {
        if (a->isDouble() || b->isDouble()) {
            const double da = a->getDouble();
            const double db = b->getDouble();
            switch (op) {
            case '+': return new CScriptVar(da + db);
            case '-': return new CScriptVar(da - db);
            case '*': return new CScriptVar(da * db);
            case '/': return new CScriptVar(da / db);
            }
            if (CScriptVar* result = Compare(op, da, db))
                return result;
            ThrowUnsupported(op, "Double");
        }
        // 32-bit two's-complement arithmetic that wraps, done on unsigned values so that an
        // overflow is never undefined behaviour.
        const int32_t da = a->getInt();
        const int32_t db = b->getInt();
        const uint32_t ua = static_cast<uint32_t>(da);
        const uint32_t ub = static_cast<uint32_t>(db);
        switch (op) {
        // 2147483647 + 1 gives -2147483648.
        case '+': return new CScriptVar(static_cast<int>(ua + ub));
        case '-': return new CScriptVar(static_cast<int>(ua - ub));
        case '*': return new CScriptVar(static_cast<int>(ua * ub));
        case '/':
        case '%':
            // A zero divisor or the one quotient that does not fit would stop the process.
            if (db == 0)
                throw new CScriptException("Division by zero");
            if (da == INT32_MIN && db == -1)
                throw new CScriptException("Integer division overflow");
            // Both operators follow C++ and truncate toward zero: -7 / 2 is -3 and -7 % 2 is -1.
            return new CScriptVar(op == '/' ? da / db : da % db);
        case '&': return new CScriptVar(static_cast<int>(ua & ub));
        case '|': return new CScriptVar(static_cast<int>(ua | ub));
        case '^': return new CScriptVar(static_cast<int>(ua ^ ub));
        }
        if (CScriptVar* result = Compare(op, da, db))
            return result;
        ThrowUnsupported(op, "Int");
    }
    // Only the left operand is tested. Arrays and objects compare by identity, so two separate
    // arrays with the same elements are unequal.
    if (a->isArray() || a->isObject()) {
        if (op == TOK_EQ)
            return NewBool(a == b);
        if (op == TOK_NE)
            return NewBool(a != b);
        ThrowUnsupported(op, a->isArray() ? "Array" : "Object");
    }
    // At least one operand is not numeric here, so both are taken as text: 5 == "5" is 1, but the
    // double 5.0 reads "5.000000" and is not equal to "5". The bytes are charged before the
    // strings are copied.
    CScriptWork::SpendBytes(a->getString().size() + b->getString().size());
    const std::string da = a->getString();
    const std::string db = b->getString();
    if (op == '+') {
        if (da.size() + db.size() > SCRIPT_MAX_STRING_LENGTH)
            throw new CScriptException("String too long");
        return new CScriptVar(da + db, FLAG_STRING);
    }
    if (CScriptVar* result = Compare(op, da, db))
        return result;
    ThrowUnsupported(op, "string");
}

// ---- copies -------------------------------------------------------------------------------

void CScriptVar::copySimpleData(CScriptVar* val)
{
    // Copies payload and type bits only. FLAG_NATIVE and the callback are not carried over, and
    // the children are left to copyChildrenFrom.
    textValue = val->textValue;
    intValue = val->intValue;
    doubleValue = val->doubleValue;
    typeFlags = (typeFlags & ~FLAG_TYPE_MASK) | (val->typeFlags & FLAG_TYPE_MASK);
}

void CScriptVar::copyChildrenFrom(CScriptVar* val, int depth, size_t& valuesLeft)
{
    // The copies are made before this value's own children go, so copying a value into itself
    // or into one of its ancestors reads intact children.
    CScriptVar copies;
    for (CScriptVarLink* link = val->firstLink; link; link = link->nextLink) {
        // The prototype is shared, not copied, so the copy keeps following later changes to the
        // same prototype object. It also costs nothing from valuesLeft.
        if (link->linkName == "prototype") {
            copies.addChild(link->linkName, link->var);
        } else {
            std::unique_ptr<CScriptVar> copy(link->var->deepCopyAt(depth + 1, valuesLeft));
            copies.addChild(link->linkName, copy.release());
        }
    }
    // Reached only once every child has been copied; if a bound throws earlier, the old children
    // are still in place. The nodes are then linked here before copies goes out of scope and drops
    // its own links to them.
    removeAllChildren();
    for (CScriptVarLink* link = copies.firstLink; link; link = link->nextLink)
        addChild(link->linkName, link->var);
}

void CScriptVar::copyValue(CScriptVar* val)
{
    if (!val) {
        setUndefined();
        return;
    }
    CScriptWork::Spend(CScriptWork::kValueUnits);
    CScriptWork::SpendBytes(val->textValue.size());
    // One budget runs by reference through the whole tree, so it limits the total number of new
    // values and not those of each branch.
    size_t valuesLeft = SCRIPT_MAX_NEW_VALUES;
    copySimpleData(val);
    copyChildrenFrom(val, 0, valuesLeft);
}

CScriptVar* CScriptVar::deepCopy()
{
    size_t valuesLeft = SCRIPT_MAX_NEW_VALUES;
    return deepCopyAt(0, valuesLeft);
}

// A value reachable under two names is copied twice, so the copies no longer share it and each one
// uses up the budget.
CScriptVar* CScriptVar::deepCopyAt(int depth, size_t& valuesLeft)
{
    if (depth > SCRIPT_MAX_TREE_DEPTH || ScriptStackShort())
        throw new CScriptException("Value nested too deeply to copy");
    if (valuesLeft == 0)
        throw new CScriptException("Value too large to copy");
    --valuesLeft;
    CScriptWork::Spend(CScriptWork::kValueUnits);
    CScriptWork::SpendBytes(textValue.size());
    // Held by unique_ptr so that a throw from a nested child frees the part already built.
    std::unique_ptr<CScriptVar> copy(new CScriptVar());
    copy->copySimpleData(this);
    copy->copyChildrenFrom(this, depth, valuesLeft);
    return copy.release();
}

// ---- text forms ---------------------------------------------------------------------------

std::string CScriptVar::getFlagsAsString() const
{
    // Each word ends in a space: 129 gives "FUNCTION NATIVE ". Null has no word, so null and
    // undefined both give an empty text.
    std::string flags;
    if (typeFlags & FLAG_FUNCTION)
        flags += "FUNCTION ";
    if (typeFlags & FLAG_OBJECT)
        flags += "OBJECT ";
    if (typeFlags & FLAG_ARRAY)
        flags += "ARRAY ";
    if (typeFlags & FLAG_NATIVE)
        flags += "NATIVE ";
    if (typeFlags & FLAG_DOUBLE)
        flags += "DOUBLE ";
    if (typeFlags & FLAG_INTEGER)
        flags += "INTEGER ";
    if (typeFlags & FLAG_STRING)
        flags += "STRING ";
    return flags;
}

void CScriptVar::trace(const std::string& indentStr, const std::string& name)
{
    // A listing stops after this many lines, so a value shared many times over cannot print
    // for ever; a value met again inside itself is listed but not followed again.
    int linesLeft = 100000;
    std::vector<const CScriptVar*> path;
    traceAt(indentStr, name, path, linesLeft);
}

void CScriptVar::traceAt(const std::string& indentStr, const std::string& name, std::vector<const CScriptVar*>& path,
                         int& linesLeft)
{
    if (linesLeft <= 0)
        return;
    --linesLeft;
    std::printf("%s'%s' = '%s' %s\n", indentStr.c_str(), name.c_str(), getString().c_str(),
                getFlagsAsString().c_str());
    // path holds only the ancestors of this node, because each level removes itself on return. A
    // value shared by two siblings is thus listed in full under both, while one that contains
    // itself stops at its second appearance.
    if (path.size() >= static_cast<size_t>(SCRIPT_MAX_TREE_DEPTH) || ScriptStackShort() ||
        std::find(path.begin(), path.end(), this) != path.end())
        return;
    path.push_back(this);
    const std::string indent = indentStr + " ";
    for (CScriptVarLink* link = firstLink; link; link = link->nextLink)
        link->var->traceAt(indent, link->linkName, path, linesLeft);
    path.pop_back();
}

void CScriptVar::getJSON(std::ostream& destination, const std::string& linePrefix)
{
    // The text is built completely before anything is written, so a value that is too deep or too
    // long throws without leaving half a text in destination.
    std::string text;
    appendJSON(text, linePrefix, 0);
    CScriptWork::SpendBytes(text.size());
    destination << text;
}

void CScriptVar::appendJSON(std::string& out, const std::string& linePrefix, int depth)
{
    if (depth > SCRIPT_MAX_TREE_DEPTH || ScriptStackShort())
        throw new CScriptException("Value nested too deeply for JSON");
    if (out.size() > SCRIPT_MAX_STRING_LENGTH)
        throw new CScriptException("JSON text too long");
    const std::string indentedLinePrefix = linePrefix + "  ";
    // An object with a = 1 becomes an opening brace and a blank, then an indented line "a" : 1,
    // then the closing brace at linePrefix. Commas come only between members.
    if (isObject()) {
        out += "{ \n";
        for (CScriptVarLink* link = firstLink; link; link = link->nextLink) {
            out += indentedLinePrefix;
            out += getJSString(link->linkName);
            out += " : ";
            link->var->appendJSON(out, indentedLinePrefix, depth + 1);
            if (link->nextLink)
                out += ",\n";
        }
        out += "\n";
        out += linePrefix;
        out += "}";
    } else if (isArray()) {
        out += "[\n";
        int length = getArrayLength();
        // Length follows the highest index, so a single element at 999999 would otherwise print a
        // million lines; this stops after 10000, with gaps written as null.
        if (length > 10000)
            length = 10000;
        for (int i = 0; i < length; ++i) {
            CScriptVar* element = getArrayIndex(i)->ref();
            // For a missing index the element is a fresh null with count 0: ref makes it 1 and
            // this unref frees it. An existing element returns to its former count. The destructor
            // does so even when the nested call throws.
            struct Release {
                CScriptVar* value;
                ~Release() { value->unref(); }
            } release { element };
            element->appendJSON(out, indentedLinePrefix, depth + 1);
            if (i < length - 1)
                out += ",\n";
        }
        out += "\n";
        out += linePrefix;
        out += "]";
    } else {
        // Functions appear as their source text and undefined as the bare word, neither of which
        // is standard JSON.
        out += getParsableString();
    }
}

// Only stores the two pointers: FLAG_NATIVE is not set here, and this class never frees userdata.
void CScriptVar::setCallback(NativeCallback callback, void* userdata)
{
    jsCallback = callback;
    nativeUserData = userdata;
}
