/*
 * Turns the text of a Fortran-style layout into a tree of items by recursive descent. The
 * constructor runs Parser once, then derives from the finished tree the group where reversion
 * restarts and whether any item takes a value. The parser's methods share the cursor i_, which
 * only moves forward: parse handles the outer parentheses, parse_list the separators, and
 * parse_item one item, going back into parse_list for a group. Every syntax error ends in fail,
 * which throws, so a half-built tree never reaches the caller.
 */
#include "fortio/layout.hpp"

#include <cctype>
#include <stdexcept>

namespace fortio {

namespace {

// Numeric fields wider than this are a mistake in a layout, and the bound
// keeps the output formatter's stack buffer fixed.
constexpr int kMaxNumericWidth = 512;

using Kind = Layout::Kind;

bool is_value_kind(Kind k) {
    return k == Kind::Int || k == Kind::Fixed || k == Kind::Exp || k == Kind::DExp ||
           k == Kind::General || k == Kind::Chars;
}

// Looks into groups at every depth, so "(2(1X,I5))" counts as holding a value although its top
// level has only a group.
bool holds_values(const std::vector<Layout::Item>& items) {
    for (const auto& it : items) {
        if (is_value_kind(it.kind)) return true;
        if (it.kind == Kind::Group && holds_values(it.group)) return true;
    }
    return false;
}

// A recursive-descent reader of the layout text. Blanks outside texts are
// ignored, as Fortran ignores them in its format texts.
class Parser {
public:
    // Keeps a view, not a copy: the text must outlive the parser.
    explicit Parser(std::string_view s) : s_(s) {}

    std::vector<Layout::Item> parse() {
        skip_blanks();
        expect('(', "a layout must begin with '('");
        auto items = parse_list(0);
        expect(')', "missing ')' at the end of the layout");
        skip_blanks();
        if (i_ < s_.size()) fail("text after the closing ')'");
        return items;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::invalid_argument("layout \"" + std::string(s_) + "\": " + what +
                                    " at position " + std::to_string(i_ + 1));
    }

    void skip_blanks() {
        while (i_ < s_.size() && s_[i_] == ' ') ++i_;
    }
    // Moves the cursor past blanks, so after a call s_[i_] is the character returned. '\0' stands
    // for the end of the text.
    char peek() {
        skip_blanks();
        return i_ < s_.size() ? s_[i_] : '\0';
    }
    char upper_peek() { return static_cast<char>(std::toupper(static_cast<unsigned char>(peek()))); }
    void expect(char c, const char* what) {
        if (peek() != c) fail(what);
        ++i_;
    }

    // Digits, possibly interrupted by blanks; -1 when there are none.
    int number() {
        if (!std::isdigit(static_cast<unsigned char>(peek()))) return -1;
        long v = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            v = v * 10 + (s_[i_++] - '0');
            // Checked after each digit, so v stays below about ten million and can overflow
            // neither long nor the int returned.
            if (v > 1000000) fail("number too large");
        }
        return static_cast<int>(v);
    }

    // The items of one parenthesised list, up to (not including) its ')'.
    std::vector<Layout::Item> parse_list(int depth) {
        std::vector<Layout::Item> items;
        // True while a comma still waits for its item; this is what rejects "(I5,)" and
        // "(I5,,I5)".
        bool after_comma = false;
        while (true) {
            char c = peek();
            if (c == '\0') fail("missing ')'");
            if (c == ')') {
                if (after_comma) fail("item expected after ','");
                // Only the outermost list may be empty: "()" parses, "(I5,())" does not.
                if (items.empty() && depth > 0) fail("empty group");
                return items;
            }
            if (c == ',') {
                if (items.empty() || after_comma) fail("item expected before ','");
                ++i_;
                after_comma = true;
                continue;
            }
            // '/' separates items by itself, and kP may run into the next item.
            bool joined = items.empty() || after_comma || c == '/' ||
                          items.back().kind == Kind::Slash || items.back().kind == Kind::Scale;
            // "1PE12.4" passes because the item before E is a scale factor, while "I5I5" fails. A
            // slash with a count, as in "I5 2/", needs the comma too, since its first character is
            // the digit.
            if (!joined) fail("',' expected between items");
            parse_item(items, depth);
            after_comma = false;
        }
    }

