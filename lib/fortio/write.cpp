/*
 * Turns a layout and a list of values into text records on a stream. Writer walks the layout
 * items, takes a value from the Values cursor at each value item and hands the characters to Sink,
 * which buffers them and delays blanks. One set of these objects serves a single write() call, so
 * the scale factor and the cursor position carry over from record to record but not between calls.
 * The sink must be flushed after the run, because nothing else empties its buffer at the end. The
 * format() functions take the same path through a string stream.
 */
#include "fortio/write.hpp"

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "fortio/numfmt.hpp"

namespace fortio {

namespace {

using Kind = Layout::Kind;
using Item = Layout::Item;

// The values of a write, one at a time; a span gives its elements in order.
class Values {
public:
    // Settling at once sets up the rule the class keeps: it_ is at end_ or at an element that
    // exists. A leading empty span is skipped, so empty() needs only a pointer comparison.
    Values(const Arg* begin, const Arg* end) : it_(begin), end_(end) {
        settle();
    }
    bool empty() const { return it_ == end_; }
    const Arg& current() const { return *it_; }
    std::size_t element() const { return elem_; }
    // Needs empty() to be false, as it_ is dereferenced. In a span of 3, elem_ goes 0, 1, 2; the
    // next call makes it 3, and settle() then moves to the next argument.
    void advance() {
        if (it_->is_run()) {
            ++elem_;
        } else {
            ++it_;
        }
        settle();
    }

private:
    // Steps over finished and empty spans.
    void settle() {
        // A loop, since several empty spans may follow one another. Resetting elem_ makes the next
        // span start at its first element.
        while (it_ != end_ && it_->is_run() && elem_ >= it_->count()) {
            ++it_;
            elem_ = 0;
        }
    }
    const Arg* it_;
    const Arg* end_;
    std::size_t elem_ = 0;
};

// Collects the characters of the records in a stack buffer and hands them
// to the stream in large pieces. Blanks from nX are held back until
// something follows them on the same line.
class Sink {
public:
    explicit Sink(std::ostream& os) : os_(os) {}

    void put(const char* p, std::size_t n) {
        release_blanks();
        append(p, n);
    }
    void repeat(char c, std::size_t n) {
        release_blanks();
        fill(c, n);
    }
    void skip(int n) { pending_ += n; }
    void end_record() {
        // Held blanks are dropped, and the newline goes through append() because put() would write
        // them out first.
        pending_ = 0;
        append("\n", 1);
    }
    void flush() {
        if (n_ != 0) os_.write(buf_, static_cast<std::streamsize>(n_));
        n_ = 0;
    }

private:
    void release_blanks() {
        if (pending_ != 0) fill(' ', static_cast<std::size_t>(pending_));
        pending_ = 0;
    }
    void append(const char* p, std::size_t n) {
        // Flushing before the copy keeps the characters in order: with 8000 held, a piece of 300
        // would pass 8192. A piece larger than the whole buffer goes straight to the stream.
        if (n_ + n > sizeof buf_) {
            flush();
            if (n > sizeof buf_) {
                os_.write(p, static_cast<std::streamsize>(n));
                return;
            }
        }
        std::memcpy(buf_ + n_, p, n);
        n_ += n;
    }
    void fill(char c, std::size_t n) {
        while (n > 0) {
            if (n_ == sizeof buf_) flush();
            std::size_t k = std::min(n, sizeof buf_ - n_);
            std::memset(buf_ + n_, c, k);
            n_ += k;
            n -= k;
        }
    }

    std::ostream& os_;
    char buf_[8192];
    std::size_t n_ = 0;
    int pending_ = 0;
};

class Writer {
public:
    Writer(const Layout& layout, Sink& sink, Values& values)
        : layout_(layout), sink_(sink), values_(values) {}

    void run() {
        // Checked before any output, so this error leaves the stream untouched.
        if (!values_.empty() && !layout_.has_value_items())
            fail("values given to a layout without value items");
        std::size_t from = 0;
        while (true) {
            // Cleared for each pass, so the check below judges only the part just walked. A part
            // that takes no value would otherwise be repeated forever. If reversion starts at an
            // item repeated 70 times, 100 values give a record of 70 and one of 30.
            used_ = false;
            if (!items(layout_.items(), from)) break;
            if (values_.empty()) break;
            // Values remain at the end of the layout: a new record, and the
            // layout again from its last top-level group.
            if (!used_) fail("the part of the layout used again holds no value item");
            sink_.end_record();
            from = layout_.reversion_start();
        }
        // Both exits of the loop arrive here, so even a write without values ends one line.
        sink_.end_record();
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::logic_error("layout \"" + layout_.text() + "\": " + what);
    }

