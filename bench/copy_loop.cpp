// The reference for KELDOR's copying: a plain loop through one buffer of
// 35000 bytes, the most its copy buffer allows.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: copy_loop IN OUT\n");
        return 2;
    }
    int in = ::open(argv[1], O_RDONLY);
    int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0) return 1;
    static char buffer[35000];
    ssize_t got;
    while ((got = ::read(in, buffer, sizeof buffer)) > 0) {
        if (::write(out, buffer, static_cast<std::size_t>(got)) != got) return 1;
    }
    return got < 0 || ::close(out) != 0 ? 1 : 0;
}
