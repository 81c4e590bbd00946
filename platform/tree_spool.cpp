// Standard input as a file to read at any offset, the same on every host
// over each host's own streams and scratch files.
#include <vector>

#include "platform/tree_files.h"

namespace platform::tree {

bool SpoolToScratch(HostFile& stream, HostFile& file, std::string& error) {
    if (!OpenScratch(file, error)) return false;
    std::vector<std::uint8_t> piece(std::size_t{1} << 16);
    std::uint64_t at = 0;
    for (;;) {
        std::size_t got = ReadList(stream, piece.data(), piece.size(), error);
        if (got == 0) break;
        if (!WriteFileAt(file, at, piece.data(), got)) {
            error = "its bytes cannot be kept in a scratch file";
            break;
        }
        at += got;
    }
    if (!error.empty()) {
        Close(file);
        return false;
    }
    file.size = at;
    return true;
}

}  // namespace platform::tree
