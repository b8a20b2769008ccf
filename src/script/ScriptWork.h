#pragma once
// CScriptWork: the work budget of script runs. Effect scripts come from other people and run on
// the render thread, inside the host in library mode, so what a run may do is bounded by work,
// not only by steps: every statement, call and loop pass, every byte the interpreter lexes,
// copies or builds, and every link a lookup walks draws from the budget current on the thread.
// The whole budget is about 50 ms of work on a desktop processor.
//
// A charge that uses the budget up raises "Script ran too long". Where no error may be raised
// (a child lookup, called from everywhere) the work is only owed, and the next charge that may
// raise an error raises it. The interpreter starts a budget for each outermost run unless its
// caller shares one budget over several runs (the effect bridge does so for a whole frame).
#include <cstddef>

class CScriptWork {
public:
    // Units of work: one unit is about one byte copied within the cache.
    static constexpr long kBudget = 1L << 30;
    // A byte copied into a new buffer: long texts take fresh pages from the system, which
    // costs far more than the copy itself.
    static constexpr long kByteUnits = 16;
    // A statement, call or loop pass: its lookups, links and values.
    static constexpr long kStepUnits = 1L << 14;
    // A byte lexed, and a link walked by a lookup (a name compared).
    static constexpr long kLexByteUnits = 32;
    static constexpr long kLinkUnits = 64;
    // A value built by a copy or a split.
    static constexpr long kValueUnits = 1L << 11;

    CScriptWork() = default;

    // Starts again with the whole budget.
    void refill() { m_left = kBudget; }
    bool usedUp() const { return m_left < 0; }

    // Makes the budget current on this thread for the life of the scope.
    class Scope {
    public:
        explicit Scope(CScriptWork& work);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CScriptWork* m_previous;
    };

    // The budget current on this thread, or null (then nothing is counted).
    static CScriptWork* current();

    // Charges the current budget; raises the error once it is used up (owed work included).
    static void Spend(long units);
    static void SpendBytes(size_t bytes);
    static void SpendLexed(size_t bytes);
    // Charges without raising an error.
    static void Owe(long units);

private:
    long m_left = kBudget;
};
