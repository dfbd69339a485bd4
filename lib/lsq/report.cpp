/*
 * Turns a finished fit into the printed report, computing nothing about the fit itself beyond what
 * the plots and the correlations need. write_report builds a short-lived Report over the problem,
 * the fit and the print switches, and run picks the sections: either the argument errors alone, or
 * step sizes, starting summary, iterations and final results in that order. Errors and excessive
 * step failures force some sections out even when their switch is zero. The sections share one
 * piece of changing state, whether the first page heading has been written, so their order decides
 * which heading is the long one.
 */
#include "lsq/report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/math/distributions/normal.hpp>

#include "fortio/write.hpp"
#include "lsq/layouts.hpp"

namespace lsq {

namespace L = layouts;
using fortio::write;

// Digits are stored from d[1], the leftmost of five, to d[5]. For 11112 the first pass gives 11112
// / 10000 = 1 and the last gives 11112 % 10 = 2. A shorter number has leading zeros, so 12 sets
// only d[4] = 1 and d[5] = 2, and digits beyond the fifth are dropped.
Switches::Switches(int nprt) {
    if (nprt < 0) nprt = 11112;
    for (int k = 1, div = 10000; k <= 5; ++k, div /= 10) d[k] = (nprt % (div * 10)) / div;
}

namespace {

// A name as single characters, for the nA1 items of the messages (the text
// must outlive the write).
fortio::Arg spread(std::string_view name) { return fortio::Arg::spread(name); }

// Holds references only, so the stream, problem, fit and switches must outlive it.
class Report {
public:
    Report(std::ostream& os, const Problem& p, const Fit& r, const Switches& sw)
        : os_(os), p_(p), r_(r), sw_(sw) {}

    void run();

private:
    void page_heading();
    void argument_errors();
    void step_sizes();
    void initial_summary();
    void iterations();
    void iteration_report(const Iteration& it, bool final);
    void stop_message();
    void final_report();
    void banner();
    void estimates_full();
    void estimates_brief();
    void rss_lines();
    void results(bool full, bool computed);
    void result_row(int i, bool computed);
    void matrices();
    void plots();
    void std_res_plots(const std::vector<int>& rows, const std::vector<double>& sr, double step);
    void acf_and_normal_plots(const std::vector<double>& sr, double step);
    bool is_fixed(int index) const;

