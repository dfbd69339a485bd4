// The estimation settings file: how observation weights are revised, the
// control values of the engine, and which parameters are estimated.
#include "settings.hpp"

#include <string>

#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"
#include "input/record.hpp"

using fortio::Layout;

namespace {

// Column headings of the ten parameters, row 1 and row 2.
constexpr std::array<const char*, 2 * NPARMAX> parlbl{
    "Dispersion", "  X-sect. ", " Storage  ", " Storage  ", "M. Channel",
    " S. Zone  ", "Accessible", " Distrib. ", "M. Channel", " S. Zone  ",
    "  Coeff.  ", "   Area   ", "Zone Area ", "   Rate   ", "Decay Rate",
    "Decay Rate", " Sediment ", "  Coeff.  ", "Sorp. Rate", "Sorp. Rate"};

// Reads one record of the settings file and returns the integer in its first five columns. The
// caller's `line` is handed to next_record as its buffer, and the layout is static so that it is
// built once, on the first call.
int read_int(RunState& rs, std::string& line, const char* name) {
    static const Layout L("(I5)");
    return next_record(rs.units.settings, line, L).integer(name);
}

// The same for a real in the first 13 columns. With F13.0 Fortran assumes no decimal digits when
// the field has no point, so "25" stands for 25.0.
double read_real(RunState& rs, std::string& line, const char* name) {
    static const Layout L("(F13.0)");
    return next_record(rs.units.settings, line, L).real(name);
}

// Lets 0 and 1 pass and hands the message to fatal_input for anything else, such as 2 or -1.
void check_iweight(RunState& rs, int IWEIGHT) {
    static const Layout L(
        "(//,2X,'Error: The Weight Revision Option must equal 0 ','or 1.',//,2X,"
        "'Weight Revision Option specified ','(IWEIGHT) : ',I5,//)");
    if (IWEIGHT != 0 && IWEIGHT != 1) fatal_input(rs, fortio::format(L, IWEIGHT));
}

// The layout holds ten fixed rows, each taking a status and a scale, so the argument list must
// keep the order of the rows. The leading 1P stays in force for every E13.5 after it: a scale of
// 0.5 prints as 5.00000E-01.
void write_table(RunState& rs, const Settings& set, const std::array<std::string, NPARMAX>& status) {
    static const Layout L(
        "(1P,//,10X,'Model Parameters',//,10X,'Parameter',32X,'Status',13X,'SCALE',/,10X,68('-'),/,"
        "10X,'Dispersion Coefficient',19X,A9,5X,E13.5,/,"
        "10X,'Main Channel Cross-Sectional Area',8X,A9,5X,E13.5,/,"
        "10X,'Storage Zone Area',24X,A9,5X,E13.5,/,"
        "10X,'Storage Zone Exchange Coefficient',8X,A9,5X,E13.5,/,"
        "10X,'Main Channel First-Order Decay Rate',6X,A9,5X,E13.5,/,"
        "10X,'Storage Zone First-Order Decay Rate',6X,A9,5X,E13.5,/,"
        "10X,'Accessible Sediment/Volume Water',9X,A9,5X,E13.5,/,"
        "10X,'Distribution Coefficient',17X,A9,5X,E13.5,/,"
        "10X,'Main Channel Sorption Rate Coefficient',3X,A9,5X,E13.5,/,"
        "10X,'Storage Zone Sorption Rate Coefficient',3X,A9,5X,E13.5)");
    const auto& s = set.SCALE;
    fortio::write(rs.units.echo, L, status[0], s[0], status[1], s[1], status[2], s[2], status[3],
                  s[3], status[4], s[4], status[5], s[5], status[6], s[6], status[7], s[7],
                  status[8], s[8], status[9], s[9]);
}

}  // namespace

