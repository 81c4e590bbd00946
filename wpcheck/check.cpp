#include "wpcheck/check.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <vector>

#include "platform/tree_files.h"
#include "platform/tree_hashes.h"
#include "shared/prefix.h"
#include "shared/text.h"
#include "wpcheck/analysis.h"
#include "wpcheck/carve.h"
#include "wpcheck/containers.h"
#include "wpcheck/fact_sink.h"

namespace wpcheck {
namespace {

constexpr std::size_t kWindow = ReadWindows::kWindowBytes;
using Window = ReadWindows::Window;

// What a file read from the host has cost and met: the bytes read, for the
// run's summary, and the host's first failure to read it.
struct HostReads {
    std::uint64_t bytes = 0;
    std::string error;
};

std::size_t ReadFromHost(const platform::tree::HostFile& file, std::uint64_t offset, std::uint8_t* into, std::size_t count,
                         HostReads& reads) {
    std::size_t got = platform::tree::ReadFileAt(file, offset, into, count, reads.error);
    reads.bytes += got;
    return got;
}

std::size_t ReadThrough(const platform::tree::HostFile& file, ReadWindows& cache, std::uint64_t offset, std::uint8_t* into,
                        std::size_t count, HostReads& reads) {
    if (offset >= file.size) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, file.size - offset));
    for (Window& window : cache.windows) {
        if (offset >= window.start && offset + count <= window.start + window.held) {
            window.used = ++cache.clock;
            std::copy_n(window.bytes.data() + (offset - window.start), count, into);
            return count;
        }
    }
    std::uint64_t start = offset - offset % kWindow;
    if (count > kWindow || offset + count > start + kWindow) return ReadFromHost(file, offset, into, count, reads);
    Window* oldest = &cache.windows[1];
    for (std::size_t i = 2; i < cache.windows.size(); ++i) {
        if (cache.windows[i].used < oldest->used) oldest = &cache.windows[i];
    }
    oldest->bytes.resize(kWindow);
    oldest->start = start;
    oldest->held = ReadFromHost(file, start, oldest->bytes.data(), kWindow, reads);
    oldest->used = ++cache.clock;
    if (offset >= start + oldest->held) return 0;
    std::size_t got = std::min<std::size_t>(count, static_cast<std::size_t>(start + oldest->held - offset));
    std::copy_n(oldest->bytes.data() + (offset - start), got, into);
    return got;
}

// Fills the first window with the file's start, and forgets the others.
void StartWindows(const platform::tree::HostFile& file, ReadWindows& cache, HostReads& reads) {
    for (Window& window : cache.windows) window.held = 0;
    Window& first = cache.windows[0];
    first.bytes.resize(kWindow);
    first.start = 0;
    first.held = ReadFromHost(file, 0, first.bytes.data(), static_cast<std::size_t>(std::min<std::uint64_t>(file.size, kWindow)),
                              reads);
}

// A container as the note of one not opened names it.
std::string ContainerKindName(ContainerKind kind) {
    switch (kind) {
        case ContainerKind::Archive: return "an archive (zip, tar, 7z, cpio, cab, rar or ISO 9660)";
        case ContainerKind::Compressed: return "a compressed file (gzip, bzip2, xz, zstd or compress)";
        case ContainerKind::Warc: return "a web archive (WARC)";
        case ContainerKind::DiskImage: return "a disk image or partition table";
        case ContainerKind::None: break;
    }
    return {};
}

// What one record is of, and how its bytes are read: a file on the host,
// or a member of a container.
struct Target {
    RecordSubject subject;
    std::uint64_t size = 0;
    ByteSource read;
    ByteSource concurrent;  // a host file's bytes again, for reads from several threads at once
    std::function<bool(const std::vector<std::string>&, std::vector<std::string>&, std::string&)> hash;
    std::function<std::string(bool keep)> verify;  // a member's: see Member::verify
    ContainerFacts* opened = nullptr;        // a member's: its container's, to count a damaged member in
    const std::string* readError = nullptr;  // set once its bytes fail to be read
    const std::string* limit = nullptr;      // a member's: set once the host could not keep bytes a read needed
    const Target* around = nullptr;          // a member's container
    // A member's path given: the names to follow inside, from the one at
    // followed on, and the path as given, for the record of one not found.
    const std::vector<std::string>* inside = nullptr;
    std::size_t followed = 0;
    const std::string* given = nullptr;
    PictureFacts* picture = nullptr;  // for the member followed to
};

