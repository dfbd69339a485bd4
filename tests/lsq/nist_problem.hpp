#pragma once
// A NIST StRD nonlinear regression problem read from its .dat file: the
// model formula, the two starting points, the certified values and the data.
#include <memory>
#include <string>
#include <vector>

#include "lsq/fit.hpp"

namespace nist {

// A compiled model formula in x and b1..b9.
class Formula {
public:
    struct Node;
    explicit Formula(const std::string& text);  // throws std::invalid_argument
    double operator()(double x, const double* b) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::shared_ptr<const Node> root_;
};

struct Problem {
    std::string name;
    std::string model_text;
    std::vector<double> start1, start2, certified, certified_sd;
    double certified_rss = 0;
    std::vector<double> x, y;
};

// Reads NAME.dat from `dir`; throws std::runtime_error naming the file and
// line of anything it cannot read.
Problem load(const std::string& dir, const std::string& name);

// The engine's fit of the problem from `start` with unit weights, every
// parameter estimated, the engine's own steps and scale, and the given
// STOPSS and iteration limit.
lsq::Fit fit(const Problem& prob, const std::vector<double>& start, double stopss, int mit);

}  // namespace nist
