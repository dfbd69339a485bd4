#pragma once
#include <filesystem>
#include <fstream>
#include <istream>
#include <sstream>
#include <string>

// The stream of an input file of the run: a file on disk, as the programs
// read them, or a text in memory, for callers that hand the inputs over (the
// Python package); the readers see one std::istream either way. The file
// members behave as std::ifstream's do.

class InputStream : public std::istream {
public:
    InputStream() : std::istream(nullptr) { rdbuf(&file_); }
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    // A move takes the file or the text along; each stream reads its own buffer.
    InputStream(InputStream&& o)
        : std::istream(std::move(o)),
          file_(std::move(o.file_)),
          text_(std::move(o.text_)),
          memory_(o.memory_) {
        rdbuf(own());
    }
    InputStream& operator=(InputStream&& o) {
        std::istream::operator=(std::move(o));
        file_ = std::move(o.file_);
        text_ = std::move(o.text_);
        memory_ = o.memory_;
        rdbuf(own());
        o.rdbuf(o.own());
        return *this;
    }

    void open(const std::filesystem::path& path) {
        memory_ = false;
        rdbuf(&file_);
        if (file_.open(path, std::ios::in))
            clear();
        else
            setstate(std::ios::failbit);
    }
    // Reads `text` as the file's content.
    void open_text(std::string text) {
        text_.str(std::move(text));
        memory_ = true;
        rdbuf(&text_);
        clear();
    }
    bool is_open() const { return memory_ || file_.is_open(); }
    void close() {
        if (memory_) {
            memory_ = false;
            text_.str({});
            rdbuf(&file_);
        } else if (!file_.close()) {
            setstate(std::ios::failbit);
        }
    }

private:
    std::streambuf* own() { return memory_ ? static_cast<std::streambuf*>(&text_) : &file_; }
    std::filebuf file_;
    std::stringbuf text_;
    bool memory_ = false;
};
