// tavo._core: the programs' own set-up, time loop, fit and output routines
// over a run state whose files are texts in memory. The package (tavo/*.py)
// turns what these return into studies, results and exceptions.
//
// Each call builds its own run state, so calls from several threads share
// nothing; the GIL is released while the model reads, runs or fits.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver.hpp"        // tavofit's phases (programs/tavofit)
#include "fortio/layout.hpp"
#include "fortio/read.hpp"
#include "fortio/write.hpp"
#include "input/flow.hpp"
#include "input/runfiles.hpp"
#include "observations.hpp"
#include "outcome.hpp"
#include "output/output.hpp"
#include "reachest.hpp"
#include "reports.hpp"
#include "runstate.hpp"
#include "tavo/driver.hpp"   // tavo's phases (programs/tavo)
#include "timeloop.hpp"

namespace py = pybind11;
using tavopy::guarded;
using tavopy::Outcome;
using tavopy::outcome_dict;

namespace {

// The run's files in memory: the inputs from `texts` (or from `dir` on
// disk), everything it writes kept, the console kept, no progress line.
void in_memory(RunState& rs, const std::map<std::string, std::string>* texts,
               const std::string& dir, std::ostringstream& console) {
    rs.console = &console;
    rs.progress = false;
    rs.units.in_memory = true;
    if (texts) {
        rs.units.memory_inputs = true;
        rs.units.texts = *texts;
    } else {
        rs.units.dir = dir;
    }
}

py::list values_list(const std::vector<fortio::ReadValue>& kept) {
    py::list out;
    for (const auto& v : kept) {
        py::object value = v.is_text ? py::object(py::str(v.text)) : py::object(py::float_(v.number));
        out.append(py::make_tuple(v.file, v.line, v.first, v.last, value));
    }
    return out;
}

py::array_t<double> array(const std::vector<double>& v) {
    return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data());
}

py::array_t<double> first(const Array1<double>& v, int n) {
    return py::array_t<double>(n, v.data());
}

// The files the run wrote, by name.
py::dict files(RunState& rs) {
    py::dict d;
    d["echo.out"] = rs.units.echo.text();
    for (int j = 1; j <= rs.NSOLUTE && j <= static_cast<int>(rs.units.out.size()); ++j) {
        if (!rs.units.outname[j - 1].empty()) d[py::str(rs.units.outname[j - 1])] = rs.units.out[j - 1].text();
        if (rs.ISORB == 1 && !rs.units.sorbname[j - 1].empty())
            d[py::str(rs.units.sorbname[j - 1])] = rs.units.sorbout[j - 1].text();
    }
    return d;
}

// The numbers of the run's records: per dynamic record the time and the
// values at the print locations; for a steady-state run the profile.
py::dict numbers(const RunState& rs, const KeptRecords& kept) {
    py::dict d;
    const bool steady = rs.RUNTYPE == RunType::SteadyState;
    d["steady"] = steady;
    d["nsolute"] = rs.NSOLUTE;
    d["prtopt"] = rs.PRTOPT;
    d["isorb"] = rs.ISORB;
    d["nprint"] = rs.NPRINT;
    d["locations"] = first(rs.prtloc, rs.NPRINT);
    if (steady) {
        // the values outputss writes: the centres and the solution of every segment
        std::vector<double> main, storage, sorbed;
        for (int j = 1; j <= rs.NSOLUTE; ++j)
            for (int i = 1; i <= rs.NSEG; ++i) {
                main.push_back(rs.conc(i, j));
                storage.push_back(rs.conc2(i, j));
                sorbed.push_back(rs.sorb(i, j));
            }
        d["distances"] = first(rs.dist, rs.NSEG);
        d["time"] = array({rs.TIME});
        d["main"] = array(main);
        d["storage"] = array(rs.PRTOPT == 2 ? storage : std::vector<double>{});
        d["sorbed"] = array(rs.ISORB == 1 ? sorbed : std::vector<double>{});
    } else {
        d["distances"] = first(rs.prtloc, rs.NPRINT);
        d["time"] = array(kept.time);
        d["main"] = array(kept.main);
        d["storage"] = array(kept.storage);
        d["sorbed"] = array(kept.sorbed);
    }
    return d;
}

