// quillon-bench-startup PROGRAM ANCHOR [RUNS]: starts the program and its anchor (a bare Qt
// window) one after the other, RUNS times each, each up to its first shown frame, and prints
// wall and CPU time (user + system of the child) as min and median, and the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Sample
{
    double wallMs;
    double cpuMs;
};

Sample runOnce(const char *program)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QUILLON_EXIT_AFTER_FIRST_FRAME", "1", 1);
        // Qt's notes on the platform are not what is measured.
        if (FILE *null = std::fopen("/dev/null", "w"))
            dup2(fileno(null), 2);
        execl(program, program, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto wall = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not end cleanly (status %d)\n", program, status);
        std::exit(1);
    }
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {std::chrono::duration<double, std::milli>(wall).count(),
            ms(usage.ru_utime) + ms(usage.ru_stime)};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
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
    std::vector<double> wall[2], cpu[2];
    for (int i = 0; i < runs; ++i) {
        for (int which = 0; which < 2; ++which) {
            // Interleaved, and in turn first, so that a change of load hits both alike.
            const int k = (i % 2 == 0) ? which : 1 - which;
            const Sample s = runOnce(argv[1 + k]);
            wall[k].push_back(s.wallMs);
            cpu[k].push_back(s.cpuMs);
        }
    }
    const char *names[2] = {"program", "bare window"};
    for (int k = 0; k < 2; ++k)
        std::printf("%-12s wall median %7.1f ms (min %7.1f)   CPU median %7.1f ms (min %7.1f)\n",
                    names[k], median(wall[k]), *std::min_element(wall[k].begin(), wall[k].end()),
                    median(cpu[k]), *std::min_element(cpu[k].begin(), cpu[k].end()));
    std::printf("ratio        wall median %.2fx (min %.2fx)   CPU median %.2fx (min %.2fx)\n",
                median(wall[0]) / median(wall[1]),
                *std::min_element(wall[0].begin(), wall[0].end()) /
                    *std::min_element(wall[1].begin(), wall[1].end()),
                median(cpu[0]) / median(cpu[1]),
                *std::min_element(cpu[0].begin(), cpu[0].end()) /
                    *std::min_element(cpu[1].begin(), cpu[1].end()));
    return 0;
}
