// Runs the engine over the NIST StRD nonlinear regression problems from both
// starting points and prints, as JSON, each problem (model formula, data,
// certified values) with the engine's result, for bench/nist_peers.py.
//
//   nist_engine DIR [STOPSS [MIT]]     (0 selects the engine's defaults)
//
// With --trace it fits one problem from one start and prints the engine's
// path instead, an iteration a line, to follow where a fit spends its calls:
//
//   nist_engine --trace DIR NAME START [STOPSS [MIT]]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lsq/fit.hpp"
#include "nist_problem.hpp"

namespace {

void print_array(const char* key, const std::vector<double>& v) {
    std::printf("\"%s\": [", key);
    for (std::size_t i = 0; i < v.size(); ++i) std::printf("%s%.17g", i ? ", " : "", v[i]);
    std::printf("]");
}

const char* stop_name(lsq::Stop s) {
    switch (s) {
        case lsq::Stop::None: return "none";
        case lsq::Stop::ParameterConvergence: return "par";
        case lsq::Stop::RssConvergence: return "rss";
        case lsq::Stop::BothConvergence: return "both";
        case lsq::Stop::ExactZero: return "zero";
        case lsq::Stop::AbsoluteConvergence: return "abs";
        case lsq::Stop::Singular: return "singular";
        case lsq::Stop::False: return "false";
        case lsq::Stop::IterationLimit: return "iterations";
        case lsq::Stop::CallLimit: return "calls";
        case lsq::Stop::InitialRssOverflow: return "overflow";
        case lsq::Stop::DerivativeFailed: return "derivative";
    }
    return "?";
}


// Reads one problem; a problem that cannot be read is reported on stderr.
bool load(const std::string& dir, const std::string& name, nist::Problem& prob) {
    try {
        prob = nist::load(dir, name);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nist_engine: %s\n", e.what());
        return false;
    }
}

// The path of one fit: the iterations with the iteration calls so far (the
// starting values and trial points), the RSS, the forecast and actual
// relative reductions, the relative change of the parameters and the
// parameters; then the calls by purpose and the end.
int trace(const std::string& dir, const std::string& name, int start, double stopss, int mit) {
    nist::Problem prob;
    if (!load(dir, name, prob)) return 1;
    if (start != 1 && start != 2) {
        std::fprintf(stderr, "nist_engine: START must be 1 or 2, not %d\n", start);
        return 2;
    }
    const lsq::Fit r = nist::fit(prob, start == 1 ? prob.start1 : prob.start2, stopss, mit);
    std::printf("%4s %6s %5s %22s %10s %10s %10s  %9s %9s %3s  %s\n", "it", "calls", "all", "rss",
                "forecast", "actual", "rel par", "ratio", "radius", "rej", "parameters");
    for (const lsq::Iteration& it : r.trace) {
        std::printf("%4d %6d %5d %22.15e %10.3e %10.3e %10.3e%s %9.2e %9.2e %2d%s ", it.number,
                    it.calls, it.total_calls, it.rss, it.forecast, it.rel_rss, it.rel_par,
                    it.par_checked ? "*" : " ", it.ratio, it.radius, it.rejected,
                    it.augmented ? "a" : "g");
        for (double v : it.par) std::printf(" %.10g", v);
        std::printf("\n");
    }
    std::printf("(* the step was the full Newton step of a positive definite model; "
                "ratio: actual over forecast reduction of the step; radius: the region's after it; "
                "rej: trial steps rejected before it; a/g: augmented or Gauss-Newton model)\n");
    std::printf("calls %d: iteration %d, derivatives %d, step selection %d, statistics %d\n",
                r.total_calls, r.calls_by.iteration, r.calls_by.derivatives,
                r.calls_by.step_selection, r.calls_by.statistics);
    std::printf("error %d (%s), RSS %.15e, certified %.15e\n", r.error, stop_name(r.stop), r.rss,
                prob.certified_rss);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--trace") {
        if (argc < 5) {
            std::fprintf(stderr, "usage: nist_engine --trace DIR NAME START [STOPSS [MIT]]\n");
            return 2;
        }
        return trace(argv[2], argv[3], std::atoi(argv[4]), argc > 5 ? std::atof(argv[5]) : 0.0,
                     argc > 6 ? std::atoi(argv[6]) : 500);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: nist_engine DIR [STOPSS [MIT]]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const double stopss = argc > 2 ? std::atof(argv[2]) : 0.0;
    const int mit = argc > 3 ? std::atoi(argv[3]) : 0;
    const char* names[] = {"Misra1a", "Chwirut2", "DanWood", "Misra1b", "Kirby2", "Hahn1",
                           "Lanczos3", "Gauss1", "Roszman1", "ENSO", "Rat42", "Rat43",
                           "Eckerle4", "Bennett5", "BoxBOD", "Thurber", "MGH09", "MGH10"};
    std::printf("[\n");
    bool first = true;
    for (const char* name : names) {
        nist::Problem prob;
        if (!load(dir, name, prob)) return 1;
        std::printf("%s{\"name\": \"%s\", \"model\": \"%s\",\n", first ? "" : ",\n", name,
                    prob.model_text.c_str());
        first = false;
        print_array("x", prob.x);
        std::printf(",\n");
        print_array("y", prob.y);
        std::printf(",\n");
        print_array("start1", prob.start1);
        std::printf(", ");
        print_array("start2", prob.start2);
        std::printf(",\n");
        print_array("certified", prob.certified);
        std::printf(", ");
        print_array("certified_sd", prob.certified_sd);
        std::printf(", \"certified_rss\": %.17g,\n\"runs\": [", prob.certified_rss);
        for (int s = 1; s <= 2; ++s) {
            const lsq::Fit r = nist::fit(prob, s == 1 ? prob.start1 : prob.start2, stopss, mit);
            std::printf("%s{", s == 1 ? "" : ", ");
            print_array("par", r.par);
            std::printf(", ");
            print_array("sd", r.sd_par);
            std::printf(", \"rss\": %.17g, \"error\": %d, \"stop\": \"%s\", \"iterations\": %d, "
                        "\"calls\": %d, \"by_purpose\": [%d, %d, %d, %d]",
                        r.rss, r.error, stop_name(r.stop), r.iterations, r.total_calls,
                        r.calls_by.iteration, r.calls_by.derivatives, r.calls_by.step_selection,
                        r.calls_by.statistics);
            std::printf("}");
        }
        std::printf("]}");
    }
    std::printf("\n]\n");
    return 0;
}