RecordWriter StartTarget(const Target& target, Format format, Sink& sink, const std::vector<std::string>& hashNames) {
    RecordWriter writer = StartRecord(format, sink, target.subject);
    if (!hashNames.empty()) writer.hashNames = &hashNames;
    const MemberPlace* place = target.subject.place;
    sink.level = place != nullptr ? place->names.size() : 0;
    return writer;
}

// A member its container could not give whole is damage of the container.
void MarkMemberUnread(const Target& target, Sink& sink) {
    if (target.subject.place == nullptr) return;
    sink.memberUnread = true;
    sink.damage = true;
}

// What a target is as a container, when it was opened as one, and the
// findings of that.
struct AsContainer {
    const ContainerFacts* facts = nullptr;
    std::vector<Finding> findings;
};

// Why the host could not keep bytes that reading the target needed: its
// own; or, where its reading failed (error set), its container's, whose
// bytes are its. Null where none.
const std::string* LimitMet(const Target& target, const std::string& error) {
    for (const Target* at = &target; at != nullptr; at = at->around) {
        if (at->limit != nullptr && !at->limit->empty()) return at->limit;
        if (error.empty()) break;
    }
    return nullptr;
}

// What was written of a record and not yet sent on is taken back; a record
// part of which has gone on ends where that part stops, and the record that
// says why follows on a line of its own.
RecordWriter StartAgain(const Target& target, Format format, Sink& sink, const std::vector<std::string>& hashNames,
                        const AsContainer& container) {
    sink.text.clear();
    if (sink.spilled && sink.lineOpen) sink.text += '\n';
    std::uint64_t bytesRead = sink.summary.bytesRead;
    sink.summary = RecordSummary{};
    sink.summary.bytesRead = bytesRead;
    RecordWriter writer = StartTarget(target, format, sink, hashNames);
    writer.container = container.facts;
    return writer;
}

// What libwpd makes of a WordPerfect file, and the copy of one found with
// damage, into the record before its end is written.
void Salvage(const Target& target, const SalvageSettings& settings, RecordWriter& writer, SalvageOutcome& outcome) {
    const HeaderFacts& h = writer.header;
    if (settings.reader && h.wpc) writer.reader = ReadWhole(target.size, target.read);
    // Documents and setup files: what KELDOR takes, and what the salvage refuses in words.
    bool taken = h.wpc && h.product == kProductWordPerfect && (h.document || h.walked || h.laterPrefix);
    if (settings.folder.empty() || !writer.damage || !taken) return;
    outcome = SalvageFile(settings, target.subject, target.size, target.read, writer.reader);
    writer.salvage = &outcome;
    if (outcome.failed) writer.sink->problem = "wpcheck: " + QuotedForTerminal(target.subject.path) + ": " + outcome.refused + "\n";
}

// The record of one target that could be opened: its analysis, then its
// hashes; or why it could not be read, or, where the host could not keep
// what its reading needed, why it was skipped. True when it was read.
// salvage is null where the record is only a probe of its findings.
bool WriteTarget(const Target& target, Format format, Sink& sink, PictureFacts* picture,
                 const std::vector<std::string>& hashNames, const AsContainer& container, const SalvageSettings* salvage) {
    RecordWriter writer = StartTarget(target, format, sink, hashNames);
    writer.container = container.facts;
    sink.opened = container.facts != nullptr;
    std::string error;
    SalvageOutcome salvaged;
    try {
        FactSink facts{&writer, picture, &container.findings, {}, {}};
        if (salvage != nullptr) facts.finishing = [&] { Salvage(target, *salvage, writer, salvaged); };
        // Once the analysis has read what it needs: a member read to its
        // end, so that what its container stores of it is checked, and the
        // hashes, of all the bytes, which that reading feeds. A file that
        // cannot be hashed whole is no file whose prefix can be vouched for
        // either: its record says it could not be read.
        facts.closing = [&](std::vector<Finding>& findings) {
            const Member* member = target.subject.place != nullptr ? target.subject.place->member : nullptr;
            if (member != nullptr && member->carvedMayGoOn) {
                findings.push_back({"carved-may-be-cut", Severity::Note,
                                    "it was carved up to " + CarvedEndWords(member->carvedEnd) +
                                        ", with no slack behind its last byte: its text may go on there, or have been written over"});
            }
            // What a picture reads again is kept for it.
            if (target.verify) {
                if (std::string why = target.verify(picture != nullptr); !why.empty()) {
                    findings.push_back({"member-damaged", Severity::Damage, "its bytes do not come whole from its container: " + why});
                }
            }
            // Where they cannot be had, the record made so far is taken back
            // (below); until then it has a digest for each name, though empty.
            if (!hashNames.empty() && !target.hash(hashNames, writer.digests, error)) {
                writer.digests.assign(hashNames.size(), std::string());
            }
        };
        AnalyseFile(target.size, target.read, facts);
        if (error.empty() && target.readError != nullptr && !target.readError->empty()) {
            error = "could not be read: " + *target.readError;
        }
    } catch (const std::bad_alloc&) {
        error = "could not be analysed: out of memory";
    } catch (const std::exception& failure) {
        error = std::string("could not be analysed: ") + failure.what();
    }
    if (const std::string* limit = LimitMet(target, error)) {
        writer = StartAgain(target, format, sink, hashNames, container);
        WriteSkipped(writer, *limit);
        // Said on standard error too: the run did not check what it was given.
        sink.problem = "wpcheck: " + QuotedForTerminal(target.subject.path) + ": skipped: " + *limit + "\n";
        return false;
    }
    if (error.empty()) return true;
    writer = StartAgain(target, format, sink, hashNames, container);
    WriteUnreadable(writer, error);
    MarkMemberUnread(target, sink);
    return false;
}

