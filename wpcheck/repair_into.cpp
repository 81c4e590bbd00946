/*
 * Makes a mended copy of a damaged file in memory and writes it under the settings' folder.
 * SalvageFile takes its turn through OneAtATime and runs SalvageHeld, which reads the input, plans
 * the salvage, and tries KELDOR's copy before the salvaged one. Each copy travels as a Candidate,
 * whose reason against it is filled in by the function that makes it or by Judge. The copy left
 * without a reason is named by CopyNames, written and hashed. A refusal comes back as words in the
 * outcome, which DescribeSalvage turns into text.
 */
#include "wpcheck/repair_into.h"

#include <algorithm>

#include "platform/tree_console.h"
#include "platform/tree_hashes.h"
#include "platform/tree_output.h"
#include "platform/tree_paths.h"
#include "wpcheck/analysis.h"
#include "wpcheck/forecast.h"
#include "wpcheck/pool.h"

namespace wpcheck {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The source refers to the bytes and does not own them, so they must stay alive and unmoved while
// it is in use. A read past the end gives 0, and one across the end gives what is left: 10 bytes
// asked at offset 95 of 100 give 5.
ByteSource SourceOf(const Bytes& bytes) {
    return [&bytes](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        if (offset >= bytes.size()) return std::size_t{0};
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size() - offset));
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, into);
        return n;
    };
}

// All of a file's bytes, or none where they cannot be read whole.
bool ReadAll(std::uint64_t size, const ByteSource& read, Bytes& bytes) {
    // The whole size is allocated before the first read, so callers hold it against their 64 MiB
    // limit first.
    bytes.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < bytes.size();) {
        // A source may give less than asked, so the loop goes on from what came, at most 1 MiB a
        // call. Getting 0 before the end is a failure; an empty file succeeds without a call.
        std::size_t got = read(at, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, std::size_t{1} << 20));
        if (got == 0) return false;
        at += got;
    }
    return true;
}

// One copy that could be written, and what stands against it.
struct Candidate {
    Bytes bytes;
    // The first reason stands: Judge leaves a candidate that already has one untouched, so its
    // bytes may then be empty or partial.
    std::string against;  // empty: it may be written
    std::optional<ReaderVerdict> reader;
};

// A copy is kept where it reads sound, and where libwpd is asked, where it
// reads at least as well as the file did.
// allowance: the bytes of prefix the file's reading took for text and the
// copy's does not (a text said to begin inside the prefix), whose
// characters the copy may lack.
void Judge(Candidate& candidate, const std::string& whose, const SalvageSettings& settings,
           const std::optional<ReaderVerdict>& before, std::uint64_t allowance = 0) {
    if (!candidate.against.empty()) return;
    if (std::string damage = FirstDamage(candidate.bytes.size(), SourceOf(candidate.bytes)); !damage.empty()) {
        candidate.against = whose + " would still be damaged (" + damage + ")";
        return;
    }
    if (!settings.reader) return;
    // Asked directly, without OneAtATime, because SalvageFile already holds the turn around all of
    // this.
    candidate.reader = AskReader(candidate.bytes);
    if (before && before->opens && !candidate.reader->opens) {
        candidate.against = "libwpd opens the file but not " + whose;
    } else if (!candidate.reader->opens) {
        // Reached where the file did not open either, or has no verdict: a copy must open in
        // libwpd whatever the file did.
        candidate.against = "libwpd does not open " + whose;
    } else if (before && before->opens && candidate.reader->characters + allowance < before->characters) {
        // With 1432 characters in the file and an allowance of 32, a copy with 1400 is kept and
        // one with 1399 is refused.
        candidate.against = "libwpd reads fewer characters of " + whose + " (" + std::to_string(candidate.reader->characters) +
                            ") than of the file (" + std::to_string(before->characters) + ")";
    }
}

Candidate KeldorsCopy(const SalvageSettings& settings, const Bytes& input) {
    Candidate candidate;
    // KELDOR copies every packet it keeps, however often entries point at
    // the same bytes: a copy that grows past twice the file is not its.
    std::uint64_t most = 2 * std::uint64_t{input.size()} + 65536;
    // Tells a stop made here for size from one the repair makes itself, since both come back as
    // not written.
    bool grew = false;
    bool written = WriteRepairedCopy(input.size(), SourceOf(input), settings.letters, [&](const std::uint8_t* bytes, std::size_t count) {
        // Checked before the bytes are added, so the copy never passes the limit: 265536 bytes for
        // a file of 100000.
        if (candidate.bytes.size() + count > most) {
            grew = true;
            return false;
        }
        candidate.bytes.insert(candidate.bytes.end(), bytes, bytes + count);
        return true;
    });
    if (grew) {
        candidate.against = "KELDOR's copy would grow past twice the file";
    } else if (!written) {
        candidate.against = "KELDOR's repair would stop";
    } else if (candidate.bytes == input) {
        // An unchanged copy mends nothing; giving it a reason lets the salvage have its try.
        candidate.against = "KELDOR would leave it as it is";
    }
    return candidate;
}

