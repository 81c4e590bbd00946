// Runs commands in turn, one run of each a round, so that a slow spell of
// the machine falls on all of them alike; hyperfine runs every run of one
// before the next, and on a busy machine runs of a millisecond or two drift
// apart between the blocks by more than the gap being measured.
//
//   alternate [--warmup N] [--runs N] [--prepare SHELL-LINE] COMMAND...
//
// A command is its words split at blanks, run without a shell, with its
// output and errors thrown away. The prepare line goes to /bin/sh before
// every run, warm-up runs included, and is not timed. Writes hyperfine's CSV
// columns, in seconds: command,mean,stddev,median,user,system,min,max.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Timings {
    std::string line;
    std::vector<std::string> words;
    std::vector<double> wall;
    double user = 0;
    double system = 0;
};

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// One run: its wall time, its CPU time added to the command's; false when it
// could not be started or did not exit with 0.
bool RunOnce(Timings& command, int nowhere, bool keep) {
    std::vector<char*> argv;
    for (std::string& word : command.words) argv.push_back(word.data());
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::dup2(nowhere, STDOUT_FILENO);
        ::dup2(nowhere, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return false;
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    if (keep) {
        command.wall.push_back(took.count());
        command.user += Seconds(usage.ru_utime);
        command.system += Seconds(usage.ru_stime);
    }
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: alternate [--warmup N] [--runs N] [--prepare SHELL-LINE] COMMAND...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int warmup = 0;
    int runs = 10;
    std::string prepare;
    std::vector<Timings> commands;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        bool valued = word == "--warmup" || word == "--runs" || word == "--prepare";
        if (valued && i + 1 == argc) return Usage();
        if (word == "--warmup") {
            warmup = std::atoi(argv[++i]);
        } else if (word == "--runs") {
            runs = std::atoi(argv[++i]);
        } else if (word == "--prepare") {
            prepare = argv[++i];
        } else {
            Timings command;
            command.line = word;
            std::istringstream words(word);
            for (std::string piece; words >> piece;) command.words.push_back(piece);
            if (command.words.empty()) return Usage();
            commands.push_back(std::move(command));
        }
    }
    if (commands.empty() || runs < 1 || warmup < 0) return Usage();

    int nowhere = ::open("/dev/null", O_WRONLY);
    if (nowhere < 0) return 1;
    for (int round = 0; round < warmup + runs; ++round) {
        for (Timings& command : commands) {
            if (!prepare.empty() && std::system(prepare.c_str()) != 0) {
                std::fprintf(stderr, "alternate: the prepare line failed: %s\n", prepare.c_str());
                return 1;
            }
            if (!RunOnce(command, nowhere, round >= warmup)) {
                std::fprintf(stderr, "alternate: a run failed: %s\n", command.line.c_str());
                return 1;
            }
        }
    }

    std::printf("command,mean,stddev,median,user,system,min,max\n");
    for (Timings& command : commands) {
        std::vector<double>& wall = command.wall;
        double count = static_cast<double>(wall.size());
        double mean = 0;
        for (double seconds : wall) mean += seconds / count;
        double spread = 0;
        for (double seconds : wall) spread += (seconds - mean) * (seconds - mean);
        double stddev = wall.size() > 1 ? std::sqrt(spread / (count - 1)) : 0;
        std::sort(wall.begin(), wall.end());
        std::size_t half = wall.size() / 2;
        double median = wall.size() % 2 == 1 ? wall[half] : (wall[half - 1] + wall[half]) / 2;
        std::printf("%s,%.9f,%.9f,%.9f,%.9f,%.9f,%.9f,%.9f\n", command.line.c_str(), mean, stddev, median,
                    command.user / count, command.system / count, wall.front(), wall.back());
    }
    return 0;
}
