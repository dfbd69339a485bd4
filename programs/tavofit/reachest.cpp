#include "reachest.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <functional>
#include <mutex>
#include <random>
#include <iostream>
#include <span>
#include <sstream>
#include <string>

#include "check.hpp"
#include "cli.hpp"
#include "fitparams.hpp"
#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"
#include "lsq/fit.hpp"
#include "lsq/report.hpp"
#include "joint.hpp"
#include "model.hpp"
#include "observations.hpp"
#include "summary.hpp"
#include "stop.hpp"
#include "timeloop.hpp"

using fortio::Layout;

namespace {

// One record of the first n of up to ten texts.
void text_row(std::ostream& os, const Layout& L, const std::string* t, int n) {
    std::array<fortio::Arg, NPARMAX> args{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9]};
    fortio::write(os, L, std::span<const fortio::Arg>(args.data(), static_cast<std::size_t>(n)));
}

// The two label rows of the estimated parameters and the row of dashes under them.
void column_heads(std::ostream& os, const Settings& set) {
    static const Layout labels("(2X,10(1X,A10,3X))");
    static const Layout dashes("(2X,10(A15))");
    static const std::array<std::string, NPARMAX> d15 = [] {
        std::array<std::string, NPARMAX> d;
        d.fill(std::string(15, '-'));
        return d;
    }();
    text_row(os, labels, set.labels[0].data(), set.NPARE);
    text_row(os, labels, set.labels[1].data(), set.NPARE);
    text_row(os, dashes, d15.data(), set.NPARE);
}


// The site of a dynamic fit must exist and lie inside the fit's domain, and
// the fit's model runs must be of a length a run may have.
void check_site(RunState& rs, const FitState& fs) {
    static const Layout no_site(
        "(//,2X,'Error: The observations of a dynamic run are compared with the',/,2X,"
        "'print location whose number is that of the fit; that print location',/,2X,"
        "'does not exist. Add a print location for each reach with observations.',//,2X,"
        "'Number of the Fit                  : ',I5,/,2X,"
        "'Reach with the Observations        : ',I5,/,2X,"
        "'Number of Print Locations {NPRINT} : ',I5,//)");
    static const Layout below(
        "(//,2X,'Error: The print location of a fit lies below the end of the',/,2X,"
        "'model domain of that fit, where the fit computes no concentrations.',/,2X,"
        "'Place it in the reach whose observations it holds.',//,2X,"
        "'Number of the Fit / Print Location : ',I5,/,2X,"
        "'Print Location                 [L] : ',1PE16.8,/,2X,"
        "'End of the Domain of the Fit   [L] : ',1PE16.8,//)");
    static const Layout too_long(
        "(//,2X,'Error: The model runs of a fit would take more time steps than the',/,2X,"
        "'limit allows: they run to two steps after the last observation.',//,2X,"
        "'Time of the Last Observation [hr] : ',1PE16.8,/,2X,"
        "'Number of Time Steps of a Run     : ',I20,/,2X,"
        "'Maximum number allowed (MAXSTEPS) : ',I20,//)");
    if (fs.nfit > rs.NPRINT) fatal_input(rs, fortio::format(no_site, fs.nfit, fs.ireach, rs.NPRINT));
    const double steps = std::trunc((fs.tfit - rs.TSTART) / rs.TSTEP) + 2.0;
    if (steps > static_cast<double>(MAXSTEPS)) {
        const long long shown = steps < 9e18 ? static_cast<long long>(steps) : LLONG_MAX;
        fatal_input(rs, fortio::format(too_long, fs.obs.xm(fs.obs.N), shown, MAXSTEPS));
    }
    // A site at the last centre of the domain is inside it, also when the
    // placement put it a rounding error beyond (the two print the same).
    const double site = rs.prtloc(fs.nfit), end = rs.dist(fs.seglast);
    static const Layout shown("(1PE16.8)");
    const bool at_end = fortio::format(shown, site) == fortio::format(shown, end);
    if (rs.prtseg(fs.nfit) + 1 > fs.seglast && !at_end)
        fatal_input(rs, fortio::format(below, fs.nfit, site, end));
}