Candidate SalvagedCopy(const SalvagePlan& plan, const Bytes& input) {
    Candidate candidate;
    if (!plan.refused.empty()) {
        candidate.against = plan.refused;
    } else if (plan.patches.empty()) {
        candidate.against = "nothing in its prefix that the salvage mends";
    } else {
        // The salvage patches bytes where they lie, so its copy is exactly as long as the file.
        candidate.bytes.resize(input.size());
        SalvagedBytes(plan, SourceOf(input))(0, candidate.bytes.data(), candidate.bytes.size());
    }
    return candidate;
}

std::string Sha256(const Bytes& bytes) {
    // A hash that cannot be made is left empty and does not hold back the copy.
    if (!platform::tree::ComputesHashes()) return {};
    std::vector<std::string> digests;
    std::string error;
    if (!platform::tree::HashBytes(bytes.size(), SourceOf(bytes), {"sha256"}, digests, error)) return {};
    return digests.front();
}

// The pieces of a path between its separators, less empty ones and ".".
std::vector<std::string> Pieces(const std::string& path, bool backslashes) {
    std::vector<std::string> pieces;
    std::string piece;
    // The added slash closes the last piece, so "/a//./b" gives "a" and "b".
    for (char c : path + "/") {
        if (c == '/' || (backslashes && c == '\\')) {
            if (!piece.empty() && piece != ".") pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    return pieces;
}

bool IsDrive(const std::string& piece) {
    return piece.size() == 2 && piece[1] == ':' && ((piece[0] >= 'A' && piece[0] <= 'Z') || (piece[0] >= 'a' && piece[0] <= 'z'));
}

}  // namespace

bool CopyNames(const RecordSubject& subject, std::vector<std::string>& names, std::string& why) {
    names.clear();
    const MemberPlace* place = subject.place;
    std::string host = place != nullptr ? place->hostPath : subject.path;
    // The host's own separator is a backslash on Windows.
    bool backslashes = platform::tree::JoinPath("a", "b") == "a\\b";
    std::vector<std::string> pieces = Pieces(host, backslashes);
    if (std::find(pieces.begin(), pieces.end(), "..") != pieces.end()) {
        pieces.clear();
        for (std::string& piece : Pieces(platform::tree::AbsolutePath(host), backslashes)) {
            if (piece != "..") {
                // Each ".." takes away the piece before it, and at the root takes nothing:
                // "/home/u/../x" becomes "home", "x".
                pieces.push_back(std::move(piece));
            } else if (!pieces.empty()) {
                pieces.pop_back();
            }
        }
    }
    // A drive's colon cannot stand in a folder's name on Windows, so "C:" is dropped from the
    // front.
    if (!pieces.empty() && IsDrive(pieces.front())) pieces.erase(pieces.begin());
    names = pieces;
    if (place == nullptr) return !names.empty();
    for (const std::string& name : place->names) {
        // Names inside containers are split at both separators on every host, so that "..\x" is
        // caught as climbing too. Unlike the host path's, their ".." is refused, not resolved.
        pieces = Pieces(name, true);
        if (std::find(pieces.begin(), pieces.end(), "..") != pieces.end()) {
            why = "its name in its container, " + name + ", would lead out of the folder";
            return false;
        }
        if (!pieces.empty() && IsDrive(pieces.front())) pieces.erase(pieces.begin());
        // The container's own name becomes a folder: "A/B.WP" inside "disk.img" goes at
        // "disk.img/A/B.WP".
        names.insert(names.end(), pieces.begin(), pieces.end());
    }
    // A path such as "/" leaves no names and gives false with why untouched; SalvageHeld then
    // supplies its own words.
    return !names.empty();
}

// A file read whole for the reader or the salvage is held in memory with
// its copies one at a time, whatever the threads: a run holds one such
// file, not one a thread.
std::optional<ReaderVerdict> ReadWhole(std::uint64_t size, const ByteSource& read) {
    std::optional<ReaderVerdict> verdict;
    if (size > kMostReaderBytes) return verdict;
    OneAtATime([&] {
        Bytes bytes;
        // A file that cannot be read whole gives no verdict, the same as one too large.
        if (ReadAll(size, read, bytes)) verdict = AskReader(bytes);
    });
    return verdict;
}

namespace {

SalvageOutcome SalvageHeld(const SalvageSettings& settings, const RecordSubject& subject, std::uint64_t size,
                           const ByteSource& read, const std::optional<ReaderVerdict>& before) {
    SalvageOutcome outcome;
    // Time and tool are set before the first refusal can return, so refused outcomes carry them
    // too.
    outcome.time = platform::tree::SecondsSince1970();
    outcome.tool = settings.tool;
    Bytes input;
    if (size > kMostSalvagedBytes) {
        outcome.refused = "it is larger than the " + std::to_string(kMostSalvagedBytes >> 20) + " MiB salvaged here";
        return outcome;
    }
    if (!ReadAll(size, read, input)) {
        outcome.refused = "its bytes could not be read whole";
        return outcome;
    }
    SalvagePlan plan = PlanSalvage(size, SourceOf(input));
    // What the salvage refuses (a locked file, a later prefix, a text that
    // is gone) KELDOR's copy would not mend either.
    if (!plan.refused.empty()) {
        outcome.refused = plan.refused;
        return outcome;
    }
    Candidate keldor = KeldorsCopy(settings, input);
    Judge(keldor, "KELDOR's copy", settings, before);
    Candidate salvaged;
    if (!keldor.against.empty()) {
        salvaged = SalvagedCopy(plan, input);
        std::uint64_t allowance = 0;
        for (const SalvageChange& change : plan.changes) {
            // A text start moved from 300 to 512 allows 212 fewer characters. A negative start, or
            // one moved back, allows none.
            if (change.kind == ChangeKind::DocumentOffsetMoved && change.from >= 0 && change.from < change.to) {
                allowance = static_cast<std::uint64_t>(change.to - change.from);
            }
        }
        Judge(salvaged, "the salvaged copy", settings, before, allowance);
    }
    // KELDOR's copy must be tested first: when it is good, salvaged was never filled in, and its
    // empty reason would pass for approval.
    Candidate* chosen = keldor.against.empty() ? &keldor : salvaged.against.empty() ? &salvaged : nullptr;
    if (chosen == nullptr) {
        outcome.refused = salvaged.against + "; " + keldor.against;
        return outcome;
    }
    outcome.from = chosen == &keldor ? CopyFrom::Keldor : CopyFrom::Salvage;
    if (outcome.from == CopyFrom::Salvage) outcome.changes = plan.changes;
    outcome.copyReader = chosen->reader;
    std::vector<std::string> names;
    std::string why;
    if (!CopyNames(subject, names, why)) {
        outcome.refused = why.empty() ? "it has no name to write its copy at" : why;
        // Marks a copy that was made but could not be placed, as against a file that could not be
        // mended.
        outcome.failed = true;
        return outcome;
    }
    platform::tree::NewFile made;
    if (!platform::tree::CreateNewFileUnder(settings.folder, names, made, why)) {
        outcome.refused = "its copy cannot be written: " + why;
        outcome.failed = true;
        return outcome;
    }
    bool written = platform::tree::WriteFileAt(made.file, 0, chosen->bytes.data(), chosen->bytes.size());
    // FinishNewFile stands first so that it runs after a failed write as well; the other order
    // would skip it.
    if (!platform::tree::FinishNewFile(made, written) || !written) {
        outcome.refused = "its copy cannot be written: " + made.path + ": the host would not take it whole";
        outcome.failed = true;
        return outcome;
    }
    // Set only once the file is finished, because DescribeSalvage takes an empty path to mean that
    // no copy was written.
    outcome.copy = made.path;
    outcome.inputSha256 = Sha256(input);
    outcome.copySha256 = Sha256(chosen->bytes);
    return outcome;
}

}  // namespace

SalvageOutcome SalvageFile(const SalvageSettings& settings, const RecordSubject& subject, std::uint64_t size,
                           const ByteSource& read, const std::optional<ReaderVerdict>& before) {
    SalvageOutcome outcome;
    OneAtATime([&] { outcome = SalvageHeld(settings, subject, size, read, before); });
    return outcome;
}

std::string DescribeVerdict(const std::optional<ReaderVerdict>& verdict) {
    if (!verdict) return "not asked: no WordPerfect file, or larger than " + std::to_string(kMostReaderBytes >> 20) + " MiB";
    if (!verdict->opens) return "libwpd does not open it";
    return "libwpd opens it: " + std::to_string(verdict->characters) + " characters";
}

std::string DescribeSalvage(const SalvageOutcome& outcome) {
    if (outcome.copy.empty()) return "none: " + outcome.refused;
    std::string text = "wrote " + outcome.copy;
    if (outcome.from == CopyFrom::Keldor) {
        text += " (KELDOR's repair)";
    } else {
        // Changes are joined as "wrote out/A.WP: first; second".
        for (std::size_t i = 0; i < outcome.changes.size(); ++i) {
            text += i == 0 ? ": " : "; ";
            text += DescribeChange(outcome.changes[i]);
        }
    }
    if (outcome.copyReader) text += "; in it, " + DescribeVerdict(outcome.copyReader);
    return text;
}

}  // namespace wpcheck
