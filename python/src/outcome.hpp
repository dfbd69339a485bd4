#pragma once
// How a call of the extensions ended, in the form the package's Python side
// reads (tavo/errors.py): {"status": "ok" | "input" | "read" | "run",
// "report", and for a field that cannot be read its file, line, columns,
// text and reason}.
#include <pybind11/pybind11.h>

#include <sstream>
#include <string>

#include "fortio/read.hpp"
#include "reports.hpp"

namespace tavopy {

// How a call ended: a normal end, a fatal input report, a field that cannot
// be read (or a file that ends early), another stop with a report.
struct Outcome {
    std::string status = "ok";  // "ok", "input", "read", "run"
    std::string report;         // the console's text (input) or the report (read, run)
    std::string file, text, reason;
    long line = 0;
    int first = 0, last = 0;
};

// Runs `body`, turning the programs' stops into an Outcome.
template <class Body>
Outcome guarded(std::ostringstream& console, Body&& body) {
    Outcome out;
    try {
        body();
    } catch (const FatalInputStop&) {
        out.status = "input";
        out.report = console.str();
    } catch (const fortio::ReadError& e) {
        out.status = "read";
        out.report = e.report();
        out.file = e.file();
        out.line = e.line();
        out.first = e.first_column();
        out.last = e.last_column();
        out.text = e.field_text();
        out.reason = e.reason();
    } catch (const RunError& e) {
        out.status = "run";
        out.report = e.what();
    }
    return out;
}

inline pybind11::dict outcome_dict(const Outcome& o) {
    pybind11::dict d;
    d["status"] = o.status;
    d["report"] = o.report;
    d["file"] = o.file;
    d["line"] = o.line;
    d["first"] = o.first;
    d["last"] = o.last;
    d["text"] = o.text;
    d["reason"] = o.reason;
    return d;
}

}  // namespace tavopy
