#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fortio/layout.hpp"

namespace fortio {

// A field that cannot be read, or a file that ends where a line is expected.
// report() is the message the programs show on the console and in echo.out.
class ReadError : public std::runtime_error {
public:
    // A field of `text` in columns first..last (1-based) of line `line`.
    ReadError(std::string file, long line, int first, int last, std::string text,
              std::string reason, std::string quantity = {});
    // The file ended after line `last_line` where another line was expected.
    static ReadError end_of_file(std::string file, long last_line);
    // Line `line` of the file cannot be read at all: the read failed (an I/O
    // error), or the line is not a line of text; `reason` says which.
    static ReadError unreadable(std::string file, long line, std::string reason);

    const std::string& file() const { return file_; }
    long line() const { return line_; }
    int first_column() const { return first_; }
    int last_column() const { return last_; }
    const std::string& field_text() const { return text_; }
    const std::string& reason() const { return reason_; }
    // What the field holds, as the reader named it ("reach 2, reach length");
    // empty when it was not named.
    const std::string& quantity() const { return quantity_; }
    bool is_end_of_file() const { return first_ == 0; }
    bool is_unreadable() const { return first_ < 0; }

    // Report in the style of the input error reports: two empty lines, the
    // lines below indented by two columns, two empty lines:
    //
    //   Error: Unreadable value in input file.
    //
    //   File    : param.inp
    //   Line    : 12
    //   Columns : 6-18
    //   Value   : reach 2, reach length      (when the field was named)
    //   Text    : "12.3.4"                   (a tab shown as <TAB>)
    //   Reason  : a real number may hold only one decimal point
    //
    // or, at an early end of file:
    //
    //   Error: Unexpected end of input file.
    //
    //   File    : param.inp
    //   Line    : 25 (the file ends after line 24; another line was expected)
    //
    // or, when the line cannot be read at all:
    //
    //   Error: Input file cannot be read.
    //
    //   File    : flow.inp
    //   Line    : 3
    //   Reason  : Input/output error
    std::string report() const;

private:
    std::string file_;
    long line_;
    int first_, last_;
    std::string text_;
    std::string reason_;
    std::string quantity_;
};

// A value as a FieldReader read it: where it stood, and the number (I, F, E,
// D, G fields) or the text (A fields). Callers that keep what a file gave
// (the Python package) collect them.
struct ReadValue {
    std::string file;
    long line = 0;
    int first = 0, last = 0;  // columns, 1-based
    bool is_text = false;
    double number = 0;
    std::string text;
};

// Reads the fields of one input line by a layout, from column 1, following
// the fixed-column rules: blanks inside numbers ignored, an all-blank field
// is 0, E or D exponents (or a sign right after the mantissa), implied
// decimals when the mantissa has no point, integer fields of sign and digits
// only, text fields as they stand. Columns past the end of the line read as
// blanks. Anything else throws ReadError with file, line, columns and text.
// Reversion applies when more values are asked than the layout holds
// (the last top-level group is used again on the same line's next columns,
// as "(70D13.5)" does for up to 70 values).
class FieldReader {
public:
    // Every value read is appended to `kept` when it is given.
    FieldReader(std::string_view line, const Layout& layout, std::string_view file = {},
                long lineno = 0, std::vector<ReadValue>* kept = nullptr);

    // Each takes the name of what the field holds, for the message of a
    // ReadError ("reach 2, reach length"); empty: not named.
    int integer(std::string_view quantity = {});  // next I field (32-bit; out of range is a ReadError)
    double real(std::string_view quantity = {});  // next F, E, D or G field
    std::string_view text(std::string_view quantity = {});  // next A field, its w characters as they stand

    // The field read last: its columns (1-based) and its characters.
    int first_column() const { return first_; }
    int last_column() const { return last_; }
    std::string_view field_text() const { return last_text_; }
    // Whether the real read last took its decimals from the layout: its
    // mantissa held no point, the layout implies decimals (d above 0, or a
    // scale factor) and a digit other than 0 was rescaled by them.
    bool implied_decimals() const { return implied_; }
    // Whether the number read last held blanks between its characters, which
    // the reader ignores ("1 0 0" in an I5 field reads 100): often a line
    // written in free format.
    bool blanks_inside() const { return blank_separated(last_text_); }
    // Whether `text` holds two or more numbers with blanks between them.
    static bool blank_separated(std::string_view text);
    // The columns of the fields of one pass of the layout, as a user reads
    // them ("columns 1-5, 6-18, 19-31"), for the messages about records.
    std::string record_columns() const;

private:
    int read_integer();
    double read_real();
    std::string_view read_text();
    void keep(double number, std::string_view text, bool is_text);
    std::vector<ReadValue>* kept_;
    const Layout::Item& next_value_item();
    std::string_view field(const Layout::Item& item);
    [[noreturn]] void fail(const std::string& reason) const;
    std::string_view line_;
    const Layout& layout_;
    std::string_view file_;
    long lineno_;
    std::string_view quantity_;  // of the field being read
    std::string_view last_text_;
    bool implied_ = false;
    int col_ = 0;  // 0-based column of the next field
    int first_ = 0, last_ = 0;  // 1-based columns of the field being read
    // Position in the layout: the item lists entered (the layout, then
    // nested groups), the item reached in each and the passes completed.
    static constexpr int kMaxDepth = 8;
    const std::vector<Layout::Item>* list_[kMaxDepth] = {};
    std::size_t pos_[kMaxDepth] = {};
    int rep_[kMaxDepth] = {};
    int depth_ = 0;
    int item_rep_ = 0;     // uses of the current item's repeat count
    int scale_ = 0;        // kP in force
    bool pass_used_ = false;  // a value item was met since the last reversion
    bool started_ = false;
    std::string padded_;   // an A field that runs past the end of the line
};

}  // namespace fortio