// Steady-state observations must lie within the fit's domain.
void check_distances(RunState& rs, const FitState& fs) {
    static const Layout below(
        "(//,2X,'Error: An observation lies below the end of the model domain of',/,2X,"
        "'its fit, where the fit computes no concentrations.',//,2X,"
        "'Reach with the Observation         : ',I5,/,2X,"
        "'Number of the Observation          : ',I5,/,2X,"
        "'Distance of the Observation    [L] : ',1PE16.8,/,2X,"
        "'End of the Domain of the Fit   [L] : ',1PE16.8,//)");
    for (int i = 1; i <= fs.obs.N; ++i)
        if (fs.obs.obsseg(i) + 1 > fs.seglast)
            fatal_input(rs, fortio::format(below, fs.ireach, i, fs.obs.xm(i), rs.dist(fs.seglast)));
}

// The files of the fit written through to the system as each reach ends, so
// that a run stopped later keeps every finished reach; a write that failed
// stops the run here.
void reach_written(RunState& rs, FitState& fs) {
    for (OutStream* f : {&rs.units.estimates, &rs.units.report, &fs.summary, &fs.residuals,
                         &fs.starts_csv, &fs.joint, &rs.units.echo})
        check_written(*f);
}

void close_checked(OutStream& f) {
    if (!f.close()) throw write_failure(f);
}

// printf into a std::string, for the warnings.
template <class... A>
std::string text(const char* format, A... args) {
    char t[320];
    std::snprintf(t, sizeof t, format, args...);
    return t;
}

void warn(RunState& rs, const std::string& what) {
    Warning w;
    w.text = what + "\n";
    w.brief = what;
    rs.warnings.add(std::move(w));
}

// Observations a user may not have meant: a dynamic fit's observations past
// the end of the run (the fit runs to them, the final simulation does not),
// steady-state ones outside the reaches of their fit.
void doubtful_observations(RunState& rs, const FitState& fs, int r) {
    const Observations& obs = fs.obs;
    if (rs.RUNTYPE != RunType::SteadyState) {
        // The final simulation's last step ends after TFINAL: up to there its output holds them.
        const double end = runend(rs);
        if (obs.xm(obs.N) > end)
            warn(rs, text("reach %d: the last observation, at %.6g hr, lies after the end of the "
                          "run (ending time {TFINAL} %.6g hr, last step at %.6g hr): the model "
                          "runs of this fit run on to %.6g hr, the final simulation does not; "
                          "are the times in hours?",
                          r, obs.xm(obs.N), rs.TFINAL, end, fs.tfit));
        return;
    }
    const double from = rs.dist(fs.segfirst) - 0.5 * rs.deltax(fs.segfirst);
    const double to = rs.dist(rs.endseg[r]) + 0.5 * rs.deltax(rs.endseg[r]);
    for (int i = 1; i <= obs.N; ++i)
        if (obs.xm(i) < from || obs.xm(i) > to) {
            warn(rs, text("reach %d: observation %d, at distance %.6g, lies outside the reaches "
                          "of its fit (%.6g to %.6g): it is compared with the model there, but "
                          "the parameters of those segments are not fitted with it",
                          r, i, obs.xm(i), from, to));
            return;
        }
}

// The work of the fit of reach r: a model run over the domain of the fit,
// and the runs of a fit of some ten iterations.
void fit_work(RunState& rs, FitState& fs, int r) {
    const double steps = rs.RUNTYPE == RunType::SteadyState
                             ? 1.0
                             : std::trunc((fs.tfit - rs.TSTART) / rs.TSTEP) + 2.0;
    const double per_run = steps * fs.seglast;
    // MIT 0 is the engine's default of 21 iterations.
    const int iterations = fs.set.MIT > 0 ? fs.set.MIT : 21;
    // (--starts K: K fits)
    const int runs = (fs.set.NPARE + 1) * std::min(iterations, 10) * std::max(fs.starts, 1);
    fs.span += text("Fit of reach %d: %d segments x %.0f steps = %.4g segment-steps per model run; "
                    "some %d model runs (%d parameters, up to %d iterations).\n",
                    r, fs.seglast, steps, per_run, runs, fs.set.NPARE, iterations);
    if (per_run * runs > check::MAX_WORK)
        warn(rs, text("reach %d: the fit takes some %d model runs of %.4g segment-steps each "
                      "(%.3g in all, above %.0e): it may take long; tavofit --check gives the "
                      "span of each fit",
                      r, runs, per_run, per_run * runs, check::MAX_WORK));
}

