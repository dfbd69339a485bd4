// An engine problem over owned data, for the engine's tests.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "lsq/fit.hpp"

namespace lsq_test {

// The data, the model and the settings of a fit; fit() starts it with unit
// weights, free parameters and the engine's own step sizes and scales.
struct Problem {
    std::vector<double> x, y, wt, par, stp, scale;
    std::vector<int> ifixed;
    lsq::ModelRoutine model;
    double stopss = 0.0;
    int mit = 500;
    bool hold = false;  // hold parameters without effect

    lsq::Fit fit() {
        const int n = static_cast<int>(y.size()), np = static_cast<int>(par.size());
        wt.assign(n, 1.0);
        stp.assign(np, 0.0);
        scale.assign(np, 0.0);
        ifixed.assign(np, 0);
        lsq::Problem p;
        p.y = y.data();
        p.wt = wt.data();
        p.xm = x.data();
        p.n = n;
        p.m = 1;
        p.ixm = n;
        p.model = model;
        p.par = par.data();
        p.npar = np;
        p.ldstak = static_cast<int>(lsq::ldstak_need(n, np));
        p.ifixed = ifixed.data();
        p.stp = stp.data();
        p.mit = mit;
        p.stopss = stopss;
        p.scale = scale.data();
        p.hold_without_effect = hold;
        return lsq::fit(p);
    }

    double rss(const std::vector<double>& b) {
        std::vector<double> f(y.size());
        model(b.data(), static_cast<int>(b.size()), x.data(), static_cast<int>(x.size()), 1,
              static_cast<int>(x.size()), f.data(), wt.data());
        double s = 0.0;
        for (std::size_t i = 0; i < y.size(); ++i) s += (y[i] - f[i]) * (y[i] - f[i]);
        return s;
    }

    // The largest |x_j dRSS/dx_j| / RSS at b, by central differences: the
    // gradient in relative changes of the parameters, zero at a minimum.
    double relative_gradient(std::vector<double> b) {
        const double base = rss(b);
        double worst = 0.0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const double xj = b[j], h = 1e-6 * std::abs(xj);
            b[j] = xj + h;
            const double up = rss(b);
            b[j] = xj - h;
            const double down = rss(b);
            b[j] = xj;
            worst = std::max(worst, std::abs(xj * (up - down) / (2.0 * h)) / base);
        }
        return worst;
    }
};

}  // namespace lsq_test
