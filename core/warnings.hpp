#pragma once
#include <string>
#include <vector>

// The warnings of a run: inputs that are read but may not be what their
// user meant (a time without its decimal point, a decay that is a
// production), and runs that may not resolve their study. The readers and
// checks collect them here; nothing below the drivers prints them. tavo and
// tavofit write the one-line form on standard error, --check the full text;
// echo.out, the output files and standard output never hold them, so the
// stored results of a study stay as they were.
struct Warning {
    std::string text;   // what --check prints: one or more whole lines, without "WARNING: "
    std::string brief;  // the one line a run writes on standard error, without its line end
};

struct Warnings {
    // Beyond this many the warnings are only counted: a flow file of many
    // sets written without decimal points would otherwise fill the memory.
    static constexpr std::size_t KEPT = 200;

    std::vector<Warning> list;
    long more = 0;  // warnings counted beyond KEPT

    void add(Warning w) {
        if (list.size() < KEPT) list.push_back(std::move(w));
        else ++more;
    }
    long count() const { return static_cast<long>(list.size()) + more; }
};