    std::ostream& os_;
    const Problem& p_;
    const Fit& r_;
    const Switches& sw_;
    bool headed_ = false;
};

// Takes a 1-based index and calls fixed whatever is absent from the estimated list, so the
// caller's ifixed array is not consulted.
bool Report::is_fixed(int index) const {
    return std::find(r_.estimated.begin(), r_.estimated.end(), index) == r_.estimated.end();
}

void Report::page_heading() {
    if (!headed_) {
        write(os_, L::page_starpac);
        write(os_, L::page_long);
        headed_ = true;
    } else {
        write(os_, L::page_new);
        write(os_, L::page_starpac);
        write(os_, L::page_short);
    }
}

void Report::argument_errors() {
    using K = ArgumentError::Kind;
    write(os_, L::err_heading);
    write(os_, L::err_stars);
    write(os_, L::err_checking, spread("NLSWC "));
    const auto zero = spread("ZERO    ");
    for (const ArgumentError& e : r_.argument_errors) {
        switch (e.kind) {
            case K::NoneEstimated:
                write(os_, L::msg_ifixed, spread("IFIXED  "), zero, e.count, zero, spread("ONE     "));
                break;
            case K::TooFewObservations:
            case K::BelowName: {
                // Local strings keep the text alive through both writes. Too few observations is
                // printed as an ordinary "N below NPARE" message, since that error kind supplies
                // its names here and not in the ArgumentError.
                const std::string name = e.kind == K::BelowName ? e.name : "N     ";
                const std::string bound = e.kind == K::BelowName ? e.bound : "NPARE   ";
                write(os_, L::msg_input_value, spread(name), e.count);
                write(os_, L::msg_must_be_ge, spread(name), spread(bound));
                break;
            }
            case K::ScaleNotPositive:
                write(os_, L::msg_scale_count, spread("SCALE "), zero, e.count);
                write(os_, L::msg_scale_positive, spread("SCALE "), zero, zero);
                break;
            case K::BelowNumber: {
                // The work area's need does not fit the I5 of the other messages.
                static const fortio::Layout value("(/20H THE INPUT VALUE OF , 6A1, 4H IS , I9, '.')");
                static const fortio::Layout need(
                    "(27H THE VALUE OF THE ARGUMENT , 6A1, 34H MUST BE GREATER THAN OR EQUAL TO , "
                    "I9, '.')");
                write(os_, value, spread(e.name), e.count);
                write(os_, need, spread(e.name), e.need);
                break;
            }
            case K::NegativeWeights: {
                static const fortio::Layout count(
                    "(/32H THE NUMBER OF VALUES IN VECTOR , 6A1, 11H LESS THAN , 8A1, 4H IS , I6, '.')");
                static const fortio::Layout rule(
                    "(40H ALL OF THE VALUES MUST BE GREATER THAN , 12HOR EQUAL TO , 8A1, '.')");
                write(os_, count, spread("WT    "), zero, e.count);
                write(os_, rule, zero);
                break;
            }
            case K::TooFewWeights: {
                static const fortio::Layout count(
                    "(/' THE NUMBER OF ELEMENTS IN ', 8A1, ' NOT EQUAL TO ', 8A1, ' IS ', I6, '.'/"
                    "' THE NUMBER OF ELEMENTS NOT EQUAL TO ', 8A1,"
                    "' MUST BE GREATER THAN OR EQUAL TO ', 8A1, '.')");
                write(os_, count, spread("WT      "), zero, e.count, zero, spread("NPARE   "));
                static const fortio::Layout revised(
                    "(' THE WEIGHTS ARE THOSE THE MODEL ROUTINE SET AT THE STARTING VALUES',"
                    "' OF THE PARAMETERS.')");
                if (e.revised) write(os_, revised);
                break;
            }
        }
    }
    write(os_, L::call_form);
}

void Report::step_sizes() {
    // With d1 = 0 only the parameters from the first one whose failures
    // exceed the exemptions on.
    std::size_t first = 0;
    // run calls this with d1 = 0 only when some parameter exceeds its exemptions, so the search
    // finds one. The return stands before page_heading so that an empty section could not start a
    // page.
    if (sw_.d[1] == 0) {
        while (first < r_.steps.size() && !r_.steps[first].exceeds) ++first;
        if (first == r_.steps.size()) return;
    }
    page_heading();
    write(os_, L::page_initial);
    write(os_, L::step_header);
    bool withheld = false;
    std::size_t k = 0;
    for (int index = 1; index <= p_.npar; ++index) {
        if (is_fixed(index)) {
            // k counts the estimated parameters passed so far. With d1 = 0 and first = 1, a fixed
            // parameter before the second estimated one has k <= 1 and is skipped, while one after
            // it has k = 2 and is printed.
            if (sw_.d[1] != 0 || k > first)
                write(os_, L::step_fixed, index, spread("YES"), p_.par[index - 1]);
            continue;
        }
        // steps has one entry per estimated parameter in ascending index order, so k advances here
        // even for a row that is then skipped; otherwise later rows would show another parameter's
        // step.
        const StepSize& s = r_.steps[k++];
        if (k - 1 < first) continue;
        const char* f = s.exceeds ? "+" : " ";
        const char* c = s.curvature ? "+" : " ";
        if (r_.fixed_scale)
            write(os_, L::step_row, index, spread(" NO"), s.start, s.scale, s.step, s.failures, f, c);
        else
            write(os_, L::step_row_default, index, spread(" NO"), s.start, s.step, s.failures, f, c);
        if (s.exceeds) {
            // Seven row numbers to a line: 16 failing rows print as 7, 7 and 2, with the first
            // line using its own layout.
            for (std::size_t j = 0; j < s.rows.size(); j += 7) {
                const std::size_t m = std::min<std::size_t>(7, s.rows.size() - j);
                write(os_, j == 0 ? L::step_rows_first : L::step_rows_more,
                      std::span<const int>(s.rows.data() + j, m));
            }
        } else if (s.failures > 0) {
            // Failures within the exemptions carry no row list, so the line is only marked and one
            // note after the table explains the mark.
            write(os_, L::step_rows_mark);
            withheld = true;
        }
    }
    write(os_, L::step_notes);
    if (withheld) write(os_, L::step_rows_note);
    write(os_, L::step_neta, r_.neta);
    write(os_, L::step_exmpt, r_.exempt_fraction);
    write(os_, L::step_exempted, r_.exempt);
    write(os_, L::step_n, p_.n);
}

// Writes no page heading because run calls it straight after step_sizes, whose page it continues.
void Report::initial_summary() {
    write(os_, L::init_nnzw, r_.nnzw);
    write(os_, L::init_m, p_.m);
    write(os_, L::init_mit, r_.mit);
    write(os_, L::init_calls, r_.call_limit);
    write(os_, L::init_criterion);
    write(os_, L::init_stopss, r_.stopss);
    write(os_, L::init_stopp, r_.stopp);
    write(os_, L::init_delta, r_.delta);
    write(os_, L::init_rss, r_.rss_start);
    write(os_, L::init_rsd, r_.rsd_start);
}

void Report::iteration_report(const Iteration& it, bool final) {
    write(os_, L::iter_number, it.number);
    write(os_, L::iter_values, it.calls, it.rsd, it.rss, it.rel_rss, it.forecast,
          it.forecast_checked ? "Y" : "N", it.rel_par, it.par_checked ? "Y" : "N");
    write(os_, r_.npare < p_.npar ? L::iter_par_head_fixed : L::iter_par_head);
    for (std::size_t j = 0; j < it.par.size(); j += 7) {
        const std::size_t m = std::min<std::size_t>(7, it.par.size() - j);
        // The index line and the value line use the same offset, so it.par must follow the order
        // of r_.estimated and be no longer than it.
        write(os_, L::iter_index, std::span<const int>(r_.estimated.data() + j, m));
        write(os_, L::iter_value, std::span<const double>(it.par.data() + j, m));
    }
    if (final) stop_message();
}

void Report::stop_message() {
    switch (r_.stop) {
        case Stop::ParameterConvergence: write(os_, L::stop_par); break;
        case Stop::RssConvergence:
        case Stop::AbsoluteConvergence: write(os_, L::stop_rss); break;
        case Stop::BothConvergence: write(os_, L::stop_both); break;
        case Stop::ExactZero: write(os_, L::stop_zero); break;
        case Stop::Singular: write(os_, L::stop_singular); break;
        case Stop::False: write(os_, L::stop_false); break;
        case Stop::CallLimit: write(os_, L::stop_calls); break;
        case Stop::InitialRssOverflow: write(os_, L::stop_overflow); break;
        case Stop::DerivativeFailed: write(os_, L::stop_derivative); break;
        // None and IterationLimit print nothing here; iterations() writes the limit's message
        // itself.
        default: break;
    }
}

void Report::iterations() {
    int last = 0;
    auto heading = [&](int number) {
        // Four iterations share a page: 1 to 4 fall in group 0 and 5 to 8 in group 1, so going
        // from 4 to 5 starts a new page. Comparing groups instead of counting reports also works
        // when iterations are skipped, as from 1 straight to 9.
        if (last == 0 || (number - 1) / 4 > (last - 1) / 4) page_heading();
        last = number;
    };
    const bool limit = r_.stop == Stop::IterationLimit;
    for (const Iteration& it : r_.trace) {
        const bool is_last = &it == &r_.trace.back();
        // The last trace entry is held back for the final report below, which adds the stopping
        // reason; printing it here too would show it twice.
        if (is_last) break;
        if (sw_.d[2] >= 2 || it.number == 1 || it.number == r_.mit) {
            heading(it.number);
            iteration_report(it, false);
        }
    }
    // At the iteration limit this message takes the place of the final iteration's report.
    if (limit) {
        write(os_, L::iter_limit);
        return;
    }
    // The final report: the last iteration with the reason for stopping.
    Iteration fin;
    if (!r_.trace.empty()) {
        fin = r_.trace.back();
    } else {
        // Without a completed iteration the record is built from the fit's end values. Its number
        // stays 0, its relative changes stay 0 and both checks print as N; par is picked through
        // the 1-based estimated indices.
        fin.calls = r_.calls;
        fin.rss = r_.rss;
        fin.rsd = r_.rsd;
        for (int idx : r_.estimated) fin.par.push_back(r_.par[idx - 1]);
    }
    heading(std::max(fin.number, 1));
    iteration_report(fin, true);
}

void Report::banner() {
    page_heading();
    write(os_, L::warn_1);
    write(os_, L::warn_2);
    write(os_, L::warn_gap);
    write(os_, L::warn_summary);
    switch (r_.error) {
        case CovarianceFailed: write(os_, L::err7); break;
        case LimitReached: write(os_, L::err6); break;
        case FalseConvergence: write(os_, L::err5); break;
        case ResidualsNotStandardized: write(os_, L::err4); break;
        case SingularConvergence: write(os_, L::err3); break;
        case StartNotComputed: write(os_, L::err2); break;
        // ArgumentsRejected gets the warning heading without a message of its own; final_report
        // follows it with the call form.
        default: break;
    }
}

void Report::rss_lines() {
    write(os_, L::est_rss, r_.rss, r_.rsd, fortio::whole(r_.nnzw), fortio::whole(r_.npare),
          fortio::whole(r_.ndf));
}

void Report::result_row(int i, bool computed) {
    static const fortio::Layout ok(
        [] { std::string s = fortio::format(L::res_form, "1X,I4,15X,G15.8,15X,"); s.pop_back(); return s; }());
    static const fortio::Layout nc(
        [] { std::string s = fortio::format(L::res_form_nc, "1X,I4,15X,G15.8,15X,"); s.pop_back(); return s; }());
    static const fortio::Layout nc2(
        [] { std::string s = fortio::format(L::res_form_nc2, "1X,I4,15X,G15.8,15X,"); s.pop_back(); return s; }());
    // Column j of xm starts at xm + j * ixm, so xm[i] is the first independent variable whatever
    // ixm is.
    const double x = p_.xm[i];
    const double w = r_.weight[i];
    // computed is tested first, so with it false neither vector of statistics is indexed.
    const bool sr = computed && std::isfinite(r_.std_res[i]);
    const bool sp = computed && std::isfinite(r_.sd_pred[i]);
    // A row drops the columns it has no number for. Without a standard deviation of the predicted
    // value the standardized residual is left out as well, even if it is finite.
    if (sr && sp)
        write(os_, ok, fortio::whole(i + 1), x, p_.y[i], r_.predicted[i], r_.sd_pred[i], r_.residual[i], r_.std_res[i], w);
    else if (sp)
        write(os_, nc, fortio::whole(i + 1), x, p_.y[i], r_.predicted[i], r_.sd_pred[i], r_.residual[i], w);
    else
        write(os_, nc2, fortio::whole(i + 1), x, p_.y[i], r_.predicted[i], r_.residual[i], w);
}

void Report::results(bool full, bool computed) {
    write(os_, L::res_title);
    write(os_, L::res_header);
    write(os_, L::res_blank);
    const int n = p_.n;
    // A long table is cut to the first 40 rows, three groups of dots and the last row. With 45
    // observations rows 41 to 44 are left out; with 44 everything is printed.
    if (full || n <= 44) {
        for (int i = 0; i < n; ++i) result_row(i, computed);
    } else {
        for (int i = 0; i < 40; ++i) result_row(i, computed);
        for (int k = 0; k < 3; ++k) {
            write(os_, L::res_dots1);
            write(os_, L::res_dots2);
            write(os_, L::res_dots3);
        }
        result_row(n - 1, computed);
    }
    bool zero = false;
    // Written as a negated comparison so that a NaN weight counts as zero too.
    for (int i = 0; i < n; ++i)
        if (!(r_.weight[i] > 0.0)) zero = true;
    // A converged fit gets a note only if it has zero weights. When some residuals could not be
    // standardized, the note depends on whether zero weights may also explain the gaps. Other
    // errors get the convergence note.
    if (r_.error == Converged && zero) write(os_, L::note_weight);
    else if (r_.error == ResidualsNotStandardized) write(os_, zero ? L::note_either : L::note_sdres);
    else if (r_.error != Converged) write(os_, L::note_convergence);
}

void Report::matrices() {
    write(os_, L::mat_title);
    const int form = r_.ivaprx;
    if (form == 2 || form == 5) write(os_, L::mat_ml);
    else if (form == 3 || form == 6) write(os_, L::mat_violated);
    else write(os_, L::mat_small);
    const int np = r_.npare;
    bool positive = true;
    // The negated test also catches a NaN variance. One bad diagonal element turns off the
    // correlations for the whole matrix, which keeps the square root below away from zero and
    // negative products.
    for (int j = 0; j < np; ++j)
        if (!(r_.cov(j, j) > 0.0)) positive = false;
    // Without a positive variance no correlation can be formed: the matrix
    // is then the covariance matrix alone, both triangles and the diagonal,
    // in the same blocks of seven columns.
    if (positive) write(os_, L::mat_legend);
    else write(os_, L::mat_nonpositive);
    // Each block repeats the full set of rows for up to seven columns, so nine parameters print
    // columns 1 to 7 and then 8 to 9.
    for (int c0 = 0; c0 < np; c0 += 7) {
        const int m = std::min(7, np - c0);
        std::vector<int> cols(m);
        for (int k = 0; k < m; ++k) cols[k] = c0 + k + 1;
        write(os_, L::mat_columns, std::span<const int>(cols));
        for (int i = 0; i < np; ++i) {
            std::vector<double> row(m);
            for (int k = 0; k < m; ++k) {
                const int j = c0 + k;
                // Correlations go below the diagonal, covariances on and above it. With variances
                // 4 and 9 and covariance 3, the upper cell shows 3 and its mirror 3 / sqrt(36) =
                // 0.5.
                row[k] = (i > j && positive)
                             ? r_.cov(i, j) / std::sqrt(r_.cov(i, i) * r_.cov(j, j))
                             : r_.cov(i, j);
            }
            write(os_, L::mat_row, i + 1, std::span<const double>(row));
        }
    }
}

// The raster of the residual plots. Each plot is 51 columns wide and 25
// rows high. The standardized residuals run down the rows on one symmetric
// scale shared by three plots: rows 0.25, 0.5 or 0.75 apart, the smallest
// spacing that shows the largest standardized residual (so the rows span
// +-3, +-6 or +-9); a value goes to its nearest row, and one beyond +-9 to
// the edge row. The centre row is zero and is drawn with '-' where nothing
// falls on it. Across, a value goes to its nearest column: row numbers 1 to
// N, predicted values from the smallest to the largest (one value alone in
// the middle column), normal quantiles from -2.5 to 2.5 (beyond at the
// edge), autocorrelations from -1 to 1. A cell shows '*' for one point,
// the count 2 to 9 for several, 'X' for ten or more. The normal plot puts
// the i-th smallest of m standardized residuals at the normal quantile of
// (i - 1/2) / m. The autocorrelations are those of the weighted residuals
// of the observations with a nonzero weight, in row order, about their
// mean; the one of lag k (row k, for lags below their count) is a bar of
// '*' from the zero column to its value.
namespace plot {

// Both sizes are odd so that a true centre column (25) and centre row (12) exist for zero.
constexpr int kCols = 51;
constexpr int kRows = 25;
constexpr int kMid = kRows / 2;  // the zero row, 0-based from the top


// One plot: the point counts of each cell, or the characters of a bar plot.
struct Raster {
    std::array<std::array<int, kCols>, kRows> count{};
    std::array<std::string, kRows> bars;  // filled for a bar plot only

