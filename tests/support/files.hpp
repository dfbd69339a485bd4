// Files and directories for tests: whole-file reading and writing, and
// temporary directories that remove themselves.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace support {

// The whole file, bytes as they stand; a file that cannot be opened reads as
// "<missing file NAME>", so that a comparison with it fails naming the file.
std::string read_file(const std::filesystem::path& p);

// The lines of `text` without their line ends; a last line without one counts.
std::vector<std::string> lines_of(const std::string& text);

// Replaces the file with `text`, bytes as they stand.
void write_file(const std::filesystem::path& p, const std::string& text);

// A fresh empty directory under the system's temporary directory, named
// `stem` and a random number.
std::filesystem::path make_temp_dir(const std::string& stem);

// A fresh temporary directory, removed with everything in it at the end of
// its scope.
class TempDir {
public:
    explicit TempDir(const std::string& stem) : path_(make_temp_dir(stem)) {}
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Makes `dir` the working directory for the scope, and restores the one before.
class InDirectory {
public:
    explicit InDirectory(const std::filesystem::path& dir);
    ~InDirectory();
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    std::filesystem::path old_;
};

}  // namespace support
