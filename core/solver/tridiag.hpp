#pragma once
// The one tridiagonal kernel of the solver, for the system
//
//     a(i)·x(i−1) + b(i)·x(i) + c(i)·x(i+1) = d(i),   i = 1..n,   a(1) = c(n) = 0,
//
// by elimination without pivoting (the systems of the model are diagonally
// dominant): E21 and E22 of docs/model.md. It is factored once per change of its coefficients into the
// multipliers m(i) and the reciprocal pivots r(i) = 1/p(i), so that each
// solution is two sweeps of multiplications:
//
//     forward:   g(i) = d(i) − m(i)·g(i−1)
//     backward:  x(i) = (g(i) − c(i)·x(i+1))·r(i) = g(i)·r(i) − (c(i)·r(i))·x(i+1)
//
// the latter order of the backward row, in which only one multiplication
// and one subtraction wait for x(i+1).
//
// The rows of the sweeps are written once here; the time step calls them
// for the solutes of a segment side by side, inside its own sweeps.
#include "arrays.hpp"

namespace tridiag {

// One row of the forward sweep.
inline double eliminate(double d, double m, double gprev) { return d - m * gprev; }

// One row of the backward sweep.
inline double substitute(double g, double c, double xnext, double r) {
    return g * r - (c * r) * xnext;
}

// Row i > 1 of the factorisation, from the reciprocal pivot of row i−1:
// m(i) = a(i)·r(i−1), p(i) = b(i) − m(i)·c(i−1), r(i) = 1/p(i).
struct FactorRow {
    double m, p, r;
};
inline FactorRow factor_row(double a, double b, double cprev, double rprev) {
    const double m = a * rprev, p = b - m * cprev;
    return {m, p, 1.0 / p};
}

// The factors of rows 1..n for K systems with the same off-diagonals side by
// side (the solutes of a run), so that their divisions overlap. The pivots
// p are stored too where `p` has storage; r may take the place of b.
template <int K>
void factor(int n, View1<const double> a, View1<const double> c, const View1<const double> (&b)[K],
            const View1<double> (&m)[K], const View1<double> (&p)[K], const View1<double> (&r)[K]) {
    double rprev[K] = {};
    for (int j = 0; j < K; ++j) {
        const double piv = b[j](1);
        if (p[j].p) p[j](1) = piv;
        r[j](1) = rprev[j] = 1.0 / piv;
    }
    for (int i = 2; i <= n; ++i) {
        for (int j = 0; j < K; ++j) {
            const FactorRow f = factor_row(a(i), b[j](i), c(i - 1), rprev[j]);
            m[j](i) = f.m;
            if (p[j].p) p[j](i) = f.p;
            r[j](i) = rprev[j] = f.r;
        }
    }
}

// One system.
inline void factor(int n, View1<const double> a, View1<const double> b, View1<const double> c,
                   View1<double> m, View1<double> p, View1<double> r) {
    factor<1>(n, a, c, {b}, {m}, {p}, {r});
}

// Solves for the right-hand side d, which the forward sweep overwrites.
inline void solve(int n, View1<const double> m, View1<const double> r, View1<const double> c,
                  View1<double> d, View1<double> x) {
    for (int i = 2; i <= n; ++i) d(i) = eliminate(d(i), m(i), d(i - 1));
    x(n) = d(n) * r(n);
    for (int i = n - 1; i >= 1; --i) x(i) = substitute(d(i), c(i), x(i + 1), r(i));
}

}  // namespace tridiag
