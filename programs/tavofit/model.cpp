/*
 * Runs the stream model for one trial vector and gathers its predictions at the observations.
 * evaluate checks the vector, writes it into the model arrays, rewinds the model and simulates;
 * tavorun adds the weights and the trace record. FitModel splits that same work: predict evaluates
 * many vectors on separate model copies, and complete later does the ordered part, one call at a
 * time. The model's state survives from one evaluation to the next, so restart has to come after
 * the parameters are set and before any time step.
 */
#include "model.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "fitparams.hpp"
#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "input/flow.hpp"
#include "input/runfiles.hpp"
#include "solver/changes.hpp"
#include "solver/setup.hpp"
#include "solver/steady.hpp"
#include "solver/timestep.hpp"

void trace(std::ostream& os, const Settings& set, const double* PAR, int NPAR) {
    static const fortio::Layout L("(1P,6(E13.5,1X))");
    std::array<double, NPARMAX> values{};
    std::size_t n = 0;
    // Packs the estimated values together, so with only parameters 1 and 4 estimated the record
    // holds two numbers and no gaps.
    for (int k = 1; k <= NPAR; ++k)
        if (set.estimated(k)) values[n++] = PAR[k - 1];
    fortio::write(os, L, std::span<const double>(values.data(), n));
}

void trace(RunState& rs, const Settings& set, const double* PAR, int NPAR) {
    trace(rs.units.estimates, set, PAR, NPAR);
}

namespace {

void revise_weights(int N, const double* pv, double* WT) {
    // A prediction of 4 gets weight 0.0625. The square is tested, not the value, because a tiny
    // prediction such as 1e-200 squares to zero; such an observation keeps its former weight.
    for (int i = 0; i < N; ++i)
        if (pv[i] * pv[i] != 0.0) WT[i] = 1.0 / (pv[i] * pv[i]);
}

}  // namespace

void tavorun(RunState& rs, FitState& fs, const double* PAR, int NPAR, const double* /*XM*/,
             int N, int /*M*/, int /*IXM*/, double* pv, double* WT) {
    // A refused vector returns here, so its flag values never turn into weights and it leaves no
    // trace record.
    if (!evaluate(rs, fs, PAR, pv)) return;
    if (fs.set.IWEIGHT == 1) revise_weights(N, pv, WT);
    if (fs.trace_to != nullptr) trace(*fs.trace_to, fs.set, PAR, NPAR);
    else trace(rs, fs.set, PAR, NPAR);
}

bool evaluate(RunState& rs, FitState& fs, const double* PAR, double* pv) {
    const int N = fs.obs.N;
    if (!okparam(PAR, pv, N)) return false;
    // Counted after okparam, so refused vectors are left out.
    ++fs.runs;
    setup(rs, fs.segfirst, PAR, fs.ireach, fs.set.IFIXED);
    restart(rs, fs.seglast);
    if (rs.RUNTYPE == RunType::SteadyState)
        setpv2(N, pv, rs, fs.obs);
    else
        dynamic2(rs, fs, pv);
    return true;
}

void dynamic2(RunState& rs, FitState& fs, double* pv) {
    const int last = fs.seglast;
    double t = rs.TIME;
    // A span of 2 hours with steps of 0.5 gives 4 + 2 = 6 steps. The extra steps carry the run
    // past tfit, so an observation still pending there has a later level to interpolate to.
    const long long n = static_cast<long long>(std::trunc((fs.tfit - rs.TSTART) / rs.TSTEP)) + 2;
    int pending = 0, k = 1;
    for (long long step = 1; step <= n; ++step) {
        // no warning from the fit's runs: the final run writes them, once
        timestep(rs, t, last, false);
        setpv(pending, k, fs.obs, t, rs.TSTEP, fs.nfit, rs, pv, fs);
    }
}

void restart(RunState& rs, int last) {
    if (rs.RUNTYPE != RunType::SteadyState) {
        // A zero QSTEP means there is no flow series to rewind.
        if (rs.QSTEP != 0.0) setup2(rs, last);
        setup3(rs, last);
        saven(rs, last);
    }
    steady(rs, last);
}

void setup2(RunState& rs, int last) {
    InputFile& flow = rs.units.flow;
    // An earlier run may have left the stream in a failed state at the end of the file, and seekg
    // does nothing while the fail bit is set.
    flow.stream.clear();
    flow.stream.seekg(0);
    flow.lineno = 0;
    // The flow interval, NFLOW and the NFLOW location lines.
    for (int k = 1; k <= rs.NFLOW + 2; ++k) getline(flow, rs.work.line);
    // With NFLOW 3 the loop has passed five lines, so this reads the first flow set again.
    readq(rs);
    qainit(rs, last);
}

