#include "ensemble.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "fitparams.hpp"
#include "fortio/read.hpp"
#include "model.hpp"
#include "pool.hpp"
#include "reports.hpp"
#include "solver/setup.hpp"
#include "solver/timestep.hpp"
#include "timeloop.hpp"

namespace ensemble {

namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

bool same_words(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The readers' range of each parameter: the area and the storage-zone area
// above zero, the rates of decay any finite value, the rest not negative.
const char* out_of_range(int param, double v) {
    if (!std::isfinite(v)) return "is not a finite number";
    if ((param == 2 || param == 3) && !(v > 0.0)) return "must be greater than zero";
    if (param != 5 && param != 6 && v < 0.0) return "must not be negative";
    return nullptr;
}

std::string describe(const Column& c, double v, const char* why) {
    std::ostringstream os;
    os << parameter_name(c.param) << " of reach " << c.reach;
    if (c.param >= 5) os << ", solute " << c.solute;
    os << ": " << v << ' ' << why;
    return os.str();
}

void check_columns(const RunState& study, const std::vector<Column>& columns) {
    for (const Column& c : columns) {
        if (c.reach < 1 || c.reach > study.NREACH)
            throw std::invalid_argument("reach " + std::to_string(c.reach) + " is not a reach of the study");
        if (c.param < 1 || c.param > NPARMAX)
            throw std::invalid_argument("parameter " + std::to_string(c.param) + " is not 1 to 10");
        if (c.param >= 5 && (c.solute < 1 || c.solute > study.NSOLUTE))
            throw std::invalid_argument("solute " + std::to_string(c.solute) + " is not a solute of the study");
        if (c.param == 2 && study.QSTEP != 0.0)
            throw std::invalid_argument("the main-channel area is read from the flow file under unsteady flow");
        if (c.param >= 7 && study.ISORB != 1)
            throw std::invalid_argument(std::string(parameter_name(c.param)) + ": the study has no sorption");
        if ((c.param == 5 || c.param == 6) && study.IDECAY != 1)
            throw std::invalid_argument(std::string(parameter_name(c.param)) + ": the study has no decay");
    }
}

void check_observations(const RunState& study, const std::vector<Observation>& obs) {
    for (const Observation& o : obs)
        if (o.location < 1 || o.location > study.NPRINT || o.solute < 1 || o.solute > study.NSOLUTE ||
            !std::isfinite(o.time) || !std::isfinite(o.value) || !std::isfinite(o.weight))
            throw std::invalid_argument("an observation names no print location and solute of the "
                                        "study, or holds a value that is not a finite number");
}

// Writes one set into the segments of its reaches. rho is held only as
// rholam = rho x lamhat, so it is taken apart and put together again.
void apply(RunState& w, const std::vector<Column>& columns, const double* row) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const Column& c = columns[k];
        const double v = row[k];
        const int j = c.solute;
        for (int i = w.endseg[c.reach - 1] + 1; i <= w.endseg[c.reach]; ++i) {
            const double rho = w.lamhat(i, j) != 0.0 ? w.rholam(i, j) / w.lamhat(i, j) : 0.0;
            switch (c.param) {
                case 1: w.disp(i) = v; break;
                case 2: w.area(i) = v; break;
                case 3: w.area2(i) = v; break;
                case 4: w.alpha(i) = v; break;
                case 5: w.lambda(i, j) = v; break;
                case 6: w.lambda2(i, j) = v; break;
                case 7: w.rholam(i, j) = v * w.lamhat(i, j); break;
                case 8: w.kd(i, j) = v; break;
                case 9: w.lamhat(i, j) = v; w.rholam(i, j) = rho * v; break;
                case 10: w.lamhat2(i, j) = v; break;
            }
        }
    }
}

// Running figures of one solute at one print location.
struct Tally {
    Figures f;
    double t0 = 0, c0 = 0, qc0 = 0;  // the previous record
    double area = 0, moment = 0;     // integrals of C dt and t C dt [hr]
    bool first = true;
};

void record(Tally& y, double t, double c, double q, double threshold) {
    Figures& f = y.f;
    if (y.first) {
        f = {c, t, 0, 0, c >= threshold ? t : NOT_A_NUMBER};
        y.first = false;
    } else {
        const double dt = t - y.t0;
        if (c > f.peak) f.peak = c, f.tpeak = t;
        y.area += 0.5 * dt * (y.c0 + c);
        y.moment += 0.5 * dt * (y.t0 * y.c0 + t * c);
        f.mass += 0.5 * dt * 3600.0 * (y.qc0 + q * c);
        if (std::isnan(f.arrival) && c >= threshold)
            f.arrival = y.t0 + dt * (threshold - y.c0) / (c - y.c0);
    }
    y.t0 = t, y.c0 = c, y.qc0 = q * c;
    f.centroid = y.area > 0.0 ? y.moment / y.area : NOT_A_NUMBER;
}

double at_print(const RunState& w, const double* v, int g) {
    const int i = w.prtseg(g);
    return v[i - 1] + w.prtwt(g) * (v[i] - v[i - 1]);
}

// One record of every solute at every print location, and the observations
// that lie between the previous record and this one.
struct Scorer {
    const std::vector<Observation>& obs;
    std::vector<double> cprev;
    double tprev = 0, rss = 0;

