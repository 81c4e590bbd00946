#include "wpcheck/droid.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/tree_paths.h"
#include "wpcheck/csv.h"

namespace wpcheck {
namespace {

// The containers PRONOM has an identifier for, by the names wpcheck gives
// their formats; a file compressed with gzip is gzip whatever it holds.
constexpr std::array<PronomFormat, 5> kContainerFormats = {{
    {"x-fmt/263", "application/zip", "ZIP Format", "", "zip"},
    {"x-fmt/265", "application/x-tar", "Tape Archive Format", "", "tar"},
    {"x-fmt/266", "application/gzip", "GZIP Format", "", "gz tgz"},
    {"fmt/484", "application/x-7z-compressed", "7Zip format", "", "7z"},
    {"fmt/468", nullptr, "ISO Disk Image File", "", "iso"},
}};

const PronomFormat* ContainerFormat(std::string_view name) {
    if (name == "zip") return &kContainerFormats[0];
    if (name == "tar") return &kContainerFormats[1];
    if (name == "gz" || name.ends_with(".gz")) return &kContainerFormats[2];
    if (name == "7z") return &kContainerFormats[3];
    if (name == "iso9660") return &kContainerFormats[4];
    return nullptr;
}

// The last component of a path, on either host's separators.
std::string_view NameOfPath(std::string_view path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOfName(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return extension;
}

// A path in a URI: every byte but letters, digits and -._~/: written as %XX.
std::string UriPath(std::string_view path) {
    std::string uri;
    for (char c : path) {
        auto code = static_cast<unsigned char>(c);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("-._~/:").find(c) != std::string_view::npos;
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += "0123456789ABCDEF"[code >> 4];
            uri += "0123456789ABCDEF"[code & 0xF];
        }
    }
    return uri;
}

// A file URI of an absolute path: "file:/home/ann/a.wp5", "file:/C:/docs/a.wp5".
std::string FileUri(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return (path.starts_with('/') ? "file:" : "file:/") + UriPath(path);
}

// The extensions PRONOM gives a format.
bool ExtensionFits(const PronomFormat& format, const std::string& extension) {
    std::string_view known = format.extensions;
    while (!known.empty()) {
        std::size_t space = std::min(known.find(' '), known.size());
        if (known.substr(0, space) == extension) return true;
        known.remove_prefix(std::min(space + 1, known.size()));
    }
    return false;
}

// DROID's words for what became of a file: a missing one and one that may
// not be read have words of their own.
std::string Status(const DroidRowOf& of) {
    if (of.error.empty()) return "Done";
    if (of.error == "No such file or directory") return "Not found";
    if (of.error == "Permission denied") return "Access denied";
    return "Error";
}

// What the columns are written from.
struct Row {
    const RecordWriter& writer;
    const DroidRowOf& of;
    std::string absolute;  // the host path, and # and the path inside each container around it
    std::string uri;
    std::string name;
    std::string extension;
    const PronomFormat* format = nullptr;  // as its signature, or its container's format, names it
    bool read = false;
};

Row RowOf(const RecordWriter& writer, const DroidRowOf& of) {
    Row row{writer, of, {}, {}, {}, {}, nullptr, of.header != nullptr};
    const MemberPlace* place = writer.subject->place;
    row.absolute = platform::tree::AbsolutePath(place != nullptr ? place->hostPath : writer.subject->path);
    // A member's address, as DROID gives it: zip:file:/a/outer.zip!/LETTERS/T50.WP,
    // each container around the last.
    row.uri = FileUri(row.absolute);
    if (place != nullptr) {
        for (std::size_t i = 0; i < place->names.size(); ++i) {
            row.uri = place->containers[i] + ":" + row.uri + "!/" + UriPath(place->names[i]);
            row.absolute += "#" + place->names[i];
        }
    }
    // A folder given as "." is named as the host names it.
    row.name = std::string(NameOfPath(place != nullptr ? place->names.back() : row.absolute));
    row.extension = ExtensionOfName(row.name);
    if (of.header != nullptr) row.format = of.header->format;
    if (row.format == nullptr && writer.container != nullptr) row.format = ContainerFormat(writer.container->format);
    return row;
}

std::string Text(const char* text) { return text != nullptr ? text : ""; }

struct Column {
    const char* name;
    std::string (*value)(const Row&);
};

// DROID's own columns up to the hashes, and those that follow them, then
// wpcheck's: what is wrong with the file, and whether a disk image's entry
// of it is deleted.
constexpr Column kBeforeHashes[] = {
    {"URI", [](const Row& r) { return r.uri; }},
    {"FILE_PATH", [](const Row& r) { return r.absolute; }},
    {"NAME", [](const Row& r) { return r.name; }},
    {"METHOD", [](const Row& r) { return std::string(r.format != nullptr ? "Signature" : ""); }},
    {"STATUS", [](const Row& r) { return Status(r.of); }},
    {"SIZE", [](const Row& r) { return r.read ? std::to_string(r.of.header->size) : ""; }},
    {"TYPE",
     [](const Row& r) {
         return std::string(r.of.folder ? "Folder" : r.writer.container != nullptr ? "Container" : "File");
     }},
    {"EXT", [](const Row& r) { return r.of.folder ? std::string() : r.extension; }},
    {"LAST_MODIFIED", [](const Row& r) { return r.writer.subject->modifiedKnown ? IsoTime(r.writer.subject->modified) : ""; }},
    {"EXTENSION_MISMATCH",
     [](const Row& r) {
         if (r.format != nullptr) return std::string(ExtensionFits(*r.format, r.extension) ? "false" : "true");
         return std::string(r.read ? "false" : "");
     }},
};

constexpr Column kAfterHashes[] = {
    {"FORMAT_COUNT", [](const Row& r) { return r.read ? std::string(r.format != nullptr ? "1" : "0") : ""; }},
    {"PUID", [](const Row& r) { return r.format != nullptr ? Text(r.format->puid) : ""; }},
    {"MIME_TYPE", [](const Row& r) { return r.format != nullptr ? Text(r.format->mime) : ""; }},
    {"FORMAT_NAME", [](const Row& r) { return r.format != nullptr ? Text(r.format->name) : ""; }},
    {"FORMAT_VERSION", [](const Row& r) { return r.format != nullptr ? Text(r.format->version) : ""; }},
    {"WPCHECK_SEVERITY",
     [](const Row& r) {
         return std::string(!r.read ? "" : r.writer.damage ? "damage" : r.writer.sink->findings ? "note" : "");
     }},
    {"WPCHECK_FINDINGS", [](const Row& r) { return r.read ? r.writer.codes : ""; }},
    {"DELETED",
     [](const Row& r) {
         if (!r.read) return std::string();
         const MemberPlace* place = r.writer.subject->place;
         return std::string(place != nullptr && InDiskImage(*place) && place->member->deleted ? "true" : "false");
     }},
};

void AddField(std::string& row, const std::string& field, bool safe = false) {
    if (!row.empty()) row += ',';
    AppendQuoted(row, field, safe);
}

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::string IsoTime(std::int64_t seconds) {
    std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    std::int64_t inDay = seconds - days * 86400;
    // Days from 1970 to a civil date, by eras of 400 years from 0000-03-01.
    std::int64_t z = days + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t dayOfEra = z - era * 146097;
    std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    std::int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    std::int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
    std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    auto two = [](std::int64_t value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); };
    return std::to_string(year) + "-" + two(month) + "-" + two(day) + "T" + two(inDay / 3600) + ":" +
           two(inDay / 60 % 60) + ":" + two(inDay % 60);
}

std::string DroidHead(const std::vector<std::string>& hashNames) {
    std::string head;
    for (const char* name : {"ID", "PARENT_ID"}) AddField(head, name);
    for (const Column& column : kBeforeHashes) AddField(head, column.name);
    for (const std::string& name : hashNames) {
        std::string column = name + "_HASH";
        for (char& c : column) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        AddField(head, column);
    }
    for (const Column& column : kAfterHashes) AddField(head, column.name);
    return head.append(kLineEnd);
}

std::string DroidRowTail(const RecordWriter& writer, const DroidRowOf& of) {
    Row row = RowOf(writer, of);
    std::string tail;
    bool safe = writer.sink->safeFields;
    for (const Column& column : kBeforeHashes) AddField(tail, column.value(row), safe);
    if (writer.hashNames != nullptr) {
        for (std::size_t i = 0; i < writer.hashNames->size(); ++i) {
            AddField(tail, row.read && i < writer.digests.size() ? writer.digests[i] : "");
        }
    }
    for (const Column& column : kAfterHashes) AddField(tail, column.value(row), safe);
    return tail.append(kLineEnd);
}

std::string SendDroidRow(DroidNumbers& numbers, const std::string& tail, std::size_t level, bool opened,
                         std::size_t folderDepth, bool folder) {
    std::vector<std::uint64_t>& open = numbers.containers;
    // The containers around a member, and a container opened, take their
    // IDs before what they hold.
    while (open.size() < level + (opened ? 1 : 0)) open.push_back(numbers.next++);
    std::uint64_t id = opened ? open[level] : numbers.next++;
    std::string parent;
    if (level > 0) {
        parent = std::to_string(open[level - 1]);
    } else if (folderDepth > 0 && numbers.folders.size() >= folderDepth) {
        parent = std::to_string(numbers.folders[folderDepth - 1]);
    }
    open.resize(level);
    if (folder && level == 0) {
        numbers.folders.resize(folderDepth);
        numbers.folders.push_back(id);
    }
    std::string row;
    AddField(row, std::to_string(id));
    AddField(row, parent);
    return row + "," + tail;
}

}  // namespace wpcheck
