#pragma once
#include <chrono>
#include <functional>

// The current user's exchange lock: a request to a helper program and its answer are one
// exchange, held under a lock on "exchange.lock" in the user's own folder from writing the
// request (and removing a stale answer) to reading the answer. Two hosts of one user at once
// therefore take turns, and neither reads or removes the other's answer. A holder on a thread
// that already holds the lock shares the outer hold.
//
// The plug-in waits for the lock on the host's user-interface thread, where another host's
// open browser may hold it for long: the wait has a limit and a question the host answers, and
// a lock not had by then is refused and the exchange does not take place.
class FxExchangeLock {
public:
    // Waits for the lock at most `limit` (none when zero) and while `giveUp` (when set, asked
    // every few milliseconds) answers false. held() tells whether it was had (no user folder,
    // no lock); refused() that the wait ended without it.
    explicit FxExchangeLock(std::chrono::milliseconds limit = std::chrono::milliseconds(0),
        const std::function<bool()>& giveUp = {});
    ~FxExchangeLock();
    FxExchangeLock(const FxExchangeLock&) = delete;
    FxExchangeLock& operator=(const FxExchangeLock&) = delete;

    bool held() const { return m_held; }
    bool refused() const { return m_refused; }

private:
    int m_fd = -1;
    bool m_held = false;
    bool m_refused = false;
};
