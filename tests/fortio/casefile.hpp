#pragma once
// Cases of output layouts with the text gfortran writes for them, read from
// the files in tests/fortio/data. A case is
//
//   @case NAME
//   @layout (LAYOUT)
//   @r 1.5          one line per value: @r real, @i integer, @t text
//   @expect
//   ...the expected lines...
//   @end
//
// Lines starting with '#' outside a case are comments.
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fortio/write.hpp"

namespace fortio_test {

struct Value {
    char type;  // 'r', 'i' or 't'
    double r = 0;
    long long i = 0;
    std::string t;
};

struct Case {
    std::string name;
    std::string layout;
    std::vector<Value> values;
    std::string expected;
    int line = 0;  // line of "@case" in the file
};

inline std::vector<Case> read_cases(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<Case> cases;
    std::string s;
    int lineno = 0;
    Case* c = nullptr;
    bool in_expect = false;
    while (std::getline(in, s)) {
        ++lineno;
        if (in_expect) {
            if (s == "@end") {
                in_expect = false;
                c = nullptr;
            } else {
                c->expected += s + "\n";
            }
            continue;
        }
        if (s.empty() || s[0] == '#') continue;
        auto rest = [&](std::size_t n) { return s.size() > n ? s.substr(n) : std::string(); };
        if (s.rfind("@case ", 0) == 0) {
            cases.push_back(Case{rest(6), "", {}, "", lineno});
            c = &cases.back();
        } else if (c && s.rfind("@layout ", 0) == 0) {
            c->layout = rest(8);
        } else if (c && s.rfind("@r ", 0) == 0) {
            c->values.push_back(Value{'r', std::strtod(rest(3).c_str(), nullptr), 0, ""});
        } else if (c && s.rfind("@i ", 0) == 0) {
            c->values.push_back(Value{'i', 0, std::strtoll(rest(3).c_str(), nullptr, 10), ""});
        } else if (c && (s == "@t" || s.rfind("@t ", 0) == 0)) {
            c->values.push_back(Value{'t', 0, 0, rest(3)});
        } else if (c && s == "@expect") {
            in_expect = true;
        } else {
            throw std::runtime_error(path + ":" + std::to_string(lineno) + ": bad line: " + s);
        }
    }
    if (in_expect) throw std::runtime_error(path + ": missing @end");
    return cases;
}

// Runs of reals go to the layout as one span, as the programs pass arrays.
inline std::string format_case(const Case& c) {
    fortio::Layout layout(c.layout);
    std::vector<double> reals;
    reals.reserve(c.values.size());
    std::vector<fortio::Arg> args;
    for (std::size_t k = 0; k < c.values.size();) {
        const Value& v = c.values[k];
        if (v.type == 'r') {
            std::size_t first = reals.size();
            while (k < c.values.size() && c.values[k].type == 'r') reals.push_back(c.values[k++].r);
            args.emplace_back(std::span<const double>(reals.data() + first, reals.size() - first));
        } else if (v.type == 'i') {
            args.emplace_back(v.i);
            ++k;
        } else {
            args.emplace_back(std::string_view(v.t));
            ++k;
        }
    }
    const auto& a = args;
    switch (a.size()) {
    case 0: return fortio::format(layout, {});
    case 1: return fortio::format(layout, {a[0]});
    case 2: return fortio::format(layout, {a[0], a[1]});
    case 3: return fortio::format(layout, {a[0], a[1], a[2]});
    case 4: return fortio::format(layout, {a[0], a[1], a[2], a[3]});
    case 5: return fortio::format(layout, {a[0], a[1], a[2], a[3], a[4]});
    case 6: return fortio::format(layout, {a[0], a[1], a[2], a[3], a[4], a[5]});
    case 7: return fortio::format(layout, {a[0], a[1], a[2], a[3], a[4], a[5], a[6]});
    case 8: return fortio::format(layout, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]});
    case 9: return fortio::format(layout, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]});
    case 10:
        return fortio::format(layout, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]});
    default: throw std::runtime_error("case " + c.name + ": too many separate values");
    }
}

}  // namespace fortio_test