void fit_group(RunState& rs, FitState& fs, int r, cli::Progress& progress,
               std::vector<GroupFit>& groups, ModelPool& pool) {
    Settings& set = fs.set;
    Observations& obs = fs.obs;

    fit_domain(rs, fs, r);
    check::tell(std::cerr, "tavofit", rs.warnings, fs.told);
    startpar(rs, fs.segfirst, fs.PAR.data());
    startcheck(rs, fs, r);
    fs.STP.fill(0.0);
    std::fill(fs.obswt.begin(), fs.obswt.begin() + obs.N, 1.0);

    report_line(rs.units.report, r);
    estimation_heading(rs.units.estimates, set, r);

    const std::array<double, NPARMAX> start = fs.PAR;
    const std::vector<std::array<double, NPARMAX>> starts =
        start_vectors(start, set, rs.QSTEP != 0.0, fs.starts);
    long calls = 0;
    std::mutex ticking;  // the starts' calls complete side by side
    const auto tick = [&](std::size_t k) -> StartTick {
        return [&, k](int n, const double* pv, const double* wt) {
            const std::lock_guard<std::mutex> lock(ticking);
            ++calls;
            progress.tick(1, [&](char* text, std::size_t size) {
                double rss = 0.0;
                for (int i = 0; i < n; ++i)
                    rss += wt[i] * (obs.y(i + 1) - pv[i]) * (obs.y(i + 1) - pv[i]);
                std::snprintf(text, size,
                              "tavofit: reach %d, start %zu of %zu, %ld model calls, residual sum "
                              "of squares %.6g",
                              r, k + 1, starts.size(), calls, rss);
            });
        };
    };
    const std::vector<StartFit> fits = fit_starts(rs, fs, pool, starts, tick);
    const std::size_t best = best_start(fits);
    const StartFit& chosen = fits[best];
    rs.units.estimates << chosen.trace;
    rs.units.report << chosen.report;
    fs.PAR = chosen.par;
    // The weights as the chosen fit left them, for the sensitivities of the summary.
    std::copy(chosen.result.weight.begin(), chosen.result.weight.end(), fs.obswt.begin());
    const lsq::Fit& result = chosen.result;
    if (fits.size() > 1) starts_line(*rs.console, r, fits, best);

    estimates_table(rs.units.estimates, set, r, fs.PAR.data(), fs.NPAR);
    held_lines(rs.units.estimates, rs, set, fs.PAR.data(), result.held);
    // --warn alone: the summary is worked out for its warnings, its rows go nowhere.
    if (fs.summary.is_open() || fs.console_warnings) summary_write(rs, fs, r, result, chosen.start);
    if (fs.summary.is_open()) groups.push_back(group_fit(fs, r, result));
    if (fs.starts_csv.is_open()) summary_starts(fs, r, fits, best);
    if (fs.kept) fs.kept->push_back({r, fs.ireach - fs.nsince + 1, chosen.start, result});
    setup(rs, fs.segfirst, fs.PAR.data(), fs.ireach, set.IFIXED);
    fs.nsince = 0;
    reach_written(rs, fs);
}

}  // namespace

