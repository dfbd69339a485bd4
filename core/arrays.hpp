#pragma once
#include <cstddef>
#include <type_traits>
#include <vector>

// Arrays indexed from 1 so that the difference equations read as written:
// a(i), c(i-1), conc(i, j). Storage is allocated once, at construction.
template <class T>
class Array1 {
public:
    Array1() = default;
    explicit Array1(std::size_t n) : v_(n, T{}) {}
    T& operator()(std::size_t i) { return v_[i - 1]; }
    const T& operator()(std::size_t i) const { return v_[i - 1]; }
    std::size_t size() const { return v_.size(); }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    void fill(const T& x) { for (auto& e : v_) e = x; }

private:
    std::vector<T> v_;
};

// (row, column) array stored column after column, each column holding `ld`
// values: for (segment, solute) arrays one contiguous column per solute.
template <class T>
class Array2 {
public:
    Array2() = default;
    Array2(std::size_t ld, std::size_t ncol) : ld_(ld), v_(ld * ncol, T{}) {}
    T& operator()(std::size_t i, std::size_t j) { return v_[(j - 1) * ld_ + (i - 1)]; }
    const T& operator()(std::size_t i, std::size_t j) const { return v_[(j - 1) * ld_ + (i - 1)]; }
    T* column(std::size_t j) { return v_.data() + (j - 1) * ld_; }
    const T* column(std::size_t j) const { return v_.data() + (j - 1) * ld_; }
    std::size_t ld() const { return ld_; }
    void fill(const T& x) { for (auto& e : v_) e = x; }

private:
    std::size_t ld_ = 0;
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
