#pragma once
// CScriptHeap: the values one interpreter made, and the collector that frees the reference
// cycles among them. Counting references frees a value as soon as nothing holds it, but an
// object that holds itself (o.me = o) keeps its count above zero for ever; a script that
// builds such a cycle every frame would grow the process without bound. The collector finds
// the values whose every reference comes from other values of the heap that nothing outside
// holds either, and frees them.
//
// A value joins the heap that is current on its thread when it is built (an interpreter makes
// its heap current while it runs a text) and leaves it when it is destroyed. Values built
// while no heap is current belong to none and are never collected. A value with count 0 is
// owned by the code that built it and is never collected.
//
// The per-thread state (the current heap and the values waiting to be destroyed) is plain
// pointers without destructors, so values may be released at any point of a thread's or the
// process's end, also from the destructor of an object with static storage.
#include <cstddef>

class CScriptVar;

class CScriptHeap {
public:
    CScriptHeap() = default;
    // Values still alive leave the heap; they are freed by whoever holds them.
    ~CScriptHeap();
    CScriptHeap(const CScriptHeap&) = delete;
    CScriptHeap& operator=(const CScriptHeap&) = delete;

    // Makes the heap current on this thread for the life of the scope.
    class Scope {
    public:
        explicit Scope(CScriptHeap& heap);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CScriptHeap* m_previous;
    };

    // The heap a value built now joins, or null.
    static CScriptHeap* current();

    void add(CScriptVar* value);
    void remove(CScriptVar* value);
    // Values alive in the heap.
    size_t size() const { return m_count; }

    // Frees every value that only references from garbage keep alive; the number freed. Call
    // it only while no script runs on the heap: a value held by the interpreter's own C++
    // frames without a count would be taken for garbage.
    size_t collect();
    // Collects once more values were made since the last collection than were alive after
    // it (and at least a few thousand), so the work stays proportional to the values made.
    void collectIfDue();

private:
    CScriptVar* m_first = nullptr;
    size_t m_count = 0;
    size_t m_madeSinceCollect = 0;
    size_t m_aliveAfterCollect = 0;
};
