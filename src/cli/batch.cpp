#include "cli/batch.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/interruption.h"

namespace wirolit::cli {

namespace {

using Clock = std::chrono::steady_clock;

// The records of each picture on their way to the output, put by the workers as they are made
// and taken by the writer in the order of the pictures.
class Slots {
  public:
    explicit Slots(std::size_t count) : pictures_(count) {}

    void Put(std::size_t index, std::string records) {
        std::unique_lock lock(mutex_);
        Picture& picture = pictures_[index];
        // Only the picture whose turn it is waits for the writer: the others' records wait for
        // their turn whatever they take.
        room_.wait(lock, [&] {
            return stopped_ || keepEverything_ || index != turn_ || picture.bytes < kAhead;
        });
        if (stopped_) throw Interrupted();
        picture.bytes += records.size();
        picture.records.push_back(std::move(records));
        lock.unlock();
        ready_.notify_all();
    }
    void Finish(std::size_t index, std::string errorLine) {
        {
            const std::lock_guard lock(mutex_);
            pictures_[index].done = true;
            pictures_[index].errorLine = std::move(errorLine);
        }
        ready_.notify_all();
    }
    // No Put waits: the pictures are measured on the writer's own thread before it writes.
    void KeepEverything() {
        const std::lock_guard lock(mutex_);
        keepEverything_ = true;
    }
    // Ends every Put to come, and every one waiting, with Interrupted.
    void Stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        room_.notify_all();
    }

    struct Taken {
        std::vector<std::string> records;
        bool done = false;
        std::string errorLine;  // once done; empty when the picture was measured
    };
    // The records of `index`, whose turn it is now, put since the last call, once there are some
    // or the picture is done; none when `wait` passed first.
    std::optional<Taken> Take(std::size_t index, Clock::duration wait) {
        std::unique_lock lock(mutex_);
        turn_ = index;
        Picture& picture = pictures_[index];
        if (!ready_.wait_for(lock, wait, [&] { return !picture.records.empty() || picture.done; }))
            return std::nullopt;
        Taken taken{std::move(picture.records), picture.done, std::move(picture.errorLine)};
        picture.records.clear();
        picture.bytes = 0;
        lock.unlock();
        room_.notify_all();
        return taken;
    }

  private:
    // What the picture whose turn it is may have put and not yet had written.
    static constexpr std::size_t kAhead = std::size_t{4} << 20;

    struct Picture {
        std::vector<std::string> records;
        std::size_t bytes = 0;
        bool done = false;
        std::string errorLine;
    };

    std::mutex mutex_;
    std::condition_variable ready_;  // records put or a picture done
    std::condition_variable room_;   // records taken, or the batch stopped
    std::vector<Picture> pictures_;
    std::size_t turn_ = 0;
    bool keepEverything_ = false;
    bool stopped_ = false;
};

// The stream of one picture's records into its slot.
class SlotStream : public RecordStream {
  public:
    SlotStream(Slots& slots, std::size_t index) : slots_(slots), index_(index) {}
    void Put(std::string records) override {
        if (!records.empty()) slots_.Put(index_, std::move(records));
    }

  private:
    Slots& slots_;
    std::size_t index_;
};

// The line "done/total pictures, rate/s" that a terminal shows while the batch runs.
class ProgressLine {
  public:
    ProgressLine(std::FILE* terminal, std::size_t total, bool shown)
        : terminal_(terminal), total_(total), shown_(shown), start_(Clock::now()) {}

