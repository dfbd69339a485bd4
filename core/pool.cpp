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

namespace {

// The item the current thread is running, if any: of which pool, on which
// slot, and the depth a run made inside it has.
struct Running {
    const void* pool = nullptr;
    int slot = 0;
    int depth = 0;
};
thread_local Running running;

}  // namespace

ThreadPool::ThreadPool(int threads) {
    for (int s = 1; s < threads; ++s) workers_.emplace_back([this, s] { worker(s); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_) t.join();
}

// Items are claimed in order from the job's counter until none is left; a
// thread that comes after the last was claimed finds nothing to do, and the
// job's work is never called once its run has ended.
void ThreadPool::drain(Job& job, int slot) {
    const Running outer = running;
    running = {this, slot, job.depth + 1};
    for (;;) {
        const int item = job.next.fetch_add(1);
        if (item >= job.count) break;
        try {
            (*job.work)(item, slot);
        } catch (...) {
            job.errors[item] = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (++job.done == job.count) changed_.notify_all();
    }
    running = outer;
}

template <class Done>
void ThreadPool::help(std::unique_lock<std::mutex>& lock, int slot, int depth, Done&& done) {
    for (;;) {
        if (done()) return;
        std::shared_ptr<Job> job;
        for (const std::shared_ptr<Job>& j : open_)
            if (j->depth >= depth && j->next.load() < j->count) {
                job = j;
                break;
            }
        if (!job) {
            ++waiting_;
            changed_.wait(lock);
            --waiting_;
            continue;
        }
        lock.unlock();
        drain(*job, slot);
        lock.lock();
    }
}

void ThreadPool::worker(int slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    help(lock, slot, 0, [&] { return stop_; });
}

void ThreadPool::run(int count, const std::function<void(int, int)>& work) {
    if (count <= 0) return;
    // A run inside an item of this pool works on the slot of that item's thread.
    const bool inside = running.pool == this;
    const int slot = inside ? running.slot : 0, depth = inside ? running.depth : 0;
    if (workers_.empty() || count == 1) {
        for (int item = 0; item < count; ++item) work(item, slot);
        return;
    }
    auto job = std::make_shared<Job>();
    job->work = &work;
    job->count = count;
    job->depth = depth;
    job->errors.assign(count, nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_.push_back(job);
    }
    changed_.notify_all();
    drain(*job, slot);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        help(lock, slot, depth, [&] { return job->done == count; });
        open_.erase(std::find(open_.begin(), open_.end(), job));
    }
    for (const std::exception_ptr& e : job->errors)
        if (e) std::rethrow_exception(e);
}
