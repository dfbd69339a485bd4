// The progress line allocates nothing while it counts and redraws, so the
// time loop it sits in stays free of allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "cli.hpp"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(Progress, AllocatesNothingWhileCountingAndRedrawing) {
    std::FILE* sink = std::tmpfile();
    cli::Progress progress(true, sink, 1, std::chrono::nanoseconds(0));
    double time = 0;
    const long before = allocations;
    for (int k = 0; k < 1000; ++k) {
        time += 0.001;
        progress.tick(1, [&](char* text, std::size_t size) {
            std::snprintf(text, size, "tavo: simulated time %.6g of %.6g hours", time, 1.0);
        });
    }
    progress.clear();
    EXPECT_EQ(allocations - before, 0);
    EXPECT_EQ(progress.redraws(), 1000);
    std::fclose(sink);
}

}  // namespace
