/*
 * Turns a finished fit into rows of CSV files and warnings on the console. summary_open creates
 * the files and has to run before the functions that write rows, because they write straight to
 * the streams kept in FitState. For each fit, summary_write sets the model to the estimates,
 * derives the Damkohler number and the sensitivities, and then writes the parameter rows, one row
 * for the whole fit and the residual rows. The warnings are built once and go both into the row
 * they concern and into a list for the console. Numbers that are not finite become empty fields.
 */
#include "summary.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "reports.hpp"
#include "lsq/fit.hpp"
#include "fitparams.hpp"
#include "model.hpp"
#include "reachest.hpp"

namespace {

// The switch has no default, so a compiler that checks enumerations can point out a new stop
// without a text. None leaves the switch and ends at the last return, as a value outside the
// enumeration would.
const char* stop_text(lsq::Stop s) {
    switch (s) {
        case lsq::Stop::ParameterConvergence: return "parameter convergence";
        case lsq::Stop::RssConvergence: return "residual sum of squares convergence";
        case lsq::Stop::BothConvergence: return "parameter and residual sum of squares convergence";
        case lsq::Stop::ExactZero: return "exact fit";
        case lsq::Stop::AbsoluteConvergence: return "residual sum of squares at rounding level";
        case lsq::Stop::Singular: return "singular convergence";
        case lsq::Stop::False: return "false convergence";
        case lsq::Stop::IterationLimit: return "iteration limit";
        case lsq::Stop::CallLimit: return "model call limit";
        case lsq::Stop::InitialRssOverflow: return "residual sum of squares too large at the start";
        case lsq::Stop::DerivativeFailed: return "derivatives could not be computed";
        case lsq::Stop::None: break;
    }
    return "arguments rejected";
}

// Ten significant digits, so 1/3 becomes 0.3333333333. NaN and infinity give an empty field, which
// is how the rows show a value that could not be computed.
std::string num(double v) {
    if (!std::isfinite(v)) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// A CSV field: quoted, since names and warnings hold commas and slashes.
std::string text(const std::string& s) {
    std::string q = "\"";
    // A quote inside the field is doubled, as CSV readers expect: a"b is written as "a""b".
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// Puts "; " between the entries, so two warnings share one field as "a; b"; an empty list gives an
// empty string.
std::string join(const std::vector<std::string>& w) {
    std::string s;
    for (const auto& x : w) s += (s.empty() ? "" : "; ") + x;
    return s;
}

// Replaces a final ".csv" by the suffix, or appends the suffix when the name ends otherwise:
// fit.csv gives fit.residuals.csv, fit.txt gives fit.txt.residuals.csv. The comparison is case
// sensitive, and a name that is just ".csv" keeps it, since nothing would be left before the
// suffix.
std::string companion(const std::string& name, const std::string& suffix) {
    const std::string ext = ".csv";
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        return name.substr(0, name.size() - ext.size()) + suffix;
    return name + suffix;
}

// The columns of the summary file in their order: its header row and every
// row are written from this table, so that a column is added here alone.
constexpr std::array<std::string_view, 21> SUMMARY_COLUMNS{
    "reach",        "row",       "parameter", "unit", "estimate", "sd",  "lower95",
    "upper95",      "css",       "max_abs_corr", "corr_with", "n", "ndf", "rss",
    "rsd",          "condition", "model_calls", "error", "stop", "dai", "warnings"};

// A column by its name; a name that is not in the table does not compile.
struct Column {
    // k starts one past the last column as the mark for "not found". Because the constructor is
    // consteval, reaching the throw is a compile error, and row["rss"] costs no search at run
    // time.
    consteval Column(const char* name) : k(SUMMARY_COLUMNS.size()) {
        for (std::size_t c = 0; c < SUMMARY_COLUMNS.size(); ++c)
            if (SUMMARY_COLUMNS[c] == name) k = c;
        if (k == SUMMARY_COLUMNS.size()) throw "not a column of the summary";
    }
    std::size_t k;
};

// One row of the summary, a field empty until it is set.
struct SummaryRow {
    std::array<std::string, SUMMARY_COLUMNS.size()> fields;
    std::string& operator[](Column c) { return fields[c.k]; }
};

// The fields of a row, or the column names, as one CSV line.
std::string joined(const auto& fields) {
    std::string line;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        // A comma goes before every field but the first, also when fields are empty, so each
        // summary line has 20 commas for its 21 columns.
        if (k > 0) line += ',';
        line += fields[k];
    }
    return line;
}

void write_row(std::ostream& os, const SummaryRow& row) { os << joined(row.fields) << "\n"; }

// The fields that open a row: reach, kind, and for a parameter row its name and unit.
SummaryRow row_of(int r, const char* kind, const FitParameter* p = nullptr) {
    SummaryRow row;
    row["reach"] = std::to_string(r);
    row["row"] = kind;
    // Without a parameter, as in the row of the whole fit, the name and unit fields stay empty.
    if (p) {
        row["parameter"] = text(p->name);
        row["unit"] = text(p->unit);
    }
    return row;
}

// Creates the file on the stream f, or throws RunError with the name that failed, so no caller has
// to test a result.
void open_csv(const Units& u, OutStream& f, const std::string& name) {
    if (!u.create(f, name))
        throw RunError("\n\n  Error: The fit summary file cannot be created.\n\n  Summary File: " +
                       name + "\n\n");
}

// A number for a warning, to three significant digits.
std::string num3(double v) {
    // Infinite limits are spelled out because these numbers stand in sentences, where num would
    // leave a gap. An ordinary value such as 1234.5 becomes 1.23e+03.
    if (std::isinf(v)) return v > 0 ? "infinity" : "-infinity";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}

// The ranks (1..n, ties at their mean rank) of v.
std::vector<double> ranks(const std::vector<double>& v) {
    // Sorts positions and not values, so that each rank can be stored at the place of its value in
    // v.
    std::vector<std::size_t> order(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
    std::vector<double> r(v.size());
    for (std::size_t i = 0; i < order.size();) {
        // i to e is a run of equal values, and each member gets the mean of the ranks the run
        // covers. For {3, 1, 3} the 1 gets rank 1, and the two 3s, at sorted positions 1 and 2,
        // get 0.5 * 3 + 1 = 2.5.
        std::size_t e = i;
        while (e + 1 < order.size() && v[order[e + 1]] == v[order[i]]) ++e;
        for (std::size_t k = i; k <= e; ++k) r[order[k]] = 0.5 * (i + e) + 1.0;
        i = e + 1;
    }
    return r;
}

}  // namespace

// Spearman's correlation, that is the ordinary correlation of the ranks: for {1, 2, 3} and {10,
// 30, 20} the ranks are 1, 2, 3 and 1, 3, 2, which gives 1 / sqrt(2 * 2) = 0.5. Fewer than three
// pairs or unequal lengths give NAN.
double rank_correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t n = a.size();
    if (n < 3 || b.size() != n) return NAN;
    const std::vector<double> ra = ranks(a), rb = ranks(b);
    // The mean of the ranks 1 to n. Ties do not change it, since sharing the mean rank keeps the
    // sum of the ranks.
    const double mean = 0.5 * (n + 1.0);
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sab += (ra[i] - mean) * (rb[i] - mean);
        saa += (ra[i] - mean) * (ra[i] - mean);
        sbb += (rb[i] - mean) * (rb[i] - mean);
    }
    // When all values of one list are equal its sum of squares is zero and no correlation is
    // defined.
    return saa > 0.0 && sbb > 0.0 ? sab / std::sqrt(saa * sbb) : NAN;
}