void setup3(RunState& rs, int last) {
    preproc2(rs, last);
    preproc3(rs, last, rs.bterms, rs.gamma, rs.qlatin, rs.clatin, rs.area);
    for (int j = 1; j <= rs.NSOLUTE; ++j)
        for (int k = 1; k <= rs.NBOUND; ++k) {
            // Under the flux option a load of 10 at a starting flow of 2 gives a concentration of
            // 5. Any other option leaves usconc as it is.
            if (rs.IBOUND == BoundaryOption::Interpolated) rs.usconc(k, j) = rs.usbc(k, j);
            if (rs.IBOUND == BoundaryOption::Flux) rs.usconc(k, j) = rs.usbc(k, j) / rs.QSTART;
        }
    // Follows the loop because usconc(1, j) may just have been recomputed there.
    for (int j = 1; j <= rs.NSOLUTE; ++j) rs.uscurrent(j) = rs.usconc(1, j);
    startschedule(rs, rs.TSTART);
}

ModelCopy::ModelCopy(const ModelLimits& lim)
    : rs(std::make_unique<RunState>(lim)), fs(std::make_unique<FitState>(lim)) {
    // Sends the copy's echo output into the string buffer; the qualified name selects the base
    // stream's setter.
    rs->units.echo.std::ostream::rdbuf(echo.rdbuf());
    rs->console = &console;
}

// Detaches the echo stream from the borrowed buffer before the members are destroyed.
ModelCopy::~ModelCopy() { rs->units.echo.std::ostream::rdbuf(nullptr); }

// Copies member by member, since FitState has a const member and streams and cannot be assigned
// whole. The run count and the trace target are not carried over: FitOutput supplies them for each
// fit.
void copy_fit(ModelCopy& copy, const RunState& rs, const FitState& fs) {
    copy_model(*copy.rs, rs);
    FitState& to = *copy.fs;
    to.set = fs.set;
    to.obs = fs.obs;
    to.ireach = fs.ireach;
    to.nsince = fs.nsince;
    to.nfit = fs.nfit;
    to.segfirst = fs.segfirst;
    to.seglast = fs.seglast;
    to.tfit = fs.tfit;
    to.PAR = fs.PAR;
}

void copy_fit(ModelPool& pool, const RunState& rs, const FitState& fs) {
    pool.each_state([&](ModelCopy& copy) { copy_fit(copy, rs, fs); });
}

FitModel::FitModel(const FitState& fs, ModelPool& pool, FitOutput out,
                   std::function<void()> before, Tick tick)
    : fs_(fs), pool_(pool), out_(out), before_(std::move(before)), tick_(std::move(tick)) {
    // These callbacks hold this object's address, so it must outlive every use of halves().
    halves_.predict = [this](int count, const double* const* par, double* const* pv) {
        predict(count, par, pv);
    };
    halves_.complete = [this](const double* par, const double* pv, double* wt) {
        complete(par, pv, wt);
    };
    // Threads waiting for work: the trial point's derivative points then
    // cost nothing that another start's calls would have used.
    halves_.spare = [this] { return pool_.idle() > 0; };
}

void FitModel::predict(int count, const double* const* par, double* const* pv) {
    pool_.run(count, [&](ModelCopy& copy, int k) {
        // Emptied first, so any text found afterwards belongs to this evaluation alone.
        copy.echo.str(std::string());
        copy.console.str(std::string());
        Aside aside;
        try {
            evaluate(*copy.rs, *copy.fs, par[k], pv[k]);
        } catch (...) {
            // Kept rather than thrown, so that it surfaces only when complete handles this vector.
            aside.stop = std::current_exception();
        }
        // A quiet evaluation leaves no record, and complete takes a missing record to mean just
        // that.
        if (!aside.stop && copy.echo.tellp() == 0 && copy.console.tellp() == 0) return;
        std::copy(par[k], par[k] + fs_.NPAR, aside.par.begin());
        aside.echo = copy.echo.str();
        aside.console = copy.console.str();
        // Several pool threads may append at once.
        const std::lock_guard<std::mutex> lock(mutex_);
        aside_.push_back(std::move(aside));
    });
}

void FitModel::complete(const double* par, const double* pv, double* wt) {
    if (before_) before_();
    const auto same = [&](const Aside& a) {
        // Compares bits, so a NaN matches itself while 0.0 and -0.0 differ; par must be exactly
        // the vector given to predict.
        return std::memcmp(a.par.data(), par, fs_.NPAR * sizeof(double)) == 0;
    };
    if (const auto found = std::find_if(aside_.begin(), aside_.end(), same); found != aside_.end()) {
        const Aside aside = std::move(*found);
        // Removed once used, so a vector evaluated twice has each of its records replayed once.
        aside_.erase(found);
        out_.echo << aside.echo << std::flush;
        out_.console << aside.console << std::flush;
        // The texts are written out first, so the message that explains a stop is not lost.
        if (aside.stop) std::rethrow_exception(aside.stop);
    }
    // Only the verdict is wanted here: with N = 0 there are no predictions to flag. It keeps
    // count, weights and trace in line with tavorun.
    if (okparam(par, nullptr, 0)) {
        ++out_.runs;
        if (fs_.set.IWEIGHT == 1) revise_weights(fs_.obs.N, pv, wt);
        trace(out_.trace, fs_.set, par, fs_.NPAR);
    }
    // Called for refused vectors too, after any weight revision.
    tick_(pv, wt);
}
