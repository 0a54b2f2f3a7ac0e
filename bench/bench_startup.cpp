// quillon-bench-startup PROGRAM ANCHOR [RUNS]: starts the program and its anchor (a bare Qt
// window) one after the other, RUNS times each, and prints min and median of wall and CPU time
// twice: up to the first shown frame, as the child itself reports it, and up to the child's
// end (which adds tearing the window down and, for the program, saving its settings).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Sample
{
    double frameWallMs;
    double frameCpuMs;
    double endWallMs;
    double endCpuMs;
};

double monotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

[[noreturn]] void fail(const char *program, const char *what)
{
    std::fprintf(stderr, "%s: %s\n", program, what);
    std::exit(1);
}

Sample runOnce(const char *program)
{
    int frame[2];
    if (pipe(frame) != 0)
        fail(program, "no pipe");
    const double start = monotonicMs();
    const pid_t pid = fork();
    if (pid == 0) {
        close(frame[0]);
        setenv("QUILLON_EXIT_AFTER_FIRST_FRAME", "1", 1);
        setenv("QUILLON_FIRST_FRAME_FD", std::to_string(frame[1]).c_str(), 1);
        // Qt's notes on the platform are not what is measured.
        if (FILE *null = std::fopen("/dev/null", "w"))
            dup2(fileno(null), 2);
        execl(program, program, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(frame[1]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double end = monotonicMs();
    char line[64] = {};
    const ssize_t got = read(frame[0], line, sizeof line - 1);
    close(frame[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not end cleanly (status %d)\n", program, status);
        std::exit(1);
    }
    long long frameNs = 0, cpuNs = 0;
    if (got <= 0 || std::sscanf(line, "%lld %lld", &frameNs, &cpuNs) != 2)
        fail(program, "told nothing of its first frame");
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {frameNs / 1e6 - start, cpuNs / 1e6, end - start,
            ms(usage.ru_utime) + ms(usage.ru_stime)};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double minimum(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM ANCHOR [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;
    // One of each first, unmeasured: the disk cache and fontconfig's cache fill.
    runOnce(argv[1]);
    runOnce(argv[2]);
    // [program or anchor][frame wall, frame CPU, end wall, end CPU]
    std::vector<double> figures[2][4];
    for (int i = 0; i < runs; ++i) {
        for (int which = 0; which < 2; ++which) {
            // Interleaved, and in turn first, so that a change of load hits both alike.
            const int k = (i % 2 == 0) ? which : 1 - which;
            const Sample s = runOnce(argv[1 + k]);
            figures[k][0].push_back(s.frameWallMs);
            figures[k][1].push_back(s.frameCpuMs);
            figures[k][2].push_back(s.endWallMs);
            figures[k][3].push_back(s.endCpuMs);
        }
    }
    const char *names[2] = {"program", "bare window"};
    const char *upTo[2] = {"to the first frame", "to the end"};
    for (int part = 0; part < 2; ++part) {
        std::printf("%s:\n", upTo[part]);
        for (int k = 0; k < 2; ++k) {
            const auto &wall = figures[k][2 * part], &cpu = figures[k][2 * part + 1];
            std::printf("  %-12s wall median %7.1f ms (min %7.1f)   CPU median %7.1f ms (min "
                        "%7.1f)\n",
                        names[k], median(wall), minimum(wall), median(cpu), minimum(cpu));
        }
        const auto &w = figures[0][2 * part], &wa = figures[1][2 * part];
        const auto &c = figures[0][2 * part + 1], &ca = figures[1][2 * part + 1];
        std::printf("  %-12s wall median %.2fx (min %.2fx)   CPU median %.2fx (min %.2fx)\n",
                    "ratio", median(w) / median(wa), minimum(w) / minimum(wa),
                    median(c) / median(ca), minimum(c) / minimum(ca));
    }
    return 0;
}
