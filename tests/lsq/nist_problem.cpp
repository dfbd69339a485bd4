/*
 * Reads a regression problem from a .dat text file, turns its model formula into an expression
 * tree and fits it with the lsq engine. load scans the lines for the data range, the formula, the
 * parameter rows and the residual sum of squares, and then reads the y and x pairs from that
 * range. The formula stays plain text until fit builds a Formula from it, so a malformed one
 * passes load and throws std::invalid_argument in fit. During the fit, eval walks the tree once
 * per data point with the engine's current parameters.
 */
#include "nist_problem.hpp"

#include "owned_problem.hpp"

#include <cctype>
#include <cmath>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace nist {

// kind decides which other members count: value for Num, index for Par (from zero), a for one
// operand, a and b for two. eval follows a and b without a null check, so whoever builds a node
// must fill the operands its kind needs.
struct Formula::Node {
    enum Kind { Num, X, Par, Add, Sub, Mul, Div, Pow, Neg, Exp, Sin, Cos, Atan } kind;
    double value = 0;
    int index = 0;
    std::shared_ptr<const Node> a, b;
};

namespace {

using NodeP = std::shared_ptr<const Formula::Node>;
using N = Formula::Node;

// The node becomes const on return, so value and index cannot be set afterwards; primary therefore
// builds its Num and Par nodes itself.
NodeP make(N::Kind k, NodeP a = nullptr, NodeP b = nullptr) {
    auto n = std::make_shared<N>();
    n->kind = k;
    n->a = std::move(a);
    n->b = std::move(b);
    return n;
}

// Recursive descent over: sum of terms, terms of factors, unary signs,
// right-associative **, and primaries (numbers, x, pi, bK, functions and
// brackets of either kind).
class Parser {
public:
    // Keeps a reference, not a copy: the string must outlive the parser. pos_ is not reset, so one
    // parser serves one parse.
    explicit Parser(const std::string& s) : s_(s) {}

    NodeP parse() {
        NodeP e = sum();
        skip();
        // sum stops quietly at anything it cannot continue with, so leftovers are caught here: in
        // "b1*x)" it returns at the bracket.
        if (pos_ != s_.size()) fail("unexpected text");
        return e;
    }

private:
    [[noreturn]] void fail(const std::string& why) {
        throw std::invalid_argument("model formula \"" + s_ + "\": " + why + " at position " +
                                    std::to_string(pos_ + 1));
    }
    void skip() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    // Blanks are skipped even when the token does not match. The test is for a prefix only, so "*"
    // also matches the start of "**" and callers must mind the order.
    bool eat(const std::string& t) {
        skip();
        if (s_.compare(pos_, t.size(), t) == 0) {
            pos_ += t.size();
            return true;
        }
        return false;
    }
    // The tree grows to the left, so 5-2-1 is (5-2)-1 = 2. term works the same way for * and /.
    NodeP sum() {
        NodeP e = term();
        for (;;) {
            if (eat("+")) e = make(N::Add, e, term());
            else if (eat("-")) e = make(N::Sub, e, term());
            else return e;
        }
    }
    NodeP term() {
        NodeP e = unary();
        for (;;) {
            skip();
            if (s_.compare(pos_, 2, "**") == 0) return e;
            if (eat("*")) e = make(N::Mul, e, unary());
            else if (eat("/")) e = make(N::Div, e, unary());
            else return e;
        }
    }
    // A sign binds more loosely than **, so -x**2 is -(x**2), which is -9 at x = 3. Because term
    // takes its operands from here, b1*-x is accepted too.
    NodeP unary() {
        if (eat("-")) return make(N::Neg, unary());
        if (eat("+")) return unary();
        return power();
    }
    NodeP power() {
        NodeP base = primary();
        // Reading the exponent through unary allows 2**-1 and groups to the right: 2**3**2 is
        // 2**(3**2) = 512.
        if (eat("**")) return make(N::Pow, base, unary());
        return base;
    }
    NodeP bracketed() {
        skip();
        const char open = pos_ < s_.size() ? s_[pos_] : '\0';
        if (open != '(' && open != '[') fail("expected ( or [");
        ++pos_;
        NodeP e = sum();
        // The closing bracket must be of the kind that opened, so "(x]" is refused.
        if (!eat(open == '(' ? ")" : "]")) fail("unbalanced bracket");
        return e;
    }
    NodeP primary() {
        skip();
        if (pos_ >= s_.size()) fail("formula ends early");
        const char c = s_[pos_];
        if (c == '(' || c == '[') return bracketed();
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            std::size_t used = 0;
            // stod also takes an exponent, and used tells how far it read: "2.5E-3*x" advances by
            // 6 to the *.
            const double v = std::stod(s_.substr(pos_), &used);
            pos_ += used;
            auto n = std::make_shared<N>();
            n->kind = N::Num;
            n->value = v;
            return n;
        }
        // The whole run of letters and digits is taken before it is compared, so "b10" is an
        // unknown name and not b1 followed by 0.
        std::size_t end = pos_;
        while (end < s_.size() && std::isalnum(static_cast<unsigned char>(s_[end]))) ++end;
        const std::string word = s_.substr(pos_, end - pos_);
        if (word.empty()) fail("unexpected character");
        pos_ = end;
        if (word == "x") return make(N::X);
        if (word == "pi") {
            auto n = std::make_shared<N>();
            n->kind = N::Num;
            n->value = std::numbers::pi;
            return n;
        }
        if (word.size() == 2 && word[0] == 'b' && std::isdigit(static_cast<unsigned char>(word[1])) &&
            word[1] != '0') {
            auto n = std::make_shared<N>();
            n->kind = N::Par;
            // b1 becomes index 0 and b9 index 8, matching the parameter array given to eval.
            n->index = word[1] - '1';
            return n;
        }
        if (word == "exp") return make(N::Exp, bracketed());
        if (word == "sin") return make(N::Sin, bracketed());
        if (word == "cos") return make(N::Cos, bracketed());
        if (word == "arctan") return make(N::Atan, bracketed());
        // Steps back so that the position reported is the start of the unknown name, not its end.
        pos_ -= word.size();
        fail("unknown name '" + word + "'");
    }

