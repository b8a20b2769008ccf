/*
 * Takes an flock on the user's lock file when a thread's outermost hold is built and drops it when
 * the last hold goes. Inner holds copy the outer result and open nothing. The count and result are
 * thread-local, so a hold must be destroyed on the thread that built it.
 */
#include "foundation/FxExchangeLock.h"

#include "foundation/FxExchangeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

// Holds of this thread; only the outermost one takes and releases the file lock, since a
// second descriptor of the same file would wait for the first.
thread_local int t_holds = 0;
thread_local bool t_locked = false;

} // namespace

FxExchangeLock::FxExchangeLock(std::chrono::milliseconds limit, const std::function<bool()>& giveUp)
{
    // Counted even when the lock is not had, because the destructor counts down in either case.
    if (t_holds++ > 0) {
        m_held = t_locked;
        return;
    }
    const std::string path = FxUserExchangeFile("exchange.lock");
    if (path.empty())
        return;
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, FX_EXCHANGE_FILE_MODE);
    if (m_fd < 0)
        return;
    const bool limited = limit.count() > 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Tried without blocking so that the deadline and giveUp are looked at between tries. EINTR
    // tries again at once; other errors end the wait with m_refused still false.
    while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const bool busy = error == EWOULDBLOCK;
        if (busy && ((limited && std::chrono::steady_clock::now() >= deadline) || (giveUp && giveUp())))
            m_refused = true;
        if (m_refused || (!busy && error != EINTR)) {
            close(m_fd);
            m_fd = -1;
            return;
        }
        if (busy)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_held = t_locked = true;
}

FxExchangeLock::~FxExchangeLock()
{
    if (--t_holds > 0)
        return;
    if (m_fd >= 0) {
        flock(m_fd, LOCK_UN);
        close(m_fd);
    }
    t_locked = false;
}
