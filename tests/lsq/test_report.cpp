// The engine report, line by line, for engine results whose every printed
// value is known: the expected text was written through the same layouts by
// a Fortran compiler from the same numbers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lsq/report.hpp"
#include "report_cases.hpp"
#include "support/files.hpp"

namespace {

using support::lines_of;
using support::read_file;

// Compares line by line, so that a failure names the first lines that differ.
void expect_same_lines(const std::string& got, const std::string& want) {
    const auto g = lines_of(got), w = lines_of(want);
    const std::size_t n = std::min(g.size(), w.size());
    int shown = 0;
    for (std::size_t i = 0; i < n && shown < 5; ++i)
        if (g[i] != w[i]) {
            ++shown;
            ADD_FAILURE() << "line " << i + 1 << "\n got: [" << g[i] << "]\nwant: [" << w[i] << "]";
        }
    EXPECT_EQ(g.size(), w.size()) << "number of lines";
    EXPECT_EQ(got, want);  // the line ends too
}

class ReportCase : public testing::TestWithParam<report_cases::Case> {};

TEST_P(ReportCase, EveryLineAsTheLayoutsWriteIt) {
    const report_cases::Case& c = GetParam();
    const report_cases::Record rec = c.make();
    std::ostringstream os;
    lsq::write_report(os, rec.problem(), rec.fit, lsq::Switches(c.nprt));
    expect_same_lines(os.str(),
                      read_file(std::string(TEST_DATA_DIR "/report/") + c.name + ".txt"));
}

INSTANTIATE_TEST_SUITE_P(Report, ReportCase, testing::ValuesIn(report_cases::cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
