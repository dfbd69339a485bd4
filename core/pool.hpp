#pragma once
// Threads for work whose items are independent of each other, each thread
// with a state of its own: the model evaluations of a fit (tavofit's model
// copies), the members of an ensemble (many parameter sets of one study).
// Results must not depend on the number of threads or on which thread took
// an item: an item reads only its own inputs and writes only its own
// outputs and the state of its thread.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The cores this process may run on (at least 1).
int available_cores();

// `threads` threads, the caller's among them: run(count, work) calls
// work(item, slot) once for each item 0..count-1 and returns when all are
// done; `slot` (0 = the calling thread, 1..threads-1 the pool's own) names
// the thread that took the item. The first item's exception, by item
// number, is rethrown once every item has ended.
//
// One thread outside the pool calls run; an item may call run again (a run
// inside a run: the fits of several starts, each serving its own batches).
// The thread that calls run works on the items of its run, then, while
// others finish them, on those of the runs at the same depth or deeper (so
// that a thread waiting for its batch helps another start's batch, not start
// a whole start); the pool's own threads take any run's items, the oldest
// run first. An item always runs with the slot of the thread that took it.
class ThreadPool {
public:
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return static_cast<int>(workers_.size()) + 1; }
    void run(int count, const std::function<void(int item, int slot)>& work);
    // The threads waiting for work at this moment (the pool's own and those
    // whose run waits for others to finish its items): a hint for work that
    // is worth doing only on threads that would otherwise be idle.
    int idle() const { return waiting_.load(std::memory_order_relaxed); }

private:
    struct Job {
        const std::function<void(int, int)>* work = nullptr;
        int count = 0;
        int depth = 0;  // 0: a run from outside the pool; 1 + the depth of the item that made it
        std::atomic<int> next{0};
        int done = 0;  // under the pool's mutex
        std::vector<std::exception_ptr> errors;
    };
    void drain(Job& job, int slot);
    // Works on open runs of depth `depth` or deeper until done() (under the mutex).
    template <class Done>
    void help(std::unique_lock<std::mutex>& lock, int slot, int depth, Done&& done);
    void worker(int slot);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;  // a run opened or ended, or the pool stopping
    std::vector<std::shared_ptr<Job>> open_;  // the runs not ended, oldest first
    bool stop_ = false;
    std::atomic<int> waiting_{0};
};

// A pool whose every thread has a state of its own, made once by `make`
// (slot number in, state out) and kept between runs. The states are made
// side by side on the pool's threads (a state may be large to allocate and
// clear), so `make` must be safe to call from several threads at once; the
// first slot's exception, by slot number, is rethrown.
template <class State>
class StatePool {
public:
    StatePool(int threads, const std::function<std::unique_ptr<State>(int slot)>& make)
        : pool_(threads), states_(pool_.size()) {
        pool_.run(pool_.size(), [&](int slot, int) { states_[slot] = make(slot); });
    }
    int size() const { return pool_.size(); }
    int idle() const { return pool_.idle(); }
    State& state(int slot) { return *states_[slot]; }
    // work(state) for every slot's state once, side by side, whichever
    // thread takes it; from outside the pool's runs (no other work is using
    // the states meanwhile).
    template <class Work>
    void each_state(Work&& work) {
        pool_.run(size(), [&](int slot, int) { work(*states_[slot]); });
    }
    // work(state, item) for item = 0..count-1, each with the state of the
    // thread that takes it.
    template <class Work>
    void run(int count, Work&& work) {
        pool_.run(count, [&](int item, int slot) { work(*states_[slot], item); });
    }

private:
    ThreadPool pool_;
    std::vector<std::unique_ptr<State>> states_;
};