    const std::string& s_;
    std::size_t pos_ = 0;
};

double eval(const N& n, double x, const double* b) {
    switch (n.kind) {
        case N::Num: return n.value;
        case N::X: return x;
        case N::Par: return b[n.index];
        case N::Add: return eval(*n.a, x, b) + eval(*n.b, x, b);
        case N::Sub: return eval(*n.a, x, b) - eval(*n.b, x, b);
        case N::Mul: return eval(*n.a, x, b) * eval(*n.b, x, b);
        case N::Div: return eval(*n.a, x, b) / eval(*n.b, x, b);
        case N::Pow: {
            const N& e = *n.b;
            // Only a literal exponent takes this path; in x**-2 the exponent is a Neg node and
            // goes to std::pow.
            if (e.kind == N::Num && e.value == 2.0) {  // squares are the common case
                const double v = eval(*n.a, x, b);
                return v * v;
            }
            return std::pow(eval(*n.a, x, b), eval(e, x, b));
        }
        case N::Neg: return -eval(*n.a, x, b);
        case N::Exp: return std::exp(eval(*n.a, x, b));
        case N::Sin: return std::sin(eval(*n.a, x, b));
        case N::Cos: return std::cos(eval(*n.a, x, b));
        case N::Atan: return std::atan(eval(*n.a, x, b));
    }
    return 0.0;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Empty lines are kept, so element i is always line i + 1 of the file; the data range and
        // the error messages rely on that.
        lines.push_back(line);
    }
    return lines;
}

[[noreturn]] void bad(const std::string& path, std::size_t line, const std::string& text,
                      const std::string& why) {
    throw std::runtime_error(path + ", line " + std::to_string(line + 1) + ": " + why + ": \"" +
                             text + "\"");
}

double number(const std::string& path, std::size_t line, const std::string& word) {
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(word, &used);
    } catch (const std::exception&) {
        // A failed conversion leaves used at 0, so it ends in the same error as a number with text
        // after it, such as "1.5x", where used is 3 of 4.
        used = 0;
    }
    if (used != word.size()) bad(path, line, word, "not a number");
    return v;
}

}  // namespace

