#pragma once
// A named reference to a script value. Every child of a value is reached through one of these
// (isOwned true, kept in the parent's list); the interpreter also passes free-standing links
// around as expression results (isOwned false, deleted by whoever receives them). A link holds
// exactly one reference on its target and moves it along when it is retargeted.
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

    std::string linkName;
    CScriptVarLink* nextLink = nullptr;
    CScriptVarLink* prevLink = nullptr;
    CScriptVar* var = nullptr;
    bool isOwned = false;
};
