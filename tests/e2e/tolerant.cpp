#include "tolerant.hpp"

#include "support/files.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace e2e {

namespace {

using support::lines_of;

bool digit(char c) { return c >= '0' && c <= '9'; }

// Length of the number that starts at s[i], or 0 when none starts there. A
// sign belongs to the number only when a digit or a point and a digit follow.
std::size_t number_at(const std::string& s, std::size_t i) {
    std::size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t mantissa = j;
    while (j < s.size() && digit(s[j])) ++j;
    bool digits = j > mantissa;
    if (j < s.size() && s[j] == '.') {
        ++j;
        const std::size_t frac = j;
        while (j < s.size() && digit(s[j])) ++j;
        digits = digits || j > frac;
    }
    if (!digits) return 0;
    if (j < s.size() && (s[j] == 'E' || s[j] == 'e' || s[j] == 'D' || s[j] == 'd')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && digit(s[k])) {
            while (k < s.size() && digit(s[k])) ++k;
            j = k;
        }
    }
    return j - i;
}

// A line cut into the texts between numbers and the numbers themselves.
struct Pieces {
    std::vector<std::string> texts;  // one more than numbers
    std::vector<std::string> numbers;
};

Pieces split(const std::string& line) {
    Pieces p;
    std::string text;
    std::size_t i = 0;
    while (i < line.size()) {
        // A sign right after a digit or a letter is not a sign of what follows.
        const bool after_word = i > 0 && std::isalnum(static_cast<unsigned char>(line[i - 1]));
        const std::size_t n = (after_word && (line[i] == '+' || line[i] == '-')) ? 0 : number_at(line, i);
        if (n == 0 || (i > 0 && std::isalpha(static_cast<unsigned char>(line[i - 1])))) {
            text += line[i++];
            continue;
        }
        // The blanks before a number are compared loosely: a value that turns
        // negative takes one of them for its sign.
        while (!text.empty() && text.back() == ' ') text.pop_back();
        p.texts.push_back(text);
        text.clear();
        p.numbers.push_back(line.substr(i, n));
        i += n;
    }
    p.texts.push_back(text);
    return p;
}

double value_of(std::string s) {
    std::replace(s.begin(), s.end(), 'D', 'E');
    std::replace(s.begin(), s.end(), 'd', 'e');
    return std::strtod(s.c_str(), nullptr);
}

}  // namespace

std::map<std::string, Tolerance> read_tolerant(const std::string& text) {
    std::map<std::string, Tolerance> files;
    for (const std::string& line : lines_of(text)) {
        std::istringstream in(line);
        std::string name;
        if (!(in >> name) || name[0] == '#') continue;
        Tolerance tol;
        if (in >> tol.rtol) in >> tol.atol;
        files[name] = tol;
    }
    return files;
}

std::string tolerant_diff(const std::string& expected, const std::string& actual,
                          const Tolerance& tol) {
    const std::vector<std::string> e = lines_of(expected), a = lines_of(actual);
    for (std::size_t n = 0; n < std::min(e.size(), a.size()); ++n) {
        const Pieces pe = split(e[n]), pa = split(a[n]);
        bool same = pe.texts == pa.texts;
        for (std::size_t k = 0; same && k < pe.numbers.size(); ++k) {
            const double x = value_of(pe.numbers[k]), y = value_of(pa.numbers[k]);
            same = std::fabs(x - y) <= tol.rtol * std::max(std::fabs(x), std::fabs(y)) + tol.atol;
        }
        if (!same)
            return "line " + std::to_string(n + 1) + "\n  expected: " + e[n] + "\n  actual:   " + a[n];
    }
    if (e.size() != a.size())
        return std::to_string(e.size()) + " lines expected, " + std::to_string(a.size()) + " written";
    return "";
}

}  // namespace e2e
