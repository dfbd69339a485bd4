#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Placed before a loop whose iterations are independent and whose arrays do
// not overlap, where the compiler cannot prove it: the loop may then compute
// several iterations side by side (vector instructions). Only for GCC, which
// builds the programs; clang, which builds the sanitizer and fuzz builds,
// would report each loop it leaves as it is.
#if defined(__GNUC__) && !defined(__clang__)
#define INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#else
#define INDEPENDENT_ITERATIONS
#endif

// Placed before a routine whose loops compute several rows side by side: on
// x86-64 Linux with GCC the routine is built twice, for the baseline and for
// AVX2 (four doubles to an instruction), and the loader takes the one the
// machine can run. Both give the same bits: each operation is rounded on its
// own either way, and nothing is contracted (-ffp-contract=off).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_VECTORS
#endif

// How a routine that writes whole lines of an array in order stores its
// values: `CachedStore` as usual; `StreamStore`, for arrays too large to stay
// in the caches, straight to memory (on x86-64), so that the lines are not
// first fetched only to be overwritten. After streaming, fence() orders the
// stores before what follows.
struct CachedStore {
    void operator()(double* p, double v) const { *p = v; }
    static void fence() {}
};
struct StreamStore {
#if defined(__x86_64__)
    void operator()(double* p, double v) const {
        long long bits;
        static_assert(sizeof bits == sizeof v);
        __builtin_memcpy(&bits, &v, sizeof v);
        _mm_stream_si64(reinterpret_cast<long long*>(p), bits);
    }
    static void fence() { _mm_sfence(); }
#else
    void operator()(double* p, double v) const { *p = v; }
    static void fence() {}
#endif
};

// Storage of an array. The time step sweeps through a dozen large arrays at
// once; with small pages their addresses outgrow the address-translation
// caches at the longest streams, so that those arrays may ask for huge pages
// (`huge`): their storage then lies in whole huge pages, marked for
// transparent huge pages where the system has them. Each such array starts at
// its own offset from the page boundary, so that the same element of
// different arrays never shares the low address bits (cache sets, and the
// store-to-load checks that compare only those bits). Elsewhere, and for
// arrays below a huge page, it is ordinary storage.
template <class T>
struct PageAllocator {
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    static constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
    static constexpr std::size_t LINE = 64;

    bool huge = false;
    // the array's place among the huge-page arrays of its owner, which sets
    // its offset; given by the owner, so that no allocator keeps a count of
    // its own and the layout does not depend on other threads' arrays
    unsigned slot = 0;

    PageAllocator() = default;
    explicit PageAllocator(bool huge_pages, unsigned slot_ = 0) : huge(huge_pages), slot(slot_) {}
    template <class U>
    PageAllocator(const PageAllocator<U>& o) : huge(o.huge), slot(o.slot) {}

    bool uses_huge_pages(std::size_t n) const { return huge && n * sizeof(T) >= HUGE_PAGE / 2; }
    T* allocate(std::size_t n) {
        if (!uses_huge_pages(n)) return static_cast<T*>(::operator new(n * sizeof(T)));
        // one line for the start of the block, then 9 lines more per slot
        const std::size_t offset = LINE * (1 + 9 * (slot % 7));
        const std::size_t bytes =
            (offset + n * sizeof(T) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        void* block = std::aligned_alloc(HUGE_PAGE, bytes);
        if (!block) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise(block, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the storage is as good
#endif
        char* p = static_cast<char*>(block) + offset;
        reinterpret_cast<void**>(p)[-1] = block;
        return reinterpret_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
        if (uses_huge_pages(n))
            std::free(reinterpret_cast<void**>(p)[-1]);
        else
            ::operator delete(p);
    }
    template <class U>
    bool operator==(const PageAllocator<U>& o) const { return huge == o.huge; }
};

// Whether an array asks for huge pages (see PageAllocator).
enum class Pages { normal, huge };

// Arrays indexed from 1 so that the difference equations read as written:
// a(i), c(i-1), conc(i, j). Storage is allocated once, at construction.
template <class T>
class Array1 {
public:
    Array1() = default;
    // `slot`: the array's place among its owner's huge-page arrays (PageAllocator)
    explicit Array1(std::size_t n, Pages pages = Pages::normal, unsigned slot = 0)
        : v_(n, T{}, PageAllocator<T>(pages == Pages::huge, slot)) {}
    T& operator()(std::size_t i) { return v_[i - 1]; }
    const T& operator()(std::size_t i) const { return v_[i - 1]; }
    std::size_t size() const { return v_.size(); }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    void fill(const T& x) { for (auto& e : v_) e = x; }

private:
    std::vector<T, PageAllocator<T>> v_;
};

// (row, column) array stored column after column, each column holding `ld`
// values: for (segment, solute) arrays one contiguous column per solute.
template <class T>
class Array2 {
public:
    Array2() = default;
    Array2(std::size_t ld, std::size_t ncol, Pages pages = Pages::normal, unsigned slot = 0)
        : ld_(ld), v_(ld * ncol, T{}, PageAllocator<T>(pages == Pages::huge, slot)) {}
    T& operator()(std::size_t i, std::size_t j) { return v_[(j - 1) * ld_ + (i - 1)]; }
    const T& operator()(std::size_t i, std::size_t j) const { return v_[(j - 1) * ld_ + (i - 1)]; }
    T* column(std::size_t j) { return v_.data() + (j - 1) * ld_; }
    const T* column(std::size_t j) const { return v_.data() + (j - 1) * ld_; }
    std::size_t ld() const { return ld_; }
    void fill(const T& x) { for (auto& e : v_) e = x; }

private:
    std::size_t ld_ = 0;
    std::vector<T, PageAllocator<T>> v_;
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
