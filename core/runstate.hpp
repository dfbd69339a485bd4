#pragma once
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arrays.hpp"
#include "fortio/read.hpp"
#include "limits.hpp"
#include "output/outfile.hpp"
#include "warnings.hpp"
#include "streams.hpp"

namespace plain {
struct Terms;
}

// The run state in named parts. Each part is a plain struct; RunState
// inherits them all, so that every member is reached by its own name
// (rs.deltax, rs.conc(i, j)) and a routine that needs one part can take just
// that part (const Grid&). "Written by" names the routines that change a
// part; every other routine only reads it. L and M are the user's units of
// length and mass; clock times and steps are in hours, rates per second.

// The kind of run, chosen by settype from the options and the time step.
enum class RunType { SteadyState, Conservative, Reactive };

// The upstream boundary option IBOUND, by the number the parameter file gives:
// concentrations held until the next begin time, mass fluxes [mass/s] held
// so, or concentrations interpolated in time between the begin times.
enum class BoundaryOption { Concentration = 1, Flux = 2, Interpolated = 3 };
// Whether the boundary conditions hold from one begin time to the next
// (options 1 and 2), not interpolated.
inline bool stepwise(BoundaryOption o) { return o != BoundaryOption::Interpolated; }

// The time of a change that never comes [hr]: behind the last boundary
// condition, and the flow change of steady flow.
inline constexpr double NEVER_TIME = 9.99e101;
// A change is due once the clock has passed its time by more than this [hr];
// a flow and a boundary change closer than it are one change.
inline constexpr double CHANGE_TOLERANCE = 1e-7;

// The kind of the next scheduled change, chosen by setstop.
enum class Change { QChange, BCondition, Both };

// The 12-character words for them: "Steady-State", "Conservative",
// "Reactive    "; "QChange     ", "BCondition  ", "Both        ".
const char* to_text(RunType type);
const char* to_text(Change change);

// An input file of the run: the stream, the name it was opened by (for
// messages) and the number of the last line read from it.
struct InputFile {
    InputStream stream;
    std::string name;
    long lineno = 0;
    // every value read from the file is appended here when it is set (Units)
    std::vector<fortio::ReadValue>* kept = nullptr;
};

// The unit table: the run's open files by role.
// Written by ldainit, openin, openfile, openfile2 and closef; the line
// numbers by getline.
struct Units {
    bool fit = false;  // the table is tavofit's (set by ldainit)
    InputFile control;   // control.inp
    InputFile param;     // parameter file
    InputFile flow;      // flow file
    InputFile data;      // observed data file (tavofit)
    InputFile settings;  // estimation settings file (tavofit)
    OutStream echo;  // echo.out
    std::vector<OutStream> out;      // output file of each solute
    std::vector<OutStream> sorbout;  // sorbed-concentration file of each solute
    std::vector<std::string> outname;    // name of each solute's output file
    std::vector<std::string> sorbname;   // name of each sorbed-concentration file
    // the names of the solute and then the sorbed files as read from the
    // control file (40 columns), once read (readnames2)
    std::vector<std::string> outnames40;
    OutStream estimates;  // parameter estimates file (tavofit)
    OutStream report;     // engine report file (tavofit)

    // The programs work in the current directory on disk. A caller that runs
    // a study in-process (the Python package) may instead name the directory
    // the input names are relative to (dir), hand over the input files'
    // texts by name (texts, then only they are read), keep every file the
    // run writes in memory (in_memory: no file is created, and the names
    // are checked against each other by name only), and collect every value
    // the readers read (InputFile::kept). Such a caller that wants only the
    // numbers of the records (RunState::kept) may have the files in memory
    // keep nothing (keep_written false): nothing is then formatted for them.
    std::filesystem::path dir;
    std::map<std::string, std::string> texts;
    bool memory_inputs = false;
    bool in_memory = false;
    bool keep_written = true;

    // The path of the input file `name` of the run.
    std::filesystem::path path(const std::string& name) const {
        return dir.empty() ? std::filesystem::path(name) : dir / name;
    }
    // Creates the output file `name` on `file`, or its copy in memory; false
    // (errno set) when it cannot.
    bool create(OutStream& file, const std::string& name) const {
        if (!in_memory) return file.open(name);
        file.open_memory(name);
        if (!keep_written) file.keep_nothing();
        return true;
    }
};

// The segments and where they lie.
// Written by input1 (XSTART), input2 and distance (dist).
struct Grid {
    double XSTART = 0;        // distance at the upstream end of segment 1 [L]
    int NREACH = 0;           // number of reaches
    int NSEG = 0;             // number of segments
    std::vector<int> endseg;  // endseg[0] = 0, endseg[j] = last segment of reach j
    Array1<double> deltax;    // segment length [L]
    Array1<double> dist;      // distance of the segment centre [L]
};

