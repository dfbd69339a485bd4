// The pool of threads the model runs of a fit share out: every item once,
// each with its thread's own state, and a stop of an item reaches the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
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

}  // namespace
