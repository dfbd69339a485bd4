// The time loop allocates nothing: steps, flow changes (a set read from the
// flow file, interpolated and refactorised), boundary interpolation and the
// output records all work in the arrays sized at the start of the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/alloc_count.hpp"
#include "support/files.hpp"
#include "output/output.hpp"
#include "stream.hpp"

namespace {

namespace fs = std::filesystem;

TEST(TimeLoop, AllocatesNothing) {
    const support::TempDir tmp("tavo-alloc");
    const fs::path& dir = tmp.path();
    const fs::path flow = dir / "flow.inp";
    {
        std::ofstream f(flow);
        for (int set = 0; set < 12; ++set) {
            const double q = 1.0 + 0.1 * set;
            char buf[128];
            std::snprintf(buf, sizeof buf, "%13.6f%13.6f\n%13.6f%13.6f\n%13.6f%13.6f\n%13.6f%13.6f\n",
                          0.001, 0.001, q, q + 0.05, 1.0, 1.2, 2.0, 2.0);
            f << buf;
        }
    }

    testing_stream::Stream s;
    RunState& rs = *s;
    testing_stream::build(rs, {{.nseg = 30, .alpha = 1e-4}, {.nseg = 20, .dx = 5.0, .alpha = 2e-4}},
                          1.0, 1.0, 0.1);
    rs.IDECAY = 1;
    rs.ISORB = 1;
    rs.PRTOPT = 2;
    for (int i = 1; i <= rs.NSEG; ++i) {
        rs.lambda(i, 1) = 1e-5;
        rs.lamhat(i, 1) = 1e-4;
        rs.kd(i, 1) = 0.5;
        rs.rholam(i, 1) = 0.2;
    }
    testing_stream::boundary(rs, 3, {{0.0, 1.0}, {0.5, 4.0}, {2.0, 0.0}});
    testing_stream::unsteady_flow(rs, flow.string(), 0.25);
    testing_stream::setup(rs);

    rs.NPRINT = 3;
    for (int g = 1; g <= 3; ++g) {
        rs.prtseg(g) = 10 * g;
        rs.prtwt(g) = 0.5;
    }
    // Misaligned flow changes write their warning to echo.out: a file here,
    // as in a run, rather than the string the fixture collects.
    std::filebuf echo;
    echo.open(dir / "echo.out", std::ios::out);
    rs.units.echo.std::ostream::rdbuf(&echo);
    rs.units.echo << "set-up has written here before the time loop\n";
    rs.units.out[0].open(dir / "c.out");
    rs.units.sorbout[0].open(dir / "s.out");

    // One interval first: streams and buffers take their sizes.
    dynamic(rs, rs.NSEG);
    output(rs, 1, rs.work.work1, rs.work.work2);

    const long before = support::allocations();
    // 2 hours: seven flow changes, every other one misaligned, and the
    // boundary interpolated at every step
    for (int k = 0; k < 20; ++k) {
        dynamic(rs, rs.NSEG);
        output(rs, 1, rs.work.work1, rs.work.work2);
    }
    const long during = support::allocations() - before;
    EXPECT_GT(rs.q(1), 1.7);  // the flow sets were read
    EXPECT_EQ(during, 0);
    rs.units.echo.std::ostream::rdbuf(s.echo.rdbuf());
    echo.close();
    EXPECT_GT(fs::file_size(dir / "echo.out"), 100u);  // the warnings were written

    rs.units.out[0].close();
    rs.units.sorbout[0].close();
    rs.units.flow.stream.close();
}

}  // namespace
