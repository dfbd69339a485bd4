#include "pool.hpp"

#include <algorithm>

#ifdef __linux__
#include <sched.h>
#endif

int available_cores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

ThreadPool::ThreadPool(int threads) {
    for (int s = 1; s < threads; ++s) workers_.emplace_back([this, s] { worker(s); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

// Items are claimed in order from the job's counter until none is left; a
// thread that wakes after the last was claimed finds nothing to do.
void ThreadPool::drain(Job& job, int slot) {
    for (;;) {
        const int item = job.next.fetch_add(1);
        if (item >= job.count) return;
        try {
            (*job.work)(item, slot);
        } catch (...) {
            job.errors[item] = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (++job.done == job.count) finished_.notify_all();
    }
}

void ThreadPool::worker(int slot) {
    unsigned seen = 0;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            job = job_;
        }
        drain(*job, slot);
    }
}

void ThreadPool::run(int count, const std::function<void(int, int)>& work) {
    if (count <= 0) return;
    if (workers_.empty() || count == 1) {
        for (int item = 0; item < count; ++item) work(item, 0);
        return;
    }
    auto job = std::make_shared<Job>();
    job->work = &work;
    job->count = count;
    job->errors.assign(count, nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        ++generation_;
    }
    wake_.notify_all();
    drain(*job, 0);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The job stays the pool's until the next: a thread that wakes
        // only now finds every item claimed and its work never called.
        finished_.wait(lock, [&] { return job->done == count; });
    }
    for (const std::exception_ptr& e : job->errors)
        if (e) std::rethrow_exception(e);
}
