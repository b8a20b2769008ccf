#include "script/ScriptHeap.h"

#include "script/ScriptVar.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// Plain pointer: nothing to destroy when the thread ends.
thread_local CScriptHeap* t_current = nullptr;

// Fewest values made between two collections.
constexpr size_t kCollectInterval = 4096;

} // namespace

CScriptHeap::~CScriptHeap()
{
    for (CScriptVar* value = m_first; value;) {
        CScriptVar* next = value->heapNext;
        value->heap = nullptr;
        value->heapPrev = value->heapNext = nullptr;
        value = next;
    }
}

CScriptHeap::Scope::Scope(CScriptHeap& heap) : m_previous(t_current) { t_current = &heap; }
CScriptHeap::Scope::~Scope() { t_current = m_previous; }

CScriptHeap* CScriptHeap::current() { return t_current; }

void CScriptHeap::add(CScriptVar* value)
{
    value->heap = this;
    value->heapPrev = nullptr;
    value->heapNext = m_first;
    if (m_first)
        m_first->heapPrev = value;
    m_first = value;
    ++m_count;
    ++m_madeSinceCollect;
}

void CScriptHeap::remove(CScriptVar* value)
{
    if (value->heapPrev)
        value->heapPrev->heapNext = value->heapNext;
    else
        m_first = value->heapNext;
    if (value->heapNext)
        value->heapNext->heapPrev = value->heapPrev;
    value->heap = nullptr;
    value->heapPrev = value->heapNext = nullptr;
    --m_count;
}

size_t CScriptHeap::collect()
{
    std::vector<CScriptVar*> garbage;
    try {
        // References that come from children of the heap's own values; what is left of a count
        // comes from outside (the interpreter, a result in the caller's hands, another heap).
        for (CScriptVar* value = m_first; value; value = value->heapNext) {
            value->gcCount = value->refCount;
            value->gcReached = false;
        }
        for (CScriptVar* value = m_first; value; value = value->heapNext)
            for (CScriptVarLink* link = value->firstLink; link; link = link->nextLink)
                if (link->var->heap == this)
                    --link->var->gcCount;
        // Everything reachable from a value held from outside stays.
        std::vector<CScriptVar*> pending;
        for (CScriptVar* value = m_first; value; value = value->heapNext) {
            if (value->gcReached || (value->gcCount <= 0 && value->refCount > 0))
                continue;
            value->gcReached = true;
            pending.push_back(value);
            while (!pending.empty()) {
                CScriptVar* reached = pending.back();
                pending.pop_back();
                for (CScriptVarLink* link = reached->firstLink; link; link = link->nextLink) {
                    CScriptVar* child = link->var;
                    if (child->heap == this && !child->gcReached) {
                        child->gcReached = true;
                        pending.push_back(child);
                    }
                }
            }
        }
        for (CScriptVar* value = m_first; value; value = value->heapNext)
            if (!value->gcReached)
                garbage.push_back(value);
    } catch (const std::exception&) {
        return 0; // out of memory: the cycles wait for the next collection
    }
    // Each piece of garbage is held while the links between them are cut, so none is destroyed
    // before every list has been emptied; then the holds go and each is destroyed once.
    for (CScriptVar* value : garbage)
        value->ref();
    for (CScriptVar* value : garbage)
        value->removeAllChildren();
    for (CScriptVar* value : garbage)
        value->unref();
    m_madeSinceCollect = 0;
    m_aliveAfterCollect = m_count;
    return garbage.size();
}

void CScriptHeap::collectIfDue()
{
    if (m_madeSinceCollect >= std::max(kCollectInterval, m_aliveAfterCollect))
        collect();
}
