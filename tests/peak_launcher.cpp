// Starts a program as the child of this small process, so that the peak of
// memory measured is the program's own and not what a large test held when
// it forked: the kernel counts the memory a process had before it started
// another program as that program's too. The peak, in KiB, goes to
// descriptor 3; the launcher ends as the program did.
//
//   peak_launcher PROGRAM [ARGUMENT...]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 127;
    // An alarm set for the program is not inherited across a fork: it is
    // passed on.
    unsigned alarmIn = ::alarm(0);
    pid_t child = ::fork();
    if (child < 0) return 127;
    if (child == 0) {
        ::close(3);
        if (alarmIn > 0) ::alarm(alarmIn);
        ::execv(argv[1], argv + 1);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) return 127;
    }
    ::dprintf(3, "%ld", usage.ru_maxrss);
    ::close(3);
    if (WIFSIGNALED(status)) {
        // Ended by the same signal, and with no core of the launcher's own.
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        ::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
