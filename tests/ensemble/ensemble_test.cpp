// The ensemble: the same figures for any number of threads, the figures of
// one set those of a run of tavo with the same values, refused and failing
// sets marked while the rest complete.
#include "ensemble.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "driver.hpp"
#include "input/runfiles.hpp"
#include "support/files.hpp"
#include "support/run.hpp"

namespace fs = std::filesystem;
using ensemble::Column;
using ensemble::Figures;
using ensemble::Options;
using ensemble::SetResult;

namespace {

// A study of tests/cases, copied and read as tavo reads it.
struct Study {
    support::TempDir dir;
    std::ostringstream console;
    std::unique_ptr<RunState> rs = std::make_unique<RunState>(TAVO_LIMITS);

    explicit Study(const std::string& name, const std::string& params = "") : dir("ensemble") {
        for (const auto& e : fs::directory_iterator(fs::path(TEST_CASES_DIR) / name))
            if (e.is_regular_file()) fs::copy_file(e.path(), dir.path() / e.path().filename());
        if (!params.empty()) support::write_file(dir.path() / "params.inp", params);
        const fs::path old = fs::current_path();
        fs::current_path(dir.path());
        rs->console = &console;
        ldainit(*rs);
        tavo::readinputs(*rs);
        fs::current_path(old);
    }
};

// The records of an output file: time, then the print locations' values.
std::vector<std::vector<double>> records(const fs::path& file) {
    std::vector<std::vector<double>> rows;
    for (const std::string& line : support::lines_of(support::read_file(file))) {
        std::istringstream in(line);
        std::vector<double> row;
        for (double v; in >> v;) row.push_back(v);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

// The figures of location g from the printed records, by the same rules.
Figures printed_figures(const std::vector<std::vector<double>>& rows, int g, double threshold) {
    Figures f{rows[0][g], rows[0][0], 0, 0, NAN};
    double area = 0, moment = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const double t = rows[k][0], c = rows[k][g];
        if (c > f.peak) f.peak = c, f.tpeak = t;
        if (k > 0) {
            const double t0 = rows[k - 1][0], c0 = rows[k - 1][g];
            area += 0.5 * (t - t0) * (c0 + c);
            moment += 0.5 * (t - t0) * (t0 * c0 + t * c);
            if (std::isnan(f.arrival) && c >= threshold) f.arrival = t0 + (t - t0) * (threshold - c0) / (c - c0);
        } else if (c >= threshold) {
            f.arrival = t;
        }
    }
    f.centroid = moment / area;
    f.mass = 3600.0 * area;  // the integral of C dt in seconds, for a flow to weigh
    return f;
}

// Figures equal to the printed digits (seven significant).
void expect_printed(const Figures& run, const Figures& printed, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_NEAR(run.peak, printed.peak, 1e-6 * std::fabs(printed.peak));
    EXPECT_DOUBLE_EQ(run.tpeak, printed.tpeak);
    EXPECT_NEAR(run.centroid, printed.centroid, 1e-5 * std::fabs(printed.centroid));
    EXPECT_NEAR(run.arrival, printed.arrival, 1e-4);
}

Options options_of(int threads, double threshold) {
    Options o;
    o.threads = threads;
    o.threshold = threshold;
    return o;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_identical(const std::vector<SetResult>& a, const std::vector<SetResult>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t s = 0; s < a.size(); ++s) {
        SCOPED_TRACE("set " + std::to_string(s));
        EXPECT_EQ(a[s].ok, b[s].ok);
        EXPECT_EQ(a[s].reason, b[s].reason);
        EXPECT_TRUE(same_bits(a[s].rss, b[s].rss));
        ASSERT_EQ(a[s].figures.size(), b[s].figures.size());
        for (std::size_t k = 0; k < a[s].figures.size(); ++k) {
            const Figures &x = a[s].figures[k], &y = b[s].figures[k];
            EXPECT_TRUE(same_bits(x.peak, y.peak) && same_bits(x.tpeak, y.tpeak) &&
                        same_bits(x.centroid, y.centroid) && same_bits(x.mass, y.mass) &&
                        same_bits(x.arrival, y.arrival) && same_bits(x.value, y.value));
        }
        ASSERT_EQ(a[s].times.size(), b[s].times.size());
        ASSERT_EQ(a[s].main.size(), b[s].main.size());
        EXPECT_TRUE(std::equal(a[s].times.begin(), a[s].times.end(), b[s].times.begin(), same_bits));
        EXPECT_TRUE(std::equal(a[s].main.begin(), a[s].main.end(), b[s].main.begin(), same_bits));
    }
}

// The sorbing case's dispersion of reach 1, exchange of reach 2 and rho of
// solute 2 in reach 1, as its parameter file gives them.
const std::vector<Column> SORBING_COLUMNS{{1, 1, 1}, {2, 4, 1}, {1, 7, 2}};
const std::vector<double> SORBING_VALUES{0.5, 0.0005, 500.0};

std::string replace_once(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

}  // namespace

// At the study's own values each case gives the figures of its expected
// output file: steady and unsteady flow, one and three solutes.
TEST(EnsembleFigures, StudyValuesGiveTheFiguresOfTheProgramsOutput) {
    struct Case {
        const char* name;
        const char* output;
        int solute;
    };
    for (const Case c : {Case{"solver-conservative", "pulse.out", 1},
                         Case{"solver-unsteady-flux", "flux.out", 1},
                         Case{"solver-sorbing", "s3.out", 3}}) {
        SCOPED_TRACE(c.name);
        Study study(c.name);
        const double threshold = 0.7;
        const auto rows = records(fs::path(TEST_CASES_DIR) / c.name / "expected" / c.output);
        Options options = options_of(2, threshold);
        const auto results = ensemble::run(*study.rs, study.dir.path(), {{1, 1, 1}},
                                           {study.rs->disp(1)}, options);
        ASSERT_EQ(results.size(), 1u);
        ASSERT_TRUE(results[0].ok) << results[0].reason;
        const int n = study.rs->NPRINT;
        const RunState& rs = *study.rs;
        for (int g = 1; g <= n; ++g) {
            const Figures& run = results[0].figures[(c.solute - 1) * n + g - 1];
            const Figures printed = printed_figures(rows, g, threshold);
            expect_printed(run, printed, "location " + std::to_string(g));
            if (rs.QSTEP != 0.0) continue;
            const int i = rs.prtseg(g);
            const double q = rs.q(i) + rs.prtwt(g) * (rs.q(i + 1) - rs.q(i));
            EXPECT_NEAR(run.mass, q * printed.mass, 1e-5 * q * printed.mass);
        }
    }
}

// A set with changed values gives the figures of tavo run on a parameter
// file with those values, for every solute and location.
TEST(EnsembleFigures, ChangedValuesGiveTheFiguresOfTavoWithThoseValues) {
    struct Case {
        const char *from, *to;
        std::size_t column;
        double value;
    };
    const std::string params = support::read_file(fs::path(TEST_CASES_DIR) / "solver-sorbing/params.inp");
    Study study("solver-sorbing");
    for (const Case c : {Case{"    6          60.          0.5", "    6          60.          0.9", 0, 0.9},
                         Case{"0.6       0.0005", "0.6       0.0011", 1, 0.0011},
                         Case{"0.0002       0.0002         500.", "0.0002       0.0002         800.", 2, 800.0}}) {
        SCOPED_TRACE(c.to);
        Study changed("solver-sorbing", replace_once(params, c.from, c.to));
        ASSERT_EQ(support::run_in(TAVO_BIN, changed.dir.path()).status, 0);
        std::vector<double> row = SORBING_VALUES;
        row[c.column] = c.value;
        const auto results = ensemble::run(*study.rs, study.dir.path(), SORBING_COLUMNS, row, options_of(1, 0.5));
        ASSERT_TRUE(results[0].ok) << results[0].reason;
        for (int j = 1; j <= 3; ++j) {
            const auto rows = records(changed.dir.path() / ("s" + std::to_string(j) + ".out"));
            for (int g = 1; g <= 2; ++g)
                expect_printed(results[0].figures[(j - 1) * 2 + g - 1], printed_figures(rows, g, 0.5),
                               "solute " + std::to_string(j) + ", location " + std::to_string(g));
        }
    }
}

// 200 sets, one refused and one whose run fails, with observations: the same
// results bit for bit on 1, 4 and 15 threads, and each set's result that of
// the set run alone.
TEST(EnsembleThreads, SameResultsForAnyNumberOfThreads) {
    Study study("solver-sorbing");
    std::mt19937 random(26);
    std::uniform_real_distribution<double> u(0.5, 2.0);
    std::vector<double> values;
    for (int s = 0; s < 200; ++s)
        for (double v : SORBING_VALUES) values.push_back(v * u(random));
    values[3 * 17 + 1] = -1e-4;  // a negative exchange rate: refused
    const auto rows = records(fs::path(TEST_CASES_DIR) / "solver-sorbing/expected/s1.out");
    Options options = options_of(1, 1.0);
    options.full = true;
    options.locations = {2};
    for (std::size_t k = 1; k < rows.size(); k += 2) options.observations.push_back({2, 1, rows[k][0], rows[k][2], 2.0});

    const auto one = ensemble::run(*study.rs, study.dir.path(), SORBING_COLUMNS, values, options);
    for (int threads : {4, 15}) {
        SCOPED_TRACE(threads);
        options.threads = threads;
        expect_identical(one, ensemble::run(*study.rs, study.dir.path(), SORBING_COLUMNS, values, options));
    }
    EXPECT_FALSE(one[17].ok);
    EXPECT_NE(one[17].reason.find("Storage Zone Exchange Coefficient of reach 2"), std::string::npos)
        << one[17].reason;
    for (std::size_t s = 0; s < one.size(); ++s)
        if (s != 17) {
            EXPECT_TRUE(one[s].ok) << s << ": " << one[s].reason;
        }
    const std::vector<double> alone(values.begin() + 3 * 123, values.begin() + 3 * 124);
    expect_identical({one[123]}, ensemble::run(*study.rs, study.dir.path(), SORBING_COLUMNS, alone, options));

    // At the study's own values the observations are its own printed values.
    const auto own = ensemble::run(*study.rs, study.dir.path(), SORBING_COLUMNS, SORBING_VALUES, options);
    ASSERT_TRUE(own[0].ok);
    EXPECT_LT(own[0].rss, 1e-10);
    EXPECT_GT(one[0].rss, 1e-6);
}

// A run that fails (a storage-zone growth rate no number can follow) is
// marked with the run's report; the sets around it complete.
TEST(EnsembleThreads, FailingRunIsMarkedAndTheRestComplete) {
    Study study("solver-sorbing");
    const std::vector<Column> columns{{1, 6, 1}};
    const auto results = ensemble::run(*study.rs, study.dir.path(), columns, {1e-5, -1e308, 2e-5}, options_of(4, 0));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].ok) << results[0].reason;
    EXPECT_TRUE(results[2].ok) << results[2].reason;
    EXPECT_FALSE(results[1].ok);
    EXPECT_EQ(results[1].reason.find("Error: The concentrations are no longer finite"), 0u) << results[1].reason;
    EXPECT_TRUE(results[1].figures.empty());
}

