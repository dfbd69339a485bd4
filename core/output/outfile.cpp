/*
 * Buffers what a run writes and passes it on to a descriptor, to a string that stands for a file,
 * or to a string that holds it back until release. Text collects in the put area of FdBuf; a full
 * buffer or a flush sends it to write_all, which picks the destination, held text taking
 * precedence. The first errno is kept and stops later writes until the next attach. OutStream
 * opens the file and attaches the buffer, and hold must follow the opening because start resets
 * it.
 */
#include "output/outfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {
constexpr std::size_t BUFFER = 64 * 1024;
// A file in memory grows its string in steps of this size.
constexpr std::size_t MEMORY_BUFFER = 4 * 1024;
}  // namespace

// Copying the base copies the put pointers, which stay valid because the heap array they point
// into changes owner without moving.
FdBuf::FdBuf(FdBuf&& other) noexcept
    : std::streambuf(other),
      fd_(other.fd_),
      error_(other.error_),
      held_(other.held_),
      heldtext_(std::move(other.heldtext_)),
      buf_(std::move(other.buf_)),
      size_(std::exchange(other.size_, 0)),
      memory_(other.memory_),
      memory_open_(other.memory_open_),
      memtext_(std::move(other.memtext_)) {
    // The source must look closed, or its destructor would close the descriptor now owned here.
    other.fd_ = -1;
    other.memory_open_ = false;
    other.setp(nullptr, nullptr);
}

FdBuf::~FdBuf() {
    if (is_open()) close_fd();
}

void FdBuf::start(std::size_t size) {
    error_ = 0;
    held_ = false;
    heldtext_.clear();
    memtext_.clear();
    // the buffer is written before it is read: no need to clear it
    if (size_ != size) buf_ = std::make_unique_for_overwrite<char[]>(size);
    size_ = size;
    setp(buf_.get(), buf_.get() + size_);
}

void FdBuf::attach_memory() {
    fd_ = -1;
    memory_ = true;
    memory_open_ = true;
    start(MEMORY_BUFFER);
}

// Flushes first so that buffered characters are included. While held, the answer is the earlier
// text followed by the held text; after a close the flush does nothing and the string is still
// there.
std::string FdBuf::text() {
    if (!memory_) return {};
    flush_all();
    return heldtext_.empty() ? memtext_ : memtext_ + heldtext_;
}

void FdBuf::attach(int fd) {
    fd_ = fd;
    memory_ = false;
    memory_open_ = false;
    start(BUFFER);
}

bool FdBuf::write_all(const char* s, std::size_t n) {
    if (error_ != 0) return false;
    if (held_) {
        heldtext_.append(s, n);
        return true;
    }
    if (memory_) {
        memtext_.append(s, n);
        return true;
    }
    // A write may take only part of the text, so the loop goes on with the rest; one interrupted
    // by a signal is tried again.
    while (n > 0) {
        const ssize_t w = ::write(fd_, s, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        s += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// The length is taken before setp resets the pointers. The buffer is emptied whether or not the
// write succeeds.
bool FdBuf::flush_all() {
    if (!is_open()) return error_ == 0;
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    setp(buf_.get(), buf_.get() + size_);
    return write_all(buf_.get(), n) && error_ == 0;
}

// Called when the put area is full; c goes into the emptied buffer. With eof as c it is only a
// flush.
int FdBuf::overflow(int c) {
    if (!is_open() || !flush_all()) return traits_type::eof();
    if (c != traits_type::eof()) {
        *pptr() = static_cast<char>(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

// Text larger than the room left goes straight to write_all, after the buffer so that the order
// holds: with 100 bytes free, a 300-byte text is never copied into the buffer.
std::streamsize FdBuf::xsputn(const char* s, std::streamsize n) {
    if (!is_open()) return 0;
    const std::streamsize room = epptr() - pptr();
    if (n <= room) {
        std::memcpy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    if (!flush_all() || !write_all(s, static_cast<std::size_t>(n))) return 0;
    return n;
}

int FdBuf::sync() { return flush_all() ? 0 : -1; }

bool FdBuf::release() {
    if (!held_) return error_ == 0;
    // Cleared before any writing, or write_all would append the text to heldtext_ again.
    held_ = false;
    struct stat st {};
    // Only a regular file holds earlier text; a device (/dev/null) takes no truncation.
    if (memory_) {
        memtext_.clear();
    } else if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        // Truncating does not move the file offset, so it is set back to 0; a write at an old
        // offset would leave a gap of zero bytes.
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0) {
            if (error_ == 0) error_ = errno;
            return false;
        }
    }
    std::string text;
    text.swap(heldtext_);
    // What was held, then what waits in the buffer.
    return write_all(text.data(), text.size()) && flush_all();
}

// Held text is released first so that it reaches the file. The descriptor is closed even after a
// failed write, and a close error is kept only if there was none before.
bool FdBuf::close_fd() {
    if (!is_open()) return error_ == 0;
    if (held_) release();
    flush_all();
    if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    memory_open_ = false;
    setp(nullptr, nullptr);
    return error_ == 0;
}

void FdBuf::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (memory_open_) memtext_.clear();
    memory_open_ = false;
    held_ = false;
    heldtext_.clear();
    setp(nullptr, nullptr);
}

// The base is built before buf_ exists, so it starts with no buffer; setting one afterwards also
// clears the bad state this causes.
OutStream::OutStream() : std::ostream(nullptr) { std::ostream::rdbuf(&buf_); }

// Moving the base leaves the buffer pointer behind, so the stream is pointed at its own buf_ here.
OutStream::OutStream(OutStream&& other) noexcept
    : std::ostream(std::move(other)), buf_(std::move(other.buf_)), name_(std::move(other.name_)) {
    std::ostream::rdbuf(&buf_);
}

namespace {
// A file still open is closed first, even if the new one then fails to open. Clearing the stream
// state lets it write again after an earlier failure.
bool open_fd(OutStream& s, FdBuf& buf, const std::filesystem::path& path, int flags) {
    if (buf.is_open()) buf.close_fd();
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    buf.attach(fd);
    s.clear();
    s.set_name(path.string());
    return true;
}
}  // namespace

bool OutStream::open(const std::filesystem::path& path) { return open_fd(*this, buf_, path, O_TRUNC); }

bool OutStream::open_keep(const std::filesystem::path& path) { return open_fd(*this, buf_, path, 0); }

bool OutStream::open_memory(const std::string& name) {
    if (buf_.is_open()) buf_.close_fd();
    buf_.attach_memory();
    clear();
    set_name(name);
    return true;
}

bool OutStream::close() {
    if (!is_open()) return error() == 0;
    return buf_.close_fd();
}

bool OutStream::flush_checked() {
    if (!is_open()) return error() == 0;
    return buf_.flush_all();
}

std::string OutStream::reason() const { return error() != 0 ? std::strerror(error()) : "unknown"; }
