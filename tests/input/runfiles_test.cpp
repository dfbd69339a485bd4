// The unit table, the input line reader, opening input files, the echo
// header and the control file.
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "fixture.hpp"
#include "fortio/read.hpp"

namespace {

using namespace input_test;

// Works in both directions, since resize also cuts: a string longer than n loses its tail.
// pad("A", 500) gives A and 499 blanks.
std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// tavo closes its control file at the end of set-up; tavofit reads it later
// and closes it with the other files at the end of the run.
TEST(Closef, ClosesTheControlFileOfTavofitOnly) {
    for (const bool fit : {false, true}) {
        Files files;
        // closef takes no program flag, so the two passes can differ only through what ldainit
        // stored in the run's data; it must come before closef.
        ldainit(*files, fit);
        files.open(files->units.control, "control.inp", "param.inp\n");
        closef(*files);
        // After closef the stream must still be open for tavo and be closed for tavofit.
        EXPECT_EQ(!fit, files->units.control.stream.is_open()) << (fit ? "tavofit" : "tavo");
    }
}

// lines and numbers run in parallel: the test loops over lines and indexes numbers without a
// check, so both need the same length.
struct GetlineCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;  // the lines returned, without their padding
    std::vector<long> numbers;       // the line number after each
};

const GetlineCase getline_cases[] = {
    {"comments_skipped", "#c\nA\n# x\n#\nB\n", {"A", "B"}, {2, 5}},
    {"hash_after_blank_is_data", " #x\n", {" #x"}, {1}},
    {"hash_later_is_data", "A#\n", {"A#"}, {1}},
    {"empty_and_blank_lines_returned", "\n   \nX\n", {"", "", "X"}, {1, 2, 3}},
    {"cr_before_lf_dropped", "A\r\nB\r\n", {"A", "B"}, {1, 2}},
    {"cr_inside_kept", "A\rB\n", {"A\rB"}, {1}},
    {"last_line_without_lf", "A\nB", {"A", "B"}, {1, 2}},
    {"comment_with_cr", "#c\r\nA\r\n", {"A"}, {2}},
    {"cr_cr_lf_dropped", "A\r\r\nB\r\r\n", {"A", "B"}, {1, 2}},
    {"only_crs_is_empty", "\r\r\nX\n", {"", "X"}, {1, 2}},
    {"cr_before_cr_lf_inside_kept", "A\rB\r\r\n", {"A\rB"}, {1}},
};

class Getline : public ::testing::TestWithParam<GetlineCase> {};

