#pragma once
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "fortio/layout.hpp"

namespace fortio {

// One value (or a run of values) handed to a layout. A span stands for its
// elements in order, so a record "TIME followed by NPRINT values" is
// write(os, L, time, std::span(values, n)). Holds no copies: the referenced
// text and arrays must outlive the call.
class Arg {
public:
    enum class Kind { Int, Real, Text, Reals, Ints, Spread };

    Arg(int v) : kind_(Kind::Int), i_(v) {}
    Arg(long v) : kind_(Kind::Int), i_(v) {}
    Arg(long long v) : kind_(Kind::Int), i_(v) {}
    Arg(double v) : kind_(Kind::Real), d_(v) {}
    Arg(const char* s) : kind_(Kind::Text), s_(s) {}
    Arg(std::string_view s) : kind_(Kind::Text), s_(s) {}
    Arg(const std::string& s) : kind_(Kind::Text), s_(s) {}
    Arg(std::span<const double> v) : kind_(Kind::Reals), dp_(v.data()), n_(v.size()) {}
    Arg(std::span<double> v) : kind_(Kind::Reals), dp_(v.data()), n_(v.size()) {}
    Arg(std::span<const int> v) : kind_(Kind::Ints), ip_(v.data()), n_(v.size()) {}
    Arg(std::span<int> v) : kind_(Kind::Ints), ip_(v.data()), n_(v.size()) {}

    // A text given one character per value item, as to the items of 6A1.
    static Arg spread(std::string_view s) {
        Arg a(s);
        a.kind_ = Kind::Spread;
        a.n_ = s.size();
        return a;
    }
    // An integer that prints whole: in an I field too narrow for it, all its
    // digits where the field begins (the rest of the record moves right by
    // the extra characters) in place of the field's asterisks. A value that
    // fits prints exactly as a plain integer does.
    static Arg whole(long long v) {
        Arg a(v);
        a.whole_ = true;
        return a;
    }
    bool is_whole() const { return whole_; }

    // Whether the value stands for count() elements, one per value item.
    bool is_run() const { return kind_ == Kind::Reals || kind_ == Kind::Ints || kind_ == Kind::Spread; }

    Kind kind() const { return kind_; }
    long long integer() const { return i_; }
    double real() const { return d_; }
    std::string_view text() const { return s_; }
    const double* reals() const { return dp_; }
    const int* ints() const { return ip_; }
    std::size_t count() const { return n_; }

private:
    Kind kind_;
    long long i_ = 0;
    double d_ = 0.0;
    std::string_view s_;
    const double* dp_ = nullptr;
    const int* ip_ = nullptr;
    std::size_t n_ = 0;
    bool whole_ = false;
};

// A count or an index for a field that may be too narrow for it (Arg::whole).
inline Arg whole(long long v) { return Arg::whole(v); }

// Writes the values through the layout, as a Fortran formatted WRITE does:
// one or more lines, each ended by '\n'. Reversion to the last top-level
// group when the values outrun the items; output stops at the first value
// item without a value; nX makes no trailing blanks; a number that does not
// fit is w asterisks; 1P stays in force for the rest of the layout.
// Integers may go to F/E/D/G items; a real given to an I or A item, or text
// to a numeric item, throws std::logic_error (a programming error).
// Allocates nothing for numeric fields.
void write(std::ostream& os, const Layout& layout, std::initializer_list<Arg> args);

// The same for values gathered at run time, e.g. in a std::vector<Arg>.
void write(std::ostream& os, const Layout& layout, std::span<const Arg> args);

template <class... A>
void write(std::ostream& os, const Layout& layout, const A&... args) {
    write(os, layout, std::initializer_list<Arg>{Arg(args)...});
}

// The same text as write() would produce, for tests and console messages.
std::string format(const Layout& layout, std::initializer_list<Arg> args);
std::string format(const Layout& layout, std::span<const Arg> args);

template <class... A>
std::string format(const Layout& layout, const A&... args) {
    return format(layout, std::initializer_list<Arg>{Arg(args)...});
}

}  // namespace fortio