    void add(int row, int col) { ++count[row][col]; }
    std::string line(int row) const {
        // A non-empty bar wins over the counts. A bar plot must therefore fill each row, using
        // spaces for a blank one: an empty string would fall through to the counts, and the centre
        // row would come out as dashes.
        if (!bars[row].empty()) return bars[row];
        std::string s(kCols, row == kMid ? '-' : ' ');
        for (int c = 0; c < kCols; ++c) {
            const int k = count[row][c];
            if (k == 1) s[c] = '*';
            else if (k >= 2 && k <= 9) s[c] = static_cast<char>('0' + k);
            else if (k >= 10) s[c] = 'X';
        }
        return s;
    }
};

// Nearest cell of v on [lo, hi] split into n cells (a single point value
// is the middle cell), clamped to the edges.
int cell(double v, double lo, double hi, int n) {
    // Equal bounds would divide by zero below. They occur when the predicted values plotted are
    // all the same or there is a single observation; 51 columns then give column 25.
    if (!(hi > lo)) return n / 2;
    // n cells have n - 1 gaps between their centres: 0.25 on [-1, 1] with 51 cells gives 0.625 *
    // 50 = 31.25, so column 31.
    const long k = std::lround((v - lo) / (hi - lo) * (n - 1));
    return static_cast<int>(std::clamp<long>(k, 0, n - 1));
}

// Row spacing of the standardized-residual scale.
double spacing(const std::vector<double>& sr) {
    double big = 0.0;
    for (double v : sr) big = std::max(big, std::abs(v));
    // The limits are inclusive: a largest value of 3 still fits 0.25 * 12, 3.4 needs step 0.5, and
    // anything above 6 takes 0.75.
    for (double step : {0.25, 0.5}) if (big <= step * kMid) return step;
    return 0.75;
}

// cell counts upwards but rows count from the top, hence the reversal: at step 0.25 the value 3
// lands in row 0, 0 in row 12 and -3 in row 24.
int row_of(double v, double step) { return kRows - 1 - cell(v, -step * kMid, step * kMid, kRows); }

// Autocorrelation of lag k (1-based) of e(1..n) about its mean.
double autocorrelation(const std::vector<double>& e, int k) {
    const int n = static_cast<int>(e.size());
    double mean = 0.0;
    for (double v : e) mean += v;
    mean /= n;
    double c0 = 0.0, ck = 0.0;
    for (int t = 1; t <= n; ++t) c0 += (e[t - 1] - mean) * (e[t - 1] - mean);
    for (int t = 1; t <= n - k; ++t) ck += (e[t - 1] - mean) * (e[t + k - 1] - mean);
    // Both sums lack the factor 1/n because it cancels. For 1, 2, 3, 4 at lag 1 the result is 1.25
    // / 5 = 0.25. A constant series makes c0 zero, so the caller must rule it out first.
    return ck / c0;
}

// The bar of one autocorrelation, from the zero column to its value.
std::string bar(double r) {
    std::string s(kCols, ' ');
    const int zero = kCols / 2, at = cell(r, -1.0, 1.0, kCols);
    // Taking the smaller and larger column lets a negative value run left from the centre. A value
    // of 0 still draws one star at column 25, which tells it from a lag that was not computed.
    for (int c = std::min(zero, at); c <= std::max(zero, at); ++c) s[c] = '*';
    return s;
}

// Two plots side by side between their frames; `lag` labels the left plot's
// rows with its lag instead of the scale.
void write_plots(std::ostream& os, const Raster& left, const Raster& right, double step, bool lag) {
    const std::string dashes(kCols, '-');
    fortio::write(os, L::plot_frame, spread(dashes), spread(dashes));
    for (int row = 0; row < kRows; ++row) {
        // Inverts row_of, so the printed scale matches where the points were put: the top row is
        // 12 * step and the centre row is 0.
        const double value = step * (kMid - row);
        // Named strings, not temporaries inside the call, because spread refers to their text
        // while the row is written.
        const std::string a = left.line(row), b = right.line(row);
        if (lag) fortio::write(os, L::plot_row_2, row + 1, spread(a), value, spread(b));
        else fortio::write(os, L::plot_row_1, value, spread(a), value, spread(b));
    }
    fortio::write(os, L::plot_frame, spread(dashes), spread(dashes));
}

}  // namespace plot

void Report::plots() {
    std::vector<int> rows;  // the observations with a standardized residual
    std::vector<double> sr;
    // Rows without a finite standardized residual are left out. rows and sr grow together, so
    // sr[k] belongs to observation rows[k] (0-based).
    for (int i = 0; i < p_.n; ++i)
        if (std::isfinite(r_.std_res[i])) {
            rows.push_back(i);
            sr.push_back(r_.std_res[i]);
        }
    if (sr.empty()) {
        write(os_, L::plot_none);
        return;
    }
    const double step = plot::spacing(sr);
    std_res_plots(rows, sr, step);
    acf_and_normal_plots(sr, step);
}

void Report::std_res_plots(const std::vector<int>& rows, const std::vector<double>& sr,
                           double step) {
    using namespace plot;
    const int n = p_.n;
    // Reads rows.front(), so rows must not be empty; plots() returns early in that case. The range
    // covers only the plotted observations, so a left-out one cannot stretch the axis.
    double plo = r_.predicted[rows.front()], phi = plo;
    for (int i : rows) {
        plo = std::min(plo, r_.predicted[i]);
        phi = std::max(phi, r_.predicted[i]);
    }
    Raster by_row, by_pred;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int i = rows[k];
        by_row.add(row_of(sr[k], step), cell(i + 1, 1, n, kCols));
        by_pred.add(row_of(sr[k], step), cell(r_.predicted[i], plo, phi, kCols));
    }
    write(os_, L::plot_title_1);
    write_plots(os_, by_row, by_pred, step, false);
    // Labels for the left edge, middle and right edge of both axes; with 20 observations the row
    // axis reads 1, 10.5 and 20.
    write(os_, L::plot_axis_1, 1.0, 0.5 * (1 + n), double(n), plo, 0.5 * (plo + phi), phi);
}

void Report::acf_and_normal_plots(const std::vector<double>& sr, double step) {
    using namespace plot;
    std::vector<double> e;  // the weighted residuals of the fit, in row order
    for (int i = 0; i < p_.n; ++i)
        if (r_.weight[i] > 0.0) e.push_back(std::sqrt(r_.weight[i]) * r_.residual[i]);
    // Largest distance from the first residual, zero exactly when the residuals are all equal,
    // where the autocorrelation would be 0 / 0. An empty e never reaches front(). The local name
    // hides the spread function within this method.
    double spread = 0.0;
    for (double v : e) spread = std::max(spread, std::abs(v - e.front()));
    Raster acf, normal;
    for (int k = 1; k <= kRows; ++k)
        acf.bars[k - 1] = (k < static_cast<int>(e.size()) && spread > 0.0)
                              ? bar(autocorrelation(e, k))
                              : std::string(kCols, ' ');
    // Sorts a copy, since sr is the caller's list in observation order.
    std::vector<double> sorted = sr;
    std::sort(sorted.begin(), sorted.end());
    const boost::math::normal gauss;
    const double m = static_cast<double>(sorted.size());
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        // k is 0-based, so k + 0.5 is i - 1/2. The probability stays strictly between 0 and 1,
        // where the quantile is finite: four residuals use 0.125, 0.375, 0.625 and 0.875, and a
        // single one uses 0.5, the centre column.
        const double q = boost::math::quantile(gauss, (k + 0.5) / m);
        normal.add(row_of(sorted[k], step), cell(q, -2.5, 2.5, kCols));
    }
    write(os_, L::plot_title_2);
    write_plots(os_, acf, normal, step, true);
    write(os_, L::plot_axis_2);
}

