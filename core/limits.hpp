#pragma once

// Fixed maxima of one program build. Every array of the run state has its
// full size from these; messages print the limits of the program that runs.
struct ModelLimits {
    int MAXSEG;
    int MAXREACH;
    int MAXSOLUTE;
    int MAXPRINT;
    int MAXBOUND;
    int MAXFLOWLOC;
    int MAXOBS;  // 0 for tavo (no observations)
};

inline constexpr ModelLimits TAVO_LIMITS{50000, 1000, 3, 1000, 20000, 1000, 0};
inline constexpr ModelLimits TAVOFIT_LIMITS{50000, 1000, 1, 1000, 20000, 1000, 20000};
