#pragma once
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <string_view>

// The command line of both programs and the progress line of a long run.
namespace cli {

// What a program tells about itself.
struct Program {
    std::string_view name;   // "tavo"
    std::string_view usage;  // the text of --help, whole lines
};

// The simulation program and the fitting program.
extern const Program TAVO;
extern const Program TAVOFIT;

enum class Mode {
    run,    // no argument: the study in the working directory
    check,  // --check: read the inputs, print the resolution table
    done,   // --help, --version or an unknown argument: nothing more to do
};

struct Choice {
    Mode mode;
    int status;       // exit status when mode is done
    std::string dir;  // the study's directory when one was named (DIR); empty: the current one
};

// --help and --version write to `out` and give status 0; --check, an existing
// directory, or --check and one, choose the mode and the study; any other
// argument gives one line on `err` and status 2. Nothing is read or written
// besides.
Choice parse(int argc, const char* const* argv, const Program& program, std::ostream& out,
             std::ostream& err);

// The version of this build, "1.0.0".
std::string_view version();

// Makes `choice.dir` (when named) the working directory, so that the study
// runs there exactly as from inside it; false, with one line on `err`, when it
// cannot be entered.
bool enter(const Choice& choice, const Program& program, std::ostream& err);

// After a run that stopped because control.inp is missing from the working
// directory: one line on `err` saying where the program looks for it.
void hint_control(const Program& program, std::ostream& err);

// Whether standard error is a terminal: only then is a progress line shown.
bool stderr_is_terminal();


// A status line rewritten in place on a terminal, a few times a second at
// most. tick() counts work (time steps, model calls) and looks at the clock
// only once every `check_every` units, so a time loop pays an addition and a
// comparison per call; the text is formatted into a fixed buffer, so nothing
// is allocated. The destructor clears the line, so that a report written
// after it (also one on the way out of an error) starts on a clean line.
class Progress {
public:
    using Clock = std::chrono::steady_clock;

    // A disabled progress line (enabled false) writes nothing ever.
    explicit Progress(bool enabled, std::FILE* out = stderr, long check_every = 256,
                      Clock::duration interval = std::chrono::milliseconds(250));
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // After `work` more units; `text(buffer, size)` writes the line to show
    // (snprintf style) and is called only when the line is redrawn.
    template <class Text>
    void tick(long work, Text&& text) {
        if (!enabled_) return;
        pending_ += work;
        if (pending_ < check_every_) return;
        pending_ = 0;
        const Clock::time_point now = Clock::now();
        if (now - shown_ < interval_) return;
        shown_ = now;
        text(line_, sizeof line_);
        show();
    }

    // Removes the line from the terminal.
    void clear();

    long redraws() const { return redraws_; }

private:
    void show();

    bool enabled_;
    std::FILE* out_;
    long check_every_;
    Clock::duration interval_;
    long pending_ = 0;
    Clock::time_point shown_;
    std::size_t shown_width_ = 0;  // characters of the line on screen
    long redraws_ = 0;
    char line_[160] = {};
};

}  // namespace cli
