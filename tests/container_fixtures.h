// Containers for wpcheck's tests, built here from a list of members:
// archives written by libarchive, web archives and partition tables by
// their fields, FAT disk images by Debian's mtools.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fixtures/fixture.h"

namespace container_fixture {

using fixture::Bytes;

// A file with its bytes, or an entry that holds none: a link naming its
// target, a FIFO, a device.
enum class EntryType { File, HardLink, SymbolicLink, Fifo, CharacterDevice };

struct Entry {
    std::string name;  // '/' between folders
    Bytes data;
    EntryType type = EntryType::File;
    std::string target;  // a link's
};

enum class Kind { Zip, Tar, TarGz, TarXz, SevenZip, SevenZipLzma2, Iso, Cpio };

Bytes Archive(Kind kind, const std::vector<Entry>& entries);

// A gzip stream of bytes, one member.
Bytes Gzip(const Bytes& bytes);
// An xz stream whose one block's LZMA2 filter says its dictionary is
// dictionaryCode (xz's byte: 37 is 1.5 GiB), whatever its encoder took.
Bytes XzClaimingDictionary(const Bytes& xz, std::uint8_t dictionaryCode);
// A 7z of Kind::SevenZipLzma2 whose header is written out plain: the
// header libarchive wrote, LZMA2 compressed, decoded and put in its place
// (a header libarchive wrote plain, for it was small, is left so).
Bytes SevenZipWithPlainHeader(const Bytes& archive);
// A 7z whose plain header is compressed again, with LZMA2, as an encoded
// header written here: its packed stream where the header was, then the
// encoded header naming it.
Bytes SevenZipWithEncodedHeader(const Bytes& archive);
// A 7z whose header's LZMA2 coders (the header's own where it is encoded,
// the members' where it is plain) say their dictionary is dictionaryCode.
Bytes SevenZipClaimingDictionary(const Bytes& archive, std::uint8_t dictionaryCode);

struct WarcRecord {
    std::string type;       // "response", "resource", "warcinfo", "request"
    std::string targetUri;
    std::string contentType;
    Bytes block;            // the record's content block, as it stands
};

// A response's block: its HTTP head, then the payload.
Bytes HttpResponse(const Bytes& payload);
// Each record whole; gzipped, each record a gzip member of its own, as web
// archives are kept.
Bytes Warc(const std::vector<WarcRecord>& records, bool gzipped);

// A FAT floppy of 1.44 MB holding the files, folders made as needed; those
// named in deleted are copied in and then deleted. Made with mtools in
// folder; empty when mtools fails (its message in error).
Bytes Floppy(const std::string& folder, const std::vector<Entry>& files, const std::vector<std::string>& deleted,
             std::string& error);

// A floppy image formatted again (mformat, which leaves the clusters'
// bytes), then the files copied in, as on a disk used anew.
Bytes FormattedAgain(const std::string& folder, const Bytes& image, const std::vector<Entry>& files, std::string& error);

// A FAT12 floppy of 1.44 MB laid out by hand, for shapes no tool makes:
// each folder's entries and each file's bytes at the clusters given, and
// the chains of clusters as given.
struct FatEntry {
    std::string name;            // 8.3: "A.SET", "SUB"
    bool folder = false;
    std::uint16_t cluster = 0;   // its first
    std::uint32_t size = 0;      // a file's
};

struct FatLayout {
    std::vector<FatEntry> root;
    std::map<std::uint16_t, std::vector<FatEntry>> folders;  // a folder's entries, by the cluster they lie in
    std::map<std::uint16_t, Bytes> data;                       // a file's bytes, by cluster (512 bytes each at most)
    std::map<std::uint16_t, std::uint16_t> next;               // the FAT's next cluster; a cluster in use not named ends its chain
};

Bytes FatFloppy(const FatLayout& layout);

// A zip laid out by hand, its members stored: each member's local header
// and bytes, then the central directory naming them, then the end record.
// With quoting, each member's bytes begin with the next member's local
// header and hold all that follows it, as a zip bomb's overlapping members
// do; the central directory still names each at its own header.
Bytes StoredZip(const std::vector<Entry>& entries, bool quoting);

// A hard disk's image: a partition table whose one entry (FAT12, type 01)
// holds volume from sector 63 on; or, where given, says it begins at
// firstSector and holds sectors, whatever the volume's size.
Bytes BehindPartitionTable(const Bytes& volume, std::uint32_t firstSector = 63, std::uint32_t sectors = 0);

}  // namespace container_fixture