void Report::estimates_full() {
    write(os_, L::est_title);
    write(os_, L::est_header);
    // par has an entry for each of the npar parameters but the statistics only for the estimated
    // ones, so k moves on estimated rows alone.
    std::size_t k = 0;
    for (int index = 1; index <= p_.npar; ++index) {
        if (is_fixed(index)) {
            write(os_, L::est_fixed, index, r_.par[index - 1]);
        } else {
            write(os_, L::est_row, index, r_.par[index - 1], r_.sd_par[k], r_.ratio[k], r_.lower[k],
                  r_.upper[k]);
            ++k;
        }
    }
    rss_lines();
    write(os_, L::est_condition, r_.condition);
    if (r_.rss > r_.ss_about_mean) write(os_, L::est_worse_than_mean);
}

void Report::estimates_brief() {
    if (r_.error != Converged) write(os_, L::est_summary_note);
    write(os_, L::est_title);
    write(os_, L::est_brief_header);
    for (int index = 1; index <= p_.npar; ++index)
        write(os_, is_fixed(index) ? L::est_brief_fixed : L::est_brief_row, index, r_.par[index - 1]);
    rss_lines();
    // A singular fit prints no condition number.
    if (r_.error != SingularConvergence) write(os_, L::est_condition, r_.condition);
    // final_report sends a converged fit here only when no degrees of freedom remain or the fit is
    // exact, so these two messages cover the cases.
    if (r_.error == Converged) write(os_, r_.ndf <= 0 ? L::est_ndf_zero : L::est_exact);
}

