#include "platform/media/sample_queue.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace vidora::media {

struct SampleQueue::Core
{
    std::mutex mutex;
    std::condition_variable readable;
    std::condition_variable writable;
    // guarded by mutex
    std::deque<SamplePtr> samples;
    bool flushing = false;
    bool ended = false;
    int readersWaiting = 0;
    int writersWaiting = 0;
    std::size_t readerWakeups = 0;

    // Wakes the reader if it waits and something is queued.
    void wakeReader()
    {
        {
            std::lock_guard lock(mutex);
            if (readersWaiting == 0 || samples.empty())
                return;
            ++readerWakeups;
        }
        readable.notify_all();
    }
};

namespace {

// The queues this thread pushed to whose waiting reader was not woken yet.
// Emptied by WakeDeferredReaders before the thread waits, and at the latest
// when its streaming loop returns. Held shared: a queue that goes first
// leaves nothing dangling here.
thread_local std::vector<std::shared_ptr<SampleQueue::Core>> t_deferred;

} // namespace

SampleQueue::SampleQueue(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1)),
      m_batch(std::max<std::size_t>(m_capacity / 2, 1)), m_core(std::make_shared<Core>())
{}

SampleQueue::~SampleQueue()
{
    std::deque<SamplePtr> dropped; // released outside the lock
    std::lock_guard lock(m_core->mutex);
    dropped.swap(m_core->samples);
}

Flow SampleQueue::push(SamplePtr sample)
{
    Core &c = *m_core;
    std::unique_lock lock(c.mutex);
    if (!c.flushing && c.samples.size() >= m_capacity) {
        // Full: the reader has its batch; anything else this thread holds
        // back goes out before it waits.
        lock.unlock();
        WakeDeferredReaders();
        lock.lock();
        ++c.writersWaiting;
        c.writable.wait(lock, [&] { return c.flushing || c.samples.size() < m_capacity; });
        --c.writersWaiting;
    }
    if (c.flushing || c.ended)
        return Flow::Flushing;
    c.samples.push_back(std::move(sample));
    if (c.readersWaiting == 0)
        return Flow::Ok;
    if (c.samples.size() < m_batch) {
        if (std::find(t_deferred.begin(), t_deferred.end(), m_core) == t_deferred.end())
            t_deferred.push_back(m_core);
        return Flow::Ok;
    }
    ++c.readerWakeups;
    lock.unlock();
    c.readable.notify_all();
    return Flow::Ok;
}

void WakeDeferredReaders()
{
    if (t_deferred.empty())
        return;
    std::vector<std::shared_ptr<SampleQueue::Core>> queues;
    queues.swap(t_deferred);
    for (const auto &queue : queues)
        queue->wakeReader();
}

bool HasDeferredReaders()
{
    return !t_deferred.empty();
}

Flow SampleQueue::pushEndOfStream()
{
    Core &c = *m_core;
    {
        std::lock_guard lock(c.mutex);
        if (c.flushing)
            return Flow::Flushing;
        c.ended = true;
    }
    c.readable.notify_all();
    return Flow::Ok;
}

Flow SampleQueue::pop(SamplePtr &out)
{
    out.reset();
    Core &c = *m_core;
    std::unique_lock lock(c.mutex);
    const auto ready = [&] { return c.flushing || c.ended || !c.samples.empty(); };
    if (!ready()) {
        // This thread may write to other queues (a splitter fed by another
        // one): what it holds back goes out before it waits.
        lock.unlock();
        WakeDeferredReaders();
        lock.lock();
        ++c.readersWaiting;
        c.readable.wait(lock, ready);
        --c.readersWaiting;
    }
    if (c.flushing)
        return Flow::Flushing;
    if (c.samples.empty())
        return Flow::EndOfStream;
    out = std::move(c.samples.front());
    c.samples.pop_front();
    // A waiting writer goes on once half the queue has room.
    const bool wake = c.writersWaiting > 0 && c.samples.size() + m_batch <= m_capacity;
    lock.unlock();
    if (wake)
        c.writable.notify_all();
    return Flow::Ok;
}

void SampleQueue::beginFlush()
{
    Core &c = *m_core;
    std::deque<SamplePtr> dropped; // released outside the lock
    {
        std::lock_guard lock(c.mutex);
        c.flushing = true;
        dropped.swap(c.samples);
    }
    c.readable.notify_all();
    c.writable.notify_all();
}

void SampleQueue::endFlush()
{
    Core &c = *m_core;
    std::lock_guard lock(c.mutex);
    c.samples.clear();
    c.flushing = false;
    c.ended = false;
}

std::size_t SampleQueue::size() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->samples.size();
}

std::size_t SampleQueue::readerWakeups() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->readerWakeups;
}

} // namespace vidora::media
