#pragma once
#include <map>
#include <string>

namespace e2e {

// How closely the numbers of one file must agree: |a - b| <= rtol * max(|a|, |b|) + atol.
struct Tolerance {
    double rtol = 1e-6;
    double atol = 0.0;
};

// The files a case compares with a tolerance, from its file `tolerant`: one
// line per file, "NAME [RTOL [ATOL]]"; blank lines and lines starting with '#'
// are skipped.
std::map<std::string, Tolerance> read_tolerant(const std::string& text);

// Compares two texts line by line: every number (an optionally signed decimal
// with an optional E or D exponent) within `tol`, everything between the
// numbers character for character, and the same number of lines. Returns ""
// when they agree, otherwise a description of the first difference.
std::string tolerant_diff(const std::string& expected, const std::string& actual,
                          const Tolerance& tol);

}  // namespace e2e
