#pragma once
// Formatting of one numeric output field into a caller's buffer, the way
// gfortran edits it. Private to lib/fortio.

namespace fortio::numfmt {

// Large enough for any field the layout parser accepts (width <= 512) and
// for the digits of the largest double in fixed form.
constexpr int kBufSize = 1200;

// Each function writes the field's characters, without the blanks that
// right-align them, to out and returns their count (at most w), or -1 when
// the value does not fit and the field is w asterisks.
int fixed(double v, int w, int d, int scale, char* out);                    // Fw.d
int exponent(double v, int w, int d, int e, int scale, char letter, char* out);  // Ew.d[Ee], Dw.d
int general(double v, int w, int d, int e, int scale, char* out);           // Gw.d[Ee]
int integer(long long v, int w, int m, char* out);                         // Iw[.m]

}  // namespace fortio::numfmt
