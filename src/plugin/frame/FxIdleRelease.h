#pragma once
// CFxIdleRelease: runs an action once a while after the last frame, on a thread of its own.
// Each finished frame touches it; when `period` has passed without another touch, the action
// runs once, and again only after the next touch and another quiet period. A host that has
// stopped rendering makes no calls at all, so only a thread of the plug-in's own can notice
// that it went quiet. The thread starts with the first touch and ends with Stop or the
// destructor, which wait for an action that runs. The action takes whatever locks the frames
// take: the touching thread holds none of this object's while the action runs.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CFxIdleRelease {
public:
    using Clock = std::chrono::steady_clock;

    CFxIdleRelease(std::chrono::milliseconds period, std::function<void()> action);
    ~CFxIdleRelease();
    CFxIdleRelease(const CFxIdleRelease&) = delete;
    CFxIdleRelease& operator=(const CFxIdleRelease&) = delete;

    // A frame has just ended: the action runs `period` from now unless another frame ends first.
    void Touch();
    // Ends the thread (a pending action does not run); the next touch starts it again.
    void Stop();
    // How many times the action has run.
    unsigned Runs() const;

private:
    void Run();

    const std::chrono::milliseconds m_period;
    const std::function<void()> m_action;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
    Clock::time_point m_due;
    bool m_armed = false;
    bool m_stop = false;
    unsigned m_runs = 0;
};