// Correlates the size of the weighted residuals with the predicted values; a positive result means
// that the scatter widens as the prediction rises.
double spread_correlation(const lsq::Fit& fit) {
    std::vector<double> pred, absres;
    for (std::size_t i = 0; i < fit.predicted.size() && i < fit.weight.size(); ++i) {
        // Observations with weight zero did not shape the fit and would add residuals of zero, so
        // they are left out. The negated test drops a NaN weight as well.
        if (!(fit.weight[i] > 0.0)) continue;
        pred.push_back(fit.predicted[i]);
        absres.push_back(std::sqrt(fit.weight[i]) * std::fabs(fit.residual[i]));
    }
    return rank_correlation(pred, absres);
}

// Tests for growth alone, so a negative rho gives false, as does NAN. With n = 50 the significance
// test needs rho of at least 2.58 / 7 = 0.37; with n = 101 it would accept 0.258, and the floor of
// 0.3 decides.
bool spread_grows(double rho, const lsq::Fit& fit) {
    const double n = static_cast<double>(fit.nnzw);
    // Under no trend rho sqrt(n - 1) is about standard normal: 2.58 is its
    // two-sided 1 percent point; 0.3 keeps a trend too weak to matter silent.
    return std::isfinite(rho) && n >= 10 && rho >= 0.3 && rho * std::sqrt(n - 1.0) >= 2.58;
}