    void Show(std::size_t done, bool now) {
        if (!shown_) return;
        const Clock::time_point time = Clock::now();
        if (!now && time - lastShown_ < std::chrono::milliseconds(100)) return;
        lastShown_ = time;
        const double seconds = std::chrono::duration<double>(time - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
        std::fprintf(terminal_, "\r\x1b[K%zu/%zu pictures, %.1f/s", done, total_, rate);
        std::fflush(terminal_);
        visible_ = true;
    }
    // Clears the line so that other text can take its place.
    void Hide() {
        if (!visible_) return;
        std::fputs("\r\x1b[K", terminal_);
        std::fflush(terminal_);
        visible_ = false;
    }

  private:
    std::FILE* terminal_;
    std::size_t total_;
    bool shown_;
    bool visible_ = false;
    Clock::time_point start_;
    Clock::time_point lastShown_{};
};

// Holds the calling worker, the `worker`-th of `workers`, to its share of the cores the process
// may use: every workers-th of them. The core sizes its helper threads by the cores the calling
// thread may use, so with a worker a core each a picture is measured on its worker's thread
// alone: the helpers' shared work costs more processor time than it saves when every core has a
// picture of its own. The results are the same either way.
void KeepToShareOfCores(std::size_t worker, std::size_t workers) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cores.push_back(cpu);
    if (cores.empty()) return;
    cpu_set_t share;
    CPU_ZERO(&share);
    for (std::size_t i = worker % cores.size(); i < cores.size(); i += workers)
        CPU_SET(cores[i], &share);
    // A worker that cannot be held runs on every core, as a single worker does.
    pthread_setaffinity_np(pthread_self(), sizeof share, &share);
}

}  // namespace

BatchResult RunBatch(const std::vector<std::string>& files, int jobs,
                     const MeasureFunction& measure, const std::string& header,
                     ReportOutput& output, std::FILE* errors, bool progress,
                     const std::atomic<bool>& interrupted) {
    BatchResult result;
    Slots slots(files.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    const auto workers = static_cast<std::size_t>(
        std::clamp<std::int64_t>(jobs, 1, static_cast<std::int64_t>(files.size())));
    const auto work = [&](std::size_t worker) {
        if (workers > 1) KeepToShareOfCores(worker, workers);
        for (;;) {
            if (stop.load() || interrupted.load()) return;
            const std::size_t index = next.fetch_add(1);
            if (index >= files.size()) return;
            SlotStream records(slots, index);
            std::string errorLine;
            try {
                errorLine = measure(files[index], records);
            } catch (const Interrupted&) {
                return;
            }
            slots.Finish(index, std::move(errorLine));
        }
    };
    std::vector<std::thread> threads;
    try {
        for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work, i);
    } catch (const std::system_error&) {
        // Fewer threads than asked for; with none at all the pictures are measured here first,
        // every picture's records kept until they are written below.
        if (threads.empty()) {
            slots.KeepEverything();
            work(0);
        }
    }

    ProgressLine line(errors, files.size(), progress && files.size() > 1);
    const auto finish = [&](int status) {
        stop = true;
        slots.Stop();
        for (std::thread& thread : threads) thread.join();
        line.Hide();
        result.status = std::max(result.status, status);
        return result;
    };
    const auto put = [&](const std::string& text) {
        if (text.empty()) return true;
        line.Hide();
        switch (output.Write(text)) {
            case ReportOutput::Result::ClosedPipe:
                result.closedPipe = true;
                return false;
            case ReportOutput::Result::Failed:
                std::fprintf(errors, "wirolit-measure: %s\n", output.FailureMessage().c_str());
                result.status = kOutputFailed;
                return false;
            case ReportOutput::Result::Written:
                break;
        }
        return true;
    };

    if (!put(header)) return finish(result.status);
    for (std::size_t index = 0; index < files.size();) {
        if (interrupted.load()) return finish(kInterrupted);
        std::optional<Slots::Taken> taken = slots.Take(index, std::chrono::milliseconds(100));
        if (!taken) {
            line.Show(index, false);
            continue;
        }
        for (const std::string& records : taken->records)
            if (!put(records)) return finish(result.status);
        if (!taken->done) continue;
        if (!taken->errorLine.empty()) {
            line.Hide();
            std::fputs(taken->errorLine.c_str(), errors);
            result.status = std::max(result.status, kSomeFailed);
        }
        ++index;
        line.Show(index, index == files.size());
    }
    return finish(result.status);
}

}  // namespace wirolit::cli