    void parse_item(std::vector<Layout::Item>& items, int depth) {
        // parse_list has just peeked, so start is on a non-blank character and s_[start] can later
        // tell whether the item began with a sign.
        std::size_t start = i_;
        bool negative = false;
        if (peek() == '-' || peek() == '+') {
            negative = s_[i_] == '-';
            ++i_;
        }
        // -1 means no count was given, which the cases below turn into 1 or reject, whereas a
        // written 0 stays 0 and is refused.
        int n = number();
        bool signed_number = start != i_ && (s_[start] == '-' || s_[start] == '+');
        if (signed_number && n < 0) fail("digits expected after the sign");
        char c = upper_peek();
        if (signed_number && c != 'P') fail("only a scale factor may carry a sign");

        Layout::Item it;
        switch (c) {
        case 'P':
            if (n < 0) fail("scale factor without digits");
            ++i_;
            it.kind = Kind::Scale;
            it.scale = negative ? -n : n;
            items.push_back(std::move(it));
            return;
        case 'X':
            ++i_;
            it.kind = Kind::Skip;
            // The count of nX goes into the width, not the repeat: "10X" is one item that moves
            // ten columns.
            it.w = n < 0 ? 1 : n;
            if (it.w == 0) fail("0X");
            items.push_back(std::move(it));
            return;
        case 'H': {
            if (n <= 0) fail("H text without a count");
            ++i_;  // the n characters follow at once, blanks included
            // The characters are counted raw, without peek, so "3Ha b" yields "a b". The test
            // comes before substr, which would silently return a shorter text.
            if (i_ + static_cast<std::size_t>(n) > s_.size()) fail("H text runs past the end");
            it.kind = Kind::Text;
            it.text = std::string(s_.substr(i_, static_cast<std::size_t>(n)));
            i_ += static_cast<std::size_t>(n);
            items.push_back(std::move(it));
            return;
        }
        case '\'':
        case '"':
            if (n >= 0) fail("a quoted text takes no repeat count");
            it.kind = Kind::Text;
            it.text = quoted();
            items.push_back(std::move(it));
            return;
        case '/':
            ++i_;
            it.kind = Kind::Slash;
            it.repeat = n < 0 ? 1 : n;
            break;
        case '(':
            ++i_;
            it.kind = Kind::Group;
            it.repeat = n < 0 ? 1 : n;
            // The nested call returns with the cursor on the ')' of the group, which expect then
            // consumes.
            it.group = parse_list(depth + 1);
            expect(')', "missing ')'");
            break;
        default:
            it.repeat = n < 0 ? 1 : n;
            descriptor(it, c);
            break;
        }
        // Reached by slashes, groups and value items. FieldReader tests a count after using the
        // item, so a count of 0 would act like 1 there.
        if (it.repeat == 0) fail("repeat count 0");
        items.push_back(std::move(it));
    }

    // Starts on the opening quote and reads s_ directly, so blanks are kept; the other kind of
    // quote is ordinary text. 'it''s' gives it's.
    std::string quoted() {
        char q = s_[i_++];
        std::string text;
        while (true) {
            if (i_ >= s_.size()) fail("unterminated quoted text");
            char c = s_[i_++];
            if (c == q) {
                if (i_ < s_.size() && s_[i_] == q) {  // a doubled quote stands for one
                    text += q;
                    ++i_;
                    continue;
                }
                return text;
            }
            text += c;
        }
    }

    int required(const char* what) {
        int v = number();
        if (v < 0) fail(what);
        return v;
    }

    // Iw[.m], Fw.d, Ew.d[Ee], Dw.d, Gw.d[Ee], Aw or A; c is the letter.
    void descriptor(Layout::Item& it, char c) {
        // c is the upper-case letter, but the cursor still stands on the original one, which the
        // error message shows as written.
        switch (c) {
        case 'I': it.kind = Kind::Int; break;
        case 'F': it.kind = Kind::Fixed; break;
        case 'E': it.kind = Kind::Exp; break;
        case 'D': it.kind = Kind::DExp; break;
        case 'G': it.kind = Kind::General; break;
        case 'A': it.kind = Kind::Chars; break;
        default: fail(c == '\0' ? std::string("item expected") : std::string("unknown item '") + s_[i_] + "'");
        }
        ++i_;
        if (it.kind == Kind::Chars) {
            int w = number();
            // A plain A keeps w at 0 with has_w false; FieldReader refuses such an item on input
            // because it has no columns to take.
            it.has_w = w >= 0;
            it.w = w < 0 ? 0 : w;
            if (it.has_w && w == 0) fail("A0");
            return;
        }
        it.w = required("field width expected");
        if (it.w == 0) fail("field width 0");
        if (it.w > kMaxNumericWidth) fail("field width too large");
        if (it.kind == Kind::Int) {
            if (peek() == '.') {
                ++i_;
                it.m = required("digits expected after '.'");
                if (it.m > it.w) fail("more minimum digits than the width");
            }
            return;
        }
        expect('.', "'.' expected after the field width");
        it.d = required("decimals expected after '.'");
        if (it.d >= kMaxNumericWidth) fail("too many decimals");
        // F and D take no exponent width, so an E after them is left for parse_list, which then
        // asks for a comma. "E12.4E3" gives w 12, d 4 and e 3.
        if ((it.kind == Kind::Exp || it.kind == Kind::General) && upper_peek() == 'E') {
            ++i_;
            it.e = required("exponent digits expected after 'E'");
            if (it.e == 0 || it.e > 9) fail("exponent digits must be 1 to 9");
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

Layout::Layout(std::string_view text) : text_(text) {
    items_ = Parser(text).parse();
    // A later group overwrites an earlier one, so the last wins: "(I5,2(F10.2),I3)" gives 1.
    // Groups nested inside others are not considered.
    for (std::size_t k = 0; k < items_.size(); ++k)
        if (items_[k].kind == Kind::Group) reversion_ = k;
    has_values_ = holds_values(items_);
}

}  // namespace fortio