// The physical parameters of the reaches, held on each of their segments.
// Written by input2; by tavofit's setup while it fits a reach.
struct Reaches {
    Array1<double> disp;   // dispersion coefficient [L^2/s]
    Array1<double> area2;  // storage-zone cross-sectional area [L^2]
    Array1<double> alpha;  // storage exchange coefficient [/s]
};

// The solutes and their decay and sorption, per segment and solute.
// Written by init (cleared), input3, input4, input5; by tavofit's setup.
struct Solutes {
    int NSOLUTE = 0;         // number of solutes
    int IDECAY = 0;          // decay option: 1 reads decay coefficients
    int ISORB = 0;           // sorption option: 1 reads sorption parameters
    Array2<double> lambda;   // main-channel decay coefficient [/s]
    Array2<double> lambda2;  // storage-zone decay coefficient [/s]
    Array2<double> lamhat;   // main-channel sorption rate coefficient [/s]
    Array2<double> lamhat2;  // storage-zone sorption rate coefficient [/s]
    Array2<double> rholam;   // rho x lamhat [M/L^3-s]
    Array2<double> kd;       // partition coefficient [L^3/M]
    Array2<double> csback;   // storage-zone background concentration [M/L^3]
};

// The flow: the values at the flow locations as read, and on the segments.
// Written by inputq, qsteady, qunsteady, readq, qweights, qainit, flowinit,
// and qchange (through readq and qainit) during a run; by tavofit's setup
// (area) and setup2 (the flow sets again, for each model run).
struct Flow {
    double QSTEP = 0;         // flow interval [hr]; 0 for steady flow
    double QSTART = 0;        // flow at the upstream boundary [L^3/s]
    int NFLOW = 0;            // number of flow locations (unsteady flow)
    Array1<double> q;         // flow of each segment [L^3/s]
    Array1<double> area;      // main-channel cross-sectional area [L^2]
    Array1<double> qlatin;    // lateral inflow [L^3/s-L]
    Array1<double> qlatout;   // lateral outflow [L^3/s-L]
    Array1<double> qwt;       // weight of the flow location below the segment centre
    Array1<double> usdist;    // distance from the flow location above, in segment lengths
    Array1<double> dsdist;    // distance to the flow location below, in segment lengths
    Array1<int> qindex;       // flow location below the segment
    Array2<double> clatin;    // lateral inflow concentration of each solute [M/L^3]
    Array1<double> flowloc;   // distance of each flow location [L] (NFLOW + 1)
    Array1<double> qloc;      // flow at each flow location [L^3/s] (NFLOW + 1)
    Array1<double> arealoc;   // main-channel area at each flow location [L^2] (NFLOW + 1)
    Array1<double> qlatloc;   // lateral inflow at the flow locations (NFLOW + 1)
    Array2<double> clatloc;   // its concentration per solute ((NFLOW + 1) x NSOLUTE)
};

// The boundary conditions: upstream as read and in force, downstream as given.
// Written by input1 (DSBOUND), input7, preproc (sentinel time, JBOUND),
// qchange (flux conditions), bcchange, conser and react (uscurrent); by
// tavofit's setup3, which restarts the conditions for each model run.
struct Boundary {
    double DSBOUND = 0;         // downstream boundary condition [M/L^2-s]
    int NBOUND = 0;             // number of upstream boundary conditions
    BoundaryOption IBOUND = BoundaryOption::Concentration;  // IBOUND, as read
    int JBOUND = 0;             // upstream boundary condition in force
    Array1<double> ustime;      // begin time of each condition [hr] (NBOUND + 1, sentinel last)
    Array2<double> usbc;        // the conditions as read [M/L^3 or M/s] (NBOUND x NSOLUTE)
    Array2<double> usconc;      // the conditions as concentrations [M/L^3]
    Array1<double> uscurrent;   // upstream concentration in force [M/L^3] (NSOLUTE)
};

// The clock, the run type and the schedule of the changes.
// Written by input1 (the times and NSTEP), the drivers (RUNTYPE, from
// settype), preproc (DTINV, first change times), setstop, qchange and
// bcchange (next times), dynamic (TIME); by tavofit's setup3 (first change
// times).
struct Schedule {
    double TSTEP = 0;       // integration time step [hr]; below 1e-10 a steady-state run
    double TSTART = 0;      // starting time [hr]
    double TFINAL = 0;      // ending time [hr]
    double TIME = 0;        // model clock [hr]
    int NSTEP = 0;          // integration steps per print interval, at least 1
    // Reactive until settype has run: the general case, with every term.
    RunType RUNTYPE = RunType::Reactive;
    // The kind of the change due at TNEXT; meaningful once setstop has run.
    Change NEXTCHANGE = Change::Both;
    double TNEXT = 0;       // time of the next scheduled change [hr]
    double TQNEXT = 0;      // time of the next flow change [hr]
    double TBCNEXT = 0;     // time of the next boundary change [hr]
    double DTINV = 0;       // 1 / time step [/s]
};

