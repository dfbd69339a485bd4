#pragma once
// The files a run writes: a stream over a file descriptor that keeps the
// system's reason for the first write or close that failed, so that no
// result is lost without a report, and that can hold what is written in
// memory until the run knows it may replace the file (echo.out).
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

class FdBuf : public std::streambuf {
public:
    FdBuf() = default;
    FdBuf(FdBuf&& other) noexcept;
    FdBuf& operator=(FdBuf&&) = delete;
    ~FdBuf() override;

    // Takes `fd` (open for writing) as the file; a buffer of its own is made here.
    void attach(int fd);
    int fd() const { return fd_; }
    // errno of the first write or close that failed; 0 while none has.
    int error() const { return error_; }
    // While held, what is written stays in memory; release() truncates a
    // regular file and writes it there, and from then on writes go straight
    // to the file.
    void hold() { held_ = true; }
    bool held() const { return held_; }
    bool release();
    // Writes what is buffered; false once a write has failed.
    bool flush_all();
    // Flushes and closes; false when that or an earlier write failed.
    bool close_fd();
    // Closes without writing what is buffered (a file that must stay as it was).
    void abandon();
    // A file in memory, not on disk: what is written is kept in a string,
    // which text() gives, also after the close. It has no descriptor.
    void attach_memory();
    bool is_open() const { return fd_ >= 0 || memory_open_; }
    std::string text();

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool write_all(const char* s, std::size_t n);
    void start(std::size_t size);
    int fd_ = -1;
    int error_ = 0;
    bool held_ = false;
    std::string heldtext_;
    std::unique_ptr<char[]> buf_;
    std::size_t size_ = 0;
    bool memory_ = false;       // a file in memory (attach_memory)
    bool memory_open_ = false;  // ... not yet closed
    std::string memtext_;       // ... and what it holds
};

// An output stream of the run on an FdBuf. Like std::ofstream, open() creates
// or replaces the file; the name it was opened by is kept for messages.
// A caller may give the stream another buffer with std::ostream::rdbuf(buf)
// (an echo kept in memory); rdbuf() is always the stream's own FdBuf.
class OutStream : public std::ostream {
public:
    OutStream();
    OutStream(OutStream&& other) noexcept;
    OutStream& operator=(OutStream&&) = delete;

    // Creates or truncates `path` for writing; false (errno set) when it cannot.
    bool open(const std::filesystem::path& path);
    // Opens `path` for writing without truncating it (echo.out, which is
    // locked before it is replaced); false (errno set) when it cannot.
    bool open_keep(const std::filesystem::path& path);
    // A file of the name `name` in memory, not on disk, which behaves as a
    // file does (a caller that keeps what a run writes, the Python package)
    // but has no descriptor; always made (true).
    bool open_memory(const std::string& name);
    // From now on what is written is dropped, unformatted where the writer
    // asks (fortio::write): a file in memory that nobody reads.
    void keep_nothing() { std::ostream::rdbuf(nullptr); }
    // What a file in memory holds, also after its close; empty for others.
    std::string text() { return buf_.text(); }
    bool is_open() const { return buf_.is_open(); }
    // The file's descriptor; -1 for a file in memory.
    int fd() const { return buf_.fd(); }
    // Keeps what is written in memory until release() (FdBuf::hold).
    void hold() { buf_.hold(); }
    bool release() { return buf_.release(); }
    // Flushes and closes; false when a write or the close failed (error()).
    bool close();
    // Closes without writing what is buffered or held.
    void abandon() { buf_.abandon(); }
    // Writes what is buffered to the file; false once a write has failed.
    bool flush_checked();
    // errno of the first failed write or close (0: none), and its text.
    int error() const { return buf_.error(); }
    std::string reason() const;
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    FdBuf* rdbuf() { return &buf_; }

private:
    FdBuf buf_;
    std::string name_;
};
