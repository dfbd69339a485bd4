// The check before a record as the time loop makes it (RecordCheck): the
// values are searched at the first record, and after that only where the
// steps may have made one that is not finite. Whatever phase, solute or
// segment the value lies in, and whichever step of the interval made it,
// the run stops with the report of check_finite.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "reactive_stream.hpp"
#include "reports.hpp"
#include "timeloop.hpp"

using testing_stream::change_flow;
using testing_stream::make;
using testing_stream::make_reactive;
using testing_stream::Stream;

namespace {

constexpr double BIG = std::numeric_limits<double>::max();
constexpr double INF = std::numeric_limits<double>::infinity();

// One print interval of `nstep` steps between the check's calls: whether the
// values were searched, and the report ("" when the run goes on).
struct Record {
    bool searched;
    std::string report;
};
Record interval(RunState& rs, RecordCheck& check, int nstep = 1) {
    rs.NSTEP = nstep;
    check.before_steps();
    dynamic(rs, rs.NSEG);
    try {
        return {check.before_record(rs), ""};
    } catch (const RunError& e) {
        return {true, e.what()};
    }
}

void expect_report(const std::string& report, const char* phase, int solute, int segment,
                   const std::string& where) {
    auto line = [](const char* head, int n) {
        std::string v = std::to_string(n);
        return std::string(head) + std::string(5 - v.size(), ' ') + v;
    };
    for (const std::string& want : {std::string("Concentration : ") + phase,
                                    line("Solute        : ", solute), line("Segment       : ", segment)})
        EXPECT_NE(report.find(want), std::string::npos) << where << ": " << want << "\n" << report;
}

// How the step takes the stream: its stretches of equal terms with the level
// saved, or every segment a stretch (areas changing along it) just after a
// flow change, whose old level differs from the new.
enum class Path { Stretches, PerSegmentUnsaved };
constexpr Path PATHS[] = {Path::Stretches, Path::PerSegmentUnsaved};

void take(RunState& rs, Path path) {
    if (path == Path::PerSegmentUnsaved) change_flow(rs, 1, true);
}

}  // namespace

// A run whose values stay finite is searched at its first record only.
TEST(RecordCheck, FiniteValuesAreSearchedAtTheFirstRecordOnly) {
    for (bool reactive : {true, false})
        for (Path path : PATHS) {
            Stream s;
            make(*s, {1, 2, 3}, reactive);
            take(*s, path);
            RecordCheck check;
            for (int k = 1; k <= 4; ++k) {
                const Record r = interval(*s, check, 3);
                EXPECT_EQ(r.searched, k == 1) << reactive << " record " << k;
                EXPECT_EQ(r.report, "");
            }
        }
}

// A storage zone or sorbed phase that grows (negative decay at one segment)
// overflows there alone: the main channel stays finite, and the report names
// the phase, the solute and the segment, at either end of the stream, inside
// a reach and at the first segment of the next.
TEST(RecordCheck, AnOverflowInOnePhaseAtOneSegmentStopsTheRun) {
    struct Case {
        const char* phase;
        int segment, solute;
    };
    const int N = testing_stream::upper.nseg + testing_stream::lower.nseg;
    const std::vector<Case> cases = {
        {"storage zone", 1, 1},  {"storage zone", 17, 3}, {"storage zone", 31, 2},
        {"storage zone", N, 3},  {"sorbed", 1, 3},        {"sorbed", 17, 1},
        {"sorbed", 31, 3},       {"sorbed", N, 2}};
    for (Path path : PATHS)
        for (const Case& c : cases) {
            const bool storage = std::string(c.phase) == "storage zone";
            Stream s;
            make_reactive(*s, {1, 2, 3}, true);
            // the phase's factor of its old value about 3 over one step
            const double rate = -1.0 / (3600.0 * s->TSTEP);
            if (storage) {
                s->lambda2(c.segment, c.solute) = rate;
            } else {
                s->lamhat(c.segment, c.solute) = rate;
                s->rholam(c.segment, c.solute) = 1e-4;
            }
            testing_stream::setup(*s);
            take(*s, path);
            RecordCheck check;
            EXPECT_EQ(interval(*s, check).report, "");
            (storage ? s->conc2 : s->sorb)(c.segment, c.solute) = BIG;
            expect_report(interval(*s, check).report, c.phase, c.solute, c.segment,
                          std::string(c.phase) + " at " + std::to_string(c.segment));
        }
}

// A value that is not a number or infinite in any phase of the old level
// spreads through the main channel of its solute in one step.
TEST(RecordCheck, AValueThatIsNotFiniteInAnyPhaseStopsTheRun) {
    for (bool reactive : {true, false})
        for (const char* phase : {"main channel", "storage zone", "sorbed"})
            for (double value : {std::nan(""), INF, -INF}) {
                if (!reactive && std::string(phase) == "sorbed") continue;
                Stream s;
                make(*s, {1, 2, 3}, reactive);
                RecordCheck check;
                EXPECT_EQ(interval(*s, check).report, "");
                Array2<double>& v = std::string(phase) == "main channel" ? s->conc
                                    : std::string(phase) == "storage zone" ? s->conc2
                                                                           : s->sorb;
                v(20, 2) = value;
                expect_report(interval(*s, check).report, "main channel", 2, 1,
                              std::string(phase) + " " + std::to_string(value));
            }
}

// A boundary value that is not a number, in force from the eleventh step
// (at 0.02 hours), is found at the record of the interval that holds it.
TEST(RecordCheck, AValueMadeInAStepBetweenRecordsStopsTheRunAtTheRecord) {
    Stream s;
    make(*s, {1, 2, 3}, true);
    s->usconc(2, 3) = std::nan("");
    RecordCheck check;
    EXPECT_EQ(interval(*s, check, 5).report, "");
    const std::string report = interval(*s, check, 10).report;
    expect_report(report, "main channel", 3, 1, "boundary");
    EXPECT_NE(report.find("Time [hr]     :   3.00000000E-02"), std::string::npos) << report;
}

// Once the steps of an interval have raised a flag, the coefficients they
// made may not be finite though the values still are: every later record
// is searched.
TEST(RecordCheck, AFlagRaisedInTheStepsHasEveryLaterRecordSearched) {
    Stream s;
    make(*s, {1, 2}, true);
    RecordCheck check;
    EXPECT_TRUE(interval(*s, check).searched);
    EXPECT_FALSE(interval(*s, check).searched);
    check.before_steps();
    dynamic(*s, s->NSEG);
    std::feraiseexcept(FE_OVERFLOW);
    EXPECT_TRUE(check.before_record(*s));
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(interval(*s, check).searched);
}