// The grid factors and the coefficients of the difference equations with
// their factorisation. Written by preproc1 (dface, h*), preproc2 (reaction
// factors), preproc3 and decomp (the rest; the factors and the step's terms
// are in StepTerms::records), at set-up and every flow change; by tavofit's
// setup (dface) and setup3 (preproc2, preproc3).
struct Coefficients {
    Array1<double> dface;   // dispersion at the downstream face of the segment [L^2/s]
    Array1<double> aface;   // main-channel area at the downstream face [L^2]
    Array1<double> hplusf;  // deltax(i) + deltax(i+1) [L]
    Array1<double> hplusb;  // deltax(i) + deltax(i-1) [L]
    Array1<double> hmultf;  // deltax(i) x hplusf(i) [L^2]
    Array1<double> hmultb;  // deltax(i) x hplusb(i) [L^2]
    Array1<double> hdiv;    // deltax(i) / hplusf(i)
    Array1<double> hdivf;   // deltax(i+1) / hplusf(i)
    Array1<double> hadv;    // advection weight of the centred difference [/L]
    Array1<double> gamma;   // storage exchange factor area x alpha / (DTINV x area2)
    Array1<double> a;       // sub-diagonal of the main-channel equations [/s]
    Array1<double> c;       // super-diagonal of the main-channel equations [/s]
    Array2<double> bterms;  // transport, sorption and decay part of the diagonal [/s]
    Array2<double> lam2dt;  // lambda2 / DTINV
    Array2<double> lhatdt;  // lamhat / DTINV
    Array2<double> lhat2dt; // lamhat2 / DTINV
    Array2<double> sgroup;  // rholam / (2 + lhatdt)
    Array2<double> sgroup2; // lhat2dt x csback
    // the last segment of the run of segments around segment i whose reaction
    // factors (kd, lambda and the four above, of every solute) equal its own,
    // bit for bit
    Array1<int> reactend;
};

// The time step's terms, combined once per change of the coefficients
// (solver/kernel/records.hpp gives their layout: per segment, the solutes side by
// side). Written by preproc2, preproc3 and saven.
struct StepTerms {
    // the step's records per segment, for each sweep and for the old level, the
    // solutes side by side (solver/kernel/records.hpp gives their layout), in one
    // huge-page block
    Array1<double> records;
    // the stretches of the stream along which the stretch terms stay the same
    // (solver/kernel/stretches.hpp): the first segment of each, then last + 1
    Array1<int> stretchfirst;
    int nstretch = 0;
    // every segment a stretch of its own, whose records leave the sorbed-phase
    // terms to records of their own, one for each run of equal reaction
    // factors (nsorbed of them)
    bool persegment = false;
    int nsorbed = 0;
    // the segments and solutes the records are sized for (size_solutes)
    int recordseg = 0, recordsolute = 0;
    double usweight = 0;        // upstream boundary weight of the first row, new level
    double usweightn = 0;       // the same at the old level
    double dsterms = 0;         // downstream boundary term of the last row, mean of both levels
};

// The previous time level: copies of the values the step starts from.
// Written by saven; levelsaved also by preproc3.
struct PreviousLevel {
    Array1<double> arean;    // area [L^2]
    Array1<double> qlatinn;  // qlatin [L^3/s-L]
    Array1<double> gamman;   // gamma
    Array2<double> clatinn;  // clatin [M/L^3]
    Array2<double> btermsn;  // bterms [/s]
    std::array<double, 2> qendn{};      // flow of the first and the last segment [L^3/s]
    std::array<double, 2> afaceendn{};  // face area of the first and the last segment [L^2]
    bool levelsaved = false;            // the previous level equals the current one
};

// The solution. Written by steady, through matrix and ssconc (the steady
// state and the initial condition), and by conser and react, through
// substit (each step).
struct Concentrations {
    Array2<double> conc;   // main-channel concentration [M/L^3]
    Array2<double> conc2;  // storage-zone concentration [M/L^3]
    Array2<double> sorb;   // sorbed concentration [M/M]
};

// The values of the records that output writes, for callers that want the
// numbers themselves (the Python package): per record its time, and per
// record and solute the values at the print locations, in the order written
// (storage zone with PRTOPT 2, sorbed with ISORB 1, else left empty).
struct KeptRecords {
    std::vector<double> time, main, storage, sorbed;
};

