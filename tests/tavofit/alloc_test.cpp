// A model evaluation allocates nothing: over a whole fit, every evaluation
// after the first works in the arrays sized at the start of the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "support/alloc_count.hpp"
#include "support/files.hpp"
#include "driver.hpp"
#include "fitparams.hpp"
#include "input/runfiles.hpp"
#include "lsq/nlswc.hpp"
#include "model.hpp"
#include "observations.hpp"
#include "reachest.hpp"
#include "study.hpp"

namespace {

namespace fs = std::filesystem;

// Fits reach 1 of the study through the engine, counting the allocations
// made inside each model evaluation.
void count_fit(const study::Study& s, long& evaluations, long& allocated_after_first) {
    const fs::path dir = support::make_temp_dir("tavofit-alloc");
    const auto records = study::simulate(dir, s);
    study::Study start = s;
    start.reaches[0].disp *= 2.0;
    start.reaches[0].alpha *= 0.4;
    study::write_params(dir, "start.inp", start);
    study::write_data(dir, s, records, {1});
    study::write_settings(dir, 1, {1, 3, 4});
    study::write_fit_control(dir, "start.inp");
    study::FitRun run(dir);
    RunState& rs = *run.rs;
    FitState& f = *run.fs;
    maininit(rs, f);
    study::first_fit(run);

    evaluations = 0;
    allocated_after_first = 0;
    const lsq::ModelRoutine model = [&](const double* par, int npar, const double* xm, int n,
                                        int m, int ixm, double* pv, double* wt) {
        const long before = support::allocations();
        tavorun(rs, f, par, npar, xm, n, m, ixm, pv, wt);
        if (evaluations++ > 0) allocated_after_first += support::allocations() - before;
    };
    std::ostringstream report;
    const auto& set = f.set;
    lsq::nlswc(f.obs.y.data(), f.obswt.data(), f.obs.xm.data(), f.obs.N, 1, rs.lim.MAXOBS, model,
               f.PAR.data(), f.NPAR, f.res.data(), LDSTAK, set.IFIXED.data(), f.STP.data(),
               set.MIT, set.STOPSS, set.STOPP, set.SCALE.data(), set.DELTA, set.IVAPRX, set.NPRT,
               report);
    closef(rs);
    fs::remove_all(dir);
}

TEST(Evaluation, AllocatesNothingAfterTheFirst) {
    study::Study dynamic;
    dynamic.reaches = {{40, 200.0, 0.5, 0.3, 1e-4}, {30, 150.0, 1.0, 0.5, 3e-4}};
    dynamic.prtloc = {190.0, 340.0};
    study::Study unsteady = dynamic;
    unsteady.unsteady = true;  // flow sets re-read from the flow file in every evaluation
    for (const study::Study* s : {&dynamic, &unsteady}) {
        long evaluations = 0, allocated = 0;
        count_fit(*s, evaluations, allocated);
        EXPECT_GT(evaluations, 10);
        EXPECT_EQ(allocated, 0);
    }
}

}  // namespace
