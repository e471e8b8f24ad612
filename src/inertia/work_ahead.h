// Chunks of independent work done ahead on helper threads and taken back in order.
//
// The caller posts chunks by slot, in the order it will take them; helpers start them in that
// order. Taking a chunk waits for it, or does it on the calling thread when no helper has started
// it yet, so the caller alone (no helper could be started, or none was asked for) still gets
// every chunk done. A chunk whose work threw is reported as not done: the caller then does it its
// own way, in its own order, and what the caller observes is the same either way.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wirolit {

class WorkAhead {
  public:
    // work(slot, worker): worker 0 is the calling thread, 1 .. helpers the helpers. One worker
    // never runs two chunks at once, so it may own scratch space.
    using Work = std::function<void(int slot, int worker)>;

    // Starts up to `helpers` threads; those that cannot be started are done without.
    WorkAhead(int slots, int helpers, Work work);
    // Chunks still waiting are dropped; the helpers finish the chunk they are on and are joined.
    ~WorkAhead();
    WorkAhead(const WorkAhead&) = delete;
    WorkAhead& operator=(const WorkAhead&) = delete;

    // Hands the chunk in `slot` to the helpers. The slot must not hold a chunk not yet taken.
    void Post(int slot);
    // Waits until the chunk in `slot` is done and frees the slot: true when its work completed.
    bool Take(int slot);

  private:
    enum class State { Free, Queued, Running, Done, Failed };
    void Serve(int worker);
    // Runs the work of `slot` with the lock released; the lock is held again on return.
    void Run(std::unique_lock<std::mutex>& lock, int slot, int worker);

    Work work_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable finished_;
    std::deque<int> queue_;
    std::atomic<int> queued_{0};  // the queue's length, for those looking without the lock
    std::vector<std::atomic<State>> states_;
    bool stopping_ = false;
    int sleeping_ = 0;  // helpers waiting for a chunk to be posted
    int waiting_ = 0;   // callers waiting for a chunk to be finished
    std::thread first_;
    std::vector<std::thread> others_;  // started by the first helper
};

}  // namespace wirolit
