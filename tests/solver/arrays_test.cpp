// Arrays on huge pages behave as ordinary arrays: zeroed at the start, their
// values kept through a move; large ones start on a cache line, each at its
// own offset from the huge-page boundary.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "arrays.hpp"

namespace {

constexpr std::size_t HUGE_PAGE = PageAllocator<double>::HUGE_PAGE;

TEST(Arrays, HugePagesHoldValuesLikeOrdinaryStorage) {
    struct Case {
        std::size_t n;
        bool aligned;  // large enough for huge pages (1 MB and more)
    };
    for (const Case c : {Case{10, false}, Case{HUGE_PAGE / 16, true}, Case{HUGE_PAGE / 8 + 3, true},
                         Case{3 * HUGE_PAGE / 8, true}}) {
        Array1<double> moved(c.n, Pages::huge);
        for (std::size_t i = 1; i <= c.n; ++i) EXPECT_EQ(moved(i), 0.0) << i;
        for (std::size_t i = 1; i <= c.n; ++i) moved(i) = 0.5 * static_cast<double>(i);
        Array1<double> x;
        x = std::move(moved);
        ASSERT_EQ(x.size(), c.n);
        for (std::size_t i = 1; i <= c.n; ++i) ASSERT_EQ(x(i), 0.5 * static_cast<double>(i)) << i;
        if (c.aligned) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(x.data()) % 64, 0u) << c.n;
        }
    }
    Array2<double> y(HUGE_PAGE / 16, 3, Pages::huge, 0), z(HUGE_PAGE / 16, 3, Pages::huge, 1);
    y(HUGE_PAGE / 16, 3) = 7.0;
    EXPECT_EQ(y.column(3)[HUGE_PAGE / 16 - 1], 7.0);
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(y.column(1)) % 4096,
              reinterpret_cast<std::uintptr_t>(z.column(1)) % 4096);
}

}  // namespace
