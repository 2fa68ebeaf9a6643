#include "files/threadopen.h"

#include "platform/gui_thread.h"

#include <chrono>
#include <utility>

namespace vidora {

TThreadOpen::TThreadOpen(QObject *parent) : QObject(parent) {}

TThreadOpen::~TThreadOpen()
{
    Shutdown();
}

void TThreadOpen::Open(TOpenMode mode, const QStringList &paths)
{
    Request request{mode, paths, m_factory, m_testExtension};
    m_opening = true;
    {
        const std::lock_guard guard(m_lock);
        m_queue.push_back(std::move(request));
    }
    // During an abort (from a handler of its last calls) the request waits
    // for the abort to end, which starts it.
    if (!m_abort.load())
        StartWorker();
}

void TThreadOpen::StartWorker()
{
    {
        const std::lock_guard guard(m_lock);
        if (m_queue.empty())
            return;
    }
    if (!m_worker.joinable())
        m_worker = std::thread(&TThreadOpen::WorkerLoop, this);
    m_workToDo.notify_all();
}

bool TThreadOpen::WorkerBusy()
{
    const std::lock_guard guard(m_lock);
    return m_workerBusy;
}

void TThreadOpen::Abort()
{
    if (m_aborting)
        return; // from a handler of the abort's own calls
    m_aborting = true;
    ++m_aborts;
    {
        const std::lock_guard guard(m_lock);
        m_queue.clear();
        m_abort = true;
    }
    m_callDone.notify_all();
    // The opening thread may be reading an entry that waits for a call into
    // this thread (another worker's, holding what the reading needs): the
    // calls go on running here, the opener's and the program's, until the
    // thread has ended its request; its waits for its own calls end at the
    // abort.
    while (WorkerBusy()) {
        Drain();
        runQueuedGuiCalls(std::chrono::milliseconds(10));
    }
    // What the thread handed over last (entries found before the abort, the
    // end report) runs now; a request made from their handlers is not part
    // of the abort and runs as usual.
    std::deque<std::shared_ptr<PendingCall>> last;
    {
        const std::lock_guard guard(m_lock);
        last.swap(m_inbox);
        m_abort = false;
    }
    RunCalls(last);
    m_aborting = false;
    {
        const std::lock_guard guard(m_lock);
        m_opening = !m_queue.empty() || m_workerBusy;
    }
    StartWorker();
}

void TThreadOpen::Shutdown()
{
    {
        const std::lock_guard guard(m_lock);
        m_queue.clear();
        m_inbox.clear();
        m_abort = true;
        m_quitWorker = true;
    }
    m_callDone.notify_all();
    m_workToDo.notify_all();
    // Nothing more reaches the list, which is going; the program's other
    // calls into this thread go on running while the thread ends (it may be
    // reading an entry that waits for one of them).
    m_alive.reset();
    if (isGuiThread())
        while (WorkerBusy())
            runQueuedGuiCalls(std::chrono::milliseconds(10));
    if (m_worker.joinable())
        m_worker.join();
    const std::lock_guard guard(m_lock);
    m_inbox.clear();
}

void TThreadOpen::WorkerLoop()
{
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_lock);
            m_workerBusy = false;
            // During an abort the queue waits for the abort's end.
            m_workToDo.wait(
                lock, [this] { return m_quitWorker || (!m_queue.empty() && !m_abort.load()); });
            if (m_quitWorker)
                return;
            request = std::move(m_queue.front());
            m_queue.pop_front();
            m_workerBusy = true;
        }
        CallGui([this] {
            m_handedOver = 0;
            emit openStart();
        });
        RunRequest(request);
        CallGui([this] { EndReport(); });
    }
}

void TThreadOpen::CallGui(std::function<void()> fn)
{
    auto call = std::make_shared<PendingCall>();
    call->fn = std::move(fn);
    {
        const std::lock_guard guard(m_lock);
        m_inbox.push_back(call);
    }
    // The GUI thread is woken by the program's one GUI-call queue; the call
    // itself stays in the inbox, so an abort can run what is left of it
    // (Drain) before it returns, and a drain that arrives after the opener
    // is gone does nothing.
    postToGui([this, alive = m_aliveWatch] {
        if (alive.lock())
            Drain();
    });
    std::unique_lock lock(m_lock);
    m_callDone.wait(lock, [&] { return call->done || m_abort.load(); });
}

void TThreadOpen::Drain()
{
    for (;;) {
        std::shared_ptr<PendingCall> call;
        {
            const std::lock_guard guard(m_lock);
            if (m_inbox.empty())
                return;
            call = std::move(m_inbox.front());
            m_inbox.pop_front();
        }
        RunCall(*call);
    }
}

void TThreadOpen::RunCalls(std::deque<std::shared_ptr<PendingCall>> &calls)
{
    for (; !calls.empty(); calls.pop_front())
        RunCall(*calls.front());
}

void TThreadOpen::RunCall(PendingCall &call)
{
    // The opening thread waits for `done`, also when a handler throws.
    struct Done
    {
        TThreadOpen &opener;
        PendingCall &call;
        ~Done()
        {
            {
                const std::lock_guard guard(opener.m_lock);
                call.done = true;
            }
            opener.m_callDone.notify_all();
        }
    } done{*this, call};
    call.fn();
}

void TThreadOpen::EmitFound(const QString &folder,
                            const std::vector<std::shared_ptr<TSRFichier>> &entries)
{
    // An abort from a handler ends the listing here.
    const int aborts = m_aborts;
    emit openGroupStart();
    // The group ends also when a handler throws.
    struct GroupEnd
    {
        TThreadOpen &opener;
        ~GroupEnd() { emit opener.openGroupEnd(); }
    } groupEnd{*this};
    for (const std::shared_ptr<TSRFichier> &entry : entries) {
        if (m_aborts != aborts)
            break;
        ++m_handedOver;
        emit openFileFound(folder, entry);
    }
}

void TThreadOpen::EndReport()
{
    {
        const std::lock_guard guard(m_lock);
        m_opening = !m_queue.empty();
    }
    emit openEnd(m_handedOver);
}

} // namespace vidora
