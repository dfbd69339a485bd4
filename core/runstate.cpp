/*
 * Sizes the arrays behind one run's state and duplicates that state for a second run. The sizing
 * functions take their counts as arguments and do not call each other, so a reader can call each
 * one as soon as its counts are known, while the second constructor calls them all in a row. Each
 * replaces its arrays with new ones, so values held before a call are lost. Copying goes part by
 * part, because the state also holds files and settings that stay with their own run.
 */
#include "runstate.hpp"

#include "solver/kernel/records.hpp"
#include "solver/plain_step.hpp"
#include "stop.hpp"

RunState::RunState(const ModelLimits& limits) : lim(limits), stop(&stop_requested()) {}

// The counts in the parts, such as NSEG and NSOLUTE, stay 0 here; only the arrays take their size
// from `size`.
RunState::RunState(const ModelLimits& limits, const StudySize& size)
    : lim(limits), stop(&stop_requested()) {
    size_reaches(*this, size.nreach);
    size_segments(*this, size.nseg);
    size_solutes(*this, size.nseg, size.nsolute);
    size_print(*this, size.nprint);
    size_boundary(*this, size.nbound, size.nsolute);
    size_flow_locations(*this, size.nflow, size.nsolute);
}

// The extra entry is the leading 0, so reach j covers segments endseg[j-1] + 1 to endseg[j] with
// no special case for the first reach.
void size_reaches(RunState& rs, int nreach) { rs.endseg.assign(nreach + 1, 0); }

void size_segments(RunState& rs, int nseg) {
    const std::size_t S = nseg;
    // A new per-segment array has to join this list, or it stays unsized.
    for (auto* v : {&rs.deltax, &rs.disp, &rs.area2, &rs.alpha, &rs.dist, &rs.q, &rs.area,
                    &rs.qlatin, &rs.qlatout, &rs.qwt, &rs.usdist, &rs.dsdist, &rs.dface, &rs.aface,
                    &rs.hplusf, &rs.hplusb, &rs.hmultf, &rs.hmultb, &rs.hdiv, &rs.hdivf, &rs.hadv,
                    &rs.gamma, &rs.a, &rs.c, &rs.arean, &rs.qlatinn, &rs.gamman})
        *v = Array1<double>(S);
    rs.qindex = Array1<int>(S);
    rs.reactend = Array1<int>(S);
    // If each segment is its own stretch, 4 segments need 4 starts and the closing last + 1, so 5
    // entries.
    rs.stretchfirst = Array1<int>(S + 1);
    WorkArrays& w = rs.work;
    for (auto* v : {&w.b, &w.ss_aface, &w.ss_areadisp, &w.ss_a, &w.ss_b, &w.ss_c, &w.ss_d,
                    &w.ss_awork, &w.d})
        *v = Array1<double>(S);
}

void size_solutes(RunState& rs, int nseg, int nsolute) {
    const std::size_t S = nseg, J = nsolute;
    Units& u = rs.units;
    u.out = std::vector<OutStream>(J);
    u.sorbout = std::vector<OutStream>(J);
    u.outname.assign(J, std::string());
    u.sorbname.assign(J, std::string());
    for (auto* v : {&rs.lambda, &rs.lambda2, &rs.lamhat, &rs.lamhat2, &rs.rholam, &rs.kd,
                    &rs.csback, &rs.clatin, &rs.bterms, &rs.lam2dt, &rs.lhatdt, &rs.lhat2dt,
                    &rs.sgroup, &rs.sgroup2, &rs.clatinn, &rs.btermsn})
        *v = Array2<double>(S, J);
    // the concentrations, which the time step's sweeps read and write, on huge
    // pages (arrays.hpp)
    rs.conc = Array2<double>(S, J, Pages::huge, 0);
    rs.conc2 = Array2<double>(S, J, Pages::huge, 1);
    rs.sorb = Array2<double>(S, J, Pages::huge, 2);

    // the fast step's records at the size of a reactive run's, as their
    // layout gives it (solver/kernel/records.hpp), the largest arrays of its
    // sweeps, on huge pages (arrays.hpp)
    rs.records = Array1<double>(stepterms::Layout::size(S, nsolute), Pages::huge, 3);
    rs.recordseg = nseg;
    rs.recordsolute = nsolute;
    rs.work.g = Array1<double>(S * J);
    rs.uscurrent = Array1<double>(J);
    // Terms takes its size from a ModelLimits, so a copy of the limits is narrowed to the study's
    // counts and rs.lim keeps the real ones. Without BUILT, a plain that is already set marks the
    // run as wanting these terms and is replaced by one of the right size.
    if (plain::BUILT || rs.plain) {
        ModelLimits study = rs.lim;
        study.MAXSEG = nseg;
        study.MAXSOLUTE = nsolute;
        rs.plain = std::make_unique<plain::Terms>(study);
    }
}

void size_print(RunState& rs, int nprint) {
    const std::size_t P = nprint;
    rs.prtloc = Array1<double>(P);
    rs.prtwt = Array1<double>(P);
    rs.prtseg = Array1<int>(P);
    for (auto* v : {&rs.work.work1, &rs.work.work2, &rs.work.worksorb}) *v = Array1<double>(P);
}

void size_boundary(RunState& rs, int nbound, int nsolute) {
    const std::size_t B = nbound, J = nsolute;
    rs.ustime = Array1<double>(B + 1);
    rs.usbc = Array2<double>(B, J);
    rs.usconc = Array2<double>(B, J);
}

void size_flow_locations(RunState& rs, int nflow, int nsolute) {
    // With nflow 0 each array still has one entry.
    const std::size_t F = nflow + 1, J = nsolute;
    for (auto* v : {&rs.flowloc, &rs.qloc, &rs.arealoc, &rs.qlatloc}) *v = Array1<double>(F);
    rs.clatloc = Array2<double>(F, J);
}

// Defined here because the header only declares plain::Terms, and unique_ptr needs the complete
// type to delete it.
RunState::~RunState() = default;

void copy_model(RunState& to, const RunState& from) {
    // Each cast assigns one base part, so a part added to RunState needs its own line here.
    static_cast<Grid&>(to) = from;
    static_cast<Reaches&>(to) = from;
    static_cast<Solutes&>(to) = from;
    static_cast<Flow&>(to) = from;
    static_cast<Boundary&>(to) = from;
    static_cast<Schedule&>(to) = from;
    static_cast<Coefficients&>(to) = from;
    static_cast<StepTerms&>(to) = from;
    static_cast<PreviousLevel&>(to) = from;
    static_cast<Concentrations&>(to) = from;
    static_cast<Output&>(to) = from;
    to.lim = from.lim;
    to.work = from.work;
    // The terms are duplicated, not shared, so the two runs can change theirs independently; a
    // null source clears the target's.
    to.plain = from.plain ? std::make_unique<plain::Terms>(*from.plain) : nullptr;
    InputFile& flow = to.units.flow;
    flow.name = from.units.flow.name;
    if (!flow.stream.is_open() && !flow.name.empty()) flow.stream.open(flow.name);
}

// Indexed by the enumerators, in their order.
const char* to_text(RunType type) {
    static constexpr const char* words[] = {"Steady-State", "Conservative", "Reactive    "};
    return words[static_cast<int>(type)];
}

const char* to_text(Change change) {
    static constexpr const char* words[] = {"QChange     ", "BCondition  ", "Both        "};
    return words[static_cast<int>(change)];
}