void Report::final_report() {
    const int e = r_.error;
    // Listed argument errors have already ended the report in run, so ArgumentsRejected here means
    // the model failed at a derivative point. No results or estimates are printed for either
    // error.
    if (e == ArgumentsRejected || e == StartNotComputed) {
        banner();
        if (e == ArgumentsRejected) write(os_, L::call_form);
        return;
    }
    const bool unstandardized = e == ResidualsNotStandardized;
    // The full tables need degrees of freedom and a fit that is not exact. A fit with
    // unstandardized residuals still counts as converged here, but it gets the banner, and its
    // results, matrices and estimates are printed whatever the switches say.
    if ((e == Converged || unstandardized) && r_.ndf > 0 && !r_.exact) {
        if (unstandardized) banner();
        if (sw_.d[3] != 0 || unstandardized) {
            page_heading();
            results(sw_.d[3] >= 2, true);
        }
        if (sw_.d[4] != 0) {
            page_heading();
            plots();
        }
        // Only a plain converged fit may stop here.
        if (e == Converged && sw_.d[5] == 0) return;
        page_heading();
        if (sw_.d[5] >= 2 || unstandardized) matrices();
        estimates_full();
        return;
    }
    if (e != Converged) banner();
    page_heading();
    estimates_brief();
    // False keeps the statistics columns out of the rows for a fit that takes this short path with
    // an error.
    if (e != Converged) results(sw_.d[3] >= 2, false);
}

void Report::run() {
    // Rejected arguments are reported whatever the switches are, and nothing else is.
    if (!r_.argument_errors.empty()) {
        argument_errors();
        return;
    }
    if (r_.stop != Stop::InitialRssOverflow) {
        bool exceeds = false;
        // One parameter above its exemptions brings out the step-size section even with d1 = 0;
        // step_sizes then starts its table at that parameter.
        for (const StepSize& s : r_.steps) exceeds = exceeds || s.exceeds;
        if (sw_.d[1] != 0 || exceeds) step_sizes();
        if (sw_.d[1] != 0) initial_summary();
    }
    if (sw_.d[2] != 0) iterations();
    // An error forces the final report even with nprt = 0, so a failed fit is not silent.
    if (sw_.d[3] != 0 || sw_.d[4] != 0 || sw_.d[5] != 0 || r_.error != Converged) final_report();
}

}  // namespace

void write_report(std::ostream& os, const Problem& p, const Fit& r, const Switches& sw) {
    Report(os, p, r, sw).run();
}

}  // namespace lsq