// Columns that do not fit the study stop the ensemble before any run.
TEST(EnsembleColumns, ColumnsOutsideTheStudyAreRefused) {
    Study sorbing("solver-sorbing");
    Study unsteady("solver-unsteady-flux");
    struct Case {
        Study* study;
        Column column;
    };
    for (const Case c : {Case{&sorbing, {3, 1, 1}}, Case{&sorbing, {1, 11, 1}}, Case{&sorbing, {1, 8, 4}},
                         Case{&unsteady, {1, 2, 1}}, Case{&unsteady, {1, 8, 1}}}) {
        SCOPED_TRACE(std::to_string(c.column.reach) + " " + std::to_string(c.column.param));
        EXPECT_THROW(ensemble::run(*c.study->rs, c.study->dir.path(), {c.column}, {1.0}, {}),
                     std::invalid_argument);
    }
    EXPECT_THROW(ensemble::run(*sorbing.rs, sorbing.dir.path(), SORBING_COLUMNS, {1.0, 2.0}, {}),
                 std::invalid_argument);
    EXPECT_EQ(ensemble::param_named("storage zone exchange coefficient"), 4);
    EXPECT_EQ(ensemble::param_named("lamhat2"), 10);
    EXPECT_FALSE(ensemble::param_named("exchange"));
}