// Gives the span of DaI over the 95 percent limits of the storage area and the exchange
// coefficient. Without a covariance there are no limits, and both ends are the DaI of the state
// that rs holds at the call.
DaiRange damkohler_range(const RunState& rs, int first, int last, const lsq::Fit& fit) {
    const double dai = check::damkohler(rs, first, last);
    DaiRange range{dai, dai};
    if (!fit.covariance_ok) return range;
    // DaI rises with alpha and falls with As: the ends of the range lie at
    // opposite corners of the limits, alpha low with As high and the reverse.
    double as_lo = NAN, as_hi = NAN, al_lo = NAN, al_hi = NAN;
    for (std::size_t k = 0; k < fit.estimated.size() && k < fit.lower.size(); ++k) {
        if (fit.estimated[k] == AREA2) as_lo = fit.lower[k], as_hi = fit.upper[k];
        if (fit.estimated[k] == ALPHA) al_lo = fit.lower[k], al_hi = fit.upper[k];
    }
    // An exchange coefficient below zero exchanges nothing.
    const auto at = [&](double as, double al) {
        // A parameter that was not estimated keeps NAN as its limit. std::max returns its first
        // argument when the comparison fails, so NAN reaches damkohler unchanged; with the
        // arguments swapped it would become 0.
        return check::damkohler(rs, first, last, as, std::max(al, 0.0));
    };
    // dai comes first in both calls, so a NAN from `at` leaves dai as the end of the range, and
    // the range contains dai in every case.
    range.low = std::min(dai, at(as_hi, al_lo));
    range.high = std::max(dai, at(as_lo, al_hi));
    return range;
}

// For each estimated parameter, the root mean square over the observations of sqrt(weight) * dy/db
// * b, with dy/db from two model runs. With two observations of weight 1 and scaled derivatives 3
// and 4 the result is sqrt(25 / 2) = 3.54. The entries follow the order of `est`.
std::vector<double> composite_sensitivities(RunState& rs, FitState& fs, const double* PAR,
                                            const std::vector<int>& est) {
    const int N = fs.obs.N;
    std::vector<double> css;
    std::vector<double> up(N), down(N);
    for (int j : est) {
        std::array<double, NPARMAX> hi{}, lo{};
        std::copy(PAR, PAR + NPARMAX, hi.begin());
        lo = hi;
        const double b = PAR[j - 1];
        // The step is a ten-thousandth of the estimate, so b = 20 gives h = 0.002 and a span of
        // 0.004. An estimate of zero has no scale of its own and takes a step of 1e-4.
        const double h = 1e-4 * (b != 0.0 ? std::fabs(b) : 1.0);
        hi[j - 1] = b + h;
        lo[j - 1] = b - h;
        double span = 2.0 * h;
        if (!evaluate(rs, fs, hi.data(), up.data())) {
            // NAN keeps the place of this parameter, so that css[k] still belongs to est[k].
            css.push_back(NAN);
            continue;
        }
        if (!evaluate(rs, fs, lo.data(), down.data())) {
            // At the bound: a forward difference from the estimate itself.
            evaluate(rs, fs, PAR, down.data());
            // `down` now holds the prediction at b and no longer at b - h, so the two runs lie one
            // step apart; keeping 2h would halve the derivative.
            span = h;
        }
        double sum = 0.0;
        for (int i = 0; i < N; ++i) {
            // Multiplying by b gives the derivative the unit of the predicted value, which makes
            // parameters with different units comparable.
            const double dss = (up[i] - down[i]) / span * b;
            sum += fs.obswt[i] * dss * dss;
        }
        css.push_back(std::sqrt(sum / N));
    }
    return css;
}

