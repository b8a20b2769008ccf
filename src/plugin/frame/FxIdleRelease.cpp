/*
 * Runs an action on a worker thread once a whole period has passed without a touch. Touch moves
 * the due time and arms the worker, which waits that time out, disarms and acts. One mutex guards
 * the flags, the due time and the run count.
 */
#include "plugin/frame/FxIdleRelease.h"

#include <utility>

CFxIdleRelease::CFxIdleRelease(std::chrono::milliseconds period, std::function<void()> action)
    : m_period(period), m_action(std::move(action))
{
}

CFxIdleRelease::~CFxIdleRelease() { Stop(); }

void CFxIdleRelease::Touch()
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_due = Clock::now() + m_period;
    const bool wasArmed = m_armed;
    m_armed = true;
    if (!m_thread.joinable()) {
        m_stop = false;
        m_thread = std::thread([this] { Run(); });
        return;
    }
    // A thread that waits for the next frame is woken; one that waits out a quiet period reads
    // the later time when it wakes.
    if (!wasArmed) {
        hold.unlock();
        m_wake.notify_one();
    }
}

void CFxIdleRelease::Stop()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
        m_armed = false;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard<std::mutex> hold(m_lock);
    m_stop = false;
}

unsigned CFxIdleRelease::Runs() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_runs;
}

void CFxIdleRelease::Run()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_stop || m_armed; });
        if (m_stop)
            return;
        if (Clock::now() < m_due) {
            // A touch during this wait only moves m_due, and the loop compares again. With a 500
            // ms period and touches at 0 and 300, the thread wakes at 500 and waits on until 800.
            m_wake.wait_until(hold, m_due, [this] { return m_stop; });
            continue;
        }
        // Disarmed before the lock is dropped, so a touch during the action arms a new round
        // instead of being lost.
        m_armed = false;
        hold.unlock();
        m_action();
        hold.lock();
        ++m_runs;
    }
}
