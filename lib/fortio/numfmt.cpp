#include "fortio/numfmt.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace fortio::numfmt {

namespace {

// Digits of a value rounded by to_chars, which rounds the exact binary value
// to nearest with ties to even, as gfortran does through the C library.
struct Digits {
    char d[kBufSize];
    int n = 0;       // number of digits in d
    int intlen = 0;  // fixed form: digits before the point
    int exp10 = 0;   // scientific form: value = d[0].d[1]... x 10^exp10
};

void fixed_digits(double a, int decimals, Digits& g) {
    char tmp[kBufSize];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, a, std::chars_format::fixed, decimals);
    g.n = 0;
    g.intlen = -1;
    for (char* p = tmp; p < r.ptr; ++p) {
        if (*p == '.') g.intlen = g.n;
        else g.d[g.n++] = *p;
    }
    if (g.intlen < 0) g.intlen = g.n;
}

void scientific_digits(double a, int sig, Digits& g) {
    char tmp[kBufSize];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, a, std::chars_format::scientific, sig - 1);
    g.n = 0;
    char* p = tmp;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.') g.d[g.n++] = *p;
    int ex = 0;
    std::from_chars(p + 1 + (p[1] == '+'), r.ptr, ex);
    g.exp10 = ex;
}

// Infinity and NaN as gfortran writes them: "Infinity" when it fits, else
// "Inf", signed when negative; asterisks in fields too narrow for either.
int special(double v, int w, char* out) {
    const char* t;
    if (std::isnan(v)) t = w >= 3 ? "NaN" : nullptr;
    else if (std::signbit(v)) t = w >= 9 ? "-Infinity" : w >= 4 ? "-Inf" : nullptr;
    else t = w >= 8 ? "Infinity" : w >= 3 ? "Inf" : nullptr;
    if (!t) return -1;
    int n = static_cast<int>(std::strlen(t));
    std::memcpy(out, t, static_cast<std::size_t>(n));
    return n;
}

// Writes sign, integer part, point and fraction; a lone integer digit "0"
// before a fraction is written only when the field has room for it (but the
// digits that a kP > 0 puts before the point always stand).
int assemble(bool negative, const char* ip, int ilen, const char* fp, int flen, int tail_len,
             const char* tail, int w, char* out, bool zero_optional = true) {
    bool lone_zero = zero_optional && ilen == 1 && ip[0] == '0';
    int len = negative + ilen + 1 + flen + tail_len;
    if (len > w && lone_zero && flen > 0) {
        --len;
        ilen = 0;
    }
    if (len > w) return -1;
    char* o = out;
    if (negative) *o++ = '-';
    std::memcpy(o, ip, static_cast<std::size_t>(ilen));
    o += ilen;
    *o++ = '.';
    std::memcpy(o, fp, static_cast<std::size_t>(flen));
    o += flen;
    std::memcpy(o, tail, static_cast<std::size_t>(tail_len));
    return len;
}

}  // namespace

int fixed(double v, int w, int d, int scale, char* out) {
    if (!std::isfinite(v)) return special(v, w, out);
    if (d + scale < 0)
        throw std::logic_error("F field: a negative scale factor larger than its decimals");
    Digits g;
    fixed_digits(std::fabs(v), d + scale, g);
    // The scale factor moves the point right by `scale` digits: the value
    // written is v x 10^scale, with no rounding beyond the one above.
    int intlen = g.intlen + scale;
    char ip[kBufSize];
    char fp[kBufSize];
    int ilen = 0;
    int flen = 0;
    if (intlen <= 0) {
        ip[ilen++] = '0';
        for (int k = 0; k < -intlen; ++k) fp[flen++] = '0';
        std::memcpy(fp + flen, g.d, static_cast<std::size_t>(g.n));
        flen += g.n;
    } else {
        int first = 0;
        while (first < intlen - 1 && g.d[first] == '0') ++first;  // no leading zeros
        ilen = intlen - first;
        std::memcpy(ip, g.d + first, static_cast<std::size_t>(ilen));
        flen = g.n - intlen;
        std::memcpy(fp, g.d + intlen, static_cast<std::size_t>(flen));
    }
    return assemble(std::signbit(v), ip, ilen, fp, flen, 0, "", w, out);
}