namespace {

// The engine's problem of the current fit from the vector `par`: the
// observations, the settings, and the weights and steps in wt and stp.
lsq::Problem fit_problem(const RunState& rs, const FitState& fs, double* wt, const double* stp,
                         const double* par, const lsq::BatchModel& model) {
    const Settings& set = fs.set;
    lsq::Problem p;
    p.y = fs.obs.y.data();
    p.wt = wt;
    p.xm = fs.obs.xm.data();
    p.n = fs.obs.N;
    p.m = 1;
    p.ixm = rs.lim.MAXOBS;
    p.batch = &model;
    p.par = par;
    p.npar = fs.NPAR;
    p.ldstak = LDSTAK;
    p.ifixed = set.IFIXED.data();
    p.stp = stp;
    p.mit = set.MIT;
    p.stopss = set.STOPSS;
    p.stopp = set.STOPP;
    p.scale = set.SCALE.data();
    p.delta = set.DELTA;
    p.ivaprx = set.IVAPRX;
    // A parameter the model ignores (the area under unsteady flow, a
    // parameter that IFIXED(1) negative adds) would leave the Jacobian
    // singular and the fit without statistics: held, and the others fitted.
    p.hold_without_effect = true;
    return p;
}

// The fit from `start` with the engine's weights, residuals and steps in
// wt, res and stp, its model calls on the copies of `pool` (already at the
// fit's start) writing to `out`; `between` before the rest of every call.
StartFit fit_start(const RunState& rs, const FitState& fs, ModelPool& pool,
                   const std::array<double, NPARMAX>& start, double* wt, double* res, double* stp,
                   std::ostream& echo, std::ostream& console, long& runs,
                   const std::function<void()>& between, const StartTick& tick) {
    const Settings& set = fs.set;
    const Observations& obs = fs.obs;
    StartFit f;
    f.start = f.par = start;
    std::fill(stp, stp + NPARMAX, 0.0);
    std::fill(wt, wt + obs.N, 1.0);
    std::ostringstream report, trace;
    const FitModel model(fs, pool, {echo, console, trace, runs}, between,
                         [&](const double* pv, const double* w) {
                             if (tick) tick(obs.N, pv, w);
                         });
    const lsq::Problem p = fit_problem(rs, fs, wt, stp, f.par.data(), model.halves());
    f.result = lsq::fit(p);
    lsq::write_report(report, p, f.result, lsq::Switches(set.NPRT));
    // Rejected arguments leave the vector and the residuals as they were.
    if (f.result.error != lsq::ArgumentsRejected || f.result.argument_errors.empty()) {
        std::copy(f.result.par.begin(), f.result.par.begin() + fs.NPAR, f.par.begin());
        std::copy(f.result.residual.begin(), f.result.residual.begin() + obs.N, res);
    }
    f.report = report.str();
    f.trace = trace.str();
    return f;
}

// Between model calls: a stop asked for ends the run with the reaches above kept whole.
void poll_fit_stop(const RunState& rs, const FitState& fs) {
    poll_stop(rs, [&] { return "during the fit of reach " + std::to_string(fs.ireach); });
}

// A start given up because an earlier one stopped the fit.
struct Abandoned {};

// What one of several starts fitted side by side leaves for the rest of the
// fit: its fit, or the stop it met, and what its model calls wrote.
struct StartRun {
    std::vector<double> wt, res;
    std::array<double, NPARMAX> stp{};
    std::ostringstream echo, console;
    long runs = 0;
    StartFit fit;
    std::exception_ptr stop;
};

}  // namespace

StartFit fit_from(RunState& rs, FitState& fs, ModelPool& pool,
                  const std::array<double, NPARMAX>& start, const StartTick& tick) {
    copy_fit(pool, rs, fs);
    return fit_start(rs, fs, pool, start, fs.obswt.data(), fs.res.data(), fs.STP.data(),
                     rs.units.echo, *rs.console, fs.runs, [&] { poll_fit_stop(rs, fs); }, tick);
}

std::vector<StartFit> fit_starts(RunState& rs, FitState& fs, ModelPool& pool,
                                 const std::vector<std::array<double, NPARMAX>>& starts,
                                 const std::function<StartTick(std::size_t)>& tick) {
    if (starts.size() == 1) return {fit_from(rs, fs, pool, starts[0], tick(0))};
    copy_fit(pool, rs, fs);
    std::vector<StartRun> runs(starts.size());
    // The first start, in order, that met a stop: the starts after it are
    // given up, as a sequential fit would not have begun them.
    std::atomic<std::size_t> stopped{starts.size()};
    pool.run(static_cast<int>(starts.size()), [&](ModelCopy&, int item) {
        const std::size_t k = static_cast<std::size_t>(item);
        StartRun& run = runs[k];
        run.wt.assign(fs.obswt.size(), 1.0);
        run.res.assign(fs.res.size(), 0.0);
        const auto between = [&] {
            if (stopped.load() < k) throw Abandoned{};
            poll_fit_stop(rs, fs);
        };
        try {
            run.fit = fit_start(rs, fs, pool, starts[k], run.wt.data(), run.res.data(),
                                run.stp.data(), run.echo, run.console, run.runs, between, tick(k));
        } catch (...) {
            run.stop = std::current_exception();
            for (std::size_t s = stopped.load(); k < s && !stopped.compare_exchange_weak(s, k);) {
            }
        }
    });
    // What the starts wrote, in their order, up to the first stop.
    std::vector<StartFit> fits;
    for (StartRun& run : runs) {
        rs.units.echo << run.echo.str() << std::flush;
        *rs.console << run.console.str() << std::flush;
        fs.runs += run.runs;
        if (run.stop) std::rethrow_exception(run.stop);
        fits.push_back(std::move(run.fit));
    }
    return fits;
}

