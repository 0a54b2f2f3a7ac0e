/*
 * Writes log lines to files in a temporary folder and compares the files byte for byte, each line
 * being followed by a single line feed. LogFileWriter is used in two ways: save() does everything
 * in one call, while the stepwise path takes a snapshot, then open(), writeSome() until atEnd(),
 * and finish(). Both must yield the same format, and paths that can't be written must give false
 * and an error text.
 */
#include "LogFileWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

// Lets a vector of strings be a column of a test table.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

LogStore storeOf(const std::vector<std::string> &lines)
{
    LogStore store;
    for (const std::string &line : lines)
        store.append(line);
    return store;
}

// A file that can't be opened yields a marker text, so that it is not mistaken for an empty file,
// which is the expected result for a log without lines.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class tst_LogFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void writesLinesByteForByte_data();
    void writesLinesByteForByte();
    void slicesWriteTheSameAsOneGo();
    void overwritesAnExistingFile();
    void failingPaths_data();
    void failingPaths();
};

void tst_LogFileWriter::writesLinesByteForByte_data()
{
    QTest::addColumn<std::vector<std::string>>("lines");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("no line") << std::vector<std::string>{} << QByteArray();
    QTest::newRow("one empty line") << std::vector<std::string>{""} << QByteArray("\n");
    QTest::newRow("empty lines between others")
        << std::vector<std::string>{"HELP\x7f", "", "", "48,45,4C,"}
        << QByteArray("HELP\x7f\n\n\n48,45,4C,\n");
    // The literals are split because a hex escape takes in all hex digits that follow: joined, the
    // e would become part of \xdf.
    QTest::newRow("latin-1 bytes stay single bytes") << std::vector<std::string>{"Gr\xfc\xdf"
                                                                                 "e \xff"}
                                                     << QByteArray("Gr\xfc\xdf"
                                                                   "e \xff\n");
    std::string hex;
    for (int i = 0; i < 64; ++i)
        hex += "0A,";
    // 64 times "0A," makes a line of 192 characters.
    QTest::newRow("a report in hex")
        << std::vector<std::string>{hex} << QByteArray::fromStdString(hex + "\n");
}

void tst_LogFileWriter::writesLinesByteForByte()
{
    QFETCH(std::vector<std::string>, lines);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    QString error;
    QVERIFY2(LogFileWriter::save(storeOf(lines), path, &error), qPrintable(error));
    QCOMPARE(readAll(path), bytes);
}

void tst_LogFileWriter::slicesWriteTheSameAsOneGo()
{
    // Every seventh even-numbered line is empty, the other even ones are numbers, and the odd ones
    // look like hex, such as "43," for i = 3. So both kinds of line fall into the slices.
    std::vector<std::string> lines;
    QByteArray expected;
    for (int i = 0; i < 30'000; ++i) {
        std::string line = i % 7 == 0 ? std::string() : std::to_string(i * 7919) + ",";
        if (i % 2)
            line = "4" + std::to_string(i % 10) + ",";
        lines.push_back(line);
        expected += QByteArray::fromStdString(line) + '\n';
    }
    LogStore store = storeOf(lines);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sliced.txt"));
    LogFileWriter writer(store.snapshot(), path);
    // Added to the store after the snapshot was taken, so it must appear neither in the file nor
    // in the line count.
    store.append("added after the snapshot");
    QVERIFY(writer.open());
    int slices = 0;
    while (!writer.atEnd()) {
        QVERIFY(writer.writeSome(1000));
        ++slices;
    }
    // 30,000 lines at 1,000 a slice take exactly 30 calls: atEnd() must be true right after the
    // last line, without an extra empty slice.
    QCOMPARE(slices, 30);
    QVERIFY(writer.finish());
    QCOMPARE(writer.linesWritten(), lines.size());
    QCOMPARE(readAll(path), expected);
}

void tst_LogFileWriter::overwritesAnExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.txt"));
    {
        // The block closes the old file, and so flushes it, before save() opens the same path. Its
        // content is longer than the new one, so a file that was not truncated would show a
        // leftover tail.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("a much longer old content that must not survive\n");
    }
    QVERIFY(LogFileWriter::save(storeOf({"new"}), path));
    QCOMPARE(readAll(path), QByteArray("new\n"));
}

// The where column is a key that failingPaths() turns into a real path, since the temporary folder
// exists only while the test runs.
void tst_LogFileWriter::failingPaths_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("a directory") << "directory";
    QTest::newRow("a missing folder") << "missing";
    QTest::newRow("below a file") << "below-file";
    QTest::newRow("a full disk") << "full";
}

void tst_LogFileWriter::failingPaths()
{
    QFETCH(QString, where);
    QTemporaryDir dir;
    QString path;
    if (where == "directory") {
        path = dir.path();
    } else if (where == "missing") {
        path = dir.filePath(QStringLiteral("no/such/folder/out.txt"));
    } else if (where == "below-file") {
        QFile file(dir.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A regular file stands where a folder would be needed, so the path can't be opened.
        path = dir.filePath(QStringLiteral("file/out.txt"));
    } else {
        path = QStringLiteral("/dev/full"); // every write fails with "no space left"
        if (!QFile::exists(path))
            QSKIP("no /dev/full here");
    }
    // 5,000 lines of 192 characters and a line feed come to 965,000 bytes, so the full disk row
    // has plenty to write.
    std::vector<std::string> lines(5000, std::string(192, 'x'));
    QString error;
    QVERIFY(!LogFileWriter::save(storeOf(lines), path, &error));
    QVERIFY(!error.isEmpty());
}

// No widgets are involved, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(tst_LogFileWriter)
#include "tst_logfilewriter.moc"
