// The solver writes its records inside the time loop, where nothing may be
// allocated: a write of numbers to a stream allocates nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <streambuf>
#include <vector>

#include "support/alloc_count.hpp"
#include "fortio/write.hpp"

namespace {

class CountingBuf : public std::streambuf {
public:
    std::size_t count = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<std::size_t>(n);
        return n;
    }
    int_type overflow(int_type c) override {
        ++count;
        return c;
    }
};

TEST(WriteAllocation, NumericRecordsAllocateNothing) {
    static const fortio::Layout record("(1P70E14.6)");
    static const fortio::Layout listing("(10X,I5,2X,5(3X,1PE9.3),F12.3,G14.7,' text')");
    std::vector<double> v(2000, 1.0 / 3.0);
    CountingBuf buf;
    std::ostream os(&buf);
    long before = support::allocations();
    fortio::write(os, record, 2.5, std::span<const double>(v));
    fortio::write(os, listing, 7, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0);
    long after = support::allocations();
    EXPECT_EQ(after - before, 0);
    EXPECT_EQ(buf.count, 2001u * 14 + 29 + 10 + 5 + 2 + 5 * 12 + 12 + 14 + 5 + 1);
}

}  // namespace
