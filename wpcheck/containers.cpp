/*
 * Loads the libraries a container's kind needs, then hands the file to the reader for that kind,
 * which fills opened and calls take. If loading fails, the reason goes into opened and no member
 * is handed on.
 */
#include "wpcheck/containers.h"

#include <algorithm>

#include "wpcheck/container_libraries.h"
#include "wpcheck/container_readers.h"
#include "wpcheck/warc_reader.h"

namespace wpcheck {

bool OpensContainers() { return true; }

void OpenContainer(ContainerKind kind, std::uint64_t size, const ByteSource& read, const MemberReading& reading,
                   ContainerFacts& opened, const TakeMember& take) {
    // The libraries its kind needs, loaded the first time one is met.
    std::string error;
    // A web archive stops at the || and loads nothing; None still loads the archive libraries,
    // though no reader follows.
    bool loaded = kind == ContainerKind::DiskImage ? LoadImageLibrary(error)
                                                   : kind == ContainerKind::Warc || LoadArchiveLibraries(error);
    if (!loaded) {
        opened.unloaded = error;
        return;
    }
    switch (kind) {
        case ContainerKind::None: break;
        case ContainerKind::DiskImage: ReadDiskImage(size, read, reading, opened, take); break;
        case ContainerKind::Warc: {
            std::uint64_t at = 0;
            PulledStream stream;
            stream.pull = [&](std::uint8_t* into, std::size_t count, std::string&) {
                // Asks for no more than is left: with size 100 and at 96, a pull of 64 reads 4
                // bytes and the next gives 0.
                std::size_t got = at < size ? read(at, into, static_cast<std::size_t>(std::min<std::uint64_t>(count, size - at))) : 0;
                at += got;
                return got;
            };
            opened.format = "warc";
            ReadWarc(stream, reading, opened, take);
            break;
        }
        case ContainerKind::Archive:
        case ContainerKind::Compressed: ReadArchive(kind == ContainerKind::Compressed, size, read, reading, opened, take); break;
    }
}

}  // namespace wpcheck
