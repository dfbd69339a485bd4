/*
 * Reads values out of one line of fixed columns under a parsed Layout, and builds the errors for
 * lines that cannot be read. A caller asks a FieldReader for an integer, real or text in the order
 * of the layout; next_value_item walks to the matching item, field cuts its columns, and the read_
 * method converts them. The walk's position, the column and the scale factor persist between
 * calls, so each call goes on where the last one ended. Bad input ends in fail, which throws a
 * ReadError with the columns; a layout that does not suit the call throws std::logic_error
 * instead.
 */
#include "fortio/read.hpp"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

namespace fortio {

namespace {

using Kind = Layout::Kind;
using Item = Layout::Item;

// Room for the characters of one numeric field (the layout parser keeps
// numeric widths at 512 or below) and the exponent added to them.
constexpr std::size_t kFieldMax = 600;

std::string trimmed(std::string_view s) {
    std::size_t b = s.find_first_not_of(' ');
    // For blank text b is npos, and substr would throw on it.
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

// The field without its blanks, which a numeric field ignores; false when
// the field holds a tab (a blank to the eye, but not to the reader).
bool squeeze(std::string_view f, char* out, std::size_t& n) {
    // out must have room for the whole field. Inner blanks vanish as well, so " 1 2 " gives "12"
    // and n = 2; a blank field gives n = 0, which the readers take as zero.
    n = 0;
    for (char c : f) {
        if (c == '\t') return false;
        if (c != ' ') out[n++] = c;
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The result points into the text passed in and lives no longer than that text.
std::string_view trimmed_view(std::string_view s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A tab as <TAB>: printed raw it would look like blanks.
std::string visible(std::string_view text) {
    std::string v;
    for (char c : text) {
        if (c == '\t') v += "<TAB>";
        else v += c;
    }
    return v;
}

// The columns of the value items of `items`, appended to `ranges` from
// column `col` (0-based), `repeat` times.
void collect_columns(const std::vector<Item>& items, int repeat, int& col,
                     std::vector<std::pair<int, int>>& ranges) {
    // The cap of 64 bounds the list, of which record_columns prints at most the first six.
    for (int k = 0; k < repeat && ranges.size() < 64; ++k)
        for (const Item& it : items) {
            switch (it.kind) {
            case Kind::Skip: col += it.w; break;
            case Kind::Group: collect_columns(it.group, it.repeat, col, ranges); break;
            case Kind::Text: case Kind::Slash: case Kind::Scale: break;
            default:
                for (int r = 0; r < it.repeat && ranges.size() < 64; ++r) {
                    // Columns are shown from 1: in "(10X,I5)" col is 10 here and the range is
                    // 11-15.
                    ranges.emplace_back(col + 1, col + it.w);
                    col += it.w;
                }
            }
        }
}

// A control character is named by its code, since printed raw it could be invisible or upset the
// terminal.
std::string shown(char c) {
    if (std::isprint(static_cast<unsigned char>(c))) return std::string("'") + c + "'";
    return "the control character with code " + std::to_string(static_cast<unsigned char>(c));
}

constexpr const char* TAB_REASON =
    "the field holds a tab character; replace tabs by spaces (a tab takes one column, "
    "so the fields after it are out of place)";

}  // namespace

// first is 1 or more for a field, 0 at the end of the file and -1 for an unreadable file; the last
// two leave columns and text out of the message. The base class is initialised before the members,
// so the message is built while the strings are still whole, before they are moved.
ReadError::ReadError(std::string file, long line, int first, int last, std::string text,
                     std::string reason, std::string quantity)
    : std::runtime_error(file + ", line " + std::to_string(line) +
                         (first <= 0 ? std::string()
                                     : ", columns " + std::to_string(first) + "-" +
                                           std::to_string(last) +
                                           (quantity.empty() ? "" : " (" + quantity + ")") +
                                           " \"" + visible(text) + "\"") +
                         ": " + reason),
      file_(std::move(file)),
      line_(line),
      first_(first),
      last_(last),
      text_(std::move(text)),
      reason_(std::move(reason)),
      quantity_(std::move(quantity)) {}

ReadError ReadError::end_of_file(std::string file, long last_line) {
    return ReadError(std::move(file), last_line + 1, 0, 0, "",
                     "the file ends after line " + std::to_string(last_line) +
                         "; another line was expected");
}

ReadError ReadError::unreadable(std::string file, long line, std::string reason) {
    return ReadError(std::move(file), line, -1, -1, "", std::move(reason));
}

// In the style of the input error reports: two empty lines, the message
// indented by two columns, two empty lines.
std::string ReadError::report() const {
    if (is_unreadable()) {
        return "\n\n  Error: Input file cannot be read.\n\n  File    : " + file_ +
               "\n  Line    : " + std::to_string(line_) + "\n  Reason  : " + reason_ + "\n\n\n";
    }
    if (is_end_of_file()) {
        return "\n\n  Error: Unexpected end of input file.\n\n  File    : " + file_ +
               "\n  Line    : " + std::to_string(line_) + " (" + reason_ + ")\n\n\n";
    }
    return "\n\n  Error: Unreadable value in input file.\n\n  File    : " + file_ +
           "\n  Line    : " + std::to_string(line_) + "\n  Columns : " + std::to_string(first_) +
           "-" + std::to_string(last_) +
           (quantity_.empty() ? std::string() : "\n  Value   : " + quantity_) + "\n  Text    : \"" +
           visible(text_) + "\"\n  Reason  : " + reason_ + "\n\n\n";
}

// kept may be null, and then nothing is recorded; otherwise every value read successfully is
// appended to it.
FieldReader::FieldReader(std::string_view line, const Layout& layout, std::string_view file,
                         long lineno, std::vector<ReadValue>* kept)
    : kept_(kept), line_(line), layout_(layout), file_(file), lineno_(lineno) {}

// Runs after the read, because field sets first_ and last_ during it. File name and text are
// turned into strings of their own, as the views may not outlive the line.
void FieldReader::keep(double number, std::string_view text, bool is_text) {
    kept_->push_back({std::string(file_), lineno_, first_, last_, is_text, number, std::string(text)});
}

int FieldReader::integer(std::string_view quantity) {
    // Set before the read so that fail can name the quantity. A read that throws records nothing.
    quantity_ = quantity;
    const int v = read_integer();
    if (kept_) keep(v, {}, false);
    return v;
}

double FieldReader::real(std::string_view quantity) {
    quantity_ = quantity;
    // read_real only ever sets this flag, so it is cleared here for each value.
    implied_ = false;
    const double v = read_real();
    if (kept_) keep(v, {}, false);
    return v;
}

std::string_view FieldReader::text(std::string_view quantity) {
    quantity_ = quantity;
    const std::string_view v = read_text();
    if (kept_) keep(0, v, true);
    return v;
}

// Does not return: the readers rely on the throw and go on after a call as if the test had passed.
void FieldReader::fail(const std::string& reason) const {
    int from = first_ - 1;
    std::string_view text;
    if (static_cast<std::size_t>(from) < line_.size())
        text = line_.substr(static_cast<std::size_t>(from),
                            static_cast<std::size_t>(last_ - first_ + 1));
    // The given reason gives way to a hint when two numbers share the field. "0.5 0.4" squeezes to
    // "0.50.4" and fails on its second point, a message that would puzzle someone who sees two
    // good numbers. A tab keeps its own reason.
    std::string why = reason;
    if (text.find('\t') == std::string_view::npos && blank_separated(text))
        why = "the field holds numbers separated by blanks; this record is read in fixed "
              "columns (" + record_columns() + "), one number in each";
    throw ReadError(std::string(file_), lineno_, first_, last_, trimmed(text), why,
                    std::string(quantity_));
}

// As in a line written in free format: "0.5 0.4".
bool FieldReader::blank_separated(std::string_view text) {
    // After trimming, a gap has a non-blank character on both sides, so t[0] and t[next] exist.
    // Just the first character of the first two words is tested.
    std::string_view t = trimmed_view(text);
    const std::size_t gap = t.find(' ');
    if (gap == std::string_view::npos) return false;
    const std::size_t next = t.find_first_not_of(' ', gap);
    auto numeric = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; };
    return numeric(t[0]) && numeric(t[next]);
}

// For "(2F10.0)" this gives "columns 1-10, 11-20". Beyond six ranges the list is cut, and the
// width quoted is that of the first range.
std::string FieldReader::record_columns() const {
    std::vector<std::pair<int, int>> ranges;
    int col = 0;
    collect_columns(layout_.items(), 1, col, ranges);
    std::string s = "columns ";
    for (std::size_t k = 0; k < ranges.size() && k < 6; ++k)
        s += (k ? ", " : "") + std::to_string(ranges[k].first) + "-" + std::to_string(ranges[k].second);
    if (ranges.size() > 6) s += ", ... (" + std::to_string(ranges[0].second - ranges[0].first + 1) + " each)";
    return s;
}

// Walks the layout to its next value item: nX moves the column, kP sets the
// scale factor, groups are entered as often as their repeat count says, and
// at the end of the layout the last top-level group (or the whole layout) is
// used again on the following columns of the same line.
const Layout::Item& FieldReader::next_value_item() {
    // list_, pos_ and rep_ form a stack with one level per open group, level 0 being the layout
    // itself. It is set up on the first call and kept for the following ones.
    if (!started_) {
        list_[0] = &layout_.items();
        pos_[0] = 0;
        depth_ = 0;
        started_ = true;
    }
    while (true) {
        const auto& list = *list_[depth_];
        if (pos_[depth_] >= list.size()) {
            if (depth_ == 0) {
                // A pass that met no value item would repeat forever, as with "(10X)", so it stops
                // here.
                if (!pass_used_)
                    throw std::logic_error("layout \"" + layout_.text() +
                                           "\": no value item to read with");
                pass_used_ = false;
                // col_ and scale_ are left alone. With "(I5,2(F10.2))" the first three values take
                // columns 1-5, 6-15 and 16-25, and the fourth restarts at the group and takes
                // 26-35.
                pos_[0] = layout_.reversion_start();
                continue;
            }
            --depth_;
            // Entering a group does not advance its parent's position, so that position still
            // names the group just finished.
            const Item& group = (*list_[depth_])[pos_[depth_]];
            // rep_ counts finished passes: for a count of 3 it becomes 1 and 2, which start
            // another pass, then 3, which moves on.
            if (++rep_[depth_ + 1] < group.repeat) {
                ++depth_;
                pos_[depth_] = 0;
            } else {
                ++pos_[depth_];
            }
            continue;
        }
        const Item& it = list[pos_[depth_]];
        switch (it.kind) {
        case Kind::Skip:
            col_ += it.w;
            ++pos_[depth_];
            break;
        case Kind::Scale:
            // Stays in force for all later values until another kP replaces it, even across
            // reversion.
            scale_ = it.scale;
            ++pos_[depth_];
            break;
        case Kind::Group:
            if (depth_ + 1 >= kMaxDepth)
                throw std::logic_error("layout \"" + layout_.text() +
                                       "\": groups nested too deeply to read with");
            ++depth_;
            list_[depth_] = &it.group;
            pos_[depth_] = 0;
            // An earlier group at this depth has left its own count here.
            rep_[depth_] = 0;
            break;
        case Kind::Text:
        case Kind::Slash:
            throw std::logic_error("layout \"" + layout_.text() +
                                   "\": texts and '/' cannot be read with");
        default:
            pass_used_ = true;
            // One counter serves all depths, since it is back at 0 before the walk leaves the
            // item. "3I5" is returned three times and passed on the third.
            if (++item_rep_ >= it.repeat) {
                item_rep_ = 0;
                ++pos_[depth_];
            }
            return it;
        }
    }
}

// The next w columns; those past the end of the line are blanks.
std::string_view FieldReader::field(const Item& it) {
    // col_ counts from 0, first_ and last_ from 1 for the messages. The column moves on even past
    // the end of the line, so later fields keep their places.
    first_ = col_ + 1;
    last_ = col_ + it.w;
    std::size_t from = static_cast<std::size_t>(col_);
    col_ += it.w;
    // substr would throw for a start beyond the end. A numeric field missing from a short line
    // thus reads as zero.
    if (from >= line_.size()) return {};
    return line_.substr(from, static_cast<std::size_t>(it.w));
}

int FieldReader::read_integer() {
    const Item& it = next_value_item();
    if (it.kind != Kind::Int)
        throw std::logic_error("layout \"" + layout_.text() + "\": integer asked of a non-I item");
    std::string_view f = field(it);
    last_text_ = trimmed_view(f);
    char s[kFieldMax];
    std::size_t n;
    if (!squeeze(f, s, n)) fail(TAB_REASON);
    if (n == 0) return 0;
    std::size_t p = 0;
    bool negative = false;
    if (s[p] == '+' || s[p] == '-') negative = s[p++] == '-';
    if (p == n) fail("a sign without digits");
    long long v = 0;
    for (; p < n; ++p) {
        char c = s[p];
        if (c == '.') fail("an integer may not hold a decimal point");
        if (!is_digit(c)) fail(shown(c) + " cannot stand in an integer");
        v = v * 10 + (c - '0');
        // Testing inside the loop keeps v from overflowing. The limit is one above INT_MAX so that
        // the digits of -2147483648 pass; the test after the sign is applied then rejects
        // 2147483648 without a minus.
        if (v > 1LL + INT_MAX) fail("the integer lies outside the range -2147483648 to 2147483647");
    }
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN)
        fail("the integer lies outside the range -2147483648 to 2147483647");
    return static_cast<int>(v);
}

// sign, digits with at most one point, then an exponent: E or D (either
// case) and a signed integer, or a sign and digits straight after the
// mantissa. Without a point the last d digits are decimals. The value is
// converted from its decimal text, so it is the double nearest to it.
double FieldReader::read_real() {
    const Item& it = next_value_item();
    if (it.kind != Kind::Fixed && it.kind != Kind::Exp && it.kind != Kind::DExp &&
        it.kind != Kind::General)
        throw std::logic_error("layout \"" + layout_.text() + "\": real asked of a non-real item");
    std::string_view f = field(it);
    last_text_ = trimmed_view(f);
    char s[kFieldMax];
    std::size_t n;
    if (!squeeze(f, s, n)) fail(TAB_REASON);
    if (n == 0) return 0.0;

    std::size_t p = 0;
    bool negative = false;
    if (s[p] == '+' || s[p] == '-') negative = s[p++] == '-';
    // The number is rebuilt without its point as digits and an exponent, so that a single
    // conversion does all the rounding: "-12.5E3" becomes "-125e2". The 32 extra characters hold
    // the sign, the 'e' and the exponent.
    char digits[kFieldMax + 32];
    std::size_t nd = 0;
    if (negative) digits[nd++] = '-';
    // Digit counts start here so that a minus sign is not taken for a digit.
    std::size_t first_digit = nd;
    long before_point = -1;  // digits before the point, -1 when there is none
    for (; p < n && (is_digit(s[p]) || s[p] == '.'); ++p) {
        if (s[p] == '.') {
            if (before_point >= 0) fail("a real number may hold only one decimal point");
            before_point = static_cast<long>(nd - first_digit);
        } else {
            digits[nd++] = s[p];
        }
    }
    long mantissa_digits = static_cast<long>(nd - first_digit);
    // Past this block there is at least one digit, which from_chars needs. A lone point or an
    // exponent without a mantissa ends here.
    if (mantissa_digits == 0) {
        char c = p < n ? s[p] : ' ';
        bool exponent_start = c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == '+' || c == '-';
        if (p < n && !exponent_start) fail(shown(c) + " cannot stand in a real number");
        bool lone_sign = n == 1 && (s[0] == '+' || s[0] == '-');
        fail(lone_sign ? "a sign without digits" : "the number has no digits");
    }

    long exp = 0;
    bool has_exponent = false;
    if (p < n) {
        char c = s[p];
        bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
        if (!letter && c != '+' && c != '-') {
            if (c == ',') fail("',' cannot stand in a number; write the decimal point as '.'");
            fail(shown(c) + " cannot stand in a real number");
        }
        has_exponent = true;
        // Without a letter p stays on the sign, which the next test consumes: "1.5+3" is 1500, the
        // same as "1.5E3".
        if (letter) ++p;
        bool exp_negative = false;
        if (p < n && (s[p] == '+' || s[p] == '-')) exp_negative = s[p++] == '-';
        if (p == n || !is_digit(s[p])) {
            if (p < n && s[p] == '.') fail("the exponent may not hold a decimal point");
            if (p < n) fail(shown(s[p]) + " cannot stand in the exponent");
            fail("the exponent has no digits");
        }
        for (; p < n; ++p) {
            if (!is_digit(s[p])) {
                if (s[p] == '.') fail("the exponent may not hold a decimal point");
                fail(shown(s[p]) + " cannot stand in the exponent");
            }
            // Growth stops once exp reaches 100000, so it cannot overflow, while the remaining
            // digits are still checked. With a mantissa of at most 512 digits, such an exponent is
            // far outside the range of a double anyway.
            if (exp < 100000) exp = exp * 10 + (s[p] - '0');
        }
        if (exp_negative) exp = -exp;
    }

    // Place the point: digits x 10^(exp - decimals after the point).
    long decimals = before_point >= 0 ? mantissa_digits - before_point : it.d;
    // "1234" under F10.2 has 2 decimals and reads as 12.34. "12.34" under a scale of 2 has 2 + 2 =
    // 4 and reads as 0.1234; with an exponent written, the scale is ignored.
    if (!has_exponent) decimals += scale_;  // kP on input divides by 10^k
    // Marks a value whose size depends on the layout because no point was written. All-zero digits
    // do not count, since shifting them changes nothing.
    if (before_point < 0 && decimals != 0) {
        for (std::size_t k = first_digit; k < nd; ++k)
            if (digits[k] != '0') implied_ = true;
    }
    long e10 = exp - decimals;
    digits[nd++] = 'e';
    auto er = std::to_chars(digits + nd, digits + sizeof digits, e10);
    nd = static_cast<std::size_t>(er.ptr - digits);

    double v = 0.0;
    auto r = std::from_chars(digits, digits + nd, v);
    // from_chars gives the same code for too large and too small and leaves v unchanged, so the
    // digits must tell which it was.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a double is zero; too large is an error.
        std::size_t k = first_digit;
        while (k < first_digit + static_cast<std::size_t>(mantissa_digits) && digits[k] == '0') ++k;
        long significant = static_cast<long>(first_digit + mantissa_digits - k);
        // The magnitude is below 10^(significant + e10), so a negative sum means too small.
        // "1E-400" gives 1 - 400 = -399 and reads as zero with its sign kept; "1E400" gives 401
        // and is an error.
        if (significant == 0 || significant + e10 < 0) return negative ? -0.0 : 0.0;
        fail("the number is too large for a real value");
    }
    if (r.ec != std::errc()) fail("the number cannot be read");
    return v;
}

std::string_view FieldReader::read_text() {
    const Item& it = next_value_item();
    if (it.kind != Kind::Chars)
        throw std::logic_error("layout \"" + layout_.text() + "\": text asked of a non-A item");
    if (!it.has_w)
        throw std::logic_error("layout \"" + layout_.text() + "\": A without a width on input");
    std::string_view f = field(it);
    // A full field is returned as a view into the line itself, without a copy.
    if (f.size() == static_cast<std::size_t>(it.w)) return f;
    // The line ends inside the field: the rest of the field is blanks.
    padded_.assign(f);
    // The view returned next points into padded_, which the next short text field overwrites, so a
    // caller must copy a text it wants to keep longer.
    padded_.resize(static_cast<std::size_t>(it.w), ' ');
    return padded_;
}

}  // namespace fortio