std::string residuals_name(const std::string& name) { return companion(name, ".residuals.csv"); }
std::string starts_name(const std::string& name) { return companion(name, ".starts.csv"); }
std::string joint_name(const std::string& name) { return companion(name, ".joint.csv"); }

// Built from the same table as the rows, so the header cannot fall out of step with them.
const std::string SUMMARY_HEADER = joined(SUMMARY_COLUMNS);
// Unlike the summary header, this one and the next are kept in step by hand: a column added here
// must also be added at the same place in write_residual_rows, or in summary_starts for the other.
const char* const RESIDUALS_HEADER =
    "reach,observation,x,observed,predicted,weight,weighted_residual";
const char* const STARTS_HEADER =
    "reach,start,chosen,reached,rss,rss_over_best,error,stop,model_calls,starting_values,estimates";

// Needs fs.summary_name and fs.starts to be set, since the companion names and the choice of files
// depend on them. A file that cannot be created ends the opening with a RunError.
void summary_open(RunState& rs, FitState& fs) {
    open_csv(rs.units, fs.summary, fs.summary_name);
    open_csv(rs.units, fs.residuals, residuals_name(fs.summary_name));
    fs.summary << SUMMARY_HEADER << "\n";
    fs.residuals << RESIDUALS_HEADER << "\n";
    open_csv(rs.units, fs.joint, joint_name(fs.summary_name));
    // With a single start this file is neither created nor given a header, so summary_starts is
    // meant for fits with several starts.
    if (fs.starts > 1) {
        open_csv(rs.units, fs.starts_csv, starts_name(fs.summary_name));
        fs.starts_csv << STARTS_HEADER << "\n";
    }
}

// Writes one row per start; `best` must be a valid index into `fits`, because each start is
// compared with that one.
void summary_starts(FitState& fs, int r, const std::vector<StartFit>& fits, std::size_t best) {
    for (std::size_t k = 0; k < fits.size(); ++k) {
        const StartFit& f = fits[k];
        std::string from, to;
        for (int j = 1; j <= NPARMAX; ++j) {
            // Only estimated parameters are listed, in parameter order and in step in both lists.
            // The semicolons and the quotes added below keep each list in one CSV field.
            if (!fs.set.estimated(j)) continue;
            if (!from.empty()) from += ';', to += ';';
            from += num(f.start[j - 1]);
            to += num(f.par[j - 1]);
        }
        // Starts are numbered from 1, and chosen and reached are written as 1 or 0. The ratio is 1
        // for the chosen start; if the best sum of squares is zero it is not finite and its field
        // stays empty.
        fs.starts_csv << r << "," << k + 1 << "," << (k == best ? 1 : 0) << ","
                      << (reached(f, fits[best]) ? 1 : 0) << "," << num(f.result.rss) << ","
                      << num(f.result.rss / fits[best].result.rss) << "," << f.result.error << ","
                      << text(stop_text(f.result.stop)) << "," << f.result.total_calls << ","
                      << text(from) << "," << text(to) << "\n";
    }
}

