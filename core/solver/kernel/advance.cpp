// The fast step: the Crank-Nicolson step of every solute with the stored
// factors, from the records (solver/kernel/kernel.hpp).
#include <algorithm>
#include <array>
#include <type_traits>

#include "solver/equations.hpp"
#include "solver/kernel/kernel.hpp"
#include "solver/tridiag.hpp"

namespace kernel {

namespace {

// One step for K solutes side by side (from j0 + 1 on; NSOLUTE of them in the
// records, 0 when not known here), so that their recurrences overlap. Two
// sweeps over the segments, stretch by stretch (the stretch terms read once
// for each):
//
// forward, row i: the right-hand side from the old level (E18, with E19 and
//   E20 in the boundary rows and the sorbed phase of E12), eliminated at once
//   into g(i) (E22); the old concentrations stay in place;
// backward, row i: the new main-channel concentration from g(i) (E22), then
//   the storage zone (E11) and the sorbed phase (E12) from both levels.
//
// `Saved`: the old level is the current one (saven ran after the last change
// of the coefficients), so that gamman/twoplus is gamma/twoplus (COLD is
// CNEW); otherwise COLD comes from the old-level records. `PerSegment`: every
// segment is a stretch of its own (stretch i is segment i), and the
// sorbed-phase terms are those of its run of equal reaction factors.
template <int K, bool Reactive, int NSOLUTE, bool Saved, bool PerSegment>
class Sweep {
public:
    Sweep(RunState& rs, int N, int j0)
        : rs_(rs), N_(N), j0_(j0), nsolute_(NSOLUTE ? NSOLUTE : rs.NSOLUTE), ld_(rs.conc.ld()), conc_(rs.conc.column(j0 + 1)),
          conc2_(rs.conc2.column(j0 + 1)), sorb_(rs.sorb.column(j0 + 1)),
          g_(rs.work.g.data() + j0), c_(rs.c.data()), fwdrec_(stepterms::fwdterms(rs)),
          fwdstrec_(stepterms::fwdstretchterms(rs)), bwdrec_(stepterms::bwdterms(rs)),
          bwdstrec_(stepterms::bwdstretchterms(rs)), oldrec_(stepterms::oldterms(rs)),
          diagrec_(stepterms::diagterms(rs)), fwdsorbrec_(stepterms::fwdsorbedterms(rs)),
          bwdsorbrec_(stepterms::bwdsorbedterms(rs)), runend_(rs.reactend.data() - 1),
          first_(rs.stretchfirst.data() - 1), nstretch_(rs.nstretch) {}

    // The sweeps are inlined into run(), so that the fields of the sweep stay in
    // registers as the locals of one routine would.
    void run() {
        boundary_terms();
        forward(conc_, conc2_, sorb_, g_);
        backward(conc_, conc2_, sorb_, g_);
    }

private:
    // The stretch terms of a stretch, t[term][j] for solute j0 + j + 1, from
    // its forward or backward record; where every segment is a stretch, the
    // sorbed-phase ones from the sorbed records of its run.
    static constexpr int FS = stepterms::fwdstretchlen(Reactive, 1, PerSegment);
    static constexpr int BS = stepterms::bwdstretchlen(Reactive, 1, PerSegment);
    using FwdTerms = std::array<std::array<double, K>, FS>;
    using BwdTerms = std::array<std::array<double, K>, BS>;
    using FwdSorbed = std::array<std::array<double, K>, stepterms::fwdsorbedlen(1)>;
    using BwdSorbed = std::array<std::array<double, K>, stepterms::bwdsorbedlen(1)>;

    // x(i, j): segment i, solute j0 + j + 1, of a (segment, solute) array:
    // every such array has the same column length, so that one index per
    // solute serves them all (few registers for many arrays)
    template <class T>
    T& at(T* x, int i, int j) const { return x[j * ld_ + (i - 1)]; }
    double fterm(int i, stepterms::Fwd t, int j) const {
        return fwdrec_[(i - 1) * FL() + t * ns() + j0_ + j];
    }
    double bterm(int i, stepterms::Bwd t, int j) const {
        return bwdrec_[(i - 1) * BL() + t * ns() + j0_ + j];
    }
    double oterm(int i, stepterms::Old t, int j) const {
        return oldrec_[(i - 1) * OL() + t * ns() + j0_ + j];
    }

