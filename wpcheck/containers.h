// What wpcheck opens inside a file with -z: archives through libarchive
// (zip, tar and its compressions, 7z, cpio, cab, rar, ISO 9660), web
// archives by their records, FAT disk images through The Sleuth Kit. Each
// member comes with its bytes to read at any offset; a member read from a
// stream is pulled only as far as it is read, its first bytes kept in
// memory and the rest in a scratch file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wpcheck/facts.h"
#include "wpcheck/member.h"
#include "wpcheck/source.h"

namespace wpcheck {

enum class ContainerKind { None, Archive, Compressed, Warc, DiskImage };

// What a file's first bytes show it to be (first holds up to 64 KiB:
// ISO 9660's mark lies at 32769); None for anything else.
ContainerKind SniffContainer(const std::uint8_t* first, std::size_t count);
// The archive format its first bytes mark (tar, zip, 7z, rar, cab, cpio,
// iso9660), and the compression (gz, bz2, xz, zst, Z); empty for none.
std::string_view ArchiveMark(const std::uint8_t* first, std::size_t count);
std::string_view CompressionMark(const std::uint8_t* first, std::size_t count);

// Whether this build opens containers at all.
bool OpensContainers();
// Loads every library that opens them, once; false with error set when they
// cannot be. OpenContainer loads those a kind needs when it first meets one.
bool LoadContainerLibraries(std::string& error);

// Calls take for every member in the container's order; opened says what
// the container is (known before its first member), how far it got, and
// whether its format was made out at all. The bytes of one member can be
// read only while take has it.
void OpenContainer(ContainerKind kind, std::uint64_t size, const ByteSource& read, const MemberReading& reading,
                   ContainerFacts& opened, const TakeMember& take);

}  // namespace wpcheck