std::vector<std::array<double, NPARMAX>> start_vectors(const std::array<double, NPARMAX>& start,
                                                       const Settings& set, bool unsteady, int K) {
    std::vector<std::array<double, NPARMAX>> v(std::max(K, 1), start);
    const int m = K - 1;
    if (m < 1) return v;
    // mt19937 is the same generator everywhere; the draws are made from its
    // raw output so that the starts do not depend on the library.
    std::mt19937 gen(20261228u);
    const auto uniform = [&] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
    const double spread = std::log(5.0);
    for (int j = 1; j <= NPARMAX; ++j) {
        // Spread in the logarithm: a zero start stays, and the area that the
        // flow file sets under unsteady flow is not a parameter of the fit.
        if (!set.estimated(j) || start[j - 1] <= 0.0 || (j == AREA && unsteady)) continue;
        std::vector<int> stratum(m);
        for (int k = 0; k < m; ++k) stratum[k] = k;
        for (int k = m - 1; k > 0; --k) std::swap(stratum[k], stratum[gen() % (k + 1)]);
        for (int k = 0; k < m; ++k) {
            const double u = (stratum[k] + uniform()) / m;
            double x = start[j - 1] * std::exp(spread * (2.0 * u - 1.0));
            // the least dispersion a trial may have
            if (j == DISP) x = std::max(x, parameter(DISP).min);
            v[k + 1][j - 1] = x;
        }
    }
    return v;
}

std::size_t best_start(const std::vector<StartFit>& fits) {
    std::size_t best = 0;
    bool found = false;
    for (std::size_t k = 0; k < fits.size(); ++k) {
        const lsq::Fit& f = fits[k].result;
        if (!f.argument_errors.empty() || !std::isfinite(f.rss)) continue;
        if (!found || f.rss < fits[best].result.rss) best = k;
        found = true;
    }
    // Of the fits that reached the least RSS, the first: when the starting
    // values of the files reach it, the result is that of a single fit.
    for (std::size_t k = 0; found && k < best; ++k)
        if (fits[k].result.argument_errors.empty() && reached(fits[k], fits[best])) return k;
    return best;
}

bool reached(const StartFit& f, const StartFit& best) {
    return std::isfinite(f.result.rss) && f.result.rss <= best.result.rss * (1.0 + STARTS_RTOL);
}

void starts_line(std::ostream& console, int r, const std::vector<StartFit>& fits,
                 std::size_t best) {
    int count = 0;
    double lo = INFINITY, hi = 0.0;
    for (const StartFit& f : fits) {
        if (reached(f, fits[best])) {
            ++count;
            continue;
        }
        const double ratio = f.result.rss / fits[best].result.rss;
        lo = std::min(lo, ratio);
        hi = std::max(hi, std::isfinite(ratio) ? ratio : hi);
    }
    char text[320];
    std::snprintf(text, sizeof text,
                  "tavofit: reach %d: %d of %zu starts reached the least residual sum of squares "
                  "%.6g (within a relative %g)",
                  r, count, fits.size(), fits[best].result.rss, STARTS_RTOL);
    console << text;
    if (count < static_cast<int>(fits.size())) {
        std::snprintf(text, sizeof text, "; the others ended at %.3g to %.3g times it", lo, hi);
        console << text;
    }
    console << "\n";
}

void fit_domain(RunState& rs, FitState& fs, int r) {
    ++fs.nfit;
    fs.seglast = fitend(rs, r);
    if (rs.RUNTYPE != RunType::SteadyState) {
        fs.tfit = fs.obs.xm(fs.obs.N) + 2.0 * rs.TSTEP;
        check_site(rs, fs);
    } else {
        check_distances(rs, fs);
    }
    doubtful_observations(rs, fs, r);
    fit_work(rs, fs, r);
}

namespace {

// Reads the observations of each reach in order and calls fit(r) at the last
// reach of every fit: a reach without observations joins the fit below it.
template <class Fit>
void each_fit(RunState& rs, FitState& fs, Fit&& fit) {
    for (int r = 1; r <= rs.NREACH; ++r) {
        fs.ireach = r;
        readobs(rs, fs.obs, r);
        ++fs.nsince;
        if (fs.nsince == 1) fs.segfirst = rs.endseg[r - 1] + 1;
        if (fs.obs.N > 0) fit(r);
    }
}

}  // namespace

