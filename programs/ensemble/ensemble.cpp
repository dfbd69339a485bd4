#include "ensemble.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <limits>
#include <mutex>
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
    if (study.RUNTYPE == RunType::SteadyState) return;
    const double end = runend(study);
    for (const Observation& o : obs)
        if (o.time < study.TSTART || o.time > end) {
            std::ostringstream os;
            os << "an observation at time " << o.time << " hr lies outside the run, " << study.TSTART
               << " to " << end << " hr";
            throw std::invalid_argument(os.str());
        }
}

// Writes one set into the segments of its reaches. rho is held only as
// rholam = rho x lamhat, so it is taken apart and put together again.
void apply(RunState& w, const std::vector<Column>& columns, const double* row) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const Column& c = columns[k];
        const double v = row[k];
        const int j = c.solute;
        const FitParameter& p = parameter(c.param);
        for (int i = w.endseg[c.reach - 1] + 1; i <= w.endseg[c.reach]; ++i) {
            const double rho = w.lamhat(i, j) != 0.0 ? w.rholam(i, j) / w.lamhat(i, j) : 0.0;
            // the segment's own dispersion: the grid factors make the faces' from it
            if (c.param == DISP) w.disp(i) = v;
            else if (p.segment) (w.*p.segment)(i) = v;
            else if (p.solute) (w.*p.solute)(i, j) = v;
            if (c.param == RHO) w.rholam(i, j) = v * w.lamhat(i, j);
            if (c.param == LAMHAT) w.rholam(i, j) = rho * v;
        }
    }
}

