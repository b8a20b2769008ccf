#pragma once
// A named reference to a script value. Every child of a value is reached through one of these
// (isOwned true, kept in the parent's list); the interpreter also passes free-standing links
// around as expression results (isOwned false, deleted by whoever receives them). A link holds
// exactly one reference on its target and moves it along when it is retargeted.
//
// While the interpreter holds a child link as an operand it pins it: if the script removes the
// child in the meantime (its parent is reassigned or freed, an array element is removed), the
// link leaves the list but lives on, detached, until the last pin goes. So `o.a = (o = 1)`
// assigns to a link nobody sees any more instead of to freed memory.
#include <string>

class CScriptVar;

class CScriptVarLink {
public:
    CScriptVarLink(CScriptVar* target, const std::string& name = std::string());
    // Same name and target, one more reference; not in any list, not owned.
    CScriptVarLink(const CScriptVarLink& link);
    ~CScriptVarLink();
    CScriptVarLink& operator=(const CScriptVarLink&) = delete;

    // Takes the reference on the new value before releasing the old one, so replacing a value
    // by itself is safe.
    void replaceWith(CScriptVar* newVar);
    // The other link's target, or a new undefined value when there is no other link.
    void replaceWith(CScriptVarLink* newVar);
    int getIntName() const;
    void setIntName(int n);

    void pin() { ++pinCount; }
    // Deletes a detached link when its last pin goes.
    void unpin();
    // Called by the parent instead of delete when the link leaves its list.
    void dispose();

    std::string linkName;
    CScriptVarLink* nextLink = nullptr;
    CScriptVarLink* prevLink = nullptr;
    CScriptVar* var = nullptr;
    bool isOwned = false;

private:
    int pinCount = 0;
    bool detached = false;
};
