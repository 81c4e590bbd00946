// The web archive reader alone, over archives written here field by field:
// which records are members and what of them, field names in any case, and
// where an archive that is no archive or is cut short stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wpcheck/warc_reader.h"

namespace {

// Left at its defaults, a record is well formed apart from its empty field list. A test sets just
// the parts it needs by designated initializers, which must follow the order of the fields here.
struct Record {
    std::string version = "WARC/1.0";
    std::vector<std::string> fields;  // "Name: value", as the record's head holds them
    std::string block;
    // False leaves Content-Length out of the head, so a reader has nothing to tell it where the
    // block ends.
    bool lengthGiven = true;
};

// A record as a web archive holds it: its head, the block's length, the
// block, and the two line ends that close it.
std::string Written(const Record& record) {
    std::string out = record.version + "\r\n";
    for (const std::string& field : record.fields) out += field + "\r\n";
    // The length counts the block alone, not the two line ends behind it: "letter A" gives 8,
    // though 12 bytes follow the head.
    if (record.lengthGiven) out += "Content-Length: " + std::to_string(record.block.size()) + "\r\n";
    return out + "\r\n" + record.block + "\r\n\r\n";
}

struct Read {
    std::vector<std::string> members;  // name, then what its bytes read
    wpcheck::ContainerFacts opened;
};

// Runs the reader over an archive held in memory and keeps what it hands out as plain strings, so
// that a test can compare names, bytes and target URIs at once.
Read ReadArchive(const std::string& archive) {
    Read result;
    std::size_t at = 0;
    wpcheck::PulledStream stream;
    // Hands out the archive front to back and returns 0 once it is used up. The position lives
    // outside the lambda, so each call goes on where the last one ended.
    stream.pull = [&](std::uint8_t* into, std::size_t count, std::string&) {
        // The position never passes the archive's size, so this unsigned subtraction cannot wrap.
        std::size_t got = std::min(count, archive.size() - at);
        std::copy_n(archive.data() + at, got, into);
        at += got;
        return got;
    };
    wpcheck::ReadWarc(stream, {}, result.opened, [&](wpcheck::Member& member) {
        std::string bytes(static_cast<std::size_t>(member.size), '\0');
        // The buffer is made as long as the size the member states, then shrunk to what the read
        // returned, so a member cut short shows no padding zeros.
        bytes.resize(member.read(0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
        result.members.push_back(member.name + " = " + bytes + (member.targetUri.empty() ? "" : " from " + member.targetUri));
    });
    return result;
}

// Ends with the blank line that closes an HTTP head; in the test below, what follows it is the
// payload expected back as the member's bytes.
const std::string kHttp = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";

TEST(WarcReaderTest, ResponsesAndResourcesAreMembersAndTheRestIsPassedOver) {
    std::string archive =
        Written({.fields = {"WARC-Type: warcinfo", "WARC-Record-ID: <urn:uuid:1>"}, .block = "software: here"}) +
        Written({.fields = {"WARC-Type: response", "WARC-Record-ID: <urn:uuid:2>", "WARC-Target-URI: http://x.org/A.WP",
                            "Content-Type: application/http; msgtype=response"},
                 .block = kHttp + "letter A"}) +
        Written({.fields = {"WARC-Type: request", "WARC-Target-URI: http://x.org/A.WP"}, .block = "GET /A.WP"}) +
        Written({.fields = {"WARC-Type: resource", "WARC-Record-ID: <urn:uuid:4>"}, .block = "letter B"}) +
        // A response whose block is no HTTP message is its payload whole.
        Written({.fields = {"WARC-Type: response", "WARC-Target-URI: http://x.org/C.WP", "Content-Type: text/plain"},
                 .block = "letter C"});
    Read read = ReadArchive(archive);
    // The resource gives no target URI, so its record ID is its name and no " from " follows.
    EXPECT_EQ(read.members, (std::vector<std::string>{"http://x.org/A.WP = letter A from http://x.org/A.WP",
                                                      "<urn:uuid:4> = letter B",
                                                      "http://x.org/C.WP = letter C from http://x.org/C.WP"}));
    // Five records are read, but the warcinfo and the request do not count as members.
    EXPECT_EQ(read.opened.members, 3u);
    EXPECT_EQ(read.opened.error, "");
}

TEST(WarcReaderTest, FieldNamesAreReadInAnyCase) {
    // The spaces around the URI must not reach the member's name.
    std::string archive = "WARC/1.0\r\nwarc-type: resource\r\nWarc-Target-Uri:   http://x.org/A.WP  \r\n"
                          "content-LENGTH: 8\r\n\r\nletter A\r\n\r\n";
    Read read = ReadArchive(archive);
    EXPECT_EQ(read.members, std::vector<std::string>{"http://x.org/A.WP = letter A from http://x.org/A.WP"});
    EXPECT_EQ(read.opened.error, "");
}

TEST(WarcReaderTest, AnArchiveStopsWhereItIsNoArchiveOrIsCutShort) {
    const Record first{.fields = {"WARC-Type: resource", "WARC-Target-URI: http://x.org/A.WP"}, .block = "letter A"};
    // Put in front of a broken record, this sound one shows that members met before the stop are
    // kept and that the error counts records from 1.
    const std::string whole = Written(first);
    struct Case {
        const char* name;
        std::string archive;
        // Members handed over before the reader stops. A block cut short still counts: dropping 6
        // bytes takes the 4 of the closing line ends and 2 of the block, so 6 of its 8 bytes are
        // left, and both one member and an error are expected. A response with an incomplete HTTP
        // head gives none.
        std::size_t members;
        std::string error;
    } cases[] = {
        {"empty", "", 0, ""},
        {"no length", whole + Written({.fields = {"WARC-Type: resource"}, .block = "B", .lengthGiven = false}), 1,
         "record 2 is no WARC record, or gives no Content-Length"},
        {"no WARC version", whole + Written({.version = "HTTP/1.1", .fields = {"WARC-Type: resource"}, .block = "B"}), 1,
         "record 2 is no WARC record, or gives no Content-Length"},
        {"a head cut short", whole + "WARC/1.0\r\nWARC-Type: res", 1, "record 2 has no complete head"},
        {"a head of 64 KiB", whole + "WARC/1.0\r\nX: " + std::string(64 * 1024, 'x'), 1, "record 2 has no complete head"},
        {"a block cut short", whole.substr(0, whole.size() - 6), 1, "record 1 is cut short"},
        {"an HTTP head cut short",
         Written({.fields = {"WARC-Type: response", "Content-Type: application/http"}, .block = "HTTP/1.1 200 OK\r\n"}), 0,
         "record 1 holds no complete HTTP head"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read read = ReadArchive(c.archive);
        EXPECT_EQ(read.members.size(), c.members);
        // The reader's own count must agree with the number of times it called back.
        EXPECT_EQ(read.opened.members, c.members);
        EXPECT_EQ(read.opened.error, c.error);
    }
}

}  // namespace