// The order of the reads is the format of the file: seven records with one value each, then NPAR
// records with a flag and a scale. Moving a read would assign the values of all records between to
// the wrong settings.
void starinit(RunState& rs, Settings& set, int NPAR) {
    static const Layout heading("(//,10X,'STARPAC Input Parameters',/,10X,24('-'))");
    static const Layout iweight_echo("(10X,'Weight Revision Option                 :   ',I5)");
    static const Layout ivaprx_echo("(10X,'Variance/Covariance Option, IVAPRX     :   ',I5)");
    static const Layout mit_echo("(10X,'Maximum Number of Iterations, MIT      :   ',I5)");
    static const Layout nprt_echo("(10X,'STARPAC Print Option, NPRT             :   ',I5)");
    static const Layout delta_echo("(10X,'Maximum Scaled Change, DELTA           : ',1PE13.5)");
    static const Layout stopp_echo("(10X,'Convergence Test Stopping Value, STOPP : ',1PE13.5)");
    static const Layout stopss_echo("(10X,'Convergence Test Stopping Value, STOPSS: ',1PE13.5)");
    static const Layout fixed_in("(I5,F13.0)");
    std::ostream& echo = rs.units.echo;
    std::string line;

    fortio::write(echo, heading);
    set.IWEIGHT = read_int(rs, line, "Weight Revision Option {IWEIGHT}");
    fortio::write(echo, iweight_echo, set.IWEIGHT);
    // Checked after the echo, so that the echo file already shows the value that is rejected.
    check_iweight(rs, set.IWEIGHT);
    set.IVAPRX = read_int(rs, line, "Variance/Covariance Option {IVAPRX}");
    fortio::write(echo, ivaprx_echo, set.IVAPRX);
    set.MIT = read_int(rs, line, "Maximum Number of Iterations {MIT}");
    fortio::write(echo, mit_echo, set.MIT);
    set.NPRT = read_int(rs, line, "STARPAC Print Option {NPRT}");
    fortio::write(echo, nprt_echo, set.NPRT);
    set.DELTA = read_real(rs, line, "Maximum Scaled Change {DELTA}");
    fortio::write(echo, delta_echo, set.DELTA);
    set.STOPP = read_real(rs, line, "Convergence Test Stopping Value {STOPP}");
    fortio::write(echo, stopp_echo, set.STOPP);
    set.STOPSS = read_real(rs, line, "Convergence Test Stopping Value {STOPSS}");
    fortio::write(echo, stopss_echo, set.STOPSS);

    std::array<std::string, NPARMAX> status;
    // The count and both heading rows are cleared first, so that nothing from an earlier use of
    // `set` remains behind the last estimated parameter.
    set.NPARE = 0;
    for (auto& row : set.labels) row.fill("");
    for (int i = 1; i <= NPAR; ++i) {
        // One record gives both values: the flag in columns 1 to 5 and the scale in columns 6 to
        // 18. The scale is read for a fixed parameter too, since the table prints it.
        fortio::FieldReader fields = next_record(rs.units.settings, line, fixed_in);
        const std::string name = "parameter " + std::to_string(i) + ", ";
        set.IFIXED[i - 1] = fields.integer(name + "fixed or estimated {IFIXED}");
        set.SCALE[i - 1] = fields.real(name + "scale {SCALE}");
        // Zero means estimated; any other integer means fixed.
        if (set.IFIXED[i - 1] == 0) {
            status[i - 1] = "Estimated";
            // NPARE is both the count so far and the next free column, so the headings are packed
            // without gaps. With parameters 1 and 3 estimated, parameter 3 goes to column 1 with
            // "Storage" from parlbl[2] over "Zone Area" from parlbl[12].
            set.labels[0][set.NPARE] = parlbl[i - 1];
            set.labels[1][set.NPARE] = parlbl[NPARMAX + i - 1];
            ++set.NPARE;
        } else {
            // Padded to nine characters, the width of "Estimated" and of the A9 field, so that the
            // column stays aligned on the left.
            status[i - 1] = "Fixed    ";
        }
    }
    write_table(rs, set, status);
}