// text_ is declared before root_ and so is initialised first; the parser can then refer to the
// member rather than to the argument.
Formula::Formula(const std::string& text) : text_(text), root_(Parser(text_).parse()) {}

double Formula::operator()(double x, const double* b) const { return eval(*root_, x, b); }

Problem load(const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name + ".dat";
    const auto lines = read_lines(path);
    Problem p;
    p.name = name;
    std::size_t data_first = 0, data_last = 0;
    const std::regex data_re(R"(^\s*Data\s*\(lines\s+(\d+)\s+to\s+(\d+)\))");
    // One digit for the number, then four columns: first start, second start, certified value and
    // its standard deviation.
    const std::regex par_re(R"(^\s*b(\d)\s*=\s*(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s*$)");
    const std::regex end_re(R"(\+\s*e\s*$)");
    std::smatch m;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& s = lines[i];
        if (std::regex_search(s, m, data_re)) {
            data_first = std::stoul(m[1]) - 1;
            data_last = std::stoul(m[2]) - 1;
        } else if (p.model_text.empty() && std::regex_search(s, m, std::regex(R"(^\s*y\s*=)"))) {
            // The formula runs over lines until the error term "+ e".
            std::string text = s.substr(m.length());
            std::size_t j = i;
            // The search begins on the formula's own first line, so a formula of one line ends at
            // once. "+ exp(...)" does not stop it, because the e must be the last thing on the
            // line.
            while (!std::regex_search(lines[j], end_re)) {
                if (++j >= lines.size()) bad(path, i, s, "model formula without its '+ e'");
                text += " " + lines[j];
            }
            // The error term has to go, since the parser would refuse e as an unknown name.
            text = std::regex_replace(text, end_re, "");
            p.model_text = text;
            // Continues after the last line of the formula, so its continuation lines are not
            // scanned again.
            i = j;
        } else if (std::regex_match(s, m, par_re)) {
            // Each row must carry the next number in turn, which ties start1[k] to parameter
            // b(k+1); a gap or a repeat is refused.
            if (std::stoul(m[1]) != p.start1.size() + 1) bad(path, i, s, "parameter out of order");
            p.start1.push_back(number(path, i, m[2]));
            p.start2.push_back(number(path, i, m[3]));
            p.certified.push_back(number(path, i, m[4]));
            p.certified_sd.push_back(number(path, i, m[5]));
        } else if (s.rfind("Residual Sum of Squares:", 0) == 0) {
            // 24 is the length of the label, its colon included.
            std::istringstream is(s.substr(24));
            std::string w;
            is >> w;
            p.certified_rss = number(path, i, w);
        }
    }
    if (p.model_text.empty()) bad(path, 0, "", "no model formula");
    // Keeps the loop below inside the lines read. A first line given as 0 wraps to a huge unsigned
    // index and is refused here too.
    if (data_last < data_first || data_last >= lines.size()) bad(path, 0, "", "no data range");
    for (std::size_t i = data_first; i <= data_last; ++i) {
        std::istringstream is(lines[i]);
        std::string wy, wx, extra;
        // Exactly two words are allowed, y before x; a blank line inside the range or a third
        // column is an error.
        if (!(is >> wy >> wx) || (is >> extra)) bad(path, i, lines[i], "expected y and x");
        p.y.push_back(number(path, i, wy));
        p.x.push_back(number(path, i, wx));
    }
    return p;
}

lsq::Fit fit(const Problem& prob, const std::vector<double>& start, double stopss, int mit) {
    // Parsed once, ahead of the fit. The lambda holds it by reference, which works because the
    // engine runs before this function returns.
    const Formula model(prob.model_text);
    lsq_test::Problem p;
    p.x = prob.x;
    p.y = prob.y;
    p.par = start;
    // The parameter count is ignored, so start must have a value for every bK in the formula;
    // otherwise eval reads past the array. x has a single column, so xm[i] is the x of point i.
    p.model = [&](const double* b, int, const double* xm, int nn, int, int, double* f, double*) {
        for (int i = 0; i < nn; ++i) f[i] = model(xm[i], b);
    };
    p.stopss = stopss;
    p.mit = mit;
    return p.fit();
}

}  // namespace nist