    // Returns false when output stops at a value item without a value.
    bool items(const std::vector<Item>& list, std::size_t from) {
        // The walk goes on after the last value, so literal text behind it still prints; only the
        // next value item stops it.
        for (std::size_t k = from; k < list.size(); ++k) {
            const Item& it = list[k];
            switch (it.kind) {
            case Kind::Text: sink_.put(it.text.data(), it.text.size()); break;
            case Kind::Skip: sink_.skip(it.w); break;
            case Kind::Slash:
                for (int r = 0; r < it.repeat; ++r) sink_.end_record();
                break;
            // Stays in force through later groups and reversions, as no pass resets it.
            case Kind::Scale: scale_ = it.scale; break;
            case Kind::Group:
                // A false from a nested group is passed up at once, which ends all enclosing
                // repeats.
                for (int r = 0; r < it.repeat; ++r)
                    if (!items(it.group, 0)) return false;
                break;
            default:
                for (int r = 0; r < it.repeat; ++r) {
                    // Tested before every repeat: 3I5 with two values prints two fields and stops.
                    if (values_.empty()) return false;
                    field(it);
                    values_.advance();
                    used_ = true;
                }
                break;
            }
        }
        return true;
    }

    void field(const Item& it) {
        const Arg& a = values_.current();
        if (it.kind == Kind::Chars) {
            if (a.kind() == Arg::Kind::Spread) {
                // One character per item; the cursor keeps element() below the text's length, so
                // substr() stays in range.
                text(it, a.text().substr(values_.element(), 1));
                return;
            }
            if (a.kind() != Arg::Kind::Text) fail("a number given to an A item");
            text(it, a.text());
            return;
        }
        char buf[numfmt::kBufSize];
        int len;
        if (it.kind == Kind::Int) {
            long long v;
            if (a.kind() == Arg::Kind::Int) v = a.integer();
            else if (a.kind() == Arg::Kind::Ints) v = a.ints()[values_.element()];
            else fail(a.kind() == Arg::Kind::Text || a.kind() == Arg::Kind::Spread
                          ? "a text given to an I item"
                          : "a real given to an I item");
            len = numfmt::integer(v, it.w, it.m, buf);
            // A negative length means the number does not fit. A whole integer is then formatted
            // again with the buffer size as its width, so 12345 in I3 prints all five digits
            // instead of three asterisks.
            if (len < 0 && a.is_whole()) {
                sink_.put(buf, static_cast<std::size_t>(numfmt::integer(v, numfmt::kBufSize, it.m, buf)));
                return;
            }
        } else {
            double v = real(a);
            switch (it.kind) {
            case Kind::Fixed: len = numfmt::fixed(v, it.w, it.d, scale_, buf); break;
            case Kind::Exp: len = numfmt::exponent(v, it.w, it.d, it.e, scale_, 'E', buf); break;
            case Kind::DExp: len = numfmt::exponent(v, it.w, it.d, it.e, scale_, 'D', buf); break;
            default: len = numfmt::general(v, it.w, it.d, it.e, scale_, buf); break;
            }
        }
        if (len < 0) {
            sink_.repeat('*', static_cast<std::size_t>(it.w));
            return;
        }
        // Right-justifies the number: the six characters of -12.50 in a width of 8 get two blanks
        // in front.
        sink_.repeat(' ', static_cast<std::size_t>(it.w - len));
        sink_.put(buf, static_cast<std::size_t>(len));
    }

    double real(const Arg& a) const {
        switch (a.kind()) {
        case Arg::Kind::Real: return a.real();
        case Arg::Kind::Reals: return a.reals()[values_.element()];
        // Integers beyond 2^53 in magnitude may be rounded by this conversion.
        case Arg::Kind::Int: return static_cast<double>(a.integer());
        case Arg::Kind::Ints: return static_cast<double>(a.ints()[values_.element()]);
        default: fail("a text given to a numeric item");
        }
    }

    // Without a width the text prints in full. In A5, ABCDEFG is cut to ABCDE, while AB gets three
    // blanks in front.
    void text(const Item& it, std::string_view s) {
        if (!it.has_w) {
            sink_.put(s.data(), s.size());
        } else if (s.size() >= static_cast<std::size_t>(it.w)) {
            sink_.put(s.data(), static_cast<std::size_t>(it.w));
        } else {
            sink_.repeat(' ', static_cast<std::size_t>(it.w) - s.size());
            sink_.put(s.data(), s.size());
        }
    }

    const Layout& layout_;
    Sink& sink_;
    Values& values_;
    int scale_ = 0;
    bool used_ = false;
};

}  // namespace

void write(std::ostream& os, const Layout& layout, std::span<const Arg> args) {
    // Returning here also skips the checks of values against the layout.
    if (os.rdbuf() == nullptr) return;  // a stream that keeps nothing: nothing to format
    Sink sink(os);
    Values values(args.data(), args.data() + args.size());
    Writer(layout, sink, values).run();
    sink.flush();
}

void write(std::ostream& os, const Layout& layout, std::initializer_list<Arg> args) {
    // The span points into the list's own array, which lives until the call returns.
    write(os, layout, std::span<const Arg>(args.begin(), args.size()));
}

std::string format(const Layout& layout, std::span<const Arg> args) {
    std::ostringstream os;
    write(os, layout, args);
    return os.str();
}

std::string format(const Layout& layout, std::initializer_list<Arg> args) {
    return format(layout, std::span<const Arg>(args.begin(), args.size()));
}

}  // namespace fortio
