// The progress line allocates nothing while it counts and redraws, so the
// time loop it sits in stays free of allocations.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/alloc_count.hpp"
#include "cli.hpp"

namespace {

TEST(Progress, AllocatesNothingWhileCountingAndRedrawing) {
    std::FILE* sink = std::tmpfile();
    cli::Progress progress(true, sink, 1, std::chrono::nanoseconds(0));
    double time = 0;
    const long before = support::allocations();
    for (int k = 0; k < 1000; ++k) {
        time += 0.001;
        progress.tick(1, [&](char* text, std::size_t size) {
            std::snprintf(text, size, "tavo: simulated time %.6g of %.6g hours", time, 1.0);
        });
    }
    progress.clear();
    EXPECT_EQ(support::allocations() - before, 0);
    EXPECT_EQ(progress.redraws(), 1000);
    std::fclose(sink);
}

}  // namespace
