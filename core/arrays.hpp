#pragma once
#include <atomic>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace arrays_detail {
// Large arrays start at page boundaries, so that the i-th values of the many
// arrays a sweep reads would share their cache sets and evict one another.
// Each array therefore begins a different number of cache lines into its
// storage, going round 64 lines (one 4 KiB page).
inline std::size_t stagger(std::size_t size_of_t) {
    static std::atomic<unsigned> next{0};
    return (next++ % 64) * 64 / size_of_t;
}
}  // namespace arrays_detail

// Arrays indexed from 1 so that the difference equations read as written:
// a(i), c(i-1), conc(i, j). Storage is allocated once, at construction.
template <class T>
class Array1 {
public:
    Array1() = default;
    explicit Array1(std::size_t n) : off_(arrays_detail::stagger(sizeof(T))), n_(n), v_(off_ + n, T{}) {}
    T& operator()(std::size_t i) { return v_[off_ + i - 1]; }
    const T& operator()(std::size_t i) const { return v_[off_ + i - 1]; }
    std::size_t size() const { return n_; }
    T* data() { return v_.data() + off_; }
    const T* data() const { return v_.data() + off_; }
    void fill(const T& x) { for (auto& e : v_) e = x; }

private:
    std::size_t off_ = 0, n_ = 0;
    std::vector<T> v_;
};

// (row, column) array stored column after column, each column holding `ld`
// values: for (segment, solute) arrays one contiguous column per solute.
template <class T>
class Array2 {
public:
    Array2() = default;
    Array2(std::size_t ld, std::size_t ncol)
        : off_(arrays_detail::stagger(sizeof(T))), ld_(ld), v_(off_ + ld * ncol, T{}) {}
    T& operator()(std::size_t i, std::size_t j) { return v_[off_ + (j - 1) * ld_ + (i - 1)]; }
    const T& operator()(std::size_t i, std::size_t j) const {
        return v_[off_ + (j - 1) * ld_ + (i - 1)];
    }
    T* column(std::size_t j) { return v_.data() + off_ + (j - 1) * ld_; }
    const T* column(std::size_t j) const { return v_.data() + off_ + (j - 1) * ld_; }
    std::size_t ld() const { return ld_; }
    void fill(const T& x) { for (auto& e : v_) e = x; }

private:
    std::size_t off_ = 0, ld_ = 0;
    std::vector<T> v_;
};

// A sequence x(1), x(2), .. inside other storage, `stride` values apart: a
// whole Array1, one column of an Array2, or one term of a packed record.
template <class T>
struct View1 {
    T* p;
    std::ptrdiff_t stride = 1;
    T& operator()(std::ptrdiff_t i) const { return p[(i - 1) * stride]; }
    operator View1<const T>() const
        requires(!std::is_const_v<T>)
    {
        return {p, stride};
    }
};

template <class T>
View1<T> view(Array1<T>& x) { return {x.data()}; }
template <class T>
View1<const T> view(const Array1<T>& x) { return {x.data()}; }
template <class T>
View1<T> view(Array2<T>& x, std::size_t j) { return {x.column(j)}; }
template <class T>
View1<const T> view(const Array2<T>& x, std::size_t j) { return {x.column(j)}; }
