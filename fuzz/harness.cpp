#include "fuzz/harness.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

void EnterScratchFolder() {
    static bool entered = false;
    if (entered) return;
    // An 8.3 name, so that the working folder needs no alias from its parent.
    char pattern[] = "/dev/shm/wpXXXXXX";
    char fallback[] = "/tmp/wpXXXXXX";
    const char* folder = ::mkdtemp(pattern);
    if (folder == nullptr) folder = ::mkdtemp(fallback);
    if (folder == nullptr || ::chdir(folder) != 0) {
        std::perror("cannot make a scratch folder");
        std::abort();
    }
    entered = true;
}

void WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    int handle = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (handle < 0) std::abort();
    while (size > 0) {
        ssize_t written = ::write(handle, data, size);
        if (written <= 0) std::abort();
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    ::close(handle);
}

KeldorInput SplitKeldorInput(const std::uint8_t* data, std::size_t size) {
    KeldorInput input;
    if (size == 0) return input;
    std::uint8_t choice = data[0];
    if (choice & 1) input.letters += 'D';
    if (choice & 2) input.letters += 'F';
    if (choice & 4) input.letters += 'H';
    if (choice & 16) input.letters += 'X';
    if (choice & 8) {
        for (char& c : input.letters) c = static_cast<char>(c + 32);
    }
    input.file = data + 1;
    input.fileSize = size - 1;
    return input;
}

}  // namespace fuzzing