// The full output: the main-channel concentrations of every record at the
// chosen locations, those of the program's output file.
TEST(EnsembleFull, RecordsAtChosenLocationsAreTheOutputFilesRecords) {
    Study study("solver-sorbing");
    const auto rows = records(fs::path(TEST_CASES_DIR) / "solver-sorbing/expected/s3.out");
    Options options = options_of(2, 0);
    options.full = true;
    options.locations = {2};
    const auto results = ensemble::run(*study.rs, study.dir.path(), SORBING_COLUMNS, SORBING_VALUES, options);
    ASSERT_TRUE(results[0].ok) << results[0].reason;
    const SetResult& r = results[0];
    ASSERT_EQ(r.times.size(), rows.size());
    ASSERT_EQ(r.main.size(), rows.size() * 3);  // one location, three solutes
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_NEAR(r.times[k], rows[k][0], 1e-6 * std::max(1.0, rows[k][0]));
        EXPECT_NEAR(r.main[k * 3 + 2], rows[k][2], 1e-6 * std::fabs(rows[k][2]) + 1e-300) << k;
    }
    options.locations = {3};
    EXPECT_THROW(ensemble::run(*study.rs, study.dir.path(), SORBING_COLUMNS, SORBING_VALUES, options),
                 std::invalid_argument);
}

