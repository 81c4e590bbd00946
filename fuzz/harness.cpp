/*
 * Gives each target process a folder of its own and cuts the fuzzer's raw bytes into the inputs
 * the programs take. EnterScratchFolder has to run before WriteScratchFile, which opens relative
 * names in whatever the working folder is. The two split functions copy out just the option
 * letters or the path; their file pointer still points into the caller's data, so a result is good
 * only while that buffer lives.
 */
#include "fuzz/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace fuzzing {
namespace {

std::filesystem::path scratch;

// A campaign runs a process a target, and replays run many; none leaves its
// folder behind.
void RemoveScratchFolder() {
    std::error_code ignored;
    // Windows will not remove a process's working folder, so the process steps out to the parent
    // first.
    std::filesystem::current_path(scratch.parent_path(), ignored);
    std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

void EnterScratchFolder() {
    static bool entered = false;
    if (entered) return;
    // In memory where the host has it; an 8.3 name, so that the working
    // folder needs no alias from its parent.
    std::error_code ignored;
    std::vector<std::filesystem::path> bases;
#ifndef _WIN32
    if (std::filesystem::is_directory("/dev/shm", ignored)) bases.emplace_back("/dev/shm");
#endif
    bases.push_back(std::filesystem::temp_directory_path(ignored));
    std::mt19937_64 random(std::random_device{}());
    for (const std::filesystem::path& base : bases) {
        for (int attempt = 0; attempt < 100 && !entered; ++attempt) {
            std::string name = "wp";
            for (int i = 0; i < 6; ++i) name += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
            std::filesystem::path folder = base / name;
            // False also when the name is taken, so a folder another process made is not shared;
            // another random name is tried.
            if (!std::filesystem::create_directory(folder, ignored)) continue;
            std::filesystem::current_path(folder, ignored);
            entered = !ignored;
            if (entered) {
                scratch = folder;
                // The handler reads scratch, which was constructed before this registration and so
                // is still alive when the handler runs at exit.
                std::atexit(RemoveScratchFolder);
            }
        }
    }
    if (!entered) {
        std::perror("cannot make a scratch folder");
        std::abort();
    }
}

void WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) std::abort();
}

KeldorInput SplitKeldorInput(const std::uint8_t* data, std::size_t size) {
    KeldorInput input;
    if (size == 0) return input;
    std::uint8_t choice = data[0];
    if (choice & 1) input.letters += 'D';
    if (choice & 2) input.letters += 'F';
    if (choice & 4) input.letters += 'H';
    if (choice & 16) input.letters += 'X';
    if (choice & 8) {
        for (char& c : input.letters) c = static_cast<char>(c + 32);
    }
    input.file = data + 1;
    input.fileSize = size - 1;
    return input;
}

WpcheckInput SplitWpcheckInput(const std::uint8_t* data, std::size_t size) {
    WpcheckInput input;
    if (size == 0) return input;
    // A length byte larger than what follows is cut down: 200 in an 11-byte input gives a path of
    // 10 bytes and an empty file.
    std::size_t pathSize = std::min<std::size_t>(data[0], size - 1);
    input.path.assign(reinterpret_cast<const char*>(data + 1), pathSize);
    if (input.path.empty()) input.path = "IN.DOC";
    input.file = data + 1 + pathSize;
    input.fileSize = size - 1 - pathSize;
    return input;
}

std::size_t ReadWpcheckInput(const WpcheckInput& input, std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    if (offset >= input.fileSize) return 0;
    std::size_t n = std::min<std::size_t>(count, input.fileSize - static_cast<std::size_t>(offset));
    std::copy_n(input.file + offset, n, into);
    return n;
}

std::string Base64Decoded(std::string_view text) {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        std::size_t value = kAlphabet.find(c);
        if (value == std::string_view::npos) break;  // the padding
        group = (group << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        // bits counts the bits of group not yet written out. "QQ==" gives 16 twice: group is 1040
        // with 12 bits, 1040 >> 4 is 65, "A", and the 4 bits left over are dropped at the padding.
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return bytes;
}

}  // namespace fuzzing
