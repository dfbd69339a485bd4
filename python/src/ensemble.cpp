// tavo._ensemble: the ensemble engine (programs/ensemble) over a study given
// as the texts of its files. The package's tavo.ensemble.run names the
// columns, shapes the results and draws the progress.
//
// The GIL is released while the sets run; the progress callback takes it
// back for each call, and an exception it raises (a KeyboardInterrupt among
// them) stops the sets not yet begun and is raised again once the run ends.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ensemble.hpp"
#include "fortio/read.hpp"
#include "input/runfiles.hpp"
#include "outcome.hpp"
#include "reports.hpp"
#include "runstate.hpp"
#include "tavo/driver.hpp"  // tavo's phases (programs/tavo)

namespace py = pybind11;

namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr int FIGURES = 6;  // peak, tpeak, centroid, mass, arrival, value

// The study read from its files' texts as tavo reads it, or why it cannot
// be (tavopy::Outcome, as tavo._core reports a read).
struct Read {
    std::ostringstream console;
    std::unique_ptr<RunState> rs = std::make_unique<RunState>(TAVO_LIMITS);
    tavopy::Outcome out;
};

void read_texts(Read& r, const std::map<std::string, std::string>& texts) {
    RunState& rs = *r.rs;
    rs.console = &r.console;
    rs.progress = false;
    rs.units.in_memory = true;
    rs.units.memory_inputs = true;
    rs.units.texts = texts;
    r.out = tavopy::guarded(r.console, [&] {
        ldainit(rs);
        rs.units.echo.open_memory("echo.out");
        tavo::readinputs(rs);
    });
}

// The progress callback under the GIL; the first exception it raises is
// kept and ends the calls.
struct Reporter {
    py::object callback;
    std::optional<py::error_already_set> error;

    bool operator()(std::size_t ended) {
        py::gil_scoped_acquire gil;
        if (error) return false;
        try {
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            if (!callback.is_none()) callback(ended);
            return true;
        } catch (py::error_already_set& e) {
            error = std::move(e);
            return false;
        }
    }
};

std::vector<ensemble::Column> columns_of(const std::vector<std::tuple<int, int, int>>& columns) {
    std::vector<ensemble::Column> out;
    for (const auto& [reach, param, solute] : columns) out.push_back({reach, param, solute});
    return out;
}

std::vector<ensemble::Observation> observations_of(const py::array_t<double, py::array::c_style |
                                                                              py::array::forcecast>& obs) {
    if (obs.ndim() != 2 || (obs.shape(0) > 0 && obs.shape(1) != 5))
        throw std::invalid_argument("the observations are rows of location, solute, time, value, weight");
    std::vector<ensemble::Observation> out;
    const auto v = obs.unchecked<2>();
    for (py::ssize_t i = 0; i < obs.shape(0); ++i) {
        const double location = v(i, 0), solute = v(i, 1);
        if (location != std::floor(location) || solute != std::floor(solute) || std::fabs(location) > 1e9 ||
            std::fabs(solute) > 1e9)
            throw std::invalid_argument("an observation's location and solute are whole numbers");
        out.push_back({static_cast<int>(location), static_cast<int>(solute), v(i, 2), v(i, 3), v(i, 4)});
    }
    return out;
}

