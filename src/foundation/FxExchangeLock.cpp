#include "foundation/FxExchangeLock.h"

#include "foundation/FxExchangeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Holds of this thread; only the outermost one takes and releases the file lock, since a
// second descriptor of the same file would wait for the first.
thread_local int t_holds = 0;
thread_local bool t_locked = false;

} // namespace

FxExchangeLock::FxExchangeLock()
{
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
    while (flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(m_fd);
            m_fd = -1;
            return;
        }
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
