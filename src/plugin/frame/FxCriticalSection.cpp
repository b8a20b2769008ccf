/*
 * Wraps one pthread mutex whose ready flag gates locking, unlocking and destruction.
 */
#include "plugin/frame/FxCriticalSection.h"

FxCriticalSection::FxCriticalSection() { Init(); }

FxCriticalSection::~FxCriticalSection()
{
    if (m_ready)
        pthread_mutex_destroy(&m_mutex);
}

int FxCriticalSection::Init()
{
    // Initialising a live mutex again is undefined in POSIX, so a ready one is left alone.
    if (m_ready)
        return 0;
    m_error = pthread_mutex_init(&m_mutex, nullptr);
    m_ready = m_error == 0;
    return m_ready ? 1 : 0;
}

int FxCriticalSection::Lock()
{
    if (m_ready)
        pthread_mutex_lock(&m_mutex);
    return 1;
}

int FxCriticalSection::Unlock()
{
    if (m_ready)
        pthread_mutex_unlock(&m_mutex);
    return 1;
}