// Whether a target's record belongs among those with findings: it has
// findings, or could not be read. Learnt by a check of its own, whose
// record is thrown away as it grows (the CSV form, whose row comes last,
// is the one that holds least), so that no record is held whole. The
// summary counts the target either way.
bool HasFindings(const Target& target, Sink& sink, const AsContainer& container) {
    Sink probe;
    probe.spill = [](Sink& part) { part.text.clear(); };
    probe.summary.bytesRead = sink.summary.bytesRead;
    WriteTarget(target, Format::Csv, probe, nullptr, {}, container, nullptr);
    sink.summary = probe.summary;
    return probe.findings || !probe.problem.empty();
}

bool CheckTarget(const Target& target, const CheckSettings& settings, Sink& sink, PictureFacts* picture, int level);

// A member's name: its path inside, or for a file compressed alone its
// container's name less the ending.
std::string MemberName(const Target& container, const Member& member) {
    if (!member.name.empty()) return member.name;
    const std::string& path = container.subject.path;
    std::size_t slash = path.find_last_of("/\\#");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// A member's record, and its own members' before it; then on to the next
// record. Where a member's path was given, the member followed to.
void CheckMember(const Target& container, ContainerFacts& opened, Member& member, const CheckSettings& settings,
                 Sink& sink, int level) {
    const RecordSubject& around = container.subject;
    MemberPlace place = around.place != nullptr ? *around.place : MemberPlace{around.path, {}, {}, nullptr};
    place.containers.push_back(opened.format);
    std::string name = MemberName(container, member);
    place.names.push_back(name);
    place.member = &member;
    Target target;
    // A host path is written in a member's path as its names are.
    target.subject.path = (around.place != nullptr ? around.path : MemberPathPiece(around.path)) + "#" + MemberPathPiece(name);
    target.subject.shard = around.shard;
    target.subject.modified = member.modified;
    target.subject.modifiedKnown = member.modifiedKnown;
    target.subject.place = &place;
    if (container.inside != nullptr) {
        target.inside = container.inside;
        target.followed = container.followed + 1;
        target.given = container.given;
        target.picture = container.picture;
    }
    target.size = member.size;
    target.read = member.read;
    target.readError = member.readError;
    target.limit = member.limit;
    if (settings.verifyMembers) target.verify = member.verify;
    target.opened = &opened;
    target.around = &container;
    target.hash = [&member](const std::vector<std::string>&, std::vector<std::string>& digests, std::string& error) {
        return member.hash(digests, error);
    };
    bool reached = target.inside != nullptr && target.followed == target.inside->size();
    if (!member.skipped.empty()) {
        RecordWriter writer = StartTarget(target, settings.format, sink, settings.hashNames);
        WriteSkipped(writer, member.skipped);
    } else {
        CheckTarget(target, settings, sink, reached ? target.picture : nullptr, level);
    }
    if (sink.next) sink.next(sink);
}

// Opens a container, catching what would end its reading: a member whose
// record cannot be made (no memory for it) ends the container's, not the run.
void OpenCatching(ContainerKind kind, const Target& target, const MemberReading& reading, ContainerFacts& opened,
                  const TakeMember& take) {
    try {
        OpenContainer(kind, target.size, target.read, reading, opened, take);
    } catch (const std::bad_alloc&) {
        opened.error = "out of memory";
    } catch (const std::exception& failure) {
        opened.error = failure.what();
    }
}

// Carves documents from every sector of a file that is no container, as
// OpenCatching opens a container.
void CarveCatching(const Target& target, const MemberReading& reading, ContainerFacts& opened, const TakeMember& take) {
    Carver carver{.size = target.size, .read = &target.read, .concurrent = target.concurrent, .prefix = "", .reading = &reading,
                  .opened = &opened, .take = &take, .found = 0};
    try {
        CarveStretch(carver, 0, target.size);
    } catch (const std::bad_alloc&) {
        opened.error = "out of memory";
    } catch (const std::exception& failure) {
        opened.error = failure.what();
    }
}

// Where a member's path was given: the container's members are passed over
// but the one named, and the container itself has no record. A path that
// leads to no member is one record, of the path given, that says why.
bool FollowInto(const Target& target, ContainerKind kind, const CheckSettings& settings, Sink& sink, int level) {
    const std::string& wanted = (*target.inside)[target.followed];
    std::string missing;
    if (!settings.opensContainers) {
        missing = "no container is opened without -z here";
    } else if (kind == ContainerKind::None && !settings.reading.carve) {
        missing = "no member: " + target.subject.path + " is no container wpcheck opens";
    } else if (kind == ContainerKind::None) {
        // A document carved from its sectors.
        bool found = false;
        ContainerFacts opened;
        opened.format = "raw";
        CarveCatching(target, settings.reading, opened, [&](Member& member) {
            if (found || member.name != wanted) return;
            found = true;
            CheckMember(target, opened, member, settings, sink, level + 1);
        });
        if (found) return true;
        missing = "no document carved at " + wanted + " in " + target.subject.path;
    } else {
        bool found = false;
        ContainerFacts opened;
        OpenCatching(kind, target, settings.reading, opened, [&](Member& member) {
            if (found || MemberName(target, member) != wanted) return;
            found = true;
            CheckMember(target, opened, member, settings, sink, level + 1);
        });
        if (found) return true;
        missing = !opened.unloaded.empty() ? "-z cannot open " + target.subject.path + " here: " + opened.unloaded
                                           : "no member " + wanted + " in " + target.subject.path +
                                                 (opened.error.empty() ? std::string() : " (" + opened.error + ")");
    }
    Target given;
    given.subject.path = *target.given;
    given.subject.shard = target.subject.shard;
    RecordWriter writer = StartTarget(given, settings.format, sink, settings.hashNames);
    WriteUnreadable(writer, "could not be read: " + missing);
    return false;
}

bool CheckTarget(const Target& target, const CheckSettings& settings, Sink& sink, PictureFacts* picture, int level) {
    std::vector<std::uint8_t> first(static_cast<std::size_t>(std::min<std::uint64_t>(target.size, kWindow)));
    first.resize(target.read(0, first.data(), first.size()));
    // A WPC file is none of the containers, whatever its later bytes hold.
    bool wpc = first.size() >= 4 && std::memcmp(first.data(), "\xFFWPC", 4) == 0;
    ContainerKind kind = wpc ? ContainerKind::None : SniffContainer(first.data(), first.size());
    if (target.inside != nullptr && target.followed < target.inside->size()) {
        return FollowInto(target, kind, settings, sink, level);
    }
    AsContainer container;
    ContainerFacts opened;
    if (kind != ContainerKind::None && level >= settings.depth) {
        container.findings.push_back({"container-not-opened", Severity::Note,
                                      ContainerKindName(kind) + (settings.depth == 0 ? ": -z opens it and checks its members"
                                                                                      : ": nested deeper than --depth opens")});
    } else if (kind != ContainerKind::None) {
        OpenCatching(kind, target, settings.reading, opened, [&](Member& member) { CheckMember(target, opened, member, settings, sink, level + 1); });
        // The host's lack, not the file's: skipped, and said, as a limit is.
        if (!opened.unloaded.empty()) {
            RecordWriter writer = StartTarget(target, settings.format, sink, settings.hashNames);
            WriteSkipped(writer, "-z cannot open it here: " + opened.unloaded);
            sink.problem = "wpcheck: " + QuotedForTerminal(target.subject.path) + ": skipped: -z cannot open it here: " +
                           opened.unloaded + "\n";
            return false;
        }
        // A file whose first bytes merely look like a container's, and
        // whose format nothing could make out, is no container.
        if (opened.recognised || opened.members > 0 || opened.error.empty()) {
            container.facts = &opened;
            if (!opened.overlap.empty()) {
                container.findings.push_back({"zip-overlap", Severity::Damage,
                                              "two members share bytes, as no zip writer lays them out (" + opened.overlap +
                                                  "): no member is read"});
            } else if (!opened.error.empty()) {
                container.findings.push_back({"container-damaged", Severity::Damage,
                                              "the " + opened.format + " cannot be read to its end: " + opened.error});
            }
        }
    }
    // A file no container, where asked: documents carved from its sectors.
    if (kind == ContainerKind::None && !wpc && settings.reading.carve && level < settings.depth) {
        opened.format = "raw";
        CarveCatching(target, settings.reading, opened,
                      [&](Member& member) { CheckMember(target, opened, member, settings, sink, level + 1); });
        if (opened.members > 0) container.facts = &opened;
    }
    if (opened.damagedMembers > 0) {
        container.findings.push_back({"member-damaged", Severity::Damage,
                                      std::to_string(opened.damagedMembers) +
                                          (opened.damagedMembers == 1 ? " of its members does" : " of its members do") +
                                          " not come whole from it (the first: " + opened.firstDamaged + ")"});
    }
    bool kept = !settings.onlyFindings || HasFindings(target, sink, container);
    bool read = !kept || WriteTarget(target, settings.format, sink, picture, settings.hashNames, container, &settings.salvage);
    // Its container's count of members that did not come whole.
    if (target.verify) {
        if (std::string why = target.verify(false); !why.empty() && target.opened->damagedMembers++ == 0) {
            target.opened->firstDamaged = target.subject.place->names.back() + ": " + why;
        }
    }
    return read;
}

// A file of the host, opened: its bytes read through the thread's windows,
// its read errors kept, and what was read counted.
bool CheckHostFile(Target& target, const platform::tree::HostFile& file, const CheckSettings& settings, Sink& sink,
                   ReadWindows& windows, PictureFacts* picture) {
    target.subject.modified = file.modified;
    target.subject.modifiedKnown = true;
    target.size = file.size;
    HostReads reads;
    target.read = [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        return ReadThrough(file, windows, offset, into, count, reads);
    };
    // Read from several threads at once (a carve), what is read is counted apart.
    std::atomic<std::uint64_t> concurrentBytes{0};
    target.concurrent = [&file, &concurrentBytes](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        std::string error;
        std::size_t got = platform::tree::ReadFileAt(file, offset, into, count, error);
        concurrentBytes += got;
        return got;
    };
    // A file the host fails to read is the file's error, as a member's is.
    target.readError = &reads.error;
    target.hash = [&](const std::vector<std::string>& names, std::vector<std::string>& digests, std::string& why) {
        reads.bytes += file.size;
        return platform::tree::HashFile(file, names, digests, why);
    };
    StartWindows(file, windows, reads);
    bool read = CheckTarget(target, settings, sink, picture, 0);
    sink.summary.bytesRead += reads.bytes + concurrentBytes;
    return read;
}

}  // namespace

