/*
 * Runs jobs on worker threads, one per lane, handed out round-robin and answered in starting
 * order. start waits for the next lane to be idle, gives it the job and queues its index;
 * takeOldest pops that queue and waits for the lane's boolean answer.
 */
#include "platform/media/frame_lanes.h"

#include "platform/media/sample_queue.h"

#include <algorithm>

namespace vidora::media {

FrameLanes::FrameLanes(std::size_t count)
{
    // A count of 0 still makes one lane, so the modulo in start never divides by zero.
    m_lanes.reserve(std::max<std::size_t>(count, 1));
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i)
        m_lanes.push_back(std::make_unique<Lane>());
    for (std::size_t i = 0; i < m_lanes.size(); ++i) {
        Lane &lane = *m_lanes[i];
        lane.thread = std::thread([&lane, i] { run(lane, i); });
    }
}

FrameLanes::~FrameLanes()
{
    for (auto &lane : m_lanes) {
        // Quit is set under the lane's lock so a worker between its check and its wait cannot miss
        // the wake.
        const std::lock_guard lock(lane->mutex);
        lane->quit = true;
        lane->changed.notify_all();
    }
    for (auto &lane : m_lanes)
        lane->thread.join();
}

void FrameLanes::start(Job job)
{
    const std::size_t index = m_next;
    Lane &lane = *m_lanes[index];
    {
        std::unique_lock lock(lane.mutex);
        WaitWakingReaders(lane.changed, lock, [&] { return !lane.busy; });
        lane.job = std::move(job);
        lane.busy = true;
        lane.changed.notify_all();
    }
    m_order.push_back(index);
    m_next = (m_next + 1) % m_lanes.size();
}

bool FrameLanes::takeOldest()
{
    const std::size_t index = m_order.front();
    m_order.pop_front();
    Lane &lane = *m_lanes[index];
    std::unique_lock lock(lane.mutex);
    WaitWakingReaders(lane.changed, lock, [&] { return !lane.busy; });
    return lane.answer;
}

void FrameLanes::discard()
{
    m_order.clear();
}

void FrameLanes::run(Lane &lane, std::size_t index)
{
    std::unique_lock lock(lane.mutex);
    for (;;) {
        lane.changed.wait(lock, [&] { return lane.quit || lane.job; });
        // A job in hand runs even when quitting: what it holds (a pool
        // buffer) is let go on this thread, and the lane ends idle.
        if (!lane.job)
            return;
        Job job = std::move(lane.job);
        lane.job = nullptr;
        lock.unlock();
        const bool answer = job(index);
        // Released before relocking, so what the job captured is destroyed outside the lane's
        // lock.
        job = nullptr;
        lock.lock();
        lane.answer = answer;
        lane.busy = false;
        lane.changed.notify_all();
    }
}

} // namespace vidora::media