namespace {

// The largest correlation of estimate k with another estimate, from the
// covariance matrix, and the parameter (1-based) it is with; NAN and 0 without one.
struct Correlation {
    double value = NAN;
    int with = 0;
};

// k and l are positions among the estimates, while the `with` returned is a parameter number. A
// covariance of 3 with variances 4 and 9 gives 3 / sqrt(36) = 0.5.
Correlation strongest_correlation(const lsq::Fit& fit, int k) {
    Correlation corr;
    if (!fit.covariance_ok) return corr;
    const int p = static_cast<int>(fit.estimated.size());
    for (int l = 0; l < p; ++l) {
        if (l == k) continue;
        const double c = fit.cov(k, l) / std::sqrt(fit.cov(k, k) * fit.cov(l, l));
        // The test on `with` takes the first candidate, since a comparison with the initial NAN is
        // false. Sizes are compared but the sign is kept, so -0.97 wins over 0.5.
        if (corr.with == 0 || std::fabs(c) > std::fabs(corr.value)) {
            corr.value = c;
            corr.with = fit.estimated[l];
        }
    }
    return corr;
}

// The warnings of estimate k: a correlation the data cannot resolve, an
// estimate at its bound, a sensitivity far below the largest.
std::vector<std::string> parameter_warnings(const lsq::Fit& fit, int k, const Correlation& corr,
                                            double start, double css, double css_max) {
    // k counts the estimates and j is the number of the parameter: par holds all parameters and is
    // indexed by j - 1, while sd_par, lower, upper and ratio are indexed by k.
    const int j = fit.estimated[k];
    const FitParameter& info = parameter(j);
    const double b = fit.par[j - 1];
    std::vector<std::string> warn;
    // The value is rounded to three decimals for the text, so -0.97214 appears as -0.972.
    if (std::isfinite(corr.value) && std::fabs(corr.value) > 0.95)
        warn.push_back("correlation " + num(std::round(corr.value * 1000) / 1000) + " with " +
                       parameter_name(corr.with) + ": the data cannot tell the two apart");
    // The tolerance follows the larger of the bound and the starting value, so that a bound of
    // zero still has one: with a start of 2, an estimate within 2e-6 of zero counts as at the
    // bound.
    const double near = 1e-6 * std::max(std::fabs(info.min), std::fabs(start));
    if (b - info.min <= near)
        warn.push_back("estimate at the lower bound of the fit");
    // With a largest sensitivity of 5, one below 0.05 is reported. A css_max of zero means that
    // there is nothing to compare with.
    if (std::isfinite(css) && css_max > 0.0 && css < 0.01 * css_max)
        warn.push_back("sensitivity below 1 percent of the largest: the data hardly inform it");
    const bool stats = fit.covariance_ok && k < static_cast<int>(fit.sd_par.size());
    if (stats && std::fabs(fit.ratio[k]) <= 2.0)
        warn.push_back("estimate/SD " + num3(fit.ratio[k]) +
                       " is 2 or less: the data do not determine it (95 percent limits " +
                       num3(fit.lower[k]) + " to " + num3(fit.upper[k]) + ")");
    if (stats && fit.lower[k] < info.min)
        warn.push_back("lower 95 percent limit " + num3(fit.lower[k]) +
                       " below the least value the parameter can take (" + num3(info.min) +
                       "): the limits are not to be trusted");
    // An end where the storage zone does next to nothing: a minimum of its
    // own, often far above the best one (a start from elsewhere tells).
    const bool storage = j == AREA2 || j == ALPHA;
    // With statistics the yardstick is the standard deviation: an estimate of 1 with SD 0.4 is
    // below 1.2 and counts as near zero. Without them the starting value has to serve: from a
    // start of 2, the estimate must be below 0.002.
    const bool near_zero = stats ? b < 3.0 * fit.sd_par[k] : b < 1e-3 * std::fabs(start);
    if (storage && near_zero)
        warn.push_back(std::string(stats ? "within 3 standard deviations of zero"
                                         : "below 1/1000 of its starting value") +
                       ": the fit may have ended where the storage zone does nothing; fit "
                       "again from other starting values (--starts)");
    return warn;
}

}  // namespace

