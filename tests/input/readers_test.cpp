// The values the readers derive from the parameter and flow files.
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace {

using namespace input_test;

// A steady reach line of no lateral flow and area 1.
const std::string AREA1 = "0.0          0.0          1.0\n";

// Reads the whole parameter file (and the flow file's head).
void read_all(Files& files, const ParamFile& p, const std::string& flow = STEADY_FLOW) {
    // Both files have to be open before input runs, because it goes on from the parameter file to
    // the head of the flow file. Opening also writes the text into the temporary directory of
    // `files`.
    files.param(p.text());
    files.flow(flow);
    input(*files);
}

// The control values stay text because the layout of the field is under test: a number without a
// point reads differently from one with it. `type` carries its leading blanks, since the echo sets
// it right-justified in 12 columns.
struct NstepCase {
    const char* name;
    const char* pstep;
    const char* tstep;
    int nstep;
    const char* type;  // the simulation type as echoed
};

// NSTEP is PSTEP / TSTEP rounded to the nearest integer and never below 1 in these cases: 2.5 /
// 1.0 gives 3, 0.1 / 0.4 = 0.25 would round to 0 but gives 1, and a negative quotient gives 1 too.
// TSTEP alone decides the type, with 1.0E-10 the smallest dynamic step shown. In the last case "2"
// reads as 0.00002, so the quotient by 1.0E-5 is 2.
const NstepCase nstep_cases[] = {
    {"quarter_steps", "1.0", "0.25", 4, "     Dynamic"},
    {"half_rounds_away_from_zero", "2.5", "1.0", 3, "     Dynamic"},
    {"shorter_than_half_a_step", "0.1", "0.4", 1, "     Dynamic"},
    {"negative_interval", "-2.5", "1.0", 1, "     Dynamic"},
    {"zero_step", "1.0", "0.0", 1, "Steady-State"},
    {"below_threshold_is_steady", "1.0E-11", "1.0E-11", 1, "Steady-State"},
    {"threshold_is_dynamic", "1.0E-10", "1.0E-10", 1, "     Dynamic"},
    // A steady-state run never uses NSTEP: a quotient past the integer range is let pass.
    {"steady_quotient_out_of_range", "1.0", "1.0E-11", 1, "Steady-State"},
    {"no_point_implies_decimals", "2", "1.0E-5", 2, "     Dynamic"},
};

class Nstep : public ::testing::TestWithParam<NstepCase> {};

// Only the two control fields change from case to case; the rest of the parameter file stays
// valid, so a failure points to the step arithmetic or to the echoed type.
TEST_P(Nstep, RoundedPrintIntervalInSteps) {
    const NstepCase& c = GetParam();
    Files files;
    ParamFile p;
    p.pstep = c.pstep;
    p.tstep = c.tstep;
    read_all(files, p);
    EXPECT_EQ(c.nstep, files->NSTEP);
    // The label before the type and the newline after it pin both ends of the field, so wrong
    // padding fails as well as a wrong word.
    EXPECT_NE(std::string::npos,
              files.echo.str().find(std::string("Simulation Type  [dynamic or steady-state]:  ") +
                                    c.type + "\n"));
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Control, Nstep, ::testing::ValuesIn(nstep_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A field read as D13.5 without a point takes its last five digits as decimals, and an exponent
// then applies to the result: "1E2" is 0.00001 x 100 = 0.001. A written point overrides this, so
// "1.0D1" is 10.
TEST(Input1, ImpliedDecimalsAndStartingTime) {
    Files files;
    ParamFile p;
    p.pstep = "1";         // D13.5 without a point: 0.00001
    p.tstart = "1.0D1";    // exponent with D
    p.tfinal = "24";       // 0.00024
    p.xstart = "1E2";      // 0.001
    p.dsbound = "   1 5.";  // blanks inside a number are ignored
    p.bounds = "    1    1\n2            1.0\n";  // the time reads as 0.00002
    read_all(files, p);
    EXPECT_DOUBLE_EQ(0.00001, files->PSTEP);
    EXPECT_DOUBLE_EQ(10.0, files->TSTART);
    // The simulation clock starts at TSTART, not at zero.
    EXPECT_DOUBLE_EQ(10.0, files->TIME);
    EXPECT_DOUBLE_EQ(0.00024, files->TFINAL);
    EXPECT_DOUBLE_EQ(0.001, files->XSTART);
    EXPECT_DOUBLE_EQ(15.0, files->DSBOUND);
    EXPECT_DOUBLE_EQ(0.00002, files->ustime(1));
}

// The option is read from the first five columns. They are blank here, which reads as 0, and the
// digit behind them is not seen. Zero is refused, and the message on the console shows the value
// as it was read.
TEST(Input1, PrintOptionDigitInColumn6ReadsAsZero) {
    Files files;
    ParamFile p;
    p.prtopt = "     1";
    files.param(p.text());
    files.flow(STEADY_FLOW);
    EXPECT_THROW(input(*files), FatalInputStop);
    EXPECT_NE(std::string::npos, files.console.str().find("(PRTOPT) :     0"));
}

TEST(Input2, ReachesToSegments) {
    Files files;
    ParamFile p;
    p.xstart = "5.0";
    p.reaches = "    2\n"
                "   10      100            2.0          3.0        4.0E-4\n"
                "    5       50            6.0          7.0        8.0E-4\n";
    // The flow file needs one line per reach, hence AREA1 twice for two reaches.
    read_all(files, p, "0.0\n1.0\n" + AREA1 + AREA1);
    const RunState& rs = *files;
    EXPECT_EQ(2, rs.NREACH);
    EXPECT_EQ(15, rs.NSEG);
    // endseg holds the running total of segments with a leading 0, so reach r covers endseg[r-1] +
    // 1 to endseg[r]: 1 to 10, then 11 to 15.
    EXPECT_EQ((std::vector<int>{0, 10, 15}), std::vector<int>(rs.endseg.begin(), rs.endseg.begin() + 3));
    for (int i = 1; i <= 10; ++i) {
        EXPECT_DOUBLE_EQ(10.0, rs.deltax(i));  // F13.0: 100 without a point is 100.0
        EXPECT_DOUBLE_EQ(2.0, rs.disp(i));
        EXPECT_DOUBLE_EQ(3.0, rs.area2(i));
        EXPECT_DOUBLE_EQ(4.0E-4, rs.alpha(i));
    }
    for (int i = 11; i <= 15; ++i) {
        // The length is the reach length over its number of segments, 50 / 5, so it equals that of
        // the first reach although the inputs differ.
        EXPECT_DOUBLE_EQ(10.0, rs.deltax(i));
        EXPECT_DOUBLE_EQ(6.0, rs.disp(i));
        EXPECT_DOUBLE_EQ(7.0, rs.area2(i));
        EXPECT_DOUBLE_EQ(8.0E-4, rs.alpha(i));
    }
    const std::string echo = files.echo.str();
    // The last two columns are the ends of the reach, counted from XSTART: 5 + 100 = 105, and the
    // next reach starts where this one stops.
    EXPECT_NE(std::string::npos,
              echo.find("              1       1      10       5.000         105.000\n"));
    EXPECT_NE(std::string::npos,
              echo.find("              2      11      15     105.000         155.000\n"));
    EXPECT_NE(std::string::npos, echo.find("Number of Spatial Segments    :   15\n"));
}

TEST(Input2, UnequalSplitEchoesThreeDecimals) {
    Files files;
    ParamFile p;
    p.reaches = "    1\n    3      100.0          1.0          1.0          0.0\n";
    // With segments of 33.333 the first centre is at 16.667, so this location lies upstream of it.
    // That moves the location with a warning but does not stop the reader.
    p.prints = "    1    1\n5.0\n";
    read_all(files, p, "0.0\n1.0\n" + AREA1);
    EXPECT_DOUBLE_EQ(100.0 / 3.0, files->deltax(2));
    EXPECT_NE(std::string::npos,
              files.echo.str().find("             1       3      100.000       33.333    1.00000E+00\n"));
}

TEST(Input3to5, ThreeSolutesDecayAndSorptionSoluteMajor) {
    Files files;
    ParamFile p;
    // The second and third numbers switch the decay and sorption blocks on. Each block then needs
    // one line per solute and reach, here 3 x 2 = 6.
    p.solutes = "    3    1    1\n";
    // solute by solute, reach by reach
    p.decay = "1.0E-4       2.0E-4\n1.1E-4       2.1E-4\n"
              "5            0.0\n1.3E-4       2.3E-4\n"
              "1.4E-4       2.4E-4\n1.5E-4       2.5E-4\n";
    // The columns are lamhat, lamhat2, the density that goes into rholam, kd and csback.
    p.sorption = "0.001        0.002        2000.        0.5          0.1\n"
                 "0.0          0.003        2000.        0.6          0.2\n"
                 "0.004        0.005        100.         0.7          0.3\n"
                 "0.006        0.007        10.          0.8          0.4\n"
                 "0.008        0.009        1.           0.9          0.5\n"
                 "0.010        0.011        0.5          1.0          0.6\n";
    // After lateral inflow, lateral outflow and area, each reach line carries one inflow
    // concentration per solute, so three solutes make six fields.
    const std::string flow = "0.0\n1.0\n"
                             "0.01         0.0          3.0          0.0          0.0          0.0\n"
                             "0.0          0.005        2.5          1.0          2.0          3.0\n";
    read_all(files, p, flow);
    const RunState& rs = *files;
    // reach 1 is segments 1-4, reach 2 segments 5-6
    EXPECT_DOUBLE_EQ(1.0E-4, rs.lambda(4, 1));
    // Values given per reach are copied to each of its segments. Segment 5 belongs to reach 2, so
    // it takes the second decay line of solute 1.
    EXPECT_DOUBLE_EQ(2.1E-4, rs.lambda2(5, 1));
    EXPECT_DOUBLE_EQ(0.00005, rs.lambda(1, 2));  // 5 without a point
    EXPECT_DOUBLE_EQ(2.3E-4, rs.lambda2(6, 2));
    EXPECT_DOUBLE_EQ(1.5E-4, rs.lambda(6, 3));
    EXPECT_DOUBLE_EQ(2.0, rs.rholam(3, 1));  // 0.001 x 2000
    EXPECT_DOUBLE_EQ(0.0, rs.rholam(6, 1));  // lamhat 0
    EXPECT_DOUBLE_EQ(0.003, rs.lamhat2(5, 1));
    EXPECT_DOUBLE_EQ(0.7, rs.kd(2, 2));
    EXPECT_DOUBLE_EQ(0.6, rs.csback(6, 3));
    // The last sorption line is solute 3 in reach 2: 0.010 x 0.5 = 0.005. With the solute and
    // reach loops exchanged, other lines would land in these elements.
    EXPECT_DOUBLE_EQ(0.005, rs.rholam(6, 3));
    EXPECT_DOUBLE_EQ(3.0, rs.clatin(6, 3));
    const std::string echo = files.echo.str();
    EXPECT_NE(std::string::npos, echo.find("              1       1.000E-04     2.000E-04\n"));
    EXPECT_NE(std::string::npos,
              echo.find("              1     1.000E-03   2.000E-03   2.000E+03   5.000E-01   1.000E-01\n"));
}

// With the decay flag at 0 the file has no decay lines, and the sorption lines follow the solute
// line directly. The decay arrays must still exist and hold zeros.
TEST(Input3, SorptionWithoutDecayLeavesDecayZero) {
    Files files;
    ParamFile p;
    p.solutes = "    1    0    1\n";
    p.sorption = "0.001        0.002        2000.        0.5          0.1\n"
                 "0.001        0.002        2000.        0.5          0.1\n";
    read_all(files, p);
    EXPECT_DOUBLE_EQ(0.0, files->lambda(1, 1));
    EXPECT_DOUBLE_EQ(0.5, files->kd(6, 1));
}

TEST(Distance, SegmentCentres) {
    Files files;
    RunState& rs = *files;
    rs.NSEG = 3;
    // The segment arrays must be sized before deltax is filled. Their elements count from 1.
    size_segments(rs, 3);
    rs.XSTART = 0.0;
    for (int i = 1; i <= 3; ++i) rs.deltax(i) = 10.0;
    distance(rs);
    // The first centre lies half a segment below XSTART, 0 + 10 / 2 = 5, and each later one a full
    // segment further when the lengths are equal.
    EXPECT_DOUBLE_EQ(5.0, rs.dist(1));
    EXPECT_DOUBLE_EQ(15.0, rs.dist(2));
    EXPECT_DOUBLE_EQ(25.0, rs.dist(3));
}

// `prtseg` is the segment at the upstream end of the interval that holds the location, `prtwt` the
// weight of the next segment, and `prtloc` the location finally reported.
struct PlaceCase {
    int iopt;
    double location;
    int prtseg;
    double prtwt, prtloc;
};

// With option 1, location 20 lies between centres 15 and 25, giving segment 2 and weight (20 - 15)
// / 10 = 0.5. With option 0 the weight drops to 0 and the location moves up to centre 15. A
// location exactly on a centre belongs to the interval ending there, with weight 1, so the last
// centre, 25, needs no segment 4. The first centre has no interval above it and takes segment 1
// with weight 0.
const PlaceCase place_cases[] = {
    {1, 20.0, 2, 0.5, 20.0}, {1, 15.0, 1, 1.0, 15.0}, {1, 5.0, 1, 0.0, 5.0},
    {1, 25.0, 2, 1.0, 25.0}, {0, 20.0, 2, 0.0, 15.0}, {0, 15.0, 1, 1.0, 15.0},
    {0, 25.0, 2, 1.0, 25.0}, {0, 7.0, 1, 0.0, 5.0},
};

class Weights : public ::testing::TestWithParam<PlaceCase> {};

// weights is called without the readers, so the test sizes both groups of arrays itself. It leaves
// XSTART alone; the expected numbers are those of a stream that begins at 0.
TEST_P(Weights, PlacesBetweenCentres) {
    const PlaceCase& c = GetParam();
    Files files;
    RunState& rs = *files;
    rs.NSEG = 3;
    size_segments(rs, 3);
    size_print(rs, 1);
    for (int i = 1; i <= 3; ++i) rs.deltax(i) = 10.0;
    rs.NPRINT = 1;
    rs.IOPT = c.iopt;
    double reqloc[1] = {c.location};
    weights(rs, reqloc);
    EXPECT_EQ(c.prtseg, rs.prtseg(1));
    EXPECT_DOUBLE_EQ(c.prtwt, rs.prtwt(1));
    EXPECT_DOUBLE_EQ(c.prtloc, rs.prtloc(1));
    // All the locations lie from the first centre to the last, so none may cause a warning about
    // being moved.
    EXPECT_EQ("", files.echo.str());
}

INSTANTIATE_TEST_SUITE_P(Places, Weights, ::testing::ValuesIn(place_cases));

TEST(Input6, LocationUpstreamOfFirstCentreMovedWithWarning) {
    Files files;
    ParamFile p;
    p.prints = "    2    1\n200\n60.0\n";  // F13.2: 200 without a point is 2.00
    read_all(files, p);
    const std::string echo = files.echo.str();
    const std::string warning = data_file("readers/moved_warning.txt");
    const auto at = echo.find(warning);
    // The position is compared further down, so the test stops here if the text is absent.
    ASSERT_NE(std::string::npos, at);
    // The warning comes before the table; the requested column shows the moved location.
    EXPECT_LT(at, echo.find("Printing Information"));
    EXPECT_NE(std::string::npos, echo.find("                 5.000             5.000\n"));
    EXPECT_EQ(1, files->prtseg(1));
    EXPECT_DOUBLE_EQ(0.0, files->prtwt(1));
    EXPECT_EQ("", files.console.str());
}

// Flow at a centre is QSTART plus the lateral inflow gathered on the way there. Segments are 10
// long, so q(1) = 1 + 0.01 x 5 = 1.05 and q(2) = 1 + 0.01 x 15 = 1.15.
TEST(Flowinit, SteadyWaterBalance) {
    Files files;
    ParamFile p;
    p.reaches = "    1\n    2       20.0          1.0          1.0          0.0\n";
    p.prints = "    1    1\n5.0\n";
    read_all(files, p, "0.0\n1.0\n0.01         0.0          2.0\n");
    flowinit(*files);
    EXPECT_DOUBLE_EQ(1.05, files->q(1));
    EXPECT_DOUBLE_EQ(1.15, files->q(2));
    EXPECT_DOUBLE_EQ(1.0, files->QSTART);
    EXPECT_DOUBLE_EQ(0.0, files->clatin(1, 1));  // fields missing at the end of the line read as zero
}

TEST(Qsteady, ValuesPerReachOnEverySegment) {
    Files files;
    read_all(files, ParamFile{});
    const RunState& rs = *files;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_DOUBLE_EQ(0.01, rs.qlatin(i));
        EXPECT_DOUBLE_EQ(3.0, rs.area(i));
        EXPECT_DOUBLE_EQ(0.0, rs.clatin(i, 1));
    }
    for (int i = 5; i <= 6; ++i) {
        EXPECT_DOUBLE_EQ(0.005, rs.qlatout(i));
        EXPECT_DOUBLE_EQ(2.5, rs.area(i));
        EXPECT_DOUBLE_EQ(1.0, rs.clatin(i, 1));
    }
}

// Ten segments of 10 from 0 (centres 5..95) and one solute; the flow file
// has the given locations and a set whose values tell the locations apart.
void unsteady_stream(Files& files, const std::vector<std::string>& locations) {
    ParamFile p;
    p.reaches = "    1\n   10      100.0          1.0          1.0          0.0\n";
    p.prints = "    1    1\n5.0\n";
    // The number of locations is padded on the left to fill its five-column field.
    std::string flow = "1.0\n" + std::string(5 - std::to_string(locations.size()).size(), ' ') +
                       std::to_string(locations.size()) + "\n";
    for (const auto& l : locations) flow += l + "\n";
    // Location k gets base x k, so any value found on a segment tells which location it came from.
    // std::to_string always writes a decimal point, which keeps implied decimals out, and each
    // value is padded to its 13-column field.
    auto set_line = [&](double base) {
        std::string line;
        for (std::size_t k = 1; k <= locations.size(); ++k) {
            std::string v = std::to_string(base * static_cast<double>(k));
            v.resize(13, ' ');
            line += v;
        }
        return line + "\n";
    };
    // The order of the lines is fixed by the file: lateral inflow, flow, area, then the
    // concentration of the solute. Location 2 thus has 0.02, 2, 4 and 20.
    flow += set_line(0.01) + set_line(1.0) + set_line(2.0) + set_line(10.0);
    read_all(files, p, flow);
    // input has only read the values at the locations; these two calls turn them into values on
    // the segments.
    qweights(*files);
    qainit(*files, files->NSEG);
}

// qindex names the location at the downstream end of the interval around a centre, and qwt is the
// fraction of that interval already passed: centre 5 of 100 gives 0.05. Flow and area are
// interpolated with it, while lateral inflow is taken whole from the downstream location.
TEST(Qweights, TwoLocationsHoldEverySegment) {
    Files files;
    unsteady_stream(files, {"0.0", "10000"});  // F13.2: 10000 without a point is 100.00
    const RunState& rs = *files;
    EXPECT_DOUBLE_EQ(100.0, rs.flowloc(2));
    EXPECT_DOUBLE_EQ(1.0, rs.QSTART);  // qloc(1) of set 1
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(2, rs.qindex(i));
        EXPECT_NEAR(0.1 * i - 0.05, rs.qwt(i), 1e-12);
        EXPECT_DOUBLE_EQ(0.02, rs.qlatin(i));  // qlatloc(2)
        EXPECT_NEAR(1.0 + rs.qwt(i), rs.q(i), 1e-12);
        EXPECT_NEAR(2.0 + 2.0 * rs.qwt(i), rs.area(i), 1e-12);
    }
}

// Segment 6 runs from 50 to 60 and location 52 cuts it. The first 2 of its 10 units take the
// values of location 2 and the other 8 those of location 3: 0.2 x 0.02 + 0.8 x 0.03 = 0.028.
TEST(Qainit, LateralInflowByShareOfSegment) {
    Files files;
    unsteady_stream(files, {"0.0", "52.0", "100.0"});
    const RunState& rs = *files;
    // centre 55: location 2 lies inside, 0.3 segment lengths upstream
    EXPECT_EQ(3, rs.qindex(6));
    EXPECT_NEAR(0.3, rs.usdist(6), 1e-12);
    EXPECT_NEAR(0.2 * 0.02 + 0.8 * 0.03, rs.qlatin(6), 1e-12);
    EXPECT_NEAR(0.2 * 20.0 + 0.8 * 30.0, rs.clatin(6, 1), 1e-12);
    // centre 45: no location inside
    EXPECT_EQ(2, rs.qindex(5));
    EXPECT_DOUBLE_EQ(0.02, rs.qlatin(5));
}

// Here the cut at 48 falls below centre 45 of segment 5. The index stays 2, the distance goes to
// dsdist, and only the last 0.2 of the segment takes its inflow from location 3, giving 0.022.
TEST(Qainit, LocationInsideSegmentDownstreamOfCentre) {
    Files files;
    unsteady_stream(files, {"0.0", "48.0", "100.0"});
    const RunState& rs = *files;
    EXPECT_EQ(2, rs.qindex(5));
    EXPECT_NEAR(0.3, rs.dsdist(5), 1e-12);
    EXPECT_NEAR(0.2 * 0.03 + 0.8 * 0.02, rs.qlatin(5), 1e-12);
    EXPECT_DOUBLE_EQ(0.03, rs.qlatin(6));
}

TEST(Qweights, LastLocationOnLastCentre) {
    Files files;
    unsteady_stream(files, {"0.0", "95.0"});
    const RunState& rs = *files;
    EXPECT_EQ(2, rs.qindex(10));
    // A centre on a location closes the interval above it with weight 1, so the segment gets
    // exactly the flow and area of that location.
    EXPECT_DOUBLE_EQ(1.0, rs.qwt(10));
    EXPECT_DOUBLE_EQ(2.0, rs.q(10));
    EXPECT_DOUBLE_EQ(4.0, rs.area(10));
    // location 2 lies inside segment 10 downstream of nothing: the copy at NFLOW+1 serves it
    EXPECT_DOUBLE_EQ(0.02, rs.qlatloc(3));
}

// Index 3 would stand for the interval from 50 to 50, whose zero width cannot divide. Centre 55
// therefore goes on to index 4, with weight (55 - 50) / (100 - 50) = 0.1.
TEST(Qweights, EqualLocationsGiveNoZeroInterval) {
    Files files;
    unsteady_stream(files, {"0.0", "50.0", "50.0", "100.0"});
    const RunState& rs = *files;
    EXPECT_EQ(2, rs.qindex(5));
    EXPECT_EQ(4, rs.qindex(6));
    EXPECT_NEAR(0.1, rs.qwt(6), 1e-12);
}

TEST(Readq, NextSetAndCopiesBeyondLastLocation) {
    Files files;
    files.param(ParamFile{}.text());
    files.flow(UNSTEADY_FLOW +
               "0.0          0.02         0.0\n"
               "2.0          2.4          2.3\n"
               "3.0          3.0          2.5\n"
               "0.0          0.0          5.0\n");
    input(*files);
    RunState& rs = *files;
    EXPECT_DOUBLE_EQ(1.0, rs.QSTART);
    // There are three locations; element 4 repeats the last one. It has to be renewed with each
    // set, as the checks after readq show.
    EXPECT_DOUBLE_EQ(1.0, rs.clatloc(4, 1));
    // input has consumed the first set, so this call carries on in the open flow file with the
    // second.
    readq(rs);
    EXPECT_DOUBLE_EQ(2.4, rs.qloc(2));
    EXPECT_DOUBLE_EQ(0.02, rs.qlatloc(2));
    EXPECT_DOUBLE_EQ(0.0, rs.qlatloc(4));
    EXPECT_DOUBLE_EQ(5.0, rs.clatloc(4, 1));
    EXPECT_DOUBLE_EQ(1.0, rs.QSTART);  // set 1 only
}

// The sign does not matter for the kind of flow: an interval other than zero leads to the unsteady
// layout, with its locations and sets.
TEST(Inputq, NegativeIntervalIsUnsteadyFlow) {
    Files files;
    files.param(ParamFile{}.text());
    std::string flow = UNSTEADY_FLOW;
    flow.replace(0, 3, "-1.0");
    files.flow(flow);
    input(*files);
    EXPECT_DOUBLE_EQ(-1.0, files->QSTEP);
    EXPECT_EQ(3, files->NFLOW);
    EXPECT_NE(std::string::npos, files.echo.str().find(":   Unsteady\n"));
}

// The bare "1" shrinks to 0.00001 through the implied decimals, which is still not the zero that
// marks steady flow.
TEST(Inputq, QstepWithoutPointIsUnsteady) {
    Files files;
    files.param(ParamFile{}.text());
    std::string flow = UNSTEADY_FLOW;
    flow.replace(0, 3, "1");
    files.flow(flow);
    input(*files);
    EXPECT_DOUBLE_EQ(0.00001, files->QSTEP);
}

// For boundary type 2 the input is a flux, and usconc holds it divided by QSTART: 1.0 / 0.5 = 2
// and 0.25 / 0.5 = 0.5. usbc and the echoed table keep the flux as it was read.
TEST(Input7, FluxDividedByUpstreamFlow) {
    Files files;
    ParamFile p;
    p.bounds = "    2    2\n0.0          1.0\n5.0          0.25\n";
    read_all(files, p, "0.0\n0.5\n" + AREA1 + AREA1);
    EXPECT_DOUBLE_EQ(2.0, files->usconc(1, 1));
    EXPECT_DOUBLE_EQ(0.5, files->usconc(2, 1));
    EXPECT_DOUBLE_EQ(2.0, files->uscurrent(1));
    EXPECT_DOUBLE_EQ(1.0, files->usbc(1, 1));
    const std::string echo = files.echo.str();
    EXPECT_NE(std::string::npos, echo.find("Begin                Flux\n"));
    EXPECT_NE(std::string::npos, echo.find("           0.0000E+00           1.0000E+00\n"));
}

TEST(Input7, LinearConditionsEndingAtFinalTimeAccepted) {
    Files files;
    ParamFile p;
    // The last condition falls exactly on TFINAL, 4.0, so the linear conditions just reach the end
    // of the run.
    p.bounds = "    3    3\n0.0          1.0          \n2.0          0.5\n4.0          0.0\n";
    read_all(files, p);
    EXPECT_EQ(3, files->NBOUND);
    EXPECT_DOUBLE_EQ(0.5, files->usconc(2, 1));
    EXPECT_DOUBLE_EQ(1.0, files->uscurrent(1));
}

}  // namespace

