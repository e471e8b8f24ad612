#include "inertia/work_ahead.h"

#include <emmintrin.h>

#include <algorithm>
#include <exception>

namespace wirolit {

namespace {

// How long a thread that has nothing to do keeps looking before it sleeps: about the time a
// chunk takes, so that handing chunks over seldom needs the system to wake anyone.
constexpr int kSpins = 4096;

}  // namespace

WorkAhead::WorkAhead(int slots, int helpers, Work work)
    : work_(std::move(work)), states_(static_cast<std::size_t>(slots)) {
    for (std::atomic<State>& state : states_) state.store(State::Free);
    if (helpers <= 0) return;
    // The first helper starts the others, so that starting them costs the caller one thread.
    try {
        first_ = std::thread([this, helpers] {
            others_.reserve(static_cast<std::size_t>(helpers - 1));
            for (int i = 2; i <= helpers; ++i) {
                try {
                    others_.emplace_back([this, i] { Serve(i); });
                } catch (const std::exception&) {
                    // No thread (or no memory for one): those started do the work.
                    break;
                }
            }
            Serve(1);
        });
    } catch (const std::exception&) {
        // No thread at all: the caller does every chunk as it takes it.
    }
}

WorkAhead::~WorkAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    posted_.notify_all();
    // The first helper has started all the others once it is done.
    if (first_.joinable()) first_.join();
    for (std::thread& helper : others_) helper.join();
}

void WorkAhead::Post(int slot) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        states_[static_cast<std::size_t>(slot)].store(State::Queued);
        queue_.push_back(slot);
        queued_.store(static_cast<int>(queue_.size()), std::memory_order_relaxed);
        wake = sleeping_ > 0;
    }
    if (wake) posted_.notify_one();
}

bool WorkAhead::Take(int slot) {
    std::atomic<State>& state = states_[static_cast<std::size_t>(slot)];
    auto finished = [&] {
        const State s = state.load();
        return s == State::Done || s == State::Failed;
    };
    {
        std::unique_lock lock(mutex_);
        if (state.load() == State::Queued) {
            queue_.erase(std::find(queue_.begin(), queue_.end(), slot));
            queued_.store(static_cast<int>(queue_.size()), std::memory_order_relaxed);
            Run(lock, slot, 0);
        }
    }
    for (int i = 0; i < kSpins && !finished(); ++i) _mm_pause();
    std::unique_lock lock(mutex_);
    ++waiting_;
    finished_.wait(lock, finished);
    --waiting_;
    const bool done = state.load() == State::Done;
    state.store(State::Free);
    return done;
}

void WorkAhead::Serve(int worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty() && !stopping_) {
            lock.unlock();
            for (int i = 0; i < kSpins && queued_.load(std::memory_order_relaxed) == 0; ++i) {
                _mm_pause();
            }
            lock.lock();
            ++sleeping_;
            posted_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            --sleeping_;
        }
        if (stopping_) return;
        const int slot = queue_.front();
        queue_.pop_front();
        queued_.store(static_cast<int>(queue_.size()), std::memory_order_relaxed);
        Run(lock, slot, worker);
        if (waiting_ > 0) finished_.notify_one();
    }
}

void WorkAhead::Run(std::unique_lock<std::mutex>& lock, int slot, int worker) {
    std::atomic<State>& state = states_[static_cast<std::size_t>(slot)];
    state.store(State::Running);
    lock.unlock();
    bool done = true;
    try {
        work_(slot, worker);
    } catch (...) {
        done = false;
    }
    lock.lock();
    state.store(done ? State::Done : State::Failed);
}

}  // namespace wirolit
