#include "fitparams.hpp"

#include <string>

#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"

using fortio::Layout;

namespace {

constexpr double REFUSED = -9999999.99;  // predicted value of a vector that is not run

// Length-weighted dispersion of the face between two sides, each weighted by
// the other side's segment length.
double joint(double dx_up, double d_up, double dx_down, double d_down) {
    return (dx_up * d_down + dx_down * d_up) / (dx_up + dx_down);
}

}  // namespace

double parameter_value(const RunState& rs, int j, int i) {
    const FitParameter& p = parameter(j);
    if (p.segment) return (rs.*p.segment)(i);
    if (p.solute) return (rs.*p.solute)(i, 1);
    return rs.lamhat(i, 1) != 0.0 ? rs.rholam(i, 1) / rs.lamhat(i, 1) : 0.0;  // rho
}

void startpar(const RunState& rs, int segfirst, double* PAR) {
    for (int j = 1; j <= NPARMAX; ++j) PAR[j - 1] = parameter_value(rs, j, segfirst);
}

bool okparam(const double* PAR, double* pv, int N) {
    bool ok = true;
    for (int j = 1; j <= NPARMAX; ++j) ok = ok && PAR[j - 1] >= parameter(j).min;
    if (!ok)
        for (int i = 0; i < N; ++i) pv[i] = REFUSED;
    return ok;
}

void startcheck(RunState& rs, const FitState& fs, int r) {
    static const Layout cannot_start(
        "(//,2X,'Error: The fit of reach ',A,' cannot start: a parameter lies below',/,2X,"
        "'the smallest value a model run of the fit accepts, so no model run',/,2X,"
        "'would be made and the starting values would be reported as estimates.',//,2X,"
        "'Reach of the Fit        : ',I5,/,2X,"
        "'Parameter               : ',A,/,2X,"
        "'Status                  : ',A,/,2X,"
        "'Value                   : ',1PE16.8,/,2X,"
        "'Smallest Value Accepted : ',1PE16.8,/,2X,"
        "'Taken at                : segment ',A,' (reach ',A,')',//,2X,A,/,2X,A,//)");
    const Settings& set = fs.set;
    const int i = fs.segfirst;
    int reach = 1;
    while (reach < rs.NREACH && rs.endseg[reach] < i) ++reach;
    for (int k = 1; k <= NPARMAX; ++k) {
        const double v = fs.PAR[k - 1];
        const FitParameter& p = parameter(k);
        if (v >= p.min) continue;
        // A negative first IFIXED makes the engine estimate all ten.
        const bool estimated = set.IFIXED[0] < 0 || set.estimated(k);
        const char* status = estimated ? "Estimated (the starting value)" : "Fixed (held during the fit)";
        const char* what = estimated
            ? "Give the parameter a starting value of at least the smallest value"
            : "The model runs of a fit take no value below it, fixed parameters included:";
        const char* where = estimated ? "accepted in the parameter file."
                                      : "change the value in the parameter file.";
        fatal_input(rs, fortio::format(cannot_start, std::to_string(r), fortio::whole(r),
                                       p.name, status, v, p.min, std::to_string(i),
                                       std::to_string(reach), what, where));
    }
}

void setup(RunState& rs, int segfirst, const double* PAR, int ireach,
           const std::array<int, NPARMAX>& IFIXED) {
    auto est = [&](int j) { return IFIXED[j - 1] == 0; };
    const int e = rs.endseg[ireach];
    for (int i = segfirst; i <= e; ++i) {
        for (int j = 1; j <= NPARMAX; ++j) {
            if (!est(j)) continue;
            const FitParameter& p = parameter(j);
            if (p.segment) (rs.*p.segment)(i) = PAR[j - 1];
            if (p.solute) (rs.*p.solute)(i, 1) = PAR[j - 1];
        }
        // the segment's own dispersion, for the joint rule below
        if (est(DISP)) rs.disp(i) = PAR[DISP - 1];
        if (est(RHO) || est(LAMHAT)) rs.rholam(i, 1) = PAR[RHO - 1] * PAR[LAMHAT - 1];
    }
    // The faces next to a joint stand for the dispersion of their side. Above
    // segment 1 there is only the upstream boundary face, which has no
    // dispersion of its own: there segment 1's own dispersion stands in.
    const auto& dx = rs.deltax;
    auto& dface = rs.dface;
    auto face_above = [&](int i) { return i >= 2 ? dface(i - 1) : rs.disp(1); };
    if (segfirst > 1) {
        const int s = segfirst;
        dface(s - 1) = joint(dx(s - 1), face_above(s - 1), dx(s), dface(s));
    }
    if (ireach < rs.NREACH) dface(e) = joint(dx(e), face_above(e), dx(e + 1), dface(e + 1));
}

void setpv2(int N, double* pv, const RunState& rs, const Observations& obs) {
    for (int i = 1; i <= N; ++i) {
        const int j = obs.obsseg(i);
        pv[i - 1] = rs.conc(j, 1) + obs.obsfrac(i) * (rs.conc(j + 1, 1) - rs.conc(j, 1));
    }
}

void setpv(int& pending, int& k, const Observations& obs, double t, double TSTEP, int nfit,
           const RunState& rs, double* pv, FitState& fs) {
    if (k > obs.N) return;
    const int s = rs.prtseg(nfit);
    const double c = rs.conc(s, 1) + rs.prtwt(nfit) * (rs.conc(s + 1, 1) - rs.conc(s, 1));
    if (pending == 1) {
        // Observations one step apart to within rounding may share a step:
        // the later ones lie before t too and take the same interpolation.
        do {
            pv[k - 1] = fs.firstpt + (c - fs.firstpt) * (obs.xm(k) - fs.firsttime) / (t - fs.firsttime);
            ++k;
        } while (k <= obs.N && obs.xm(k) < t);
        pending = 0;
        if (k > obs.N) return;
    }
    if (t <= obs.xm(k) && obs.xm(k) < t + TSTEP) {
        pending = 1;
        fs.firsttime = t;
        fs.firstpt = c;
    }
}
