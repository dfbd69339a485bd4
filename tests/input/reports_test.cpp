// Every fatal input report that the parameter and flow readers raise: one
// row per fault, with the console text expected (produced with the same
// layouts by tests/tools/input_reports.f90 and committed in data/reports).
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace {

using namespace input_test;

enum class Notice { Free, Error2 };

struct Row {
    const char* name;
    ParamFile param;
    std::string flow = STEADY_FLOW;
    Notice notice = Notice::Free;
    const ModelLimits* limits = &TAVO_LIMITS;
};

const std::string REACH1 = "    4       40.0          1.0          2.0       1.0E-4\n";
const std::string REACH2 = "    2       30.0          0.5          1.5       2.0E-4\n";

std::string unsteady_head(const std::string& locations) { return "1.0\n" + locations; }

// Set 1 of three flow locations, one solute: every field 13 columns wide.
const std::string SET3 =
    "0.0          0.0          0.0\n"
    "1.0          1.0          1.0\n"
    "1.0          1.0          1.0\n"
    "0.0          0.0          0.0\n";

const Row rows[] = {
    // error: a count above its limit
    {"too_many_reaches", {.reaches = " 1001\n"}},
    {"too_many_segments",
     {.reaches = "    2\n30000       40.0          1.0          2.0       1.0E-4\n"
                 "30000       30.0          0.5          1.5       2.0E-4\n"}},
    {"too_many_prints", {.prints = " 1001    1\n"}},
    {"too_many_solutes", {.solutes = "    4    0    0\n"}},
    {"tavofit_two_solutes", {.solutes = "    2    0    0\n"}, STEADY_FLOW, Notice::Free,
     &TAVOFIT_LIMITS},
    {"too_many_bounds", {.bounds = "20001    1\n"}},
    {"too_many_flowlocs", {}, unsteady_head(" 1001\n")},
    // error2: a value or an ordering that cannot be used
    {"zero_storage_area",
     {.reaches = "    2\n    4       40.0          1.0          0.0       1.0E-4\n" + REACH2},
     STEADY_FLOW, Notice::Error2},
    {"print_beyond_stream", {.prints = "    1    1\n70.0\n"}, STEADY_FLOW, Notice::Error2},
    {"flow_not_ascending", {}, unsteady_head("    3\n0.0\n80.0\n40.0\n"), Notice::Error2},
    {"first_flowloc_not_xstart", {},
     unsteady_head("    3\n1.0\n40.0\n70.0\n" + SET3),
     Notice::Error2},
    {"last_flowloc_short", {},
     unsteady_head("    3\n0.0\n40.0\n60.0\n" + SET3),
     Notice::Error2},
    {"ibound3_last_time_short", {.bounds = "    2    3\n0.0          1.0\n3.0          0.0\n"},
     STEADY_FLOW, Notice::Error2},
    // error3: an option outside its set
    {"prtopt_3", {.prtopt = "    3"}},
    {"iopt_2", {.prints = "    3    2\n5.0\n22.0\n60.0\n"}},
    {"ibound_4", {.bounds = "    2    4\n0.0          1.0\n5.0          0.0\n"}},
    {"idecay_2", {.solutes = "    1    2    0\n"}},
    {"isorb_minus1", {.solutes = "    1    0   -1\n"}},
    // the faults that have no numbered report: fatal_input with a message of their own
    {"no_reach", {.reaches = "    0\n"}},
    {"reach_without_segment",
     {.reaches = "    2\n" + REACH1 + "    0       30.0          0.5          1.5       2.0E-4\n"}},
    {"reach_length_zero",
     {.reaches = "    2\n" + REACH1 + "    2        0.0          0.5          1.5       2.0E-4\n"}},
    {"single_segment", {.reaches = "    1\n    1       40.0          1.0          2.0       1.0E-4\n"}},
    {"no_solute", {.solutes = "    0    0    0\n"}},
    {"no_condition", {.bounds = "    0    1\n"}},
    // one flow location is read with its set, then fails the check of the last location
    {"one_flowloc", {}, unsteady_head("    1\n0.0\n0.0\n1.0\n1.0\n0.0\n"), Notice::Error2},
    {"no_flowloc", {}, unsteady_head("    0\n")},
    {"flowlocs_past_line", {}, unsteady_head("   39\n")},
    {"flux_zero_qstart", {.bounds = "    1    2\n0.0          1.0\n"},
     "0.0\n0.0\n"
     "0.01         0.0          3.0          0.0\n"
     "0.0          0.0          2.5          1.0\n"},
    // hostile values that would reach the solver as non-finite numbers
    {"flux_subnormal_qstart", {.bounds = "    1    2\n0.0          1.0\n"},
     "0.0\n1.0E-320\n"
     "0.01         0.0          3.0          0.0\n"
     "0.0          0.0          2.5          1.0\n"},
    {"negative_prints", {.prints = "   -1    1\n"}},
    {"segment_flow_overflows", {},
     "0.0\n1.0E308\n"
     "1.0E308      0.0          3.0          0.0\n"
     "0.0          0.0          2.5          1.0\n"},
    {"tfinal_never", {.tfinal = "9.99E101"}},
    {"tstart_before_never", {.tstart = "-1.0E102"}},
    {"ustime_never", {.bounds = "    2    1\n0.0          1.0\n1.0E102      0.0\n"}},
    {"segment_length_tiny",
     {.reaches = "    2\n    4     1.0E-300          1.0          2.0       1.0E-4\n" + REACH2}},
    {"centres_not_increasing", {.xstart = "1.0E20"}},
    {"zero_area_steady", {},
     "0.0\n1.0\n"
     "0.01         0.0          0.0          0.0\n"
     "0.0          0.0          2.5          1.0\n"},
    {"negative_area_unsteady", {},
     unsteady_head("    3\n0.0\n40.0\n70.0\n"
                   "0.0          0.0          0.0\n"
                   "1.0          1.0          1.0\n"
                   "1.0          -1.0         1.0\n"
                   "0.0          0.0          0.0\n")},
    {"nstep_out_of_range", {.pstep = "1.0E10", .tstep = "1.0"}},
    {"ibound3_not_ascending",
     {.bounds = "    4    3\n"
                "0.0          1.0\n"
                "2.0          0.5\n"
                "2.0          0.0\n"
                "5.0          0.0\n"}},
};

class Report : public ::testing::TestWithParam<Row> {};

TEST_P(Report, StopsWithMessageOnConsoleAndInEcho) {
    const Row& row = GetParam();
    Files files(*row.limits);
    files.param(row.param.text());
    files.flow(row.flow);

    bool stopped = false;
    try {
        input(*files);
        // The flow set-up (placement or water balance) follows the whole parameter file.
        if (files->QSTEP != 0.0) qweights(*files);
        else flowinit(*files);
    } catch (const FatalInputStop&) {
        stopped = true;
    }
    ASSERT_TRUE(stopped) << "the run went on";

    const std::string expected = data_file(std::string("reports/") + row.name + ".txt");
    EXPECT_EQ(expected, files.console.str());

    // The echo file ends with the message alone; the notice is for the console.
    const std::string notice = row.notice == Notice::Free
        ? "   **** Fatal Input Error, See file echo.out ****\n"
        : "  **** Fatal Input Error, See file echo.out ****\n\n\n";
    ASSERT_TRUE(expected.ends_with(notice));
    const std::string message = expected.substr(0, expected.size() - notice.size());
    const std::string echo = files.echo.str();
    EXPECT_TRUE(echo.ends_with(message)) << "echo.out ends:\n"
                                         << echo.substr(echo.size() > 600 ? echo.size() - 600 : 0);
}

INSTANTIATE_TEST_SUITE_P(Readers, Report, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

// A numbered report given the wrong number of values would print half a
// report, or the layout twice; it is refused before anything is written.
TEST(Error2, RefusesTheWrongNumberOfValues) {
    input_test::Files files;
    EXPECT_THROW(error2(*files, ValueCode::StorageArea, 1.0, 2.0), std::logic_error);
    EXPECT_THROW(error2(*files, ValueCode::PrintLocation, 1.0), std::logic_error);
    EXPECT_EQ("", files.console.str());
    EXPECT_EQ("", files.echo.str());
}

}  // namespace
