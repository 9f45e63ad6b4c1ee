// The helper threads that share a picture's rows.
#include "convert/parallel.hpp"

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace convert {

namespace {

constexpr unsigned MOST_THREADS = 8;  // the calling one included
std::atomic<unsigned> most_threads{MOST_THREADS};

// The processors this process may run on: the machine's, or fewer where its affinity holds
// it to some (a container's share, a benchmark pinned to one). More threads than those would
// only take turns, each turn a switch.
unsigned Processors() {
    unsigned processors = std::thread::hardware_concurrency();
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        processors = std::min(processors ? processors : ~0u, static_cast<unsigned>(CPU_COUNT(&set)));
    return processors;
}

class Helpers {
public:
    Helpers() {
        const unsigned threads = std::max(MostThreads(), 1u);
        for (unsigned t = 1; t < threads; ++t) threads_.emplace_back([this] { Serve(); });
    }
    ~Helpers() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        threads_.clear();  // joins them
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

    void Run(int count, const std::function<void(int)>& task) {
        if (threads_.empty() || count <= 1 || calling_.test_and_set()) {
            for (int i = 0; i < count; ++i) task(i);
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            task_ = &task;
            count_ = count;
            next_.store(0);
            open_ = true;
            ++call_;
        }
        wake_.notify_all();
        Take(task, count);
        {
            // Every index is handed out: a helper that wakes from now on has nothing to do,
            // and those at work are waited for.
            std::unique_lock lock(mutex_);
            open_ = false;
            done_.wait(lock, [this] { return working_ == 0; });
            task_ = nullptr;
        }
        calling_.clear();
    }

private:
    void Take(const std::function<void(int)>& task, int count) {
        for (int i; (i = next_.fetch_add(1)) < count;) task(i);
    }

    void Serve() {
        uint64_t served = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || call_ != served; });
            if (stopping_) return;
            served = call_;
            if (!open_) continue;
            const std::function<void(int)>& task = *task_;
            const int count = count_;
            ++working_;
            lock.unlock();
            Take(task, count);
            lock.lock();
            if (--working_ == 0) done_.notify_one();
        }
    }

    std::atomic_flag calling_;  // set for the whole of one call
    std::mutex mutex_;          // guards what follows, but next_
    std::condition_variable wake_, done_;
    const std::function<void(int)>* task_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    bool open_ = false;  // the current call has indices to hand out
    int working_ = 0;    // helpers at work on it
    uint64_t call_ = 0;
    bool stopping_ = false;
    std::vector<std::jthread> threads_;
};

}  // namespace

void SetMostThreads(unsigned threads) { most_threads = std::min(threads, MOST_THREADS); }

unsigned MostThreads() {
    static const unsigned processors = std::max(Processors(), 1u);
    return std::min(most_threads.load(), processors);
}

void ForEachIndex(int count, const std::function<void(int)>& task) {
    static Helpers helpers;
    helpers.Run(count, task);
}

}  // namespace convert
