#pragma once
// The stretches of the stream and their terms in the records: the writer
// that preproc3 and saven feed block by block (records.hpp gives the layout,
// blocks.hpp the blocks).
#include <cstdint>

#include "solver/kernel/blocks.hpp"

namespace blocks {

// Finds the stretches of the domain block by block, from the stretch terms of
// each block's rows, and writes each stretch's terms into its records: for
// the L solutes from j0 + 1 on, through `Store`. A row begins a stretch where
// one of its stretch terms differs, bit for bit, from the row's before. Every
// row does where the stretches are the segments: with more solutes than go
// side by side, and where a quarter of the first 64 rows would begin one
// (as under unsteady flow, whose areas change from segment to segment), so
// that the step need not go through stretches of a segment or two.
template <int L, bool Reactive, class Store>
class StretchWriter {
public:
    StretchWriter(RunState& rs, int j0)
        : rs_(rs), j0_(j0), per_segment_(stepterms::stretch_per_segment(rs)) {}
    // the rows i0..i1 (the next block), with their terms (in a block within
    // one run of equal reaction factors, the sorbed-phase ones in its first
    // row only, as fixed_terms leaves them)
    void rows(int i0, int i1, const OldBlock* const (&ob)[L], const FixedBlock* const (&fb)[L]);
    // after the last block: the stretches of the domain 1..last
    void finish(int last) {
        rs_.nstretch = n_;
        rs_.stretchfirst(n_ + 1) = last + 1;
        rs_.persegment = per_segment_;
        rs_.nsorbed = q_;
    }

private:
    static constexpr int FS = stepterms::fwdstretchlen(Reactive, 1);
    static constexpr int BS = stepterms::bwdstretchlen(Reactive, 1);
    static constexpr int NT = (FS + BS) * L;  // the terms of a row
    static constexpr int SAMPLE = 64;         // the first rows, which tell
    // the bits of a double, read in place
    typedef std::uint64_t __attribute__((may_alias)) Bits;

    // The block at hand: its rows i0..i0+n-1, whether they lie within one
    // run of equal reaction factors, its arrays, and the writer's table x of
    // them (term t of solute j: forward ones at t·L + j, then the backward
    // ones at (FS + t)·L + j), in the order of the records' terms; the
    // first stretch records of the solutes from j0 + 1 on and their lengths.
    struct Block {
        int i0, n;
        bool uniform;
        const OldBlock* const* ob;
        const FixedBlock* const* fb;
        const double* x[NT];
        double *fwdst, *bwdst, *fwdsorb, *bwdsorb;
        int fsl, bsl;
    };
    // whether term t of the table is a sorbed-phase one
    static constexpr bool sorbed(int t) {
        using stepterms::Layout;
        if (!Reactive) return false;
        return t < FS * L ? Layout::sorbed(static_cast<stepterms::FwdStretch>(t / L))
                          : Layout::sorbed(static_cast<stepterms::BwdStretch>((t - FS * L) / L));
    }
    static void table(Block& b);
    // change[k] != 0 where row k of the block differs from the row before,
    // for the rows k0..k1-1
    void mark(const Block& b, int k0, int k1, Bits* change) const;
    // the rows that begin a stretch: where a quarter of the first SAMPLE rows
    // of the domain would, every row does (per_segment_)
    void find_changes(const Block& b, Bits* change);
    // the terms of row k into the records of stretch r; where every row is a
    // stretch, those of the sorbed phase into the sorbed records of run q
    void write(const Block& b, int k, int r) const;
    void write_sorbed(const Block& b, int k, int q) const;

    RunState& rs_;
    const int j0_;
    bool per_segment_;  // every row a stretch
    int n_ = 0;          // the stretches so far
    int q_ = 0;          // the sorbed records so far (every row a stretch)
    double before_[NT];  // the terms of the row before the block
};
}  // namespace blocks
