// The solver writes one record per solute and print time through
// "(1P70E14.6)": the time and up to 2000 print-location values, 29 lines.
// Compared with the C library formatting the same fields by "%14.6E".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <vector>

#include "fortio/write.hpp"

namespace {

// Counts the characters and drops them, so the stream costs nothing.
class NullBuf : public std::streambuf {
public:
    std::size_t count = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<std::size_t>(n);
        return n;
    }
    int_type overflow(int_type c) override {
        ++count;
        return c;
    }
};

std::vector<double> record_values(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t k = 0; k < n; ++k) v[k] = 1.0e-3 * static_cast<double>(k * k + 1) / 7.0;
    return v;
}

void BM_WriteRecord(benchmark::State& state) {
    static const fortio::Layout L("(1P70E14.6)");
    auto v = record_values(static_cast<std::size_t>(state.range(0)));
    NullBuf buf;
    std::ostream os(&buf);
    double time = 12.5;
    for (auto _ : state) {
        fortio::write(os, L, time, std::span<const double>(v));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
    benchmark::DoNotOptimize(buf.count);
}
BENCHMARK(BM_WriteRecord)->Arg(70)->Arg(2000);

void BM_SnprintfRecord(benchmark::State& state) {
    auto v = record_values(static_cast<std::size_t>(state.range(0)));
    NullBuf buf;
    std::ostream os(&buf);
    char line[70 * 14 + 2];
    for (auto _ : state) {
        int n = 0, on_line = 0;
        auto field = [&](double x) {
            n += std::snprintf(line + n, 15, "%14.6E", x);
            if (++on_line == 70) {
                line[n++] = '\n';
                os.write(line, n);
                n = on_line = 0;
            }
        };
        field(12.5);
        for (double x : v) field(x);
        if (n != 0) {
            line[n++] = '\n';
            os.write(line, n);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
    benchmark::DoNotOptimize(buf.count);
}
BENCHMARK(BM_SnprintfRecord)->Arg(70)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
