// The pool of threads the model runs of a fit share out: every item once,
// each with its thread's own state, and a stop of an item reaches the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pool.hpp"

namespace {

TEST(ThreadPool, RunsEveryItemOnceOnItsThreads) {
    for (int threads : {1, 2, 8}) {
        ThreadPool pool(threads);
        EXPECT_EQ(threads, pool.size());
        for (int count : {0, 1, 3, 100}) {
            std::vector<std::atomic<int>> times(count);
            std::atomic<bool> slot_ok{true};
            pool.run(count, [&](int item, int slot) {
                ++times[item];
                if (slot < 0 || slot >= threads) slot_ok = false;
            });
            for (int k = 0; k < count; ++k) EXPECT_EQ(1, times[k]) << threads << " " << k;
            EXPECT_TRUE(slot_ok);
        }
    }
}

TEST(ThreadPool, RethrowsTheFirstItemsStopAfterAllHaveEnded) {
    ThreadPool pool(4);
    std::atomic<int> ended{0};
    try {
        pool.run(50, [&](int item, int) {
            ++ended;
            if (item == 31 || item == 7) throw std::runtime_error("item " + std::to_string(item));
        });
        FAIL() << "no stop";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("item 7", e.what());
    }
    EXPECT_EQ(50, ended);
    // The pool runs on after a stop.
    std::atomic<int> again{0};
    pool.run(5, [&](int, int) { ++again; });
    EXPECT_EQ(5, again);
}

// Runs inside the items of a run (the starts of a fit, each with its
// batches): every inner item once, on a slot of the pool, and never two
// items at once on one slot; an inner item's stop reaches its own run.
TEST(ThreadPool, RunsInsideItemsShareTheThreadsSlotBySlot) {
    for (int threads : {1, 3, 8}) {
        ThreadPool pool(threads);
        const int outer = 6, inner = 7;
        std::vector<std::atomic<int>> times(outer * inner), busy(threads);
        std::atomic<bool> apart{true}, stops{true};
        pool.run(outer, [&](int o, int) {
            for (int batch = 0; batch < 20; ++batch) {
                pool.run(inner, [&](int i, int slot) {
                    if (busy[slot].exchange(1) != 0) apart = false;
                    if (batch == 0) ++times[o * inner + i];
                    std::this_thread::yield();
                    busy[slot] = 0;
                });
            }
            try {
                pool.run(3, [&](int i, int) {
                    if (i == 1) throw std::runtime_error(std::to_string(o));
                });
                stops = false;
            } catch (const std::runtime_error& e) {
                if (e.what() != std::to_string(o)) stops = false;
            }
        });
        for (int k = 0; k < outer * inner; ++k) EXPECT_EQ(1, times[k]) << threads << " " << k;
        EXPECT_TRUE(apart) << threads;
        EXPECT_TRUE(stops) << threads;
    }
}

TEST(StatePool, EachThreadWorksOnItsOwnState) {
    struct Tally {
        int slot = 0;
        long items = 0;
    };
    StatePool<Tally> pool(3, [](int slot) {
        auto t = std::make_unique<Tally>();
        t->slot = slot;
        return t;
    });
    for (int round = 0; round < 10; ++round) pool.run(40, [](Tally& t, int) { ++t.items; });
    long total = 0;
    for (int s = 0; s < pool.size(); ++s) {
        EXPECT_EQ(s, pool.state(s).slot);
        total += pool.state(s).items;
    }
    EXPECT_EQ(400, total);
}

TEST(StatePool, MakesAndVisitsEveryStateOnce) {
    struct Slot {
        int slot = 0;
        int visits = 0;
    };
    std::atomic<int> made{0};
    StatePool<Slot> pool(4, [&](int slot) {
        ++made;
        auto s = std::make_unique<Slot>();
        s->slot = slot;
        return s;
    });
    EXPECT_EQ(4, made.load());
    for (int round = 0; round < 3; ++round) pool.each_state([](Slot& s) { ++s.visits; });
    for (int s = 0; s < pool.size(); ++s) {
        EXPECT_EQ(s, pool.state(s).slot);
        EXPECT_EQ(3, pool.state(s).visits);
    }
}

TEST(StatePool, RethrowsTheFirstSlotsFailureToMakeItsState) {
    const auto make = [](int slot) -> std::unique_ptr<int> {
        if (slot >= 1) throw std::runtime_error("slot " + std::to_string(slot));
        return std::make_unique<int>(slot);
    };
    try {
        StatePool<int> pool(3, make);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("slot 1", e.what());
    }
}

}  // namespace
