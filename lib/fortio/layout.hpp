#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace fortio {

// A parsed fixed-column layout such as "(10X,'Print Option : ',I5)".
// Parse once (keep it in a static const) and use it for output (write.hpp)
// or input (read.hpp). A layout that cannot be parsed throws
// std::invalid_argument naming the layout and the position.
class Layout {
public:
    enum class Kind { Text, Skip, Slash, Int, Fixed, Exp, DExp, General, Chars, Scale, Group };

    struct Item {
        Kind kind = Kind::Text;
        int repeat = 1;        // nItem, n(...), n/ ; for Text always 1
        int w = 0;             // field width (I, F, E, D, G, A); n of nX
        int d = 0;             // digits after the point (F, E, D, G)
        int e = 0;             // exponent digits (Ew.dEe), 0 = default
        int m = 0;             // minimum digits (Iw.m), 0 = none
        bool has_w = true;     // A without a width takes the value's length
        int scale = 0;         // kP
        std::string text;      // quoted text or nH text
        std::vector<Item> group;  // children of n(...)
    };

    explicit Layout(std::string_view text);

    const std::string& text() const { return text_; }
    const std::vector<Item>& items() const { return items_; }
    // Index in items() of the top-level group where reversion restarts
    // (the last top-level group; 0 when there is none).
    std::size_t reversion_start() const { return reversion_; }
    // Whether the layout holds any item that takes a value (I, F, E, D, G, A).
    bool has_value_items() const { return has_values_; }

private:
    std::string text_;
    std::vector<Item> items_;
    std::size_t reversion_ = 0;
    bool has_values_ = false;
};

}  // namespace fortio
