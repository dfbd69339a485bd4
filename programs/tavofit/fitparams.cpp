#include "fitparams.hpp"

namespace {

constexpr double REFUSED = -9999999.99;  // predicted value of a vector that is not run

// Length-weighted dispersion of the face between two sides, each weighted by
// the other side's segment length.
double joint(double dx_up, double d_up, double dx_down, double d_down) {
    return (dx_up * d_down + dx_down * d_up) / (dx_up + dx_down);
}

}  // namespace

void startpar(const RunState& rs, int segfirst, double* PAR) {
    const int i = segfirst;
    PAR[0] = rs.dface(i);
    PAR[1] = rs.area(i);
    PAR[2] = rs.area2(i);
    PAR[3] = rs.alpha(i);
    PAR[4] = rs.lambda(i, 1);
    PAR[5] = rs.lambda2(i, 1);
    // rho is kept only as the product rholam = rho * lamhat.
    PAR[6] = rs.lamhat(i, 1) != 0.0 ? rs.rholam(i, 1) / rs.lamhat(i, 1) : 0.0;
    PAR[7] = rs.kd(i, 1);
    PAR[8] = rs.lamhat(i, 1);
    PAR[9] = rs.lamhat2(i, 1);
}

bool okparam(const double* PAR, double* pv, int N) {
    bool ok = PAR[0] >= 0.01 && PAR[1] >= 1e-70 && PAR[2] >= 1e-70;
    for (int k = 3; k < NPARMAX; ++k) ok = ok && PAR[k] >= 0.0;
    if (!ok)
        for (int i = 0; i < N; ++i) pv[i] = REFUSED;
    return ok;
}

void setup(RunState& rs, int segfirst, const double* PAR, int ireach,
           const std::array<int, NPARMAX>& IFIXED) {
    auto est = [&](int j) { return IFIXED[j - 1] == 0; };
    const int e = rs.endseg[ireach];
    for (int i = segfirst; i <= e; ++i) {
        if (est(1)) {
            rs.dface(i) = PAR[0];
            rs.disp(i) = PAR[0];  // the segment's own dispersion, for the joint rule below
        }
        if (est(2)) rs.area(i) = PAR[1];
        if (est(3)) rs.area2(i) = PAR[2];
        if (est(4)) rs.alpha(i) = PAR[3];
        if (est(5)) rs.lambda(i, 1) = PAR[4];
        if (est(6)) rs.lambda2(i, 1) = PAR[5];
        if (est(8)) rs.kd(i, 1) = PAR[7];
        if (est(9)) rs.lamhat(i, 1) = PAR[8];
        if (est(10)) rs.lamhat2(i, 1) = PAR[9];
        if (est(7) || est(9)) rs.rholam(i, 1) = PAR[6] * PAR[8];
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
        pv[k - 1] = fs.firstpt + (c - fs.firstpt) * (obs.xm(k) - fs.firsttime) / (t - fs.firsttime);
        ++k;
        pending = 0;
        if (k > obs.N) return;
    }
    if (t <= obs.xm(k) && obs.xm(k) < t + TSTEP) {
        pending = 1;
        fs.firsttime = t;
        fs.firstpt = c;
    }
}