void observations_of_the_fits(RunState& rs, FitState& fs) {
    each_fit(rs, fs, [&](int r) {
        fit_domain(rs, fs, r);
        // The starting values as read: a fit changes only the joint faces above its group.
        startpar(rs, fs.segfirst, fs.PAR.data());
        startcheck(rs, fs, r);
        fs.nsince = 0;
    });
}

void report_line(std::ostream& report, int r) {
    static const Layout L("(/////,5X,'STARPAC output for Reach #',I3,///)");
    fortio::write(report, L, fortio::whole(r));
}

void estimation_heading(std::ostream& estimates, const Settings& set, int r) {
    static const Layout L("(///,2X,'Parameter Estimation, Reach #',I3,/,2X,32('-'),/)");
    fortio::write(estimates, L, fortio::whole(r));
    column_heads(estimates, set);
}

void estimates_table(std::ostream& estimates, const Settings& set, int r, const double* PAR,
                     int NPAR) {
    static const Layout head("(//,2X,'Estimated Parameters, Reach #',I3,/,2X,32('-'),/)");
    static const Layout values("(1P,6(E13.5,1X))");
    fortio::write(estimates, head, fortio::whole(r));
    column_heads(estimates, set);
    std::array<double, NPARMAX> v{};
    std::size_t n = 0;
    for (int k = 1; k <= NPAR; ++k)
        if (set.estimated(k)) v[n++] = PAR[k - 1];
    fortio::write(estimates, values, std::span<const double>(v.data(), n));
}

const char* without_effect(const RunState& rs, const Settings& set, const double* PAR, int j) {
    const bool sorption = j >= RHO, steady_state = rs.RUNTYPE == RunType::SteadyState;
    if (set.IFIXED[0] < 0 && set.IFIXED[j - 1] != 0)
        return "IFIXED(1) is negative: the engine varies all ten parameters, but only those "
               "with IFIXED 0 enter the model";
    if (j == AREA && rs.QSTEP != 0.0)
        return "under unsteady flow the flow file sets the main-channel area for every model run";
    if (j >= LAMBDA && rs.RUNTYPE == RunType::Conservative)
        return "the run is conservative (decay and sorption options 0): it has no reactions";
    if (sorption && rs.ISORB == 0) return "the run has no sorption (sorption option 0)";
    if (sorption && steady_state)
        return "at steady state the sorbed phase is in equilibrium and sorption drops out of the "
               "main channel's equation";
    if (j == RHO && PAR[LAMHAT - 1] == 0.0)
        return "rho enters the model only as rho times the main-channel sorption rate, which is 0";
    if ((j == AREA2 || j == ALPHA) && steady_state)
        return "at steady state the storage zone holds the main channel's concentration unless "
               "it decays";
    return "no predicted value changes when it changes";
}

void held_lines(std::ostream& estimates, const RunState& rs, const Settings& set,
                const double* PAR, const std::vector<int>& held) {
    static const Layout L(
        "(/,2X,'Held at its starting value, without effect on the model: ',A,/,2X,A)");
    for (int j : held) fortio::write(estimates, L, parameter_name(j), without_effect(rs, set, PAR, j));
}

int fitend(const RunState& rs, int r) {
    if (r == rs.NREACH) return rs.endseg[r];
    return std::min(rs.endseg[r] + 15, rs.endseg[rs.NREACH]);
}

void reachest(RunState& rs, FitState& fs) {
    // On a terminal: the reach, the model calls and the last residual sum of squares.
    cli::Progress progress(rs.progress && cli::stderr_is_terminal(), stderr, 1);
    std::vector<GroupFit> groups;  // for the limits across reaches of the summary
    // One copy of the model for each thread, brought to each fit's start.
    ModelPool pool(fs.threads > 0 ? fs.threads : available_cores(),
                   [&](int) { return std::make_unique<ModelCopy>(rs.lim); });
    each_fit(rs, fs, [&](int r) {
        fit_group(rs, fs, r, progress, groups, pool);
    });
    if (fs.summary.is_open()) write_joint(fs.joint, groups, joint_sd(rs, fs, groups));
    rs.units.data.stream.close();
    for (OutStream* f : {&rs.units.estimates, &rs.units.report, &fs.summary, &fs.residuals,
                         &fs.starts_csv, &fs.joint})
        close_checked(*f);
}