    void add(const RunState& w, const std::vector<double>& c, double t, bool first) {
        for (const Observation& o : obs) {
            const std::size_t k = (o.solute - 1) * w.NPRINT + o.location - 1;
            const bool here = first ? o.time == t : tprev < o.time && o.time <= t;
            if (!here) continue;
            const double p = first ? c[k] : cprev[k] + (c[k] - cprev[k]) * (o.time - tprev) / (t - tprev);
            rss += o.weight * (o.value - p) * (o.value - p);
        }
        cprev = c;
        tprev = t;
    }
};

void take_records(RunState& w, std::vector<Tally>& tally, Scorer& scorer, double threshold,
                  bool first) {
    std::vector<double> c(tally.size());
    for (int j = 1; j <= w.NSOLUTE; ++j)
        for (int g = 1; g <= w.NPRINT; ++g) {
            const std::size_t k = (j - 1) * w.NPRINT + g - 1;
            c[k] = at_print(w, w.conc.column(j), g);
            record(tally[k], w.TIME, c[k], at_print(w, w.q.data(), g), threshold);
        }
    scorer.add(w, c, w.TIME, first);
}

// The whole run of one set, as tavo's time loop runs it, from the start.
void run_set(const RunState& study, RunState& w, const std::vector<Column>& columns,
             const double* row, const Options& options, SetResult& result) {
    copy_model(w, study);
    apply(w, columns, row);
    preproc1(w, w.NSEG);
    restart(w, w.NSEG);
    check_finite(w);
    std::vector<Tally> tally(static_cast<std::size_t>(w.NSOLUTE) * w.NPRINT);
    Scorer scorer{options.observations, {}};
    take_records(w, tally, scorer, options.threshold, true);
    check_run_length(w);
    const long long nint = ninterval(w.TFINAL, w.TIME, w.TSTEP, w.NSTEP);
    for (long long k = 1; k <= nint; ++k) {
        dynamic(w, w.NSEG);
        check_finite(w);
        take_records(w, tally, scorer, options.threshold, false);
    }
    for (const Tally& y : tally) result.figures.push_back(y.f);
    result.rss = scorer.rss;
    result.ok = true;
}

void evaluate_set(const RunState& study, RunState& w, std::ostringstream& console,
                  const std::vector<Column>& columns, const double* row, const Options& options,
                  SetResult& result) {
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (const char* why = out_of_range(columns[k].param, row[k])) {
            result.reason = "refused: " + describe(columns[k], row[k], why);
            return;
        }
    console.str("");
    try {
        run_set(study, w, columns, row, options, result);
        return;
    } catch (const FatalInputStop&) {
        result.reason = console.str();
    } catch (const RunError& e) {
        result.reason = e.what();
    } catch (const fortio::ReadError& e) {
        result.reason = e.what();
    } catch (const std::exception& e) {
        result.reason = e.what();
    }
    // The report without the blank lines around it.
    const std::size_t first = result.reason.find_first_not_of(" \n");
    const std::size_t last = result.reason.find_last_not_of(" \n");
    result.reason = first == std::string::npos ? "the run failed"
                                               : result.reason.substr(first, last - first + 1);
    result.ok = false;
    result.figures.clear();
    result.rss = 0;
}

// One thread's model state, of the study's size, with its own console for
// the reports of its runs and its own flow file.
struct Member {
    std::ostringstream console;  // before rs, which writes into it
    std::unique_ptr<RunState> rs;
};

std::unique_ptr<Member> member(const RunState& study, const std::filesystem::path& dir) {
    const StudySize size{study.NSEG, study.NREACH, study.NSOLUTE, study.NPRINT, study.NBOUND, study.NFLOW};
    auto m = std::make_unique<Member>();
    m->rs = std::make_unique<RunState>(study.lim, size);
    m->rs->console = &m->console;
    if (study.QSTEP != 0.0) {
        InputFile& flow = m->rs->units.flow;
        flow.stream.open(dir / study.units.flow.name);
        if (!flow.stream.is_open())
            throw std::invalid_argument("the flow file " + study.units.flow.name + " cannot be opened");
    }
    return m;
}

}  // namespace

std::optional<int> param_named(std::string_view name) {
    for (int k = 0; k < NPARMAX; ++k)
        if (same_words(name, PARAMETERS[k].name) || same_words(name, PARAMETERS[k].short_name)) return k + 1;
    return std::nullopt;
}

std::vector<SetResult> run(const RunState& study, const std::filesystem::path& dir,
                           const std::vector<Column>& columns, const std::vector<double>& values,
                           const Options& options) {
    if (study.RUNTYPE == RunType::SteadyState)
        throw std::invalid_argument("the ensemble runs dynamic studies only");
    check_columns(study, columns);
    check_observations(study, options.observations);
    const std::size_t ncol = columns.size();
    if (ncol == 0 ? !values.empty() : values.size() % ncol != 0)
        throw std::invalid_argument("the matrix of sets does not have whole rows of the columns");
    const std::size_t nset = ncol == 0 ? 0 : values.size() / ncol;
    std::vector<SetResult> results(nset);
    const int threads = options.threads > 0 ? options.threads : available_cores();
    StatePool<Member> pool(static_cast<int>(std::min<std::size_t>(threads, std::max<std::size_t>(nset, 1))),
                           [&](int) { return member(study, dir); });
    pool.run(static_cast<int>(nset), [&](Member& m, int s) {
        evaluate_set(study, *m.rs, m.console, columns, values.data() + s * ncol, options, results[s]);
    });
    return results;
}

}  // namespace ensemble