// What the output files hold and where the values are taken.
// Written by input1 (TITLE, PRTOPT, PSTEP), input6 and weights.
struct Output {
    KeptRecords* kept = nullptr;  // the records' values also go here when it is set
    std::string TITLE;     // title line of the parameter file
    int PRTOPT = 0;        // 1 main channel only, 2 main channel and storage zone
    double PSTEP = 0;      // requested print interval [hr]
    int NPRINT = 0;        // number of print locations
    int IOPT = 0;          // 1 interpolate between segment centres, 0 segment values
    Array1<double> prtloc; // effective print location [L]
    Array1<double> prtwt;  // interpolation weight towards the next segment centre
    Array1<int> prtseg;    // segment before each print location
};

// Work arrays that operations reuse from call to call, allocated once so
// that nothing is allocated inside the time loop. Each is written only by
// the routines that name it below, and holds nothing between their calls.
struct WorkArrays {
    // decomp
    Array1<double> b;        // diagonal of the main-channel equations [/s]
    // ssdiff / matrix: the steady-state system
    Array1<double> ss_aface;     // face area [L^2]
    Array1<double> ss_areadisp;  // dispersion x area at each face [L^4/s]
    Array1<double> ss_a;         // sub-diagonal
    Array1<double> ss_b;         // diagonal
    Array1<double> ss_c;         // super-diagonal
    Array1<double> ss_d;         // right-hand side
    Array1<double> ss_awork;     // elimination factors
    // conser / react
    Array1<double> d;        // right-hand side of one solute's equations (substit)
    Array1<double> g;        // the time step's forward sweep, the solutes side by side
    // output: the values at the print locations
    Array1<double> work1;     // main channel
    Array1<double> work2;     // storage zone
    Array1<double> worksorb;  // sorbed
    // flow-file line (readq, setup2), kept so that no flow change allocates
    std::string line = std::string(512, ' ');
};

// The counts of one study that size the arrays of its run state: segments,
// reaches, solutes, print locations, upstream boundary conditions and flow
// locations. Each lies within the program's limits, whose checks come first.
struct StudySize {
    int nseg = 0, nreach = 0, nsolute = 0, nprint = 0, nbound = 0, nflow = 0;
    // the largest study the limits allow
    static StudySize at_limits(const ModelLimits& lim) {
        return {lim.MAXSEG, lim.MAXREACH, lim.MAXSOLUTE, lim.MAXPRINT, lim.MAXBOUND, lim.MAXFLOWLOC};
    }
};

// Every scalar and array of one run. The arrays are sized to the study, never
// to the limits, so that a run costs what its study needs: the readers size
// each group as soon as its count is read and checked (the size_ routines
// below), each once per run; a study built in memory sizes them all at once.
struct RunState : Grid,
                  Reaches,
                  Solutes,
                  Flow,
                  Boundary,
                  Schedule,
                  Coefficients,
                  StepTerms,
                  PreviousLevel,
                  Concentrations,
                  Output {
    // no array sized yet: the readers size them as they read the counts
    explicit RunState(const ModelLimits& limits);
    // every array sized for `size`
    RunState(const ModelLimits& limits, const StudySize& size);
    ~RunState();

    ModelLimits lim;
    std::ostream* console = &std::cout;  // console reports (tests redirect it)
    bool progress = true;  // the progress line on a terminal (off in-process)
    // The flag the run polls for a request to stop (stop.hpp): the process's
    // own unless a caller of several runs gives each its own.
    const std::atomic<int>* stop = nullptr;
    Units units;
    Warnings warnings;  // told by the drivers on standard error, by --check in full
    WorkArrays work;
    // The coefficients of the plain step (solver/plain_step.hpp), where the
    // run takes that step in place of the fast one: in every run of a build
    // with TAVO_PLAIN_STEP, otherwise only where a test asks for it.
    std::unique_ptr<plain::Terms> plain;
};

// Each sizes one group of arrays for the count just read (zero-filled), and
// leaves the rest of the run state as it is.
// endseg, for nreach reaches
void size_reaches(RunState& rs, int nreach);
// every per-segment array (one solute or none), for nseg segments
void size_segments(RunState& rs, int nseg);
// every per-segment-and-solute array, the step's records, the output files
// of the solutes and uscurrent, for nseg segments and nsolute solutes
void size_solutes(RunState& rs, int nseg, int nsolute);
// the print locations and the values taken there
void size_print(RunState& rs, int nprint);
// the upstream boundary conditions (one more time, the sentinel)
void size_boundary(RunState& rs, int nbound, int nsolute);
// the values at the flow locations (one more for the lateral values)
void size_flow_locations(RunState& rs, int nflow, int nsolute);

// Makes `to` a copy of everything a model run of `from` reads and changes
// (every part, the work arrays, the limits), for a run beside it on another
// thread. The files stay `to`'s own: its flow file is opened by the name
// `from` opened it by when it is not open yet (a model run rewinds it).
void copy_model(RunState& to, const RunState& from);
