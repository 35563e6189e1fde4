// The clock of compare.sh: starts two programs by turns, many times each,
// and prints the wall time of each whole process (spawn to exit), median and
// minimum, and the ratio of the first to the second.
//
//     spawn_timer RUNS DIR ANSWERS_A REMOVE_A PROGRAM_A [ARGS...] -- ANSWERS_B REMOVE_B PROGRAM_B [ARGS...]
//
// Each run starts in DIR with ANSWERS as standard input and standard output
// and error on /dev/null, after REMOVE (the report it writes) is deleted, so
// that every run creates its report afresh. The order alternates (A B, B A)
// so that neither program always runs second.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Program {
    std::string answers;
    std::string remove;
    std::vector<std::string> argv;
    std::vector<double> micros;
};

double runOnce(Program& p) {
    ::unlink(p.remove.c_str());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, p.answers.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (auto& a : p.argv) args.push_back(a.data());
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::perror(args[0]);
        std::exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto stop = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", args[0], status);
        std::exit(1);
    }
    return std::chrono::duration<double, std::micro>(stop - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: spawn_timer RUNS DIR ANSWERS REMOVE PROGRAM [ARGS...] -- ANSWERS REMOVE PROGRAM [ARGS...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    if (::chdir(argv[2]) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    Program programs[2];
    int which = 0, field = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--" && which == 0) {
            which = 1;
            field = 0;
            continue;
        }
        Program& p = programs[which];
        if (field == 0) p.answers = arg;
        else if (field == 1) p.remove = arg;
        else p.argv.push_back(arg);
        ++field;
    }
    if (programs[0].argv.empty() || programs[1].argv.empty()) {
        std::fprintf(stderr, "spawn_timer: two programs are needed\n");
        return 2;
    }
    for (int i = 0; i < 20; ++i) runOnce(programs[i % 2]);  // warm the caches
    for (int i = 0; i < runs; ++i) {
        const int first = i % 2;
        programs[first].micros.push_back(runOnce(programs[first]));
        programs[1 - first].micros.push_back(runOnce(programs[1 - first]));
    }
    for (const Program& p : programs) {
        std::printf("%-12s median %7.1f us   min %7.1f us   (%d runs)\n",
                    p.argv[0].substr(p.argv[0].rfind('/') + 1).c_str(), median(p.micros),
                    *std::min_element(p.micros.begin(), p.micros.end()), runs);
    }
    const double medianRatio = median(programs[0].micros) / median(programs[1].micros);
    const double minRatio = *std::min_element(programs[0].micros.begin(), programs[0].micros.end()) /
                            *std::min_element(programs[1].micros.begin(), programs[1].micros.end());
    std::printf("ratio        median %7.2f        min %7.2f\n", medianRatio, minRatio);
    return 0;
}
