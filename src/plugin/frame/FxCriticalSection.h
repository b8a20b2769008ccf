#pragma once
// FxCriticalSection: the plug-in's render lock, one default (non-recursive) pthread mutex. The
// plug-in holds its one global instance around every use of the global render front; a thread
// must not take it twice.
#include <pthread.h>

class FxCriticalSection {
public:
    FxCriticalSection();
    virtual ~FxCriticalSection();
    FxCriticalSection(const FxCriticalSection&) = delete;
    FxCriticalSection& operator=(const FxCriticalSection&) = delete;

    // Creates the mutex when there is none yet: 1 when it was created now, else 0.
    int Init();
    // Lock and unlock a ready mutex; both report success (1).
    int Lock();
    int Unlock();

private:
    bool m_ready = false;
    int m_error = 0;
    pthread_mutex_t m_mutex;
};