// Gives other callers the same warnings as the parameter rows, working out the correlation for
// them.
std::vector<std::string> estimate_warnings(const lsq::Fit& fit, int k, double start, double css,
                                           double css_max) {
    return parameter_warnings(fit, k, strongest_correlation(fit, k), start, css, css_max);
}

namespace {

// The parameter row of estimate k; its warnings are added to `console`.
void write_parameter_row(FitState& fs, int r, const lsq::Fit& fit, int k, double start,
                         const std::vector<double>& css, double css_max,
                         std::vector<std::string>& console) {
    const int j = fit.estimated[k];
    const int p = static_cast<int>(fit.estimated.size());
    const FitParameter& info = parameter(j);
    const Correlation corr = strongest_correlation(fit, k);
    const std::vector<std::string> warn = parameter_warnings(fit, k, corr, start, css[k], css_max);
    // Without a covariance, or with standard deviations for only some estimates, the sd and limit
    // fields stay empty.
    const bool stats = fit.covariance_ok && static_cast<int>(fit.sd_par.size()) == p;
    SummaryRow row = row_of(r, "parameter", &info);
    row["estimate"] = num(fit.par[j - 1]);
    if (stats) {
        row["sd"] = num(fit.sd_par[k]);
        row["lower95"] = num(fit.lower[k]);
        row["upper95"] = num(fit.upper[k]);
    }
    row["css"] = num(css[k]);
    row["max_abs_corr"] = num(std::fabs(corr.value));
    // `with` is 0 for a fit with one estimate or without covariance; both correlation fields are
    // then empty, since num turns NAN into an empty string.
    if (corr.with) row["corr_with"] = text(parameter_name(corr.with));
    row["warnings"] = text(join(warn));
    write_row(fs.summary, row);
    for (const auto& w : warn) console.push_back(std::string(info.name) + ": " + w);
}

// The row of a parameter held at its starting value for want of effect.
void write_held_row(const RunState& rs, FitState& fs, int r, const lsq::Fit& fit, int j,
                    std::vector<std::string>& console) {
    // Sets the estimate and the warning alone: a held parameter has no standard deviation, limits,
    // sensitivity or correlation, and those fields stay empty.
    const FitParameter& info = parameter(j);
    const std::string warn = std::string("held at its starting value, without effect on the model: ") +
                             without_effect(rs, fs.set, fit.par.data(), j);
    SummaryRow row = row_of(r, "parameter", &info);
    row["estimate"] = num(fit.par[j - 1]);
    row["warnings"] = text(warn);
    write_row(fs.summary, row);
    console.push_back(std::string(info.name) + ": " + warn);
}

// The fit-wide row; its warnings are added to `console`.
void write_fit_row(const RunState& rs, FitState& fs, int r, const lsq::Fit& fit, double dai,
                   std::vector<std::string>& console) {
    std::vector<std::string> warn;
    const DaiRange range = damkohler_range(rs, fs.segfirst, rs.endseg[r], fit);
    // Looks at the ends of the range and not just at dai, so a DaI inside the bounds is reported
    // too when its limits reach outside. With both storage parameters fixed there is no estimate
    // to warn about.
    if (storage_estimated(fs.set) &&
        (range.low < check::MIN_DAMKOHLER || range.high > check::MAX_DAMKOHLER))
        warn.push_back("DaI " + num3(dai) + " (" + num3(range.low) + " to " + num3(range.high) +
                       " over the 95 percent limits of the storage parameters) outside " +
                       num3(check::MIN_DAMKOHLER) + " to " + num3(check::MAX_DAMKOHLER) +
                       ": the storage parameters are poorly constrained by this reach");
    const double rho = spread_correlation(fit);
    // The advice to use IWEIGHT 1 is dropped when the fit already used it; the observation itself
    // is still reported.
    if (spread_grows(rho, fit))
        warn.push_back("the spread of the residuals grows with the predicted value (rank "
                       "correlation of |weighted residual| with the prediction " + num3(rho) +
                       ")" + (fs.set.IWEIGHT == 1 ? std::string("")
                                                  : ": the errors look proportional to the "
                                                    "values; fit with IWEIGHT 1"));
    if (fit.error != 0)
        warn.push_back("engine error " + std::to_string(fit.error) + " (" + stop_text(fit.stop) +
                       ")");
    SummaryRow row = row_of(r, "fit");
    row["n"] = std::to_string(fs.obs.N);
    row["ndf"] = std::to_string(fit.ndf);
    row["rss"] = num(fit.rss);
    row["rsd"] = num(fit.rsd);
    row["condition"] = num(fit.condition);
    row["model_calls"] = std::to_string(fit.total_calls);
    row["error"] = std::to_string(fit.error);
    row["stop"] = text(stop_text(fit.stop));
    row["dai"] = num(dai);
    row["warnings"] = text(join(warn));
    write_row(fs.summary, row);
    for (const auto& w : warn) console.push_back(w);
}

// The observed and predicted value of every observation of the fit.
void write_residual_rows(FitState& fs, int r, const lsq::Fit& fit) {
    // Stops at the shorter of the two, so a fit that ended without predictions writes no residual
    // rows.
    const std::size_t n = std::min<std::size_t>(fs.obs.N, fit.predicted.size());
    for (std::size_t i = 0; i < n; ++i) {
        // An observation without a stored weight counts with weight 1. The last column is sqrt(w)
        // times observed minus predicted: weight 9, observed 3 and predicted 2.5 give 1.5.
        const double w = i < fit.weight.size() ? fit.weight[i] : 1.0;
        fs.residuals << r << "," << i + 1 << "," << num(fs.obs.xm(i + 1)) << ","
                     << num(fs.obs.y(i + 1)) << "," << num(fit.predicted[i]) << "," << num(w)
                     << "," << num(std::sqrt(w) * (fs.obs.y(i + 1) - fit.predicted[i])) << "\n";
    }
}

}  // namespace

