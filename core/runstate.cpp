#include "runstate.hpp"

#include "solver/plain_step.hpp"

RunState::RunState(const ModelLimits& limits) : lim(limits) {
    const std::size_t S = lim.MAXSEG, J = lim.MAXSOLUTE;
    const std::size_t P = lim.MAXPRINT, B = lim.MAXBOUND, F = lim.MAXFLOWLOC;

    units.out.resize(J);
    units.sorbout.resize(J);
    units.outname.resize(J);
    units.sorbname.resize(J);

    endseg.assign(lim.MAXREACH + 1, 0);
    for (auto* v : {&deltax, &disp, &area2, &alpha, &dist, &q, &area, &qlatin, &qlatout, &qwt,
                    &usdist, &dsdist, &dface, &aface, &hplusf, &hplusb, &hmultf, &hmultb, &hdiv,
                    &hdivf, &hadv, &gamma, &a, &c, &arean, &qlatinn, &gamman})
        *v = Array1<double>(S);
    qindex = Array1<int>(S);
    reactend = Array1<int>(S);
    for (auto* v : {&lambda, &lambda2, &lamhat, &lamhat2, &rholam, &kd, &csback, &clatin,
                    &bterms, &lam2dt, &lhatdt, &lhat2dt, &sgroup, &sgroup2, &clatinn, &btermsn})
        *v = Array2<double>(S, J);
    // the concentrations, which the time step's sweeps read and write, on huge
    // pages (arrays.hpp)
    for (auto* v : {&conc, &conc2, &sorb}) *v = Array2<double>(S, J, Pages::huge);

    // the step's records at the size of a reactive run's (solver/terms.hpp),
    // the largest arrays of its sweeps, on huge pages (arrays.hpp)
    // (forward 2, forward stretch 3, backward 1, backward stretch 5, old level
    // 1 per solute, the saved diagonals 2; a stretch for each segment at most)
    records = Array1<double>(S * ((2 + 3 + 1 + 5 + 1) * J + 2), Pages::huge);
    stretchfirst = Array1<int>(S + 1);
    work.g = Array1<double>(S * J);

    prtloc = Array1<double>(P);
    prtwt = Array1<double>(P);
    prtseg = Array1<int>(P);

    flowloc = Array1<double>(F);
    qloc = Array1<double>(F);
    arealoc = Array1<double>(F);
    qlatloc = Array1<double>(F + 1);
    clatloc = Array2<double>(F + 1, J);

    ustime = Array1<double>(B + 1);
    usbc = Array2<double>(B, J);
    usconc = Array2<double>(B, J);
    uscurrent = Array1<double>(J);

    for (auto* v : {&work.b, &work.ss_aface, &work.ss_areadisp,
                    &work.ss_a, &work.ss_b, &work.ss_c, &work.ss_d, &work.ss_awork, &work.d})
        *v = Array1<double>(S);
    for (auto* v : {&work.work1, &work.work2, &work.worksorb}) *v = Array1<double>(P);
    if (plain::BUILT) plain = std::make_unique<plain::Terms>(lim);
}

RunState::~RunState() = default;

// Indexed by the enumerators, in their order.
const char* to_text(RunType type) {
    static constexpr const char* words[] = {"Steady-State", "Conservative", "Reactive    "};
    return words[static_cast<int>(type)];
}

const char* to_text(Change change) {
    static constexpr const char* words[] = {"QChange     ", "BCondition  ", "Both        "};
    return words[static_cast<int>(change)];
}
