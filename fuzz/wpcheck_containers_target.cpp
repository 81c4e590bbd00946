// wpcheck's reading of containers and disk images on the fuzzer's bytes,
// taken as each kind in turn: every member is read at its start, at its
// end where it is small, and past its end. No read gives more bytes than
// asked, or any beyond the member's size; nothing crashes or hangs.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wpcheck/containers.h"

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool loaded = [] {
        std::string error;
        return wpcheck::LoadContainerLibraries(error);
    }();
    Require(loaded);
    wpcheck::ByteSource read = [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) -> std::size_t {
        if (offset >= size) return 0;
        std::size_t got = std::min<std::size_t>(count, size - static_cast<std::size_t>(offset));
        std::memcpy(into, data + offset, got);
        return got;
    };
    std::vector<std::uint8_t> piece(4096);
    // Scratch space enough for any member this small input can honestly hold.
    static wpcheck::ScratchBudget scratch;
    scratch.total = 64u << 20;
    scratch.left = scratch.total;
    wpcheck::MemberReading reading;
    reading.scratch = &scratch;
    for (wpcheck::ContainerKind kind : {wpcheck::ContainerKind::Archive, wpcheck::ContainerKind::Compressed,
                                        wpcheck::ContainerKind::Warc, wpcheck::ContainerKind::DiskImage}) {
        wpcheck::ContainerFacts opened;
        wpcheck::OpenContainer(kind, size, read, reading, opened, [&](wpcheck::Member& member) {
            std::size_t got = member.read(0, piece.data(), piece.size());
            Require(got <= piece.size() && got <= member.size);
            // A member may claim any size: only a small one is read to its end.
            if (member.size > 0 && member.size < (1u << 20)) {
                Require(member.read(member.size - 1, piece.data(), 2) <= 1);
            }
            Require(member.read(member.size, piece.data(), 16) == 0);
        });
        Require(!opened.format.empty());
    }
    return 0;
}
