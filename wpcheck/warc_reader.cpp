/*
 * Walks a web archive forward, record by record: head, block, closing line ends. ReadHead takes a
 * head, FieldOf and ParseLength read its fields, and the payload of a response or resource record
 * is offered through a pull that stops at the block's end. Heads, payloads and discarded bytes all
 * come through TakeBytes and move the same stream position, so ReadWarc has to count exactly what
 * each used in order to land on the next record.
 */
#include "wpcheck/warc_reader.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace wpcheck {
namespace {

// A web archive record's head, or a response's HTTP head, longer than this
// is damage.
constexpr std::size_t kLongestHead = 64 * 1024;

// Reads the stream up to and with a blank line (CR LF CR LF); the head
// without its blank line, or false at the stream's end or past kLongestHead.
bool ReadHead(PulledStream& stream, std::uint64_t limit, std::string& head, std::uint64_t& used, std::string& error) {
    head.clear();
    std::uint8_t c = 0;
    // One byte at a time, so that nothing behind the blank line is taken from the stream. A head
    // of 100 bytes adds 104 to used, as the blank line's four bytes count too.
    while (head.size() < kLongestHead && used < limit) {
        if (TakeBytes(stream, &c, 1, error) == 0) return false;
        ++used;
        head += static_cast<char>(c);
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) {
            head.resize(head.size() - 4);
            return true;
        }
    }
    return false;
}

// A field's value from a head of "Name: value" lines; the name in any case.
std::string FieldOf(std::string_view head, std::string_view name) {
    while (!head.empty()) {
        std::size_t end = std::min(head.find("\r\n"), head.size());
        std::string_view line = head.substr(0, end);
        head.remove_prefix(std::min(end + 2, head.size()));
        std::size_t colon = line.find(':');
        // This passes over names of another length, and lines without a colon, such as the version
        // line.
        if (colon != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < colon && same; ++i) {
            // Setting bit 0x20 makes a letter's two cases equal; a hyphen has that bit already.
            same = (line[i] | 0x20) == (name[i] | 0x20);
        }
        if (!same) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        return std::string(value);
    }
    return {};
}

bool ParseLength(const std::string& text, std::uint64_t& value) {
    // 19 digits give at most 9999999999999999999, which fits 64 bits and leaves room for the 4
    // that ReadWarc adds.
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// Throws away up to count bytes of the stream.
std::uint64_t Discard(PulledStream& stream, std::uint64_t count, std::string& error) {
    std::vector<std::uint8_t> piece(kPiece);
    std::uint64_t done = 0;
    while (done < count) {
        std::size_t got = TakeBytes(stream, piece.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, count - done)), error);
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace

std::size_t TakeBytes(PulledStream& stream, std::uint8_t* into, std::size_t count, std::string& error) {
    // A payload pull that has reached its end asks for 0 bytes. Passed on to pull, that would give
    // 0 and mark the stream ended with records still to come.
    if (count == 0) return 0;  // which is no end of the stream
    // Held bytes are not topped up from pull in the same call, so fewer than count is no sign of
    // the end.
    if (stream.at < stream.held.size()) {
        std::size_t got = std::min(count, stream.held.size() - stream.at);
        std::copy_n(stream.held.data() + stream.at, got, into);
        stream.at += got;
        return got;
    }
    if (stream.ended) return 0;
    std::size_t got = stream.pull(into, count, error);
    if (got == 0) stream.ended = true;
    return got;
}

void ReadWarc(PulledStream& stream, const MemberReading& reading, ContainerFacts& opened, const TakeMember& take) {
    for (std::uint64_t record = 1;; ++record) {
        std::string head;
        std::uint64_t used = 0;
        std::string error;
        if (!ReadHead(stream, UINT64_MAX, head, used, error)) {
            // Only a stream that stops before a head's first byte, and without a fault, ends the
            // archive without an error.
            if (used == 0 && error.empty()) return;  // the archive's end
            opened.error = !error.empty() ? error : "record " + std::to_string(record) + " has no complete head";
            return;
        }
        std::uint64_t length = 0;
        if (!head.starts_with("WARC/") || !ParseLength(FieldOf(head, "Content-Length"), length)) {
            opened.error = "record " + std::to_string(record) + " is no WARC record, or gives no Content-Length";
            return;
        }
        std::string type = FieldOf(head, "WARC-Type");
        std::uint64_t taken = 0;
        if (type == "response" || type == "resource") {
            Member member;
            member.targetUri = FieldOf(head, "WARC-Target-URI");
            member.name = !member.targetUri.empty() ? member.targetUri : FieldOf(head, "WARC-Record-ID");
            std::string contentType = FieldOf(head, "Content-Type");
            bool http = type == "response" && contentType.starts_with("application/http");
            std::string httpHead;
            // The block's length is the limit, so an HTTP head without its blank line cannot run
            // on into the next record.
            if (http && !ReadHead(stream, length, httpHead, taken, error)) {
                opened.error = !error.empty() ? error : "record " + std::to_string(record) + " holds no complete HTTP head";
                return;
            }
            member.size = length - taken;
            std::uint64_t payloadTaken = 0;
            Pull pull = [&](std::uint8_t* into, std::size_t count, std::string& why) -> std::size_t {
                std::size_t got = TakeBytes(stream, into, static_cast<std::size_t>(std::min<std::uint64_t>(count, member.size - payloadTaken)), why);
                payloadTaken += got;
                return got;
            };
            ++opened.members;
            TakePulled(member, pull, true, reading, take);
            // Counts what was really pulled, which may be less than the payload. With a
            // Content-Length of 500 and an HTTP head of 120 bytes, the payload is 380; if 100 of
            // them were pulled, taken is 220 and 284 bytes are left to discard.
            taken += payloadTaken;
        }
        // The rest of the block, and the two line ends that close the record.
        std::uint64_t rest = length - taken + 4;
        if (Discard(stream, rest, error) < rest) {
            opened.error = !error.empty() ? error : "record " + std::to_string(record) + " is cut short";
            return;
        }
    }
}

}  // namespace wpcheck