// A steady-state study: the steady concentration at each print location,
// the program's profile between the segment centres around it, and the
// residuals against observations of it.
TEST(EnsembleSteady, ValueIsTheSteadyConcentrationAtThePrintLocation) {
    Study study("solver-steady");
    const auto rows = records(fs::path(TEST_CASES_DIR) / "solver-steady/expected/conc.out");
    Options options = options_of(2, 0);
    options.full = true;
    options.observations = {{1, 1, 0, 9.0, 2.0}};
    const auto results = ensemble::run(*study.rs, study.dir.path(), {{2, 1, 1}}, {1.0, 1.5}, options);
    ASSERT_TRUE(results[0].ok) << results[0].reason;
    const RunState& rs = *study.rs;
    for (int g = 1; g <= rs.NPRINT; ++g) {
        const int i = rs.prtseg(g);
        const double c = rows[i - 1][1] + rs.prtwt(g) * (rows[i][1] - rows[i - 1][1]);
        const Figures& f = results[0].figures[g - 1];
        EXPECT_NEAR(f.value, c, 1e-6 * c) << g;
        EXPECT_TRUE(std::isnan(f.peak) && std::isnan(f.arrival));
        EXPECT_TRUE(same_bits(results[0].main[g - 1], f.value));
    }
    const double v = results[0].figures[0].value;
    EXPECT_TRUE(same_bits(results[0].rss, 2.0 * (9.0 - v) * (9.0 - v)));
    ASSERT_EQ(results[0].times.size(), 1u);
    EXPECT_EQ(results[0].times[0], rs.TSTART);
    EXPECT_NE(results[1].figures[1].value, results[0].figures[1].value);  // the second set differs
}

// Under unsteady flow a study read from texts in memory runs from its own
// text of the flow file: the results of the study read from its directory.
TEST(EnsembleUnsteady, StudyReadFromTextsGivesTheResultsOfTheDirectory) {
    Study on_disk("solver-unsteady-flux");
    std::ostringstream console;
    auto rs = std::make_unique<RunState>(TAVO_LIMITS);
    rs->console = &console;
    rs->units.in_memory = true;
    rs->units.memory_inputs = true;
    for (const auto& e : fs::directory_iterator(on_disk.dir.path()))
        if (e.is_regular_file()) rs->units.texts[e.path().filename().string()] = support::read_file(e.path());
    ldainit(*rs);
    rs->units.echo.open_memory("echo.out");
    tavo::readinputs(*rs);
    Options options = options_of(3, 0.5);
    options.full = true;
    const std::vector<double> values{0.5, 1.0, 2.0, 4.0};
    const auto disk = ensemble::run(*on_disk.rs, on_disk.dir.path(), {{1, 1, 1}}, values, options);
    const auto memory = ensemble::run(*rs, "/nonexistent", {{1, 1, 1}}, values, options);
    for (const SetResult& r : memory) EXPECT_TRUE(r.ok) << r.reason;
    expect_identical(disk, memory);
}

// Progress: counts that grow to the number of sets; a false answer stops
// the sets not yet begun, which are marked, and the ended ones stay whole.
TEST(EnsembleProgress, CountsGrowAndFalseStopsTheRest) {
    Study study("solver-conservative");
    std::vector<double> values;
    for (int s = 0; s < 40; ++s) values.push_back(0.2 + 0.01 * s);
    Options options = options_of(4, 0.5);
    std::vector<std::size_t> seen;
    options.progress_every = 7;
    options.progress = [&](std::size_t n) { seen.push_back(n); return true; };
    const auto all = ensemble::run(*study.rs, study.dir.path(), {{1, 1, 1}}, values, options);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), values.size());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    options.threads = 1;
    options.progress_every = 5;
    options.progress = [](std::size_t n) { return n < 10; };
    const auto stopped = ensemble::run(*study.rs, study.dir.path(), {{1, 1, 1}}, values, options);
    for (std::size_t s = 0; s < values.size(); ++s) {
        SCOPED_TRACE(s);
        if (s < 10) {
            expect_identical({all[s]}, {stopped[s]});
        } else {
            EXPECT_FALSE(stopped[s].ok);
            EXPECT_EQ(stopped[s].reason, "cancelled");
        }
    }
}

// An observation outside the run would add nothing to the sum: refused.
TEST(EnsembleColumns, ObservationsOutsideTheRunAreRefused) {
    Study study("solver-sorbing");
    for (double t : {-0.5, study.rs->TFINAL + 1.0}) {
        Options options = options_of(1, 0);
        options.observations = {{1, 1, t, 1.0, 1.0}};
        EXPECT_THROW(ensemble::run(*study.rs, study.dir.path(), SORBING_COLUMNS, SORBING_VALUES, options),
                     std::invalid_argument)
            << t;
    }
}