// The texts given to the model, copied out of Python before the GIL goes.
std::map<std::string, std::string> texts_of(const py::dict& texts) {
    std::map<std::string, std::string> m;
    for (auto item : texts) m[py::cast<std::string>(item.first)] = py::cast<std::string>(item.second);
    return m;
}

// The flow sets after the first, which a run reads when they fall due: read
// on to the end of the flow file so that the study holds them all. A set
// that cannot be read, or is refused, ends them.
void remaining_flow_sets(RunState& rs) {
    if (rs.QSTEP == 0.0 || !rs.units.flow.stream.is_open()) return;
    std::ostringstream ignored;
    rs.console = &ignored;
    rs.units.echo.open_memory("echo.out");
    try {
        for (;;) readq(rs);
    } catch (const FatalInputStop&) {
    } catch (const fortio::ReadError&) {
    } catch (const RunError&) {
    }
}

// tavo's set-up in `dir` (or of the files `texts`) as the program runs it,
// up to the first records: the values read (file, line, columns, value),
// the echo.
py::dict read_tavo(const std::string& dir, const std::map<std::string, std::string>* texts) {
    auto rs = std::make_unique<RunState>(TAVO_LIMITS);
    std::ostringstream console;
    std::vector<fortio::ReadValue> kept;
    std::string echo;
    Outcome out;
    {
        py::gil_scoped_release release;
        in_memory(*rs, texts, dir, console);
        for (InputFile* f : {&rs->units.control, &rs->units.param, &rs->units.flow}) f->kept = &kept;
        out = guarded(console, [&] { tavo::maininit(*rs); });
        echo = rs->units.echo.text();
        if (out.status == "ok") remaining_flow_sets(*rs);
    }
    py::dict d = outcome_dict(out);
    d["values"] = values_list(kept);
    d["echo"] = echo;
    return d;
}

// tavofit's set-up in `dir` (or of the files `texts`) and its observed
// data, with the echo.
py::dict read_tavofit(const std::string& dir, const std::map<std::string, std::string>* texts) {
    auto rs = std::make_unique<RunState>(TAVOFIT_LIMITS);
    auto fs = std::make_unique<FitState>(TAVOFIT_LIMITS);
    std::ostringstream console;
    std::vector<fortio::ReadValue> kept;
    std::string echo;
    Outcome out;
    {
        py::gil_scoped_release release;
        in_memory(*rs, texts, dir, console);
        for (InputFile* f : {&rs->units.control, &rs->units.param, &rs->units.flow,
                             &rs->units.data, &rs->units.settings})
            f->kept = &kept;
        out = guarded(console, [&] {
            maininit(*rs, *fs);
            for (int r = 1; r <= rs->NREACH; ++r) readobs(*rs, fs->obs, r);
            openfile2(*rs);
        });
        echo = rs->units.echo.text();
        if (out.status == "ok") remaining_flow_sets(*rs);
    }
    py::dict d = outcome_dict(out);
    d["values"] = values_list(kept);
    d["echo"] = echo;
    return d;
}

// A tavo run of the study given as file texts: its numbers, and its files
// when `keep_files` (else nothing is formatted for them and they are empty).
py::dict simulate(const py::dict& texts, bool keep_files) {
    const auto inputs = texts_of(texts);
    auto rs = std::make_unique<RunState>(TAVO_LIMITS);
    std::ostringstream console;
    KeptRecords kept;
    Outcome out;
    {
        py::gil_scoped_release release;
        in_memory(*rs, &inputs, {}, console);
        rs->units.keep_written = keep_files;
        rs->kept = &kept;
        out = guarded(console, [&] {
            tavo::maininit(*rs);
            if (rs->RUNTYPE != RunType::SteadyState) {
                // room for every record, so that the time loop allocates nothing
                const long long n = 1 + std::max(0LL, ninterval(rs->TFINAL, rs->TIME, rs->TSTEP, rs->NSTEP));
                const auto size = static_cast<std::size_t>(n) * rs->NPRINT * rs->NSOLUTE;
                kept.time.reserve(static_cast<std::size_t>(n));
                kept.main.reserve(size);
                if (rs->PRTOPT == 2) kept.storage.reserve(size);
                if (rs->ISORB == 1) kept.sorbed.reserve(size);
            }
            tavo::mainrun(*rs);
            closef(*rs);
        });
    }
    py::dict d = outcome_dict(out);
    d["files"] = files(*rs);
    d["console"] = console.str();
    if (out.status == "ok") d["numbers"] = numbers(*rs, kept);
    // the values read up to an input error, from the set-up once more
    if (out.status == "input" || out.status == "read") d["values"] = read_tavo({}, &inputs)["values"];
    return d;
}

