#pragma once

// A bounded queue of samples between two threads: a multi-input filter's
// inputs and its output thread, or a splitter fed by another splitter and
// its per-output threads. Push blocks while the queue is full and pop while
// it is empty; a flush wakes both with Flow::Flushing and drops what is
// queued, so neither side can hold up a seek or a stop.
//
// Wake-ups come in batches, not one per sample: a reader waiting on an empty
// queue is woken once half the capacity is queued, and a writer waiting on a
// full one once the reader has taken half of it. A sample that would wait for
// the rest of its batch is handed over as soon as the writing thread itself
// is about to wait for anything in the media layer (a full queue, a pool's
// buffer, a muxer, a renderer's hold, the end of its streaming loop: each of
// those waits calls WakeDeferredReaders first), when the end mark comes, or
// when a flush begins. So the batch never holds a sample the graph waits for.
#include "platform/media/flow.h"
#include "platform/media/sample.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace vidora::media {

class SampleQueue
{
public:
    explicit SampleQueue(std::size_t capacity);
    // Drops what is queued.
    ~SampleQueue();
    SampleQueue(const SampleQueue &) = delete;
    SampleQueue &operator=(const SampleQueue &) = delete;

    // Any thread. Flushing while flushing or after the end mark.
    Flow push(SamplePtr sample);
    // Marks the end: pop answers EndOfStream once the queued samples are out.
    Flow pushEndOfStream();
    // Ok with the oldest sample, EndOfStream after the end mark, Flushing
    // while flushing.
    Flow pop(SamplePtr &out);

    // Drops everything and wakes both sides; push and pop answer Flushing
    // until endFlush, which empties the queue and clears the end mark.
    void beginFlush();
    void endFlush();

    std::size_t size() const;
    // How often a waiting reader was woken (for tests).
    std::size_t readerWakeups() const;

    // The queue's state, shared with the threads that hold back a wake-up
    // for it.
    struct Core;

private:
    const std::size_t m_capacity;
    const std::size_t m_batch; // a waiting reader is woken at this many samples
    const std::shared_ptr<Core> m_core;
};

// Wakes the readers of the queues this thread wrote to whose batches are not
// full yet. Called by every wait of the media layer that a streaming thread
// may enter before it waits (cheap when there is nothing to wake).
void WakeDeferredReaders();
// True when this thread holds back a wake-up.
bool HasDeferredReaders();

// `condition.wait(lock, ready)`, with the deferred readers woken first when
// it has to wait: the lock is let go for that and taken again.
template <typename Ready>
void WaitWakingReaders(std::condition_variable &condition, std::unique_lock<std::mutex> &lock,
                       Ready ready)
{
    if (ready())
        return;
    lock.unlock();
    WakeDeferredReaders();
    lock.lock();
    condition.wait(lock, ready);
}

} // namespace vidora::media
