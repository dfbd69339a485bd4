// The solute output files and the echo tables of the print locations and
// initial conditions. Expected texts in data/ were written by the same
// layouts through a Fortran compiler (tests/tools/output_files.f90).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../solver/stream.hpp"
#include "reports.hpp"
#include "fortio/write.hpp"
#include "output/outfile.hpp"
#include "output/output.hpp"
#include "support/files.hpp"

namespace fs = std::filesystem;
using testing_stream::Stream;

namespace {

using support::read_file;

std::string data(const char* name) { return read_file(fs::path(TEST_DATA_DIR) / name); }

// 80 segments of length 1 with values that interpolate exactly; print
// location g lies in segment g with weight 0, 0.5 or 1.
class OutputFiles : public ::testing::Test {
protected:
    // `*s` and `s->` reach the run state under test; `s.echo` is the fixture's own string that
    // collects what the run echoes.
    Stream s;
    fs::path dir;

    void SetUp() override {
        dir = support::make_temp_dir("tavo-output");
        RunState& rs = *s;
        rs.NSEG = 80;
        rs.NSOLUTE = 2;
        rs.TIME = 1.5;
        rs.RUNTYPE = RunType::Conservative;
        for (int i = 1; i <= rs.NSEG; ++i) {
            rs.dist(i) = i - 0.5;
            rs.q(i) = 2.0 + 0.5 * i;
            rs.conc(i, 1) = 0.25 * i - 3.0;
            rs.conc2(i, 1) = 100.0 - 1.5 * i;
            rs.sorb(i, 1) = 0.125 * i;
            // Solute 2 holds twice the values of solute 1 in all three phases, so a record taken
            // from the wrong solute does not match its expected text.
            for (auto* v : {&rs.conc, &rs.conc2, &rs.sorb}) (*v)(i, 2) = 2.0 * (*v)(i, 1);
        }
        for (int g = 1; g <= 70; ++g) {
            rs.prtseg(g) = g;
            // The weight cycles through 0.5, 1 and 0. Location 2 has weight 1 and lies at 1.5 + 1
            // = 2.5, the centre of segment 3; location 70 still has a segment after it, as there
            // are 80.
            rs.prtwt(g) = (g % 3) * 0.5;
            rs.prtloc(g) = rs.dist(g) + rs.prtwt(g);
        }
        for (int j = 1; j <= 2; ++j) {
            rs.units.out[j - 1].open(file("out", j));
            rs.units.sorbout[j - 1].open(file("sorb", j));
        }
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path file(const char* kind, int j) const {
        return dir / (std::string(kind) + std::to_string(j));
    }
    // Reads the file back from disk, so both streams are flushed first; otherwise the text could
    // still sit in a buffer.
    std::string written(const char* kind, int j) {
        s->units.out[j - 1].flush();
        s->units.sorbout[j - 1].flush();
        return read_file(file(kind, j));
    }
    void record(int nprint, int prtopt, int isorb) {
        s->NPRINT = nprint;
        s->PRTOPT = prtopt;
        s->ISORB = isorb;
        output(*s, 1, s->work.work1, s->work.work2);
    }
};

}  // namespace

// A record holds one value besides the concentrations: 69 locations give 70 values, exactly one
// full line.
TEST_F(OutputFiles, SeventyValuesFillOneLine) {
    record(69, 1, 0);
    EXPECT_EQ(written("out", 1), data("rec69.txt"));
}

TEST_F(OutputFiles, TheSeventyFirstValueBeginsANewLine) {
    record(70, 1, 0);
    const std::string text = written("out", 1);
    EXPECT_EQ(text, data("rec70.txt"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(OutputFiles, StorageValuesFollowTheChannelValues) {
    record(40, 2, 1);
    EXPECT_EQ(written("out", 1), data("rec40x2.txt"));  // 81 values: 70 and 11
    EXPECT_EQ(written("sorb", 1), data("sorb40.txt"));
    // the work arrays keep the main-channel and storage values
    EXPECT_DOUBLE_EQ(s->work.work1(2), s->conc(3, 1));
    // Location 2 has weight 1, so the value above is wholly that of segment 3. Location 1 has
    // weight 0.5 and gives the mean of segments 1 and 2: (98.5 + 97) / 2 = 97.75.
    EXPECT_DOUBLE_EQ(s->work.work2(1), 0.5 * (s->conc2(1, 1) + s->conc2(2, 1)));
}

// SetUp opens the sorbed files whatever ISORB is, so the file exists here and must stay empty.
TEST_F(OutputFiles, NoSorbedRecordWithoutSorption) {
    record(40, 1, 0);
    EXPECT_EQ(written("sorb", 1), "");
}

TEST_F(OutputFiles, InitialConditionsWithTheChannelOnly) {
    s->NPRINT = 14;
    s->PRTOPT = 1;
    outinit(*s);
    EXPECT_EQ(s.echo.str(), data("outinit1.txt"));
}

// Negative concentrations do not fit E9.3 in the listing and show as
// asterisks; the output files show them normally.
TEST_F(OutputFiles, InitialConditionsWithTheStorageZoneAndFirstRecords) {
    // The main-channel values are 0.25 x - 3 at x = g + weight: negative at locations 1 to 10,
    // zero at 11 and 12, positive at 13 and 14. The listing thus shows both asterisks and numbers.
    s->NPRINT = 14;
    s->PRTOPT = 2;
    outinit(*s);
    EXPECT_EQ(s.echo.str(), data("outinit2.txt"));
    // No call of output() comes before this: outinit itself writes the first record of each
    // solute.
    EXPECT_EQ(written("out", 2), data("outinit2_rec_solute2.txt"));
    EXPECT_EQ(written("sorb", 1), "");
}

TEST_F(OutputFiles, SteadyStateRunListsOnlyThePrintLocations) {
    s->NPRINT = 14;
    s->PRTOPT = 1;
    s->RUNTYPE = RunType::SteadyState;
    outinit(*s);
    const std::string full = data("outinit1.txt");
    // The + 1 keeps the newline that ends the last line of the table. If the heading were not
    // found, npos + 1 would wrap to 0 and the expected text would be empty, failing the
    // comparison.
    EXPECT_EQ(s.echo.str(), full.substr(0, full.find("\n\n\n          Initial Conditions, Solute") + 1));
    EXPECT_EQ(written("out", 1), "");
}

TEST_F(OutputFiles, SteadyStateProfileHasOneRecordPerSegment) {
    s->PRTOPT = 2;
    s->ISORB = 1;
    outputss(*s);
    EXPECT_EQ(written("out", 2), data("ss2.txt"));
    EXPECT_EQ(written("sorb", 2), data("ss2sorb.txt"));
}

namespace {

// openfile2 reads the output file names from the control file.
class OutputNames : public ::testing::Test {
protected:
    Stream s;
    fs::path dir, old;

    void SetUp() override {
        dir = support::make_temp_dir("tavo-names");
        old = fs::current_path();
        // The names in the control file are relative, so the run's files land in the temporary
        // directory.
        fs::current_path(dir);
    }
    void TearDown() override {
        // Leave the directory before removing it, so that the process is not left in one that no
        // longer exists.
        fs::current_path(old);
        fs::remove_all(dir);
    }
    void control(const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the file is opened for reading.
        std::ofstream("control.inp") << text;
        s->units.control.stream.open("control.inp");
        s->units.control.name = "control.inp";
    }
};

}  // namespace

TEST_F(OutputNames, OpensTheSoluteAndSorbedFilesInOrder) {
    // Lines beginning with # are skipped; the names of all solutes come first, then those of the
    // sorbed files.
    control("# output files\nsolute1.out\nsolute2.out\n#\nsorbed1.out\nsorbed2.out\n");
    s->NSOLUTE = 2;
    s->ISORB = 1;
    openfile2(*s);
    EXPECT_EQ(s.echo.str(), data("openfile2.txt"));
    // Writing through index 1 and finding the text in solute2.out shows that the streams follow
    // the order of the names.
    s->units.out[1] << "x";
    s->units.out[1].close();
    EXPECT_EQ(read_file("solute2.out"), "x");
    EXPECT_TRUE(fs::exists("sorbed2.out"));
    EXPECT_EQ(s->units.sorbname[0], "sorbed1.out");
}

TEST_F(OutputNames, NoSorbedBlockWithoutSorption) {
    // There are no names after the solutes', so reading on for sorbed files would find nothing.
    control("solute1.out\nsolute2.out\n");
    s->NSOLUTE = 2;
    s->ISORB = 0;
    openfile2(*s);
    const std::string full = data("openfile2.txt");
    EXPECT_EQ(s.echo.str(), full.substr(0, full.find("\n\n\n") + 1));
}

TEST_F(OutputNames, AFileThatCannotBeCreatedStopsTheRunNamingIt) {
    control("no-such-dir/solute1.out\n");
    s->NSOLUTE = 1;
    // Caught by hand rather than with EXPECT_THROW, because the message must hold three things:
    // the error, the path and the system's reason.
    try {
        openfile2(*s);
        FAIL() << "no error";
    } catch (const RunError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("Error: Output File Cannot Be Created."), std::string::npos) << what;
        EXPECT_NE(what.find("no-such-dir/solute1.out"), std::string::npos) << what;
        EXPECT_NE(what.find("No such file or directory"), std::string::npos) << what;
    }
}

// A file in memory (the Python package's runs): what is written, held or
// not, is its text until it is opened again, also after the close; it has no
// descriptor.
TEST(MemoryFile, KeepsItsTextAfterTheClose) {
    OutStream f;
    ASSERT_TRUE(f.open_memory("chloride.out"));
    EXPECT_TRUE(f.is_open());
    EXPECT_EQ(f.fd(), -1);
    std::string expected;
    for (int k = 0; k < 3000; ++k) {  // past the stream's buffer several times
        f << k << ' ';
        expected += std::to_string(k) + ' ';
    }
    const std::string block(10000, 'x');
    f << block;
    expected += block;
    // Read while the file is open and without a flush, so text() must include what is still
    // buffered.
    EXPECT_EQ(f.text(), expected);
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.text(), expected);
    EXPECT_EQ(f.error(), 0);
    // Opening again, even under the same name, starts from an empty text.
    ASSERT_TRUE(f.open_memory("chloride.out"));
    EXPECT_EQ(f.text(), "");
}

TEST(MemoryFile, HeldTextThenWrittenThrough) {
    OutStream f;
    ASSERT_TRUE(f.open_memory("echo.out"));
    f.hold();
    f << "header\n";
    // Held text already shows in text(), before release() lets it through.
    EXPECT_EQ(f.text(), "header\n");
    EXPECT_TRUE(f.release());
    f << "inputs\n";
    // The move happens with the file open and text written; the new owner must take over both, and
    // f is not used again.
    OutStream moved(std::move(f));
    EXPECT_EQ(moved.text(), "header\ninputs\n");
    EXPECT_TRUE(moved.close());
    EXPECT_EQ(moved.text(), "header\ninputs\n");
}

TEST(MemoryFile, AbandonedKeepsNothing) {
    OutStream f;
    ASSERT_TRUE(f.open_memory("echo.out"));
    f.hold();
    f << "header\n";
    f.abandon();
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.text(), "");
    // abandon() has already closed the file; closing it once more still reports success.
    EXPECT_TRUE(f.close());
}

TEST(MemoryFile, KeepingNothingFormatsNothing) {
    OutStream f;
    ASSERT_TRUE(f.open_memory("echo.out"));
    // Set before hold(), so that neither held nor released output leaves any text, while release()
    // and close() still report success.
    f.keep_nothing();
    f.hold();
    fortio::write(f, fortio::Layout("(1P3E14.6)"), 1.0, 2.0, 3.0);
    f << "text\n";
    EXPECT_TRUE(f.release());
    EXPECT_EQ(f.text(), "");
    EXPECT_TRUE(f.close());
    EXPECT_EQ(f.error(), 0);
}
