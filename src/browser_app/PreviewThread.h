#pragma once
// PreviewThread: a thread of its own that owns a PreviewRenderer and runs the window's preview
// work on it, one job after the other, so the window's thread never waits for a renderer. A job
// hands its results back to the window's thread by posting them.
//
// A renderer in the render library cannot be interrupted inside a call to the graphics driver,
// so a job that overruns its time is not stopped: the window gives up the whole thread
// (Abandon) and starts a new one with a new renderer. The given-up thread ends its job's call,
// frees its renderer and ends; in the render server program the renderer's own time limit ends
// the server, so the call returns at that limit.
#include "browser_app/PreviewRenderer.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;

class PreviewThread {
public:
    // Hands a function to the window's thread, to run there once it has its turn; dropped once
    // the window gave the thread up.
    using Deliver = std::function<void(std::function<void()>)>;
    using Job = std::function<void(PreviewRenderer&, const Deliver&)>;

    // `window`: the object whose thread takes the results. `frameLimitMs`: how long the
    // renderer may take for one frame before its server program is ended.
    PreviewThread(QObject* window, const QString& installDir, const QString& systemDir, int frameLimitMs);
    // Stops after the running job's current frame, waiting for it at most `kCloseWaitMs`; a
    // thread still busy then is given up as Abandon does.
    ~PreviewThread();
    PreviewThread(const PreviewThread&) = delete;
    PreviewThread& operator=(const PreviewThread&) = delete;

    static constexpr int kCloseWaitMs = 300;

    // Queues a job; it runs on the thread with the renderer.
    void Post(Job job);
    // Runs a job on the thread after the queued ones and waits for it.
    void Run(const std::function<void(PreviewRenderer&)>& job);
    // Gives up the thread: nothing it delivers reaches the window any more, and it is left to
    // end on its own once its job's call returns.
    void Abandon();

    // Given-up threads that have not ended yet; a program must not run its exit handlers under
    // one (it may still be inside the graphics driver).
    static int StillRunning();

private:
    struct Link;
    void Stop(int waitMs);

    QThread* m_thread = nullptr;
    QObject* m_context = nullptr;
    std::shared_ptr<Link> m_link;
    std::shared_ptr<PreviewRenderer> m_renderer;
};
