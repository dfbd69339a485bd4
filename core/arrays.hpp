#pragma once
#include <cstddef>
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
