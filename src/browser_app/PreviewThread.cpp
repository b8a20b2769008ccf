#include "browser_app/PreviewThread.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <chrono>
#include <mutex>
#include <vector>

struct PreviewThread::Link {
    std::mutex mutex;
    QObject* window = nullptr;
};

namespace {

// Threads given up while busy: kept here until they have ended, so they are deleted only then.
struct Abandoned {
    QThread* thread;
    QObject* context;
};
std::mutex g_abandonedMutex;
std::vector<Abandoned> g_abandoned;

// One renderer draws, or is made or freed, at a time in the process: the render library runs
// its engines on one thread at a time, and a renderer given up while drawing may still be
// inside it when the next one starts.
std::mutex g_renderMutex;

// Deletes the given-up threads that have ended.
void ReapAbandoned()
{
    std::lock_guard<std::mutex> lock(g_abandonedMutex);
    for (auto it = g_abandoned.begin(); it != g_abandoned.end();) {
        if (it->thread->isFinished()) {
            it->thread->wait();
            delete it->context;
            delete it->thread;
            it = g_abandoned.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

PreviewThread::PreviewThread(QObject* window, const QString& installDir, const QString& systemDir, int frameLimitMs)
    : m_link(std::make_shared<Link>()), m_renderer(std::make_shared<PreviewRenderer>(installDir, systemDir))
{
    ReapAbandoned();
    m_link->window = window;
    CFxServer::TimeLimits limits;
    limits.result = std::chrono::milliseconds(frameLimitMs);
    m_renderer->server.SetTimeLimits(limits);
    m_thread = new QThread;
    m_thread->setObjectName("previews");
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();
}

PreviewThread::~PreviewThread() { Stop(kCloseWaitMs); }

void PreviewThread::Abandon() { Stop(0); }

void PreviewThread::Post(Job job)
{
    if (!m_thread)
        return;
    const std::shared_ptr<Link> link = m_link;
    const Deliver deliver = [link](std::function<void()> result) {
        std::lock_guard<std::mutex> lock(link->mutex);
        if (link->window)
            QMetaObject::invokeMethod(link->window, std::move(result), Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(
        m_context,
        [renderer = m_renderer, job = std::move(job), deliver] {
            std::lock_guard<std::mutex> drawing(g_renderMutex);
            job(*renderer, deliver);
        },
        Qt::QueuedConnection);
}

void PreviewThread::Run(const std::function<void(PreviewRenderer&)>& job)
{
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(
        m_context,
        [renderer = m_renderer, &job] {
            std::lock_guard<std::mutex> drawing(g_renderMutex);
            job(*renderer);
        },
        Qt::BlockingQueuedConnection);
}

void PreviewThread::Stop(int waitMs)
{
    if (!m_thread)
        return;
    {
        std::lock_guard<std::mutex> lock(m_link->mutex);
        m_link->window = nullptr;
    }
    // The renderer is freed on its own thread after the jobs already queued (which deliver
    // nothing now), and the thread ends with it.
    QMetaObject::invokeMethod(
        m_context,
        [renderer = std::move(m_renderer)]() mutable {
            {
                std::lock_guard<std::mutex> drawing(g_renderMutex);
                renderer.reset();
            }
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (m_thread->wait(static_cast<unsigned long>(waitMs))) {
        delete m_context;
        delete m_thread;
    } else {
        std::lock_guard<std::mutex> lock(g_abandonedMutex);
        g_abandoned.push_back({ m_thread, m_context });
    }
    m_thread = nullptr;
    m_context = nullptr;
}

int PreviewThread::StillRunning()
{
    ReapAbandoned();
    std::lock_guard<std::mutex> lock(g_abandonedMutex);
    return static_cast<int>(g_abandoned.size());
}
