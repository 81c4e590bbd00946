// What wpcheck's end-to-end tests share: running it, reading what it
// wrote, and the fixtures whose every byte of output the golden files hold.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "fixtures/fixture.h"
#include "tests/run_program.h"

#define WPCHECK_PATH testing_support::ProgramPath(WP_WPCHECK_PLAIN, WP_WPCHECK_SANITIZED)

namespace wpcheck_support {

// What every one of wpcheck's tests writes its fixtures and reads its
// output with.
using fixture::Bytes;
using fixture::Packet;
using fixture::Pattern;
using fixture::PrefixFile;
using json = nlohmann::json;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

RunResult Wpcheck(const std::string& folder, const std::vector<std::string>& arguments,
                  const testing_support::RunOptions& options = {});

// Whether the host's file names can hold this one.
bool HostKeepsName(const std::string& name);
// A path of a walk as the POSIX host writes it: the Windows walk joins
// with the host's own separator.
std::string Slashed(std::string path);
// The CSV form's header row, with a column for each hash.
std::string FormatHeadFor(const std::vector<std::string>& hashes);
std::string TextFile(const std::string& path);
std::vector<json> JsonLines(const std::string& text);
// The fields of rows in DROID's form: every field quoted, quotes doubled.
std::vector<std::vector<std::string>> DroidRows(const std::string& text);

// Four packets that fill a block; a chain ends at an empty slot, so a chain
// of more than one block needs full ones.
std::vector<fixture::Packet> FourPackets(std::uint16_t firstType, std::uint8_t seed);
// The fixtures of the golden files, by their names: each shows a finding or
// a kind of file. Those the host cannot name are left out.
std::vector<std::pair<std::string, Bytes>> Fixtures();
// A golden form as this host gives it: on Windows without the records of
// the fixtures it cannot make, and with the text's lines ended the same.
std::string Golden(const std::string& form);
// The fixtures in a folder, and the paths to check: every fixture and one
// that does not exist.
std::vector<std::string> WriteFixtures(const TempDir& dir);

}  // namespace wpcheck_support
