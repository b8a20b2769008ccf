/*
 * Keeps the reference count of a link's target in step with the link: construction takes one
 * reference, destruction gives it back, retargeting swaps it, and deletion waits for the last pin.
 */
#include "script/ScriptVarLink.h"

#include "script/ScriptNumbers.h"
#include "script/ScriptVar.h"

CScriptVarLink::CScriptVarLink(CScriptVar* target, const std::string& name)
    : linkName(name), var(target->ref())
{
}

CScriptVarLink::CScriptVarLink(const CScriptVarLink& link) : linkName(link.linkName), var(link.var->ref()) {}

CScriptVarLink::~CScriptVarLink()
{
    var->unref();
}

void CScriptVarLink::replaceWith(CScriptVar* newVar)
{
    CScriptVar* oldVar = var;
    var = newVar->ref();
    oldVar->unref();
}

void CScriptVarLink::replaceWith(CScriptVarLink* newVar)
{
    if (newVar)
        replaceWith(newVar->var);
    else
        replaceWith(new CScriptVar());
}

int CScriptVarLink::getIntName() const
{
    return ScriptAtoi(linkName.c_str());
}

void CScriptVarLink::setIntName(int n)
{
    linkName = ScriptFormatInt(n);
}

void CScriptVarLink::unpin()
{
    if (--pinCount == 0 && detached)
        delete this;
}

void CScriptVarLink::dispose()
{
    // A pinned link outlives its place in the list, so it must not keep pointers to siblings that
    // may be freed first.
    nextLink = nullptr;
    prevLink = nullptr;
    if (pinCount > 0)
        detached = true;
    else
        delete this;
}