void check_locations(const RunState& study, const std::vector<int>& locations) {
    for (int g : locations)
        if (g < 1 || g > study.NPRINT)
            throw std::invalid_argument("print location " + std::to_string(g) + " is not 1 to " +
                                        std::to_string(study.NPRINT));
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
        f = {c, t, 0, 0, c >= threshold ? t : NOT_A_NUMBER, NOT_A_NUMBER};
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

// One thread's model state, of the study's size, with its own console for
// the reports of its runs, its own flow file, and the work of its records.
struct Member {
    std::ostringstream console;  // before rs, which writes into it
    std::unique_ptr<RunState> rs;
    std::vector<Tally> tally;         // solute j, location g at (j - 1) * NPRINT + g - 1
    std::vector<double> c, cprev;     // this record's and the previous record's concentrations
    double tprev = 0;
    std::size_t scored = 0;           // observations scored so far in this set's run
};

// The observations that lie between the previous record and this one (at
// the first record: at its time), each predicted value linear in time
// between the two records.
double score(Member& m, const std::vector<Observation>& obs, double t, bool first) {
    double rss = 0;
    const int nprint = m.rs->NPRINT;
    for (const Observation& o : obs) {
        const bool here = first ? o.time == t : m.tprev < o.time && o.time <= t;
        if (!here) continue;
        const std::size_t k = static_cast<std::size_t>(o.solute - 1) * nprint + o.location - 1;
        const double p = first ? m.c[k] : m.cprev[k] + (m.c[k] - m.cprev[k]) * (o.time - m.tprev) / (t - m.tprev);
        rss += o.weight * (o.value - p) * (o.value - p);
        ++m.scored;
    }
    return rss;
}

// The concentrations of every solute at every print location now.
void take_concentrations(Member& m) {
    const RunState& w = *m.rs;
    for (int j = 1; j <= w.NSOLUTE; ++j)
        for (int g = 1; g <= w.NPRINT; ++g)
            m.c[static_cast<std::size_t>(j - 1) * w.NPRINT + g - 1] = at_print(w, w.conc.column(j), g);
}

// The main-channel concentrations of this record at the chosen locations.
void keep_record(const Member& m, const std::vector<int>& locations, SetResult& result) {
    const RunState& w = *m.rs;
    result.times.push_back(w.TIME);
    for (int g : locations)
        for (int j = 1; j <= w.NSOLUTE; ++j)
            result.main.push_back(m.c[static_cast<std::size_t>(j - 1) * w.NPRINT + g - 1]);
}

void take_records(Member& m, const Options& options, const std::vector<int>& locations,
                  SetResult& result, bool first) {
    RunState& w = *m.rs;
    take_concentrations(m);
    for (int j = 1; j <= w.NSOLUTE; ++j)
        for (int g = 1; g <= w.NPRINT; ++g) {
            const std::size_t k = static_cast<std::size_t>(j - 1) * w.NPRINT + g - 1;
            record(m.tally[k], w.TIME, m.c[k], at_print(w, w.q.data(), g), options.threshold);
        }
    if (options.full) keep_record(m, locations, result);
    if (!options.observations.empty()) {
        result.rss += score(m, options.observations, w.TIME, first);
        std::swap(m.c, m.cprev);  // this record is the previous one of the next
        m.tprev = w.TIME;
    }
}

// The dynamic run of one set, as tavo's time loop runs it, from the start.
void run_dynamic(Member& m, const Options& options, const std::vector<int>& locations,
                 SetResult& result) {
    RunState& w = *m.rs;
    for (Tally& y : m.tally) y = Tally{};
    m.scored = 0;
    take_records(m, options, locations, result, true);
    check_run_length(w);
    const long long nint = ninterval(w.TFINAL, w.TIME, w.TSTEP, w.NSTEP);
    if (options.full) {
        const auto records = static_cast<std::size_t>(std::max(0LL, nint) + 1);
        result.times.reserve(records);
        result.main.reserve(records * locations.size() * w.NSOLUTE);
    }
    RecordCheck finite;
    for (long long k = 1; k <= nint; ++k) {
        finite.before_steps();
        dynamic(w, w.NSEG);
        finite.before_record(w);
        take_records(m, options, locations, result, false);
    }
    // Observations after the last record but not after the end of the run
    // (the clock, summed step by step, ends a rounding short of it): at the
    // last record.
    for (const Observation& o : options.observations)
        if (o.time > m.tprev) {
            const double p = m.cprev[static_cast<std::size_t>(o.solute - 1) * w.NPRINT + o.location - 1];
            result.rss += o.weight * (o.value - p) * (o.value - p);
            ++m.scored;
        }
    if (m.scored != options.observations.size())
        throw std::runtime_error(std::to_string(options.observations.size() - m.scored) +
                                 " observations lie outside the run's records, which end at " +
                                 std::to_string(w.TIME) + " hr");
    result.figures.reserve(m.tally.size());
    for (const Tally& y : m.tally) result.figures.push_back(y.f);
}

// A steady-state study's one figure: the steady concentration, scored
// against the observations of it.
void run_steady(Member& m, const Options& options, const std::vector<int>& locations,
                SetResult& result) {
    take_concentrations(m);
    Figures f{NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER, 0};
    for (double c : m.c) {
        f.value = c;
        result.figures.push_back(f);
    }
    for (const Observation& o : options.observations) {
        const double p = m.c[static_cast<std::size_t>(o.solute - 1) * m.rs->NPRINT + o.location - 1];
        result.rss += o.weight * (o.value - p) * (o.value - p);
    }
    if (options.full) keep_record(m, locations, result);
}

// The whole run of one set, from the study's own state.
void run_set(const RunState& study, Member& m, const std::vector<Column>& columns,
             const double* row, const Options& options, const std::vector<int>& locations,
             SetResult& result) {
    RunState& w = *m.rs;
    copy_model(w, study);
    apply(w, columns, row);
    preproc1(w, w.NSEG);
    restart(w, w.NSEG);
    check_finite(w);
    if (w.RUNTYPE == RunType::SteadyState)
        run_steady(m, options, locations, result);
    else
        run_dynamic(m, options, locations, result);
    result.ok = true;
}

void evaluate_set(const RunState& study, Member& m, const std::vector<Column>& columns,
                  const double* row, const Options& options, const std::vector<int>& locations,
                  SetResult& result) {
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (const char* why = out_of_range(columns[k].param, row[k])) {
            result.reason = "refused: " + describe(columns[k], row[k], why);
            return;
        }
    m.console.str("");
    try {
        run_set(study, m, columns, row, options, locations, result);
        return;
    } catch (const FatalInputStop&) {
        result.reason = m.console.str();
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
    result = SetResult{false, std::move(result.reason), {}, 0, {}, {}};
}

// The flow file of a member: the study's text of it, or the file in `dir`.
// Under steady flow it is never read: an empty text stands for it, so that
// nothing is opened on disk.
void open_flow(const RunState& study, const std::filesystem::path& dir, InputFile& flow) {
    const std::string& name = study.units.flow.name;
    if (study.QSTEP == 0.0) {
        flow.stream.open_text("");
    } else if (study.units.memory_inputs) {
        const auto text = study.units.texts.find(name);
        if (text == study.units.texts.end())
            throw std::invalid_argument("the study's texts hold no flow file " + name);
        flow.stream.open_text(text->second);
    } else {
        flow.stream.open(dir / name);
        if (!flow.stream.is_open()) throw std::invalid_argument("the flow file " + name + " cannot be opened");
    }
    flow.name = name;
}

std::unique_ptr<Member> member(const RunState& study, const std::filesystem::path& dir) {
    const StudySize size{study.NSEG, study.NREACH, study.NSOLUTE, study.NPRINT, study.NBOUND, study.NFLOW};
    auto m = std::make_unique<Member>();
    m->rs = std::make_unique<RunState>(study.lim, size);
    m->rs->console = &m->console;
    open_flow(study, dir, m->rs->units.flow);
    const auto n = static_cast<std::size_t>(study.NSOLUTE) * study.NPRINT;
    m->tally.resize(n);
    m->c.resize(n);
    m->cprev.resize(n);
    return m;
}

// The count of sets ended, reported every `every` sets and at the last.
class Progress {
public:
    Progress(const Options& options, std::size_t total)
        : report_(options.progress), every_(std::max<std::size_t>(options.progress_every, 1)), total_(total) {}
    // One more set ended; false once the ensemble is to stop.
    void ended() {
        const std::size_t n = ++ended_;
        if (!report_ || (n % every_ != 0 && n != total_)) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (n <= reported_ || stopped_) return;
        reported_ = n;
        if (!report_(n)) stopped_ = true, stop_ = true;
    }
    bool stopped() const { return stop_.load(std::memory_order_relaxed); }

private:
    const std::function<bool(std::size_t)>& report_;
    std::size_t every_, total_;
    std::atomic<std::size_t> ended_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::size_t reported_ = 0;
    bool stopped_ = false;
};

}  // namespace

std::optional<int> param_named(std::string_view name) {
    for (int k = 0; k < NPARMAX; ++k)
        if (same_words(name, PARAMETERS[k].name) || same_words(name, PARAMETERS[k].short_name)) return k + 1;
    return std::nullopt;
}

std::vector<SetResult> run(const RunState& study, const std::filesystem::path& dir,
                           const std::vector<Column>& columns, const std::vector<double>& values,
                           const Options& options) {
    check_columns(study, columns);
    check_observations(study, options.observations);
    check_locations(study, options.locations);
    const std::size_t ncol = columns.size();
    if (ncol == 0 ? !values.empty() : values.size() % ncol != 0)
        throw std::invalid_argument("the matrix of sets does not have whole rows of the columns");
    const std::size_t nset = ncol == 0 ? 0 : values.size() / ncol;
    std::vector<int> locations = options.locations;
    if (locations.empty())
        for (int g = 1; g <= study.NPRINT; ++g) locations.push_back(g);
    std::vector<SetResult> results(nset);
    const int threads = options.threads > 0 ? options.threads : available_cores();
    StatePool<Member> pool(static_cast<int>(std::min<std::size_t>(threads, std::max<std::size_t>(nset, 1))),
                           [&](int) { return member(study, dir); });
    Progress progress(options, nset);
    pool.run(static_cast<int>(nset), [&](Member& m, int s) {
        if (progress.stopped()) {
            results[s].reason = "cancelled";
            return;
        }
        evaluate_set(study, m, columns, values.data() + s * ncol, options, locations, results[s]);
        progress.ended();
    });
    return results;
}

}  // namespace ensemble
