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
#include <utility>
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

namespace detail {

constexpr std::size_t kMaxArgs = 128;

// write() takes its values as a braced list; these expand a vector of n
// values into one, for every n up to kMaxArgs.
template <std::size_t... I>
std::string format_n(const fortio::Layout& layout, const std::vector<fortio::Arg>& a,
                     std::index_sequence<I...>) {
    return fortio::format(layout, {a[I]...});
}

template <std::size_t... N>
std::string format_args(const fortio::Layout& layout, const std::vector<fortio::Arg>& a,
                        std::index_sequence<N...>) {
    using F = std::string (*)(const fortio::Layout&, const std::vector<fortio::Arg>&);
    static constexpr F table[] = {+[](const fortio::Layout& l, const std::vector<fortio::Arg>& v) {
        return format_n(l, v, std::make_index_sequence<N>{});
    }...};
    if (a.size() > kMaxArgs) throw std::runtime_error("too many separate values in a case");
    return table[a.size()](layout, a);
}

}  // namespace detail

// Runs of reals go to the layout as one span, as the programs pass arrays.
// With `whole`, integers go as fortio::whole values.
inline std::string format_case(const Case& c, bool whole = false) {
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
            args.push_back(whole ? fortio::whole(v.i) : fortio::Arg(v.i));
            ++k;
        } else {
            args.emplace_back(std::string_view(v.t));
            ++k;
        }
    }
    return detail::format_args(layout, args, std::make_index_sequence<detail::kMaxArgs + 1>{});
}

}  // namespace fortio_test