bool CheckJob(const Job& job, const CheckSettings& settings, Sink& sink, ReadWindows& windows, PictureFacts* picture) {
    Target target;
    target.subject.path = job.path;
    target.subject.attributes = job.attributes;
    sink.folderDepth = job.depth;
    sink.folder = job.folder;
    sink.safeFields = settings.safeFields;
    sink.readerAsked = settings.salvage.reader;
    sink.salvageAsked = !settings.salvage.folder.empty();
    if (settings.shardGiven) target.subject.shard = &settings.shardId;
    if (!job.skipped.empty()) {
        RecordWriter writer = StartTarget(target, settings.format, sink, settings.hashNames);
        WriteSkipped(writer, job.skipped);
        return false;
    }
    if (job.folder) {
        RecordWriter writer = StartTarget(target, settings.format, sink, settings.hashNames);
        WriteFolder(writer);
        return false;
    }
    std::string error = job.error;
    platform::tree::HostFile file;
    bool opened = error.empty() && (job.standardInput ? platform::tree::OpenStandardInput(file, error)
                                                      : platform::tree::OpenForReading(job.host.empty() ? job.path : job.host,
                                                                                      file, error));
    if (!opened) {
        RecordWriter writer = StartTarget(target, settings.format, sink, settings.hashNames);
        WriteUnreadable(writer, error);
        return false;
    }
    // A member's path given: its host file is read, the member followed to.
    if (!job.host.empty()) {
        target.subject.path = job.host;
        target.inside = &job.inside;
        target.given = &job.path;
        target.picture = picture;
        picture = nullptr;
    }
    bool read = false;
    try {
        read = CheckHostFile(target, file, settings, sink, windows, picture);
    } catch (...) {
        platform::tree::Close(file);
        throw;
    }
    platform::tree::Close(file);
    return read;
}

}  // namespace wpcheck
