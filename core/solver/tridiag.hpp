#pragma once
// The one tridiagonal kernel of the solver, for the system
//
//     a(i)·x(i−1) + b(i)·x(i) + c(i)·x(i+1) = d(i),   i = 1..n,   a(1) = c(n) = 0,
//
// by elimination without pivoting (the systems of the model are diagonally
// dominant). It is factored once per change of its coefficients into the
// multipliers m(i) and the reciprocal pivots r(i) = 1/p(i), so that each
// solution is two sweeps of multiplications:
//
//     forward:   g(i) = d(i) − m(i)·g(i−1)
//     backward:  x(i) = (g(i) − c(i)·x(i+1))·r(i)
//
// The rows of the sweeps are written once here; the time step calls them
// for the solutes of a segment side by side, inside its own sweeps.
#include "arrays.hpp"

namespace tridiag {

// One row of the forward sweep.
inline double eliminate(double d, double m, double gprev) { return d - m * gprev; }

// One row of the backward sweep.
inline double substitute(double g, double c, double xnext, double r) {
    return (g - c * xnext) * r;
}

// The factors of rows 1..n: m(i) = a(i)·r(i−1), p(i) = b(i) − m(i)·c(i−1),
// r(i) = 1/p(i). The pivots p are stored too when `p` has storage.
inline void factor(int n, View1<const double> a, View1<const double> b, View1<const double> c,
                   View1<double> m, View1<double> p, View1<double> r) {
    double piv = b(1);
    if (p.p) p(1) = piv;
    r(1) = 1.0 / piv;
    for (int i = 2; i <= n; ++i) {
        m(i) = a(i) * r(i - 1);
        piv = b(i) - m(i) * c(i - 1);
        if (p.p) p(i) = piv;
        r(i) = 1.0 / piv;
    }
}

// Solves for the right-hand side d, which the forward sweep overwrites.
inline void solve(int n, View1<const double> m, View1<const double> r, View1<const double> c,
                  View1<double> d, View1<double> x) {
    for (int i = 2; i <= n; ++i) d(i) = eliminate(d(i), m(i), d(i - 1));
    x(n) = d(n) * r(n);
    for (int i = n - 1; i >= 1; --i) x(i) = substitute(d(i), c(i), x(i + 1), r(i));
}

}  // namespace tridiag
