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

#include "cli/report.h"

namespace wirolit::cli {

namespace {

using Clock = std::chrono::steady_clock;

struct Done {
    std::string record;
    std::string errorLine;  // empty when the picture was measured
};

// The records in the order of the pictures, filled by the workers as they finish.
class Slots {
  public:
    explicit Slots(std::size_t count) : done_(count) {}

    void Put(std::size_t index, Done done) {
        {
            const std::lock_guard lock(mutex_);
            done_[index] = std::move(done);
        }
        ready_.notify_all();
    }
    // The record of `index` once it is there, or none when `wait` passed first.
    std::optional<Done> Take(std::size_t index, Clock::duration wait) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, wait, [&] { return done_[index].has_value(); }))
            return std::nullopt;
        std::optional<Done> taken = std::move(done_[index]);
        done_[index].reset();
        return taken;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::optional<Done>> done_;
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
                     const MeasureFunction& measure,
                     const std::function<std::string(const Measurement&)>& format,
                     const std::string& header, ReportOutput& output, std::FILE* errors,
                     bool progress, const std::atomic<bool>& interrupted) {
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
            Done done;
            const Measurement record = measure(files[index]);
            done.record = format(record);
            if (!record.ok)
                done.errorLine = "wirolit-measure: " + record.file + ": " + record.error + "\n";
            slots.Put(index, std::move(done));
        }
    };
    std::vector<std::thread> threads;
    try {
        for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work, i);
    } catch (const std::system_error&) {
        // Fewer threads than asked for; with none at all the pictures are measured here first.
        if (threads.empty()) work(0);
    }

    ProgressLine line(errors, files.size(), progress && files.size() > 1);
    const auto finish = [&](int status) {
        stop = true;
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
        std::optional<Done> done = slots.Take(index, std::chrono::milliseconds(100));
        if (!done) {
            line.Show(index, false);
            continue;
        }
        if (!put(done->record)) return finish(result.status);
        if (!done->errorLine.empty()) {
            line.Hide();
            std::fputs(done->errorLine.c_str(), errors);
            result.status = std::max(result.status, kSomeFailed);
        }
        ++index;
        line.Show(index, index == files.size());
    }
    return finish(result.status);
}

}  // namespace wirolit::cli
