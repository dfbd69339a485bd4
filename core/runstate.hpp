#pragma once
#include <array>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "arrays.hpp"
#include "limits.hpp"

// An input file of the run: the stream, the name it was opened by (for
// messages) and the number of the last line read from it.
struct InputFile {
    std::ifstream stream;
    std::string name;
    long lineno = 0;
};

// The unit table: the run's open files by role. Handles are the fixed numbers
// users never see; they are kept for the engine report binding of tavofit.
struct Units {
    // handle numbers by slot (1..10), filled by ldainit
    std::array<int, 11> handle{};
    InputFile control;   // control.inp
    InputFile param;     // parameter file
    InputFile flow;      // flow file
    InputFile data;      // observed data file (tavofit)
    InputFile settings;  // estimation settings file (tavofit)
    std::ofstream echo;  // echo.out
    std::vector<std::ofstream> out;      // output file of each solute
    std::vector<std::ofstream> sorbout;  // sorbed-concentration file of each solute
    std::vector<std::string> outname, sorbname;
    std::ofstream estimates;  // parameter estimates file (tavofit)
    std::ofstream report;     // engine report file (tavofit)
};

// Work arrays that operations reuse from call to call, allocated once so
// that nothing is allocated inside the time loop.
struct WorkArrays {
    // decomp's diagonal
    Array1<double> b;
    // ssdiff / matrix
    Array1<double> ss_aface, ss_areadisp, ss_a, ss_b, ss_c, ss_d, ss_awork;
    // substit: the right-hand side
    Array1<double> d;
    // the time step: the forward sweep's g(i) for the solutes side by side
    Array1<double> g;
    // output: main-channel, storage-zone and sorbed values at the print locations
    Array1<double> work1, work2, worksorb;
};

// Every scalar and array of one run. Members keep the system's names.
struct RunState {
    explicit RunState(const ModelLimits& limits);

    ModelLimits lim;
    std::ostream* console = &std::cout;  // console reports (tests redirect it)
    Units units;

    // --- simulation control (input1)
    std::string TITLE;
    int PRTOPT = 0;
    double PSTEP = 0, TSTEP = 0, TSTART = 0, TFINAL = 0, TIME = 0;
    int NSTEP = 0;
    double XSTART = 0, DSBOUND = 0;

    // --- reaches and segments (input2)
    int NREACH = 0, NSEG = 0;
    std::vector<int> endseg;  // endseg[0] = 0, endseg[j] = last segment of reach j
    Array1<double> deltax, disp, area2, alpha;

    // --- solutes (input3..input5)
    int NSOLUTE = 0, IDECAY = 0, ISORB = 0;
    Array2<double> lambda, lambda2, lamhat, lamhat2, rholam, kd, csback;

    // --- print locations (input6)
    int NPRINT = 0, IOPT = 0;
    Array1<double> dist;                // segment-centre distances
    Array1<double> prtloc, prtwt;
    Array1<int> prtseg;

    // --- flow (inputq, flowinit, qweights, qainit)
    double QSTEP = 0, QSTART = 0;
    int NFLOW = 0;
    Array1<double> q, area, qlatin, qlatout, qwt, usdist, dsdist;
    Array1<int> qindex;
    Array2<double> clatin;
    Array1<double> flowloc, qloc, arealoc;  // MAXFLOWLOC
    Array1<double> qlatloc;                 // MAXFLOWLOC + 1
    Array2<double> clatloc;                 // (MAXFLOWLOC + 1) x MAXSOLUTE

    // --- upstream boundary (input7)
    int NBOUND = 0, IBOUND = 0;
    Array1<double> ustime;          // MAXBOUND + 1
    Array2<double> usbc, usconc;    // MAXBOUND x MAXSOLUTE
    Array1<double> uscurrent;       // MAXSOLUTE

    // --- run type and change schedule (settype, preproc, setstop, update)
    std::string RUNTYPE;     // "Steady-State", "Conservative" or "Reactive"
    int JBOUND = 0;
    std::string NEXTCHANGE;  // "QChange     ", "BCondition  " or "Both        "
    double TNEXT = 0, TQNEXT = 0, TBCNEXT = 0;
    double DTINV = 0;

    // --- grid factors and coefficients (preproc1..3, decomp)
    // (bn, tgroup, igroup and the factors live in the step's records below)
    Array1<double> dface, aface, hplusf, hplusb, hmultf, hmultb, hdiv, hdivf, hadv, gamma, a, c;
    Array2<double> bterms, lam2dt, lhatdt, lhat2dt, sgroup, sgroup2;

    // --- previous time level (saven; an and cn in the step's forward records)
    Array1<double> arean, qlatinn, gamman;
    Array2<double> clatinn, btermsn;
    std::array<double, 2> qendn{}, afaceendn{};

    // --- the time step's terms, combined once per change of the coefficients
    // (solver/terms.hpp gives their layout: per segment one record for each
    // sweep, the solutes side by side; the forward sweep's records first)
    Array1<double> records;
    Array2<double> rtwoplus;    // 1/twoplus, for the saved level
    Array1<double> qlatinarea;  // qlatin/area, likewise
    double usweight = 0, usweightn = 0;  // upstream boundary row, new and old level
    double dsterms = 0;                  // downstream boundary row, mean of both levels
    bool levelsaved = false;             // saven has run since the last preproc3

    // --- concentrations
    Array2<double> conc, conc2, sorb;

    WorkArrays work;
};
