#include "reports.hpp"

#include <iostream>
#include <stdexcept>

#include "fortio/write.hpp"
#include "runstate.hpp"

namespace {

using fortio::Layout;

// The notice that error and error3 write in free form: one blank, then the text.
constexpr std::string_view NOTICE = "  **** Fatal Input Error, See file echo.out ****";

// The layout of `code` among the layouts of `reporter`, numbered from 1.
template <std::size_t N>
const Layout& by_code(const Layout* const (&layouts)[N], int code, const char* reporter) {
    if (code < 1 || code > static_cast<int>(N))
        throw std::logic_error(std::string(reporter) + ": no report of code " + std::to_string(code));
    return *layouts[code - 1];
}

// A count above its limit, by code.
const Layout& error_layout(CountCode count) {
    static const Layout code1(
        "(//,2X,'Error: The number of reaches specified exceeds the maximum.',//,2X,'Decrease "
        "the number of reaches or increase the maximum.',/,2X,'To increase the allowable number "
        "of reaches, change MAXREACH',/,2X,'and recompile.',//,10X,'Number of Reaches Specified "
        "      : ',I5,/,10X,'Maximum number allowed (MAXREACH) : ',I5,//)");
    static const Layout code2(
        "(//,2X,'Error: The total number of segments exceeds the maximum.',//,2X,'Decrease the "
        "number of segments or increase the maximum.  To',/,2X,'increase the allowable number of "
        "segments, change MAXSEG ','and recompile.',//,10X,'Number of Segments Specified    : "
        "',I5,/,10X,'Maximum number allowed (MAXSEG) : ',I5,//)");
    static const Layout code3(
        "(//,2X,'Error: The number of print locations specified exceeds the ','maximum.',//,2X,"
        "'Decrease the number of print locations or increase the maximum',/,2X,'To increase the "
        "allowable number of print locations, change',/,2X,'MAXPRINT and recompile.',//,10X,"
        "'Number of Print Locations Specified : ',I5,/,10X,'Maximum number allowed (MAXPRINT)   "
        ": ',I5,//)");
    static const Layout code4(
        "(//,2X,'Error: The number of solutes specified exceeds the ','maximum.',//,2X,'Decrease "
        "the number of solutes or increase the maximum.',/,2X,'To increase the allowable number "
        "of solutes, change',/,2X,'MAXSOLUTE and recompile.',//,10X,'Number of Solutes "
        "Specified        : ',I5,/,10X,'Maximum number allowed (MAXSOLUTE) : ',I5,//)");
    static const Layout code5(
        "(//,2X,'Error: The number of upstream boundary conditions specified',/,9X,'exceeds the "
        "maximum.',//,2X,'Decrease the number of boundary conditions or increase the',/,2X,"
        "'maximum.  To increase the allowable number of conditions,',/,2X,'change MAXBOUND and "
        "recompile.',//,10X,'Number of Conditions Specified  : ',I5,/,10X,'Maximum number "
        "allowed (MAXBOUND) : ',I5,//)");
    static const Layout code6(
        "(//,2X,'Error: The number of flow locations specified exceeds the ','maximum.',//,2X,"
        "'Decrease the number of flow locations or increase the maximum.',/,2X,'To increase the "
        "allowable number of flow locations, change',/,2X,'MAXFLOWLOC and recompile.',//,10X,"
        "'Number of Flow Locations Specified  : ',I5,/,10X,'Maximum number allowed (MAXFLOWLOC) "
        ": ',I5,//)");
    static const Layout* const layouts[] = {&code1, &code2, &code3, &code4, &code5, &code6};
    return by_code(layouts, static_cast<int>(count), "error");
}

// A value or an ordering of values that cannot be used, by code.
const Layout& error2_layout(ValueCode value) {
    static const Layout code1(
        "(//,2X,'Error: The storage area specified must be greater than zero.',//,2X,'Storage "
        "Area Specified: ',1PE16.8,//)");
    static const Layout code2(
        "(//,2X,'Error:',//,2X,'The print location specified exceeds the length of the "
        "stream.',//,2X,'Print Location Specified  : ',1PE16.8,/,2X,'End of Stream             "
        ": ',1PE16.8,//)");
    static const Layout code3(
        "(//,2X,'Error:',//,2X,'The flow locations must be entered in ascending order.',//,2X,"
        "'Flow Location J-1 {FLOWLOC(J-1)}  : ',1PE16.8,/,2X,'Flow Location J   {FLOWLOC(J)}    "
        ": ',1PE16.8,//)");
    static const Layout code4(
        "(//,2X,'Error:',//,2X,'The first flow location must be equal to the distance at',/,2X,"
        "'the upstream boundary.',//,2X,'First Flow Location {FLOWLOC(1)}            : ',"
        "1PE16.8,/,2X,'Distance at the Upstream Boundary {XSTART}  : ',1PE16.8,//)");
    static const Layout code5(
        "(//,2X,'Error:',//,2X,'The last flow location must be at (or below) the ','downstream "
        "boundary.',//,2X,'Last Flow Location {FLOWLOC()}       : ',1PE16.8,/,2X,'Distance at "
        "the Downstream Boundary  : ',1PE16.8,//)");
    static const Layout code6(
        "(//,2X,'Error:',//,2X,'For IBOUND=3, the time of the last boundary condition ',/,2X,"
        "'must be greater than or equal to the simulation end time.',//,2X,'Time of Last "
        "Boundary Condition {USTIME(NBOUND)} : ',1PE16.8,/,2X,'Simulation End Time {TFINAL}      "
        "               : ',1PE16.8,//)");
    static const Layout* const layouts[] = {&code1, &code2, &code3, &code4, &code5, &code6};
    return by_code(layouts, static_cast<int>(value), "error2");
}

// An option code outside its allowed set, by code.
const Layout& error3_layout(OptionCode option) {
    static const Layout code1(
        "(//,2X,'Error: The Print Option must equal 1 or 2.',//,2X,'Print Option specified "
        "(PRTOPT) : ',I5,//)");
    static const Layout code2(
        "(//,2X,'Error: The Interpolation Option must equal 0 or 1.',//,2X,'Interpolation "
        "Option specified (IOPT) : ',I5,//)");
    static const Layout code3(
        "(//,2X,'Error: The Boundary Condition Option must equal 1,',' 2 or 3.',//,2X,'Boundary "
        "Condition Option specified ','(IBOUND) : ',I5,//)");
    static const Layout code4(
        "(//,2X,'Error: The Decay Option must equal 0 or 1.',//,2X,'Decay Option specified "
        "(IDECAY) : ',I5,//)");
    static const Layout code5(
        "(//,2X,'Error: The Sorption Option must equal 0 or 1.',//,2X,'Sorption Option "
        "specified (ISORB) : ',I5,//)");
    static const Layout* const layouts[] = {&code1, &code2, &code3, &code4, &code5};
    return by_code(layouts, static_cast<int>(option), "error3");
}

// The message to the console and to echo.out, in that order.
void write_message(RunState& rs, std::string_view message) {
    *rs.console << message;
    rs.units.echo << message << std::flush;
}

// The notice of error and error3, in free form.
[[noreturn]] void stop_free_notice(RunState& rs) {
    *rs.console << ' ' << NOTICE << '\n' << std::flush;
    throw FatalInputStop{};
}

// The message of error2, then its notice, which has a layout of its own.
[[noreturn]] void stop_error2(RunState& rs, std::string_view message) {
    static const Layout notice("(2X,'**** Fatal Input Error, See file echo.out ****',//)");
    write_message(rs, message);
    fortio::write(*rs.console, notice);
    *rs.console << std::flush;
    throw FatalInputStop{};
}

}  // namespace

void error(RunState& rs, CountCode code, int specified, int maximum) {
    write_message(rs, fortio::format(error_layout(code), specified, maximum));
    stop_free_notice(rs);
}

void error2(RunState& rs, ValueCode code, double value) {
    // A report of two values would stop after its first.
    if (code != ValueCode::StorageArea)
        throw std::logic_error("error2: the report of code " +
                               std::to_string(static_cast<int>(code)) + " takes two values");
    stop_error2(rs, fortio::format(error2_layout(code), value));
}

void error2(RunState& rs, ValueCode code, double first, double second) {
    // A second value would start the layout of the storage area again.
    if (code == ValueCode::StorageArea)
        throw std::logic_error("error2: the report of code 1 takes one value");
    stop_error2(rs, fortio::format(error2_layout(code), first, second));
}

void error3(RunState& rs, OptionCode code, int value) {
    write_message(rs, fortio::format(error3_layout(code), value));
    stop_free_notice(rs);
}

void fatal_input(RunState& rs, std::string_view message) {
    write_message(rs, message);
    stop_free_notice(rs);
}
