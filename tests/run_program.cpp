// What the tests' runner does the same on every host.
#include "tests/run_program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

// An unset variable or one with another value gives the plain program. The string_view makes the
// comparison one of text, not of pointers.
const char* ProgramPath(const char* plain, const char* sanitized) {
    const char* variant = std::getenv("WP_TEST_VARIANT");
    return variant != nullptr && std::string_view(variant) == "sanitized" ? sanitized : plain;
}

// Shared by the hosts, whose constructors differ. The error-code overloads keep a failed cleanup
// from throwing out of a destructor.
TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave folders without write permission behind.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

namespace {

// Paths are UTF-8 on every host (or bytes that are no text at all, on POSIX).
std::filesystem::path HostPath(const std::string& path) {
    // The char8_t string makes the library take the bytes as UTF-8; from a plain string, Windows
    // would read them in its own code page.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

void WriteFile(const std::string& path, const fixture::Bytes& bytes) {
    std::ofstream file(HostPath(path), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one check covers opening and
    // writing.
    if (!file) throw std::runtime_error("cannot write " + path);
}

fixture::Bytes ReadFile(const std::string& path) {
    std::ifstream file(HostPath(path), std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators skip no white space, so the bytes arrive as stored.
    return fixture::Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    // The link itself is looked at, not its target, so a dangling link exists.
    return std::filesystem::symlink_status(HostPath(path), ignored).type() != std::filesystem::file_type::not_found;
}

void MakeFolder(const std::string& path) {
    // A folder that is already there makes the call return false, and that throws too.
    if (!std::filesystem::create_directory(HostPath(path))) throw std::runtime_error("cannot make the folder " + path);
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace testing_support

namespace testing_support {

std::string Banner(const std::string& title) {
    // The last, empty string becomes the blank fifth line.
    return Lines({title, "        Rebuilt for today's machines; provided as is, without warranty.",
                  "                          The Prefix Tools Workshop",
                  "                          Questions go to the project's issue list", ""});
}

}  // namespace testing_support
