/*
 * Reads and writes whole files in binary mode, and undoes directory changes in destructors that
 * discard errors rather than throw.
 */
#include "support/files.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace support {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return "<missing file " + p.filename().string() + ">";
    std::ostringstream s;
    // An empty file sets failbit on s, but str() still returns an empty string.
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // "a\n\nb\n" gives "a", "" and "b"; empty text gives no lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

fs::path make_temp_dir(const std::string& stem) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / (stem + "-" + std::to_string(rd()));
        // False means the name is already taken, so another number is tried; other failures throw
        // at once.
        if (fs::create_directory(p)) return p;
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// The old path is saved first; if the change throws, the destructor does not run.
InDirectory::InDirectory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }

InDirectory::~InDirectory() {
    std::error_code ec;
    fs::current_path(old_, ec);
}

}  // namespace support