    template <class T>
    void record_terms(T& t, const double* rec, int len, int r) const {
        const double* p = rec + static_cast<std::ptrdiff_t>(r - 1) * len + j0_;
        for (std::size_t u = 0; u < t.size(); ++u)
            for (int j = 0; j < K; ++j) t[u][j] = p[static_cast<int>(u) * ns() + j];
    }
    FwdTerms fwd_stretch(int r) const {
        FwdTerms t;
        record_terms(t, fwdstrec_, FSL(), r);
        return t;
    }
    BwdTerms bwd_stretch(int r) const {
        BwdTerms t;
        record_terms(t, bwdstrec_, BSL(), r);
        return t;
    }
    FwdSorbed fwd_sorbed(int q) const {
        FwdSorbed t{};
        if constexpr (PerSegment && Reactive)
            record_terms(t, fwdsorbrec_, stepterms::fwdsorbedlen(ns()), q);
        return t;
    }
    BwdSorbed bwd_sorbed(int q) const {
        BwdSorbed t{};
        if constexpr (PerSegment && Reactive)
            record_terms(t, bwdsorbrec_, stepterms::bwdsorbedlen(ns()), q);
        return t;
    }
    // sorbed-phase term `term` of a stretch: from its own record t, or from
    // the run's (`sorbed`)
    template <class T, class S, class Term>
    static double sorbed_term(const T& t, const S& sorbed, Term term, int j) {
        if constexpr (PerSegment)
            return sorbed[stepterms::sorbedterm(term)][j];
        else
            return t[term][j];
    }

    // The upstream boundary terms of row 1 (E19); the boundary concentration
    // of the new level becomes the old one of the next step.
    [[gnu::always_inline]] void boundary_terms() {
        for (int j = 0; j < K; ++j) {
            const int s = j0_ + j + 1;
            const double usnew = rs_.usconc(rs_.JBOUND, s);
            usterms_[j] = eq::usterm(usnew, rs_.usweight, rs_.uscurrent(s), rs_.usweightn);
            rs_.uscurrent(s) = usnew;
        }
    }

    // The forward sweep: row 1, the interior rows stretch by stretch (where
    // every segment is one, the sorbed-phase terms run by run), row N. The
    // arrays it writes as parameters, whose __restrict the compiler keeps
    // (it drops that of members), so that the rows' loads need not wait for
    // the stores of the row before.
    [[gnu::always_inline]] void forward(const double* __restrict conc, const double* __restrict conc2,
                 const double* __restrict sorb, double* __restrict g) {
        using namespace stepterms;
        double conc_prev[K] = {}, gprev[K] = {};  // row i-1
        // Row i with the old concentrations of its neighbours and the terms of
        // its stretch; `boundary` is the inflow or outflow term of the first
        // and last rows, none (nullptr) for the others.
        auto row = [&](int i, int j, double conc_next, const FwdTerms& t, const FwdSorbed& sorbed,
                       auto boundary) {
            const double an = diagrec_[2 * (i - 1)], cn = diagrec_[2 * (i - 1) + 1];
            const double conc_i = at(conc, i, j);
            double d = eq::rhs(t[SRC][j], t[TGROUP][j], at(conc2, i, j), fterm(i, BN, j), conc_i,
                               an, conc_prev[j], cn, conc_next);  // E18
            if constexpr (!std::is_null_pointer_v<decltype(boundary)>) d += boundary;
            if constexpr (Reactive) d += sorbed_term(t, sorbed, SG, j) * at(sorb, i, j);
            gprev[j] = i == 1 ? d : tridiag::eliminate(d, fterm(i, M, j), gprev[j]);
            g[(i - 1) * ns() + j] = gprev[j];
            conc_prev[j] = conc_i;
        };
        FwdTerms ft = fwd_stretch(1);
        FwdSorbed fs = fwd_sorbed(1);
        for (int j = 0; j < K; ++j) row(1, j, at(conc, 2, j), ft, fs, usterms_[j]);  // E19
        if constexpr (PerSegment) {
            int q = 1, qlast = runend_[1];
            auto next_run = [&](int i) {
                if (!Reactive || i <= qlast) return;
                fs = fwd_sorbed(++q);
                qlast = runend_[i];
            };
            for (int i = 2; i <= N_ - 1; ++i) {
                next_run(i);
                ft = fwd_stretch(i);
                for (int j = 0; j < K; ++j) row(i, j, at(conc, i + 1, j), ft, fs, nullptr);
            }
            next_run(N_);
            ft = fwd_stretch(N_);
        } else {
            for (int r = 1; r <= nstretch_; ++r) {
                if (r > 1) ft = fwd_stretch(r);
                const int i1 = std::min(first_[r + 1] - 1, N_ - 1);
                for (int i = std::max(first_[r], 2); i <= i1; ++i)
                    for (int j = 0; j < K; ++j) row(i, j, at(conc, i + 1, j), ft, fs, nullptr);
            }
        }
        for (int j = 0; j < K; ++j) row(N_, j, 0.0, ft, fs, rs_.dsterms);  // E20
    }