py::array_t<double> matrix(const Eigen::MatrixXd& m) {
    py::array_t<double> a({m.rows(), m.cols()});
    auto v = a.mutable_unchecked<2>();
    for (Eigen::Index i = 0; i < m.rows(); ++i)
        for (Eigen::Index k = 0; k < m.cols(); ++k) v(i, k) = m(i, k);
    return a;
}

py::dict fit_dict(const KeptFit& k) {
    const lsq::Fit& f = k.fit;
    py::dict d;
    d["reach"] = k.reach;
    d["first_reach"] = k.first_reach;
    d["start"] = py::array_t<double>(NPARMAX, k.start.data());
    d["error"] = f.error;
    d["par"] = array(f.par);
    d["estimated"] = f.estimated;
    d["covariance_ok"] = f.covariance_ok;
    d["cov"] = matrix(f.cov);
    d["sd"] = array(f.sd_par);
    d["lower"] = array(f.lower);
    d["upper"] = array(f.upper);
    d["predicted"] = array(f.predicted);
    d["residual"] = array(f.residual);
    d["weight"] = array(f.weight);
    d["rss"] = f.rss;
    d["rsd"] = f.rsd;
    d["ndf"] = f.ndf;
    d["iterations"] = f.iterations;
    d["calls"] = f.total_calls;
    return d;
}

// A tavofit run of the study given as file texts: the fit of every reach,
// the final simulation, the files written (the summary among them).
py::dict fit(const py::dict& texts, const std::string& summary, int starts) {
    const auto inputs = texts_of(texts);
    auto rs = std::make_unique<RunState>(TAVOFIT_LIMITS);
    auto fs = std::make_unique<FitState>(TAVOFIT_LIMITS);
    std::ostringstream console;
    KeptRecords records;
    std::vector<KeptFit> fits;
    Outcome out;
    {
        py::gil_scoped_release release;
        in_memory(*rs, &inputs, {}, console);
        rs->kept = &records;
        fs->kept = &fits;
        fs->summary_name = summary;
        fs->starts = starts;
        out = guarded(console, [&] {
            maininit(*rs, *fs);
            reachest(*rs, *fs);
            mainrun(*rs);
            closef(*rs);
        });
    }
    py::dict d = outcome_dict(out);
    py::dict written = files(*rs);
    written["estimates"] = rs->units.estimates.text();
    written["report"] = rs->units.report.text();
    written["summary"] = fs->summary.text();
    written["residuals"] = fs->residuals.text();
    written["joint"] = fs->joint.text();
    written["starts"] = fs->starts_csv.text();
    d["files"] = written;
    d["console"] = console.str();
    py::list reaches;
    for (const KeptFit& k : fits) reaches.append(fit_dict(k));
    d["fits"] = reaches;
    if (out.status == "ok") d["numbers"] = numbers(*rs, records);
    if (out.status == "input" || out.status == "read") d["values"] = read_tavofit({}, &inputs)["values"];
    return d;
}

// The values as the programs print them in a layout, e.g. "(1P70E14.6)".
std::string format(const std::string& layout, const std::vector<double>& values) {
    const fortio::Layout L(layout);
    std::ostringstream os;
    fortio::write(os, L, std::span<const double>(values.data(), values.size()));
    return os.str();
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "tavo's model core: the programs' readers, solver, output and fit in-process";
    m.def("read_tavo", [](const std::string& dir) { return read_tavo(dir, nullptr); }, py::arg("dir"));
    m.def("read_tavofit", [](const std::string& dir) { return read_tavofit(dir, nullptr); },
          py::arg("dir"));
    m.def("simulate", &simulate, py::arg("texts"), py::arg("keep_files") = true);
    m.def("fit", &fit, py::arg("texts"), py::arg("summary"), py::arg("starts") = 1);
    m.def("format", &format, py::arg("layout"), py::arg("values"));
    m.attr("MAXSOLUTE") = TAVO_LIMITS.MAXSOLUTE;
}