// The warnings of the readers are data of the run state: nothing is written
// on the console or in echo.out, so a caller (a thread of an ensemble) can
// collect them.
TEST(Warnings, ImpliedDecimalsCollectedNotPrinted) {
    Files files;
    ParamFile p;
    p.tfinal = "            4";
    files.param(p.text());
    files.flow(STEADY_FLOW);
    input(*files);
    // The other real fields of the default file have a decimal point, so only the ending time may
    // be reported. The assertion also guards the access to list[0] below.
    ASSERT_EQ(1, files->warnings.count());
    EXPECT_DOUBLE_EQ(4e-5, files->TFINAL);
    const Warning& w = files->warnings.list[0];
    EXPECT_NE(std::string::npos, w.brief.find("param.inp, line 6, columns 1-13: Ending Time {TFINAL} \"4\" "
                                              "has no decimal point and reads as 4e-05; write 4.0 if "
                                              "you meant 4 hours")) << w.brief;
    EXPECT_NE(std::string::npos, w.text.find("(Ending Time {TFINAL})")) << w.text;
    EXPECT_EQ("", files.console.str());
    EXPECT_EQ(std::string::npos, files.echo.str().find("decimal point"));
}

// Only values that are refused stop the reader; a zero stays allowed.
TEST(Warnings, NegativeExchangeRefusedZeroAccepted) {
    // The leading blanks belong to the column layout of the reach line and keep the number inside
    // its own field.
    for (const char* alpha : {"       0.0", "   -1.0E-4"}) {
        // Each value gets a new run state and console, so the second pass cannot see the text or
        // values of the first.
        Files files;
        ParamFile p;
        p.reaches = std::string("    2\n    4       40.0          1.0          2.0") + alpha +
                    "\n    2       30.0          0.5          1.5       2.0E-4\n";
        files.param(p.text());
        files.flow(STEADY_FLOW);
        // The minus sign is the fourth character of the second string, and the first has a blank
        // there. Changing the padding of either string means changing this index.
        const bool negative = alpha[3] == '-';
        if (negative) {
            EXPECT_THROW(input(*files), FatalInputStop);
            EXPECT_NE(std::string::npos,
                      files.console.str().find("Error: The storage-zone exchange coefficient must not be negative:"))
                << files.console.str();
            EXPECT_NE(std::string::npos, files.console.str().find("Reach Number    :     1"));
        } else {
            EXPECT_NO_THROW(input(*files));
        }
    }
}