// Writes all rows of one fit; summary_open must have run, and fs.obs and fs.segfirst must still be
// those of this fit.
void summary_write(RunState& rs, FitState& fs, int r, const lsq::Fit& fit,
                   const std::array<double, NPARMAX>& start) {
    const Settings& set = fs.set;
    // At the estimates: the engine's last model call may have been a perturbed one.
    if (!fit.par.empty()) setup(rs, fs.segfirst, fit.par.data(), fs.ireach, set.IFIXED);
    // Taken before the sensitivities, whose model runs use shifted parameter vectors.
    const double dai = check::damkohler(rs, fs.segfirst, rs.endseg[r]);
    const std::vector<int>& est = fit.estimated;
    const int p = static_cast<int>(est.size());
    const std::vector<double> css = p > 0 && fit.argument_errors.empty()
                                        ? composite_sensitivities(rs, fs, fit.par.data(), est)
                                        : std::vector<double>(p, NAN);
    // Stays zero when no sensitivity is finite, which switches off the comparison with the largest
    // in parameter_warnings.
    double css_max = 0.0;
    for (double c : css)
        if (std::isfinite(c)) css_max = std::max(css_max, c);

    std::vector<std::string> console;
    // In parameter order, the held ones among the estimated ones.
    for (int j = 1, k = 0; j <= NPARMAX; ++j) {
        // Walks the parameters and the list of estimates together, which relies on `est` being in
        // ascending order: an estimate out of order would hold k back, and it and those after it
        // would get no row. With est {1, 3} and parameter 4 held, the rows are 1, 3, 4.
        if (k < p && est[k] == j) {
            write_parameter_row(fs, r, fit, k, start[j - 1], css, css_max, console);
            ++k;
        } else if (std::find(fit.held.begin(), fit.held.end(), j) != fit.held.end()) {
            write_held_row(rs, fs, r, fit, j, console);
        }
    }
    write_fit_row(rs, fs, r, fit, dai, console);
    write_residual_rows(fs, r, fit);
    // The switch affects the console alone; the warnings are in the summary file either way.
    if (fs.console_warnings)
        for (const auto& w : console)
            *rs.console << "tavofit: warning: reach " << r << ": " << w << "\n";
}