// The results as numpy arrays: ok, reason, rss; figures [set, solute,
// location, figure]; with the full output the times and main [set, time,
// location, solute] (NaN for the sets not ok).
py::dict results_dict(const RunState& study, const std::vector<ensemble::SetResult>& results,
                      std::size_t nlocation, bool full) {
    const auto nset = static_cast<py::ssize_t>(results.size());
    const py::ssize_t nsolute = study.NSOLUTE, nprint = study.NPRINT;
    py::array_t<bool> ok(nset);
    py::array_t<double> rss(nset);
    py::array_t<double> figures({nset, nsolute, nprint, static_cast<py::ssize_t>(FIGURES)});
    py::list reasons;
    auto o = ok.mutable_unchecked<1>();
    auto r = rss.mutable_unchecked<1>();
    double* f = figures.mutable_data();
    const std::vector<double>* times = nullptr;
    for (py::ssize_t s = 0; s < nset; ++s) {
        const ensemble::SetResult& one = results[s];
        o(s) = one.ok;
        r(s) = one.ok ? one.rss : NOT_A_NUMBER;
        reasons.append(one.reason);
        for (py::ssize_t k = 0; k < nsolute * nprint; ++k) {
            double* at = f + (s * nsolute * nprint + k) * FIGURES;
            if (!one.ok) {
                std::fill(at, at + FIGURES, NOT_A_NUMBER);
                continue;
            }
            const ensemble::Figures& x = one.figures[k];
            for (const double v : {x.peak, x.tpeak, x.centroid, x.mass, x.arrival, x.value}) *at++ = v;
        }
        if (one.ok && !times) times = &one.times;
    }
    py::dict d;
    d["ok"] = ok;
    d["reason"] = reasons;
    d["rss"] = rss;
    d["figures"] = figures;
    d["distances"] = py::array_t<double>(nprint, study.prtloc.data());
    d["steady"] = study.RUNTYPE == RunType::SteadyState;
    if (!full) return d;
    const auto ntime = static_cast<py::ssize_t>(times ? times->size() : 0);
    d["times"] = times ? py::array_t<double>(ntime, times->data()) : py::array_t<double>(0);
    const auto nloc = static_cast<py::ssize_t>(nlocation);
    py::array_t<double> main({nset, ntime, nloc, nsolute});
    double* m = main.mutable_data();
    const std::size_t each = static_cast<std::size_t>(ntime * nloc * nsolute);
    for (const ensemble::SetResult& one : results) {
        if (one.ok && one.main.size() == each)
            std::copy(one.main.begin(), one.main.end(), m);
        else
            std::fill(m, m + each, NOT_A_NUMBER);
        m += each;
    }
    d["main"] = main;
    return d;
}

// The ensemble of `values` (rows: sets; columns: `columns`, each (reach,
// parameter 1..10, solute)) on the study of `texts`.
py::dict run(const py::dict& texts, const std::vector<std::tuple<int, int, int>>& columns,
             const py::array_t<double, py::array::c_style | py::array::forcecast>& values, int threads,
             double threshold, const py::array_t<double, py::array::c_style | py::array::forcecast>& observations,
             bool full, const std::vector<int>& locations, const py::object& progress,
             std::size_t progress_every) {
    if (values.ndim() != 2 || static_cast<std::size_t>(values.shape(1)) != columns.size())
        throw std::invalid_argument("the values are a matrix of one column per parameter");
    std::map<std::string, std::string> inputs;
    for (auto item : texts) inputs[py::cast<std::string>(item.first)] = py::cast<std::string>(item.second);
    ensemble::Options options;
    options.threads = threads;
    options.threshold = threshold;
    options.observations = observations_of(observations);
    options.full = full;
    options.locations = locations;
    options.progress_every = progress_every;
    Reporter reporter{progress, std::nullopt};
    options.progress = [&](std::size_t ended) { return reporter(ended); };
    const std::vector<double> matrix(values.data(), values.data() + values.size());
    const std::vector<ensemble::Column> cols = columns_of(columns);

    Read read;
    std::vector<ensemble::SetResult> results;
    std::optional<std::string> refused;
    {
        py::gil_scoped_release release;
        read_texts(read, inputs);
        if (read.out.status == "ok") {
            try {
                results = ensemble::run(*read.rs, {}, cols, matrix, options);
            } catch (const std::invalid_argument& e) {
                refused = e.what();
            }
        }
    }
    if (read.out.status != "ok") return tavopy::outcome_dict(read.out);
    if (refused) throw py::value_error(*refused);
    if (reporter.error) throw std::move(*reporter.error);
    py::dict d = results_dict(*read.rs, results, locations.empty() ? read.rs->NPRINT : locations.size(), full);
    d["status"] = "ok";
    return d;
}

}  // namespace

PYBIND11_MODULE(_ensemble, m) {
    m.doc() = "tavo's ensemble engine: one study run for many parameter sets on a pool of threads";
    m.def("run", &run, py::arg("texts"), py::arg("columns"), py::arg("values"), py::arg("threads"),
          py::arg("threshold"), py::arg("observations"), py::arg("full"), py::arg("locations"),
          py::arg("progress"), py::arg("progress_every"));
    m.attr("FIGURES") = py::make_tuple("peak", "tpeak", "centroid", "mass", "arrival", "value");
}