TEST_P(Getline, ReturnsDataLinesPaddedTo500) {
    const GetlineCase& c = GetParam();
    Files files;
    files.param(c.text);
    std::string line;
    for (std::size_t k = 0; k < c.lines.size(); ++k) {
        getline(files->units.param, line);
        EXPECT_EQ(pad(c.lines[k], 500), line) << "line " << k + 1;
        // Checked straight after each call, so the counter has to stand at the line just returned
        // and not at one read ahead.
        EXPECT_EQ(c.numbers[k], files->units.param.lineno);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, Getline, ::testing::ValuesIn(getline_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Getline, CutsLongLinesAt500Columns) {
    Files files;
    // The 499 a's and the b fill the 500 columns, so c is the first character dropped. If the rest
    // of the line were left unread, the second call would return c and the d's instead of "next".
    files.param(std::string(499, 'a') + "bc" + std::string(100, 'd') + "\nnext\n");
    std::string line;
    getline(files->units.param, line);
    EXPECT_EQ(std::string(499, 'a') + "b", line);
    getline(files->units.param, line);
    EXPECT_EQ(pad("next", 500), line);
}

// A line of many megabytes is cut while it is read: the line buffer never
// holds more than the 500 columns, and the line ends after it are honoured.
TEST(Getline, ReadsALongLineInBoundedMemory) {
    // The text below puts 5 digits, 1048569 x's and 2 CRs before the first LF, which makes 1048576
    // characters.
    Files files;
    // 1 MiB in all, the CRs included: the longest line that is read.
    files.param("12345" + std::string((1 << 20) - 7, 'x') + "\r\r\n#c\nnext\r\n");
    std::string line;
    getline(files->units.param, line);
    EXPECT_EQ(pad("12345", 5) + std::string(495, 'x'), line);
    // The limit leaves room for a string that grows in steps past 500, but a buffer that had taken
    // in the whole line would exceed it.
    EXPECT_LE(line.capacity(), 1024u);
    getline(files->units.param, line);
    EXPECT_EQ(pad("next", 500), line);
    EXPECT_EQ(3, files->units.param.lineno);
}

TEST(Getline, ALineWithoutEndIsAReadErrorNamingFileAndLine) {
    Files files;
    files.param("first\n#c\n" + std::string((1 << 20) + 1, '\0'));
    std::string line;
    getline(files->units.param, line);
    try {
        getline(files->units.param, line);
        FAIL() << "an endless line was read";
    } catch (const fortio::ReadError& e) {
        EXPECT_TRUE(e.is_unreadable());
        EXPECT_EQ(3, e.line());
        EXPECT_NE(std::string::npos, e.report().find("Error: Input file cannot be read."));
        EXPECT_NE(std::string::npos, e.report().find("without a line end")) << e.report();
    }
}

// After A only comments are left, so the second call skips both and meets the end of the file
// while still looking for a data line.
TEST(Getline, EndOfFileNamesTheFileAndCountsCommentLines) {
    Files files;
    files.param("A\n#c\n#d\n");
    std::string line;
    getline(files->units.param, line);
    try {
        getline(files->units.param, line);
        FAIL() << "no end of file";
    } catch (const fortio::ReadError& e) {
        EXPECT_TRUE(e.is_end_of_file());
        EXPECT_EQ(files.path("param.inp").string(), e.file());
        EXPECT_EQ(4, e.line());  // the file ends after line 3
    }
}

TEST(ReadError, NamesFileLineAndColumnsOfTheField) {
    Files files;
    ParamFile p;
    p.title = "# a comment\nTitle";
    p.prtopt = "  1.0";
    files.param(p.text());
    files.flow(STEADY_FLOW);
    try {
        input(*files);
        FAIL() << "no read error";
    } catch (const fortio::ReadError& e) {
        EXPECT_EQ(files.path("param.inp").string(), e.file());
        EXPECT_EQ(3, e.line());
        EXPECT_EQ(1, e.first_column());
        // The field is reported by its full extent, columns 1 to 5, with the two leading blanks of
        // "  1.0" included.
        EXPECT_EQ(5, e.last_column());
        EXPECT_NE(std::string::npos, e.field_text().find("1.0"));
    }
}

TEST(ReadError, FlowSetLineIsNamed) {
    Files files;
    files.param(ParamFile{}.text());
    files.flow("1.0\n    3\n0.0\n40.0\n70.0\n0.0          0.01         0.0\n1.0          x\n");
    try {
        input(*files);
        FAIL() << "no read error";
    } catch (const fortio::ReadError& e) {
        EXPECT_EQ(files.path("flow.inp").string(), e.file());
        EXPECT_EQ(7, e.line());
        EXPECT_EQ(14, e.first_column());
        EXPECT_EQ(26, e.last_column());
    }
}

struct MissingCase {
    const char* name;
    std::string passed;  // the name as openin receives it
    const char* expected;
};

// The cases differ in the length of the name passed, 11 characters against 40, and each has its
// own expected report.
const MissingCase missing_cases[] = {
    {"literal_right_aligned", "control.inp", "runfiles/missing_control.txt"},
    {"control_file_name_left_aligned", pad("nofile.inp", 40), "runfiles/missing_named.txt"},
};

class Openin : public ::testing::TestWithParam<MissingCase> {};

TEST_P(Openin, MissingFileReportOnConsoleAndInEcho) {
    const MissingCase& c = GetParam();
    Files files;
    InDirectory here(files.dir);
    EXPECT_THROW(openin(*files, files->units.param, c.passed), FatalInputStop);
    const std::string expected = data_file(c.expected);
    EXPECT_EQ(expected, files.console.str());
    // Console and echo must hold the same text here, unlike the numbered reports, whose closing
    // notice goes to the console alone.
    EXPECT_EQ(expected, files.echo.str());
}

INSTANTIATE_TEST_SUITE_P(Missing, Openin, ::testing::ValuesIn(missing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Openin, TrailingBlanksAreNotPartOfTheName) {
    Files files;
    InDirectory here(files.dir);
    write_file("p.inp", "x\n");
    openin(*files, files->units.param, pad("p.inp", 40));
    // The blanks are dropped from the stored name as well, not only for the open: 5 characters
    // remain of the 40 passed.
    EXPECT_EQ("p.inp", files->units.param.name);
    EXPECT_TRUE(files->units.param.stream.is_open());
    EXPECT_EQ("", files.console.str());
}

// On POSIX systems a directory can be opened for reading, so a successful open alone would not
// tell it from a file.
TEST(Openin, DirectoryIsNoInputFile) {
    Files files;
    InDirectory here(files.dir);
    fs::create_directory("sub");
    EXPECT_THROW(openin(*files, files->units.param, "sub"), FatalInputStop);
}

TEST(Datetime24, LocalTimeIn24Characters) {
    // The pattern below wants a day under 10 padded with a blank, not a zero, which keeps the
    // length at 24 on every date.
    const std::string now = datetime24();
    EXPECT_EQ(24u, now.size());
    EXPECT_TRUE(std::regex_match(
        now, std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 123][0-9] "
                        "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}")))
        << now;
}

TEST(Header, TitleVersionAndDate) {
    Files files;
    InDirectory here(files.dir);
    // This test reads the real file.
    files->units.echo.std::ostream::rdbuf(files->units.echo.rdbuf());
    header(*files, "TAVO SOLUTE TRANSPORT MODEL            ");
    // Closing flushes the buffered text to disk; read earlier, echo.out could be short or empty.
    files->units.echo.close();
    std::string echo = read_file("echo.out");
    const std::string expected = data_file("runfiles/header.txt");
    // Every line but the date's text as expected.
    const auto at = expected.find("Sun Dec 20 04:48:05 2026");
    ASSERT_NE(std::string::npos, at);
    // Equal sizes are required before the pieces are compared, so the offsets found in the
    // expected text also fit the echo.
    ASSERT_EQ(expected.size(), echo.size());
    EXPECT_EQ(expected.substr(0, at), echo.substr(0, at));
    // Only the year, the last 4 of the date's 24 characters, is compared, because the clock runs
    // on between header and this second call.
    EXPECT_EQ(datetime24().substr(20), echo.substr(at + 20, 4));
    EXPECT_EQ("\n", echo.substr(at + 24));
}

// Writes control.inp and the named files into the working directory.
void control_files(const std::string& control) {
    write_file("control.inp", control);
    write_file("param.inp", "p\n");
    write_file("flow.inp", "f\n");
}

TEST(Openfile, EchoesAndOpensBothNamesAfterComments) {
    Files files;
    InDirectory here(files.dir);
    control_files("# control\n#\n#flow.inp\nparam.inp\n" + pad("flow.inp", 40) + "a note\n");
    try {
        openfile(*files);
    } catch (const FatalInputStop&) {
        FAIL() << files.console.str();
    }
    // The echo shows each name filled to 40 columns, while the unit table checked below keeps it
    // without the blanks.
    EXPECT_EQ("\n\n\n          Input Files\n          -----------\n"
              "          PARAMETER FILE: " + pad("param.inp", 40) + "\n"
              "          FLOW FILE     : " + pad("flow.inp", 40) + "\n",
              files.echo.str());
    EXPECT_EQ("param.inp", files->units.param.name);
    EXPECT_EQ("flow.inp", files->units.flow.name);
    EXPECT_EQ(5, files->units.control.lineno);
}

TEST(Openfile, BlankNameLineIsAMissingFileOf40Blanks) {
    Files files;
    InDirectory here(files.dir);
    // The empty first line counts as the parameter file's name; it is not skipped in favour of
    // flow.inp.
    control_files("\nflow.inp\n");
    EXPECT_THROW(openfile(*files), FatalInputStop);
    const std::string report = "\n\n  Error: Input File Not Found.\n\n  Missing Input File: " +
                               std::string(40, ' ') + "\n\n\n";
    EXPECT_EQ(report, files.console.str());
    // The name is echoed before the file is opened, so the report follows directly on the
    // PARAMETER FILE line and no FLOW FILE line appears.
    EXPECT_TRUE(files.echo.str().ends_with("PARAMETER FILE: " + std::string(40, ' ') + "\n" +
                                           report));
}

TEST(Openfile, OnlyTheFirst40CharactersNameTheFile) {
    Files files;
    InDirectory here(files.dir);
    // 36 p's and ".inp" make exactly 40 characters. Only a file of that name is created, so taking
    // even one more character from the control line would end in a missing file.
    const std::string name40 = std::string(36, 'p') + ".inp";
    write_file(name40, "p\n");
    control_files(name40 + "-this-is-past-column-40.inp\nflow.inp\n");
    openfile(*files);
    EXPECT_EQ(name40, files->units.param.name);
}

TEST(Openfile, MissingControlFileWritesNoInputFilesBlock) {
    Files files;
    InDirectory here(files.dir);
    EXPECT_THROW(openfile(*files), FatalInputStop);
    // The echo holds the report and nothing before it, so the control file has to be opened before
    // the Input Files heading is written.
    EXPECT_EQ(data_file("runfiles/missing_control.txt"), files.echo.str());
}

}  // namespace
