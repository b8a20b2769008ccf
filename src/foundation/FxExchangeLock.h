#pragma once
// The current user's exchange lock: a request to a helper program and its answer are one
// exchange, held under a lock on "exchange.lock" in the user's own folder from writing the
// request (and removing a stale answer) to reading the answer. Two hosts of one user at once
// therefore take turns, and neither reads or removes the other's answer. A holder on a thread
// that already holds the lock shares the outer hold.
class FxExchangeLock {
public:
    // Waits for the lock; held() tells whether it was had (no user folder, no lock).
    FxExchangeLock();
    ~FxExchangeLock();
    FxExchangeLock(const FxExchangeLock&) = delete;
    FxExchangeLock& operator=(const FxExchangeLock&) = delete;

    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};
