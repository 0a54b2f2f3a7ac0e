// quillon-bench: the exchange's hot paths, then the log view against a bare QPlainTextEdit.
// "quillon-bench exchange ..." or "quillon-bench logview ..." runs one of them; the other
// arguments are Qt Test's (-functions lists the benchmarks, a name runs one).
#include <QApplication>
#include <cstring>

int runExchangeBench(int argc, char **argv);
int runLogViewBench(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 1 &&
        (std::strcmp(argv[1], "exchange") == 0 || std::strcmp(argv[1], "logview") == 0)) {
        const bool exchange = std::strcmp(argv[1], "exchange") == 0;
        argv[1] = argv[0];
        return exchange ? runExchangeBench(argc - 1, argv + 1)
                        : runLogViewBench(argc - 1, argv + 1);
    }
    const int exchange = runExchangeBench(argc, argv);
    const int logView = runLogViewBench(argc, argv);
    return exchange != 0 ? exchange : logView;
}
