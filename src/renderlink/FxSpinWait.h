#pragma once
// CFxSpinWait: the polling half of a hand-shake between the plug-in and the render server.
// The other side answers a ping or takes a chunk of the window within microseconds, far sooner
// than a sleep wakes up again; so while a wait is young, each poll spins for a short span
// before the caller sleeps. A wait that goes on (the other side is rendering, or busy
// elsewhere) stops spinning and only sleeps, so a long wait costs no processor time.
#include <chrono>

class CFxSpinWait {
public:
    using Clock = std::chrono::steady_clock;

    // How long one poll spins, and for how long a wait counts as young.
    static constexpr std::chrono::microseconds kSpinSpan{50};
    static constexpr std::chrono::milliseconds kSpinningPhase{20};

    CFxSpinWait() : m_start(Clock::now()) {}
    // A wait whose answer takes long by nature (a frame being drawn) spins only while it is
    // as young as `spinningPhase`: spinning on would take a processor from the drawing.
    explicit CFxSpinWait(std::chrono::microseconds spinningPhase) : m_start(Clock::now()), m_spinningPhase(spinningPhase) {}

    // Looks at `ready` until it holds or, in a young wait, the spin span has passed; true when
    // it holds. The caller sleeps its own period after a false answer.
    template <class Ready>
    bool Poll(Ready&& ready)
    {
        const Clock::time_point now = Clock::now();
        const Clock::time_point spinEnd = now - m_start < m_spinningPhase ? now + kSpinSpan : now;
        for (;;) {
            if (ready())
                return true;
            if (Clock::now() >= spinEnd)
                return false;
            Relax();
        }
    }

    Clock::time_point Start() const { return m_start; }

private:
    static void Relax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    Clock::time_point m_start;
    std::chrono::microseconds m_spinningPhase{kSpinningPhase};
};
