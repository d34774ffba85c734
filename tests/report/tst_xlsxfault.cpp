// Workbook writes killed with SIGKILL at random moments: a child process
// writes, the test kills it after a random delay over the length of a whole
// write, and checks that the workbook is the old one or the new one,
// complete. The figures go to the test output.
#include "FileUtil.h"
#include "ReportFiles.h"
#include "Fuzz.h"
#include "TestEnv.h"
#include "Xlsx.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

using namespace xlsx;

namespace {

// The rows a district export writes: a header and many feeders.
QVector<QStringList> exportRows(int n, const QString &tag)
{
    QVector<QStringList> rows{{"Название", "Энергия", "Дни", "Признак"}};
    for (int i = 1; i <= n; ++i)
        rows << QStringList{QString("Фидер %1 %2").arg(i).arg(tag), QString::number(i * 1.25),
                            QString::number(i % 30), tag};
    return rows;
}

// A workbook as another program might leave it: two sheets, numbers, texts.
Workbook foreignBook(int n)
{
    Workbook wb;
    const int a = wb.addSheet("Лист1");
    const int b = wb.addSheet("Итоги");
    for (int r = 1; r <= n; ++r) {
        wb.writeText(a, r, 1, QString("старый %1").arg(r));
        wb.writeNumber(a, r, 2, r * 0.5);
        wb.writeText(a, r, 6, QString("примечание %1").arg(r));
    }
    wb.writeNumber(b, 1, 1, 42);
    return wb;
}

struct Tally
{
    int trials = 0, old = 0, fresh = 0, missing = 0, damaged = 0, tempLeft = 0, cleanedUp = 0;
    QString text(const char *kind) const
    {
        return QString("%1: %2 kills, %3 old complete, %4 new complete, %5 without the file "
                       "(a new workbook not yet made), %6 damaged or lost, %7 with a temporary "
                       "file left beside (%8 of them removed by the start-up cleanup)")
            .arg(kind).arg(trials).arg(old).arg(fresh).arg(missing).arg(damaged).arg(tempLeft)
            .arg(cleanedUp);
    }
};

// Runs write() in a child; kills it after delayUs (never when negative) and
// returns the microseconds the child ran.
qint64 runChild(const std::function<void()> &write, qint64 delayUs)
{
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        write();
        _exit(0);
    }
    if (pid < 0)
        return -1;
    if (delayUs >= 0) {
        timespec ts{time_t(delayUs / 1000000), long(delayUs % 1000000) * 1000};
        nanosleep(&ts, nullptr);
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return t.nsecsElapsed() / 1000;
}

} // namespace

class TstXlsxFault : public QObject
{
    Q_OBJECT
private slots:
    void killedWrites_data();
    void killedWrites();
};

void TstXlsxFault::killedWrites_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("export into an existing workbook (edited in place)") << 0;
    QTest::newRow("workbook replaced by a new one") << 1;
    QTest::newRow("export into a new workbook") << 2;
}

void TstXlsxFault::killedWrites()
{
    QFETCH(int, kind);
    TestEnv env;
    const QString dir = env.path("w");
    const QString path = dir + "/книга.xlsx";

    // the old and the new content, as the reader sees them
    Workbook oldBook = foreignBook(400), newBook;
    const QVector<QStringList> rows = exportRows(250, "новый");
    std::function<void()> write;
    if (kind == 1) {
        newBook = foreignBook(300);
        newBook.writeText(0, 1, 1, "новая книга");
        write = [&] { newBook.save(path); };
    } else {
        write = [&] { SaveXlsx(path, rows); };
    }
    const QString oldFile = env.path("old.xlsx");
    QVERIFY(oldBook.save(oldFile));
    auto prepare = [&] {
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        if (kind != 2)
            QFile::copy(oldFile, path);
    };
    // the new content, written once without a kill
    prepare();
    const qint64 full = runChild(write, -1);
    QVERIFY(full > 0);
    QCOMPARE(Workbook::load(path, &newBook), ReadStatus::Ok);
    if (kind != 2) {
        Workbook check;
        QCOMPARE(Workbook::load(path, &check), ReadStatus::Ok);
        QVERIFY(!check.sameCells(oldBook));
    }
    Workbook oldRead;
    if (kind != 2) {
        prepare();
        QCOMPARE(Workbook::load(path, &oldRead), ReadStatus::Ok);
    }

    Tally tally;
    QRandomGenerator rng(0xdead0000u + quint32(kind));
    const int trials = faultTrials(25);
    for (int i = 0; i < trials; ++i) {
        prepare();
        // kill points spread over the whole write and a little beyond
        runChild(write, qint64(rng.bounded(double(full) * 1.2)));
        ++tally.trials;
        const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        if (files.size() > (files.contains("книга.xlsx") ? 1 : 0)) {
            ++tally.tempLeft;
            // the start-up cleanup removes it: the writer is gone
            recoverFolder(dir);
            const QStringList after = QDir(dir).entryList(QDir::Files | QDir::Hidden);
            tally.cleanedUp += after.size() == (after.contains("книга.xlsx") ? 1 : 0);
        }
        Workbook now;
        const ReadStatus st = Workbook::load(path, &now);
        if (st == ReadStatus::Missing && kind == 2)
            ++tally.missing;
        else if (st == ReadStatus::Ok && kind != 2 && now.sameCells(oldRead))
            ++tally.old;
        else if (st == ReadStatus::Ok && now.sameCells(newBook))
            ++tally.fresh;
        else
            ++tally.damaged;
    }
    qInfo().noquote() << tally.text(QTest::currentDataTag());
    qInfo().noquote() << QString("  a whole write took %1 ms").arg(full / 1000.0, 0, 'f', 1);
    QCOMPARE(tally.damaged, 0);
    QCOMPARE(tally.old + tally.fresh + tally.missing, trials);

    QCOMPARE(tally.cleanedUp, tally.tempLeft);

    // what a killed write of an earlier version left beside the workbook is
    // removed at the next start as well
    prepare();
    QFile stale(dir + "/.книга.xlsx.part");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("половина книги");
    stale.close();
    runChild(write, -1);
    recoverFolder(dir);
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"книга.xlsx"});
    Workbook now;
    QCOMPARE(Workbook::load(path, &now), ReadStatus::Ok);
    QVERIFY(now.sameCells(newBook));
}

QTEST_GUILESS_MAIN(TstXlsxFault)
#include "tst_xlsxfault.moc"