    // The backward sweep, from row N up, stretch by stretch (where every
    // segment is one, the sorbed-phase terms run by run from the last: a
    // segment that ends one begins the next); the arrays as in forward().
    [[gnu::always_inline]] void backward(double* __restrict conc, double* __restrict conc2, double* __restrict sorb,
                  const double* __restrict g) {
        using namespace stepterms;
        double x[K] = {};  // conc(i+1) of the new level; c(N) is 0
        // Row i: the new concentration (E22), the storage zone (E11) and the
        // sorbed phase (E12).
        auto row = [&](int i, int j, const BwdTerms& t, const BwdSorbed& sorbed) {
            const double conc_old = at(conc, i, j);
            x[j] = tridiag::substitute(g[(i - 1) * ns() + j], c_[i - 1], x[j], bterm(i, R, j));
            const double cnew = t[CNEW][j], cold = Saved ? cnew : oterm(i, COLD, j);
            double csrc = 0.0;
            if constexpr (Reactive) {
                csrc = t[CSRC][j];
                at(sorb, i, j) = eq::sorbed(sorbed_term(t, sorbed, SORBKEEP, j), at(sorb, i, j),
                                            sorbed_term(t, sorbed, KSORB, j), conc_old, x[j]);
            }
            at(conc2, i, j) = eq::storage_zone<Reactive>(cold, conc_old, t[CKEEP][j],
                                                         at(conc2, i, j), csrc, cnew, x[j]);
            at(conc, i, j) = x[j];
        };
        if constexpr (PerSegment) {
            int q = rs_.nsorbed;
            BwdSorbed bs = bwd_sorbed(q);
            for (int i = N_; i >= 1; --i) {
                if (Reactive && i < N_ && runend_[i] == i) bs = bwd_sorbed(--q);
                const BwdTerms bt = bwd_stretch(i);
                for (int j = 0; j < K; ++j) row(i, j, bt, bs);
            }
        } else {
            const BwdSorbed none{};
            for (int r = nstretch_; r >= 1; --r) {
                const BwdTerms bt = bwd_stretch(r);
                for (int i = first_[r + 1] - 1; i >= first_[r]; --i)
                    for (int j = 0; j < K; ++j) row(i, j, bt, none);
            }
        }
    }

    RunState& rs_;
    const int N_, j0_;
    // the solutes side by side in the records: a constant when known, and
    // the lengths of the records from it
    const int nsolute_;
    int ns() const {
        if constexpr (NSOLUTE != 0)
            return NSOLUTE;
        else
            return nsolute_;
    }
    int FL() const { return stepterms::fwdlen(ns()); }
    int FSL() const { return stepterms::fwdstretchlen(Reactive, ns(), PerSegment); }
    int BL() const { return stepterms::bwdlen(ns()); }
    int BSL() const { return stepterms::bwdstretchlen(Reactive, ns(), PerSegment); }
    int OL() const { return stepterms::oldlen(ns()); }
    const std::ptrdiff_t ld_;
    double *const conc_, *const conc2_, *const sorb_, *const g_;
    const double *const c_, *const fwdrec_, *const fwdstrec_, *const bwdrec_, *const bwdstrec_;
    const double *const oldrec_, *const diagrec_, *const fwdsorbrec_, *const bwdsorbrec_;
    const int *const runend_, *const first_;
    const int nstretch_;
    double usterms_[K];
};

template <int K, bool Reactive, int NSOLUTE, bool Saved, bool PerSegment>
void advance(RunState& rs, int N, int j0) {
    Sweep<K, Reactive, NSOLUTE, Saved, PerSegment>(rs, N, j0).run();
}

template <bool Reactive, bool Saved>
void advance(RunState& rs, int last) {
    stepterms::for_groups(rs.NSOLUTE, [&](auto lanes, int j0) {
        constexpr int L = lanes();
        if (rs.NSOLUTE != L)
            advance<L, Reactive, 0, Saved, true>(rs, last, j0);  // more than SIDE_BY_SIDE
        else if (rs.persegment)
            advance<L, Reactive, L, Saved, true>(rs, last, j0);  // one group: all solutes
        else
            advance<L, Reactive, L, Saved, false>(rs, last, j0);
    });
}

template <bool Reactive>
void advance(RunState& rs, int last) {
    if (rs.levelsaved)
        advance<Reactive, true>(rs, last);
    else
        advance<Reactive, false>(rs, last);
}

}  // namespace

void conser(RunState& rs, int last) { advance<false>(rs, last); }

void react(RunState& rs, int last) { advance<true>(rs, last); }

}  // namespace kernel
