// quillon-bench: the exchange's hot paths, then the log view against a bare QPlainTextEdit.
// Qt Test's options apply to both (-functions lists them, a name runs one).
#include <QApplication>

int runExchangeBench(int argc, char **argv);
int runLogViewBench(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int exchange = runExchangeBench(argc, argv);
    const int logView = runLogViewBench(argc, argv);
    return exchange != 0 ? exchange : logView;
}