int exponent(double v, int w, int d, int e, int scale, char letter, char* out) {
    if (!std::isfinite(v)) return special(v, w, out);
    if (scale <= -d || scale > d + 1)
        throw std::logic_error("E field: scale factor out of range for its decimals");
    double a = std::fabs(v);
    // With kP > 0 the mantissa has k digits before the point and d-k+1 after;
    // with kP <= 0 it is 0., -k zeros and d+k digits.
    int sig = scale > 0 ? d + 1 : d + scale;
    Digits g;
    scientific_digits(a, sig, g);
    int expo = a == 0.0 ? 0 : g.exp10 + 1 - scale;

    char tail[16];
    int tlen = 0;
    int mag = expo < 0 ? -expo : expo;
    if (e == 0) {
        if (mag > 999) return -1;
        if (mag <= 99) tail[tlen++] = letter;
    } else {
        int limit = 1;
        for (int k = 0; k < e && limit <= 1000000000 / 10; ++k) limit *= 10;
        if (e < 10 && mag >= limit) return -1;
        tail[tlen++] = letter;
    }
    tail[tlen++] = expo < 0 ? '-' : '+';
    int ed = e != 0 ? e : (mag <= 99 ? 2 : 3);
    for (int k = ed - 1; k >= 0; --k) {
        tail[tlen + k] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    }
    tlen += ed;

    char fp[kBufSize];
    if (scale > 0)
        return assemble(std::signbit(v), g.d, scale, g.d + scale, g.n - scale, tlen, tail, w, out,
                        false);
    int flen = 0;
    for (int k = 0; k < -scale; ++k) fp[flen++] = '0';
    std::memcpy(fp + flen, g.d, static_cast<std::size_t>(g.n));
    flen += g.n;
    return assemble(std::signbit(v), "0", 1, fp, flen, tlen, tail, w, out);
}

// 10^k by repeated multiplication, as the Fortran runtime computes it, so
// that the G boundaries below compare the same doubles.
double power_of_ten(int k) {
    double r = 1.0;
    for (int i = 0; i < (k >= 0 ? k : -k); ++i) r *= 10;
    return k >= 0 ? r : 1.0 / r;
}

int general(double v, int w, int d, int e, int scale, char* out) {
    if (!std::isfinite(v)) return special(v, w, out);
    // The fixed form is F(w-n).(d-i) followed by n blanks, for values from
    // 0.1 - 0.5x10^(-d-1) up to 10^d - 0.5, with i found from the rounding
    // boundaries 10^(i-1) x (1 - 0.5x10^-d). The boundaries are computed and
    // compared in double precision exactly as the gfortran runtime does, so
    // a value that equals a boundary's double goes to the higher range. The
    // scale factor does not apply to the fixed form; zero takes F(w-n).(d-1).
    double m = std::fabs(v);
    const double r = 0.5;
    double exp_d = power_of_ten(d);
    double r_sc = 1 - r / exp_d;
    if ((m > 0.0 && (m < 0.1 * r_sc || r >= exp_d - m)) || d == 0)
        return exponent(v, w, d, e, scale, 'E', out);

    int mid = 0, low = 0, high = d + 1, lbound = 0, ubound = d + 1;
    while (low <= high) {
        mid = (low + high) / 2;
        double temp = power_of_ten(mid - 1) * r_sc;
        if (m < temp) {
            ubound = mid;
            if (ubound == lbound + 1) break;
            high = mid - 1;
        } else if (m > temp) {
            lbound = mid;
            if (ubound == lbound + 1) {
                ++mid;
                break;
            }
            low = mid + 1;
        } else {
            ++mid;
            break;
        }
    }

    int n = e > 0 ? e + 2 : 4;
    if (n >= w) n = w - 1;
    int decimals = m == 0.0 ? d - 1 : d + 1 - mid;
    int len = fixed(v, w - n, decimals, 0, out);
    if (len < 0) return -1;
    std::memset(out + len, ' ', static_cast<std::size_t>(n));
    return len + n;
}

int integer(long long v, int w, int m, char* out) {
    unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                                   : static_cast<unsigned long long>(v);
    char digits[24];
    int nd = 0;
    while (mag != 0) {
        digits[nd++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    }
    if (nd == 0 && m == 0) digits[nd++] = '0';  // Iw.0 is taken as Iw
    int len = (v < 0) + (nd > m ? nd : m);
    if (len > w) return -1;
    char* o = out;
    if (v < 0) *o++ = '-';
    for (int k = nd; k < m; ++k) *o++ = '0';
    while (nd > 0) *o++ = digits[--nd];
    return len;
}

}  // namespace fortio::numfmt
