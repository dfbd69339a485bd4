// A run takes memory for its study, not for the limits of the program: the
// peak resident size of tavo over a study of 10 segments.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.hpp"
#include "support/run.hpp"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

TEST(Memory, TenSegmentRunStaysUnderFiveMegabytes) {
    // The sanitizers' shadow memory is no part of the run's.
    if (sanitized) GTEST_SKIP() << "resident size of a sanitized build";
    const fs::path src = fs::path(TEST_CASES_DIR) / "solver-conservative";
    const fs::path work = support::make_temp_dir("tavo-memory");
    for (const char* name : {"control.inp", "params.inp", "flow.inp"}) fs::copy(src / name, work / name);
    const support::RunResult run = support::run_in(TAVO_BIN, work);
    EXPECT_EQ(0, run.status) << run.console;
    EXPECT_GT(run.peak_kb, 0);
    EXPECT_LT(run.peak_kb, 5 * 1024) << "peak resident size [KiB]";
    fs::remove_all(work);
}

}  // namespace
