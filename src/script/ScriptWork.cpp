#include "script/ScriptWork.h"

#include "script/ScriptException.h"

#include <limits>

namespace {

// Plain pointer: nothing to destroy when the thread ends.
thread_local CScriptWork* t_current = nullptr;

// A charge of more units than a long holds counts as the whole budget and more.
long Units(size_t count, long unitsEach)
{
    const size_t most = static_cast<size_t>(std::numeric_limits<long>::max() / unitsEach);
    return count > most ? std::numeric_limits<long>::max() : static_cast<long>(count) * unitsEach;
}

} // namespace

CScriptWork::Scope::Scope(CScriptWork& work) : m_previous(t_current) { t_current = &work; }
CScriptWork::Scope::~Scope() { t_current = m_previous; }

CScriptWork* CScriptWork::current() { return t_current; }

void CScriptWork::Owe(long units)
{
    if (CScriptWork* work = t_current) {
        // Once used up the budget stays below zero without ever wrapping.
        work->m_left = work->m_left < 0 ? -1 : work->m_left - units;
    }
}

void CScriptWork::Spend(long units)
{
    Owe(units);
    if (t_current && t_current->m_left < 0)
        throw new CScriptException("Script ran too long");
}

void CScriptWork::SpendBytes(size_t bytes) { Spend(Units(bytes, kByteUnits)); }

void CScriptWork::SpendLexed(size_t bytes) { Spend(Units(bytes, kLexByteUnits)); }
