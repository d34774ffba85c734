// Rows handed over for release: kept until the event loop frees them, all of
// them in the end; small sets freed at once.
#include "SliceRelease.h"
#include "TestEnv.h"
#include "UiSeam.h"

#include <QtTest>

#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Bytes of the process's memory in RAM.
qint64 residentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

class TstSliceRelease : public QObject
{
    Q_OBJECT
private slots:
    void bigSetIsFreedByTheEventLoop()
    {
        TestEnv env;
        TableRows rows;
        for (int i = 0; i < 10000; ++i)
            rows.append({QString::number(i), "x" + QString::number(i)});
        const QString first = rows.first().first(), last = rows.last().last();
        releaseInSlices(std::move(rows));
        QVERIFY(rows.isEmpty());
        QCOMPARE(rowsAwaitingRelease(), qint64(10000));
        QVERIFY(!first.isDetached() && !last.isDetached());  // still held
        QTRY_COMPARE(rowsAwaitingRelease(), qint64(0));
        QVERIFY(first.isDetached() && last.isDetached());    // our copies are the last
        QCOMPARE(first, QString("0"));
        QCOMPARE(last, QString("x9999"));
    }

    void freedMemoryKeptWhileACommandWorksAndGivenBackAtItsEnd()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizer's heap keeps memory its own way");
#endif
        TestEnv env;
        keepFreedMemoryWhileWorking();
        constexpr int kBlocks = 96;
        constexpr size_t kBlock = 2 << 20;
        const qint64 before = residentBytes();
        QVERIFY(before > 0);
        {
            WaitScope command("Расчет потерь");
            {
                std::vector<std::unique_ptr<char[]>> blocks;
                for (int i = 0; i < kBlocks; ++i) {
                    blocks.emplace_back(new char[kBlock]);
                    memset(blocks.back().get(), i + 1, kBlock);
                }
                QVERIFY(residentBytes() - before >= qint64(kBlocks) * qint64(kBlock) * 9 / 10);
            }
            // freed, and kept: the next buffers take no page from the system anew
            QVERIFY(residentBytes() - before >= qint64(kBlocks) * qint64(kBlock) * 9 / 10);
        }
        // the command has ended: given back once the event loop runs
        QTRY_VERIFY(residentBytes() - before < qint64(kBlocks) * qint64(kBlock) / 4);
    }

    void smallSetIsFreedAtOnce()
    {
        TestEnv env;
        TableRows rows{{"a" + QString::number(1)}, {"b"}};
        const QString kept = rows.first().first();
        releaseInSlices(std::move(rows));
        QVERIFY(rows.isEmpty());
        QCOMPARE(rowsAwaitingRelease(), qint64(0));
        QVERIFY(kept.isDetached());
    }
};

QTEST_GUILESS_MAIN(TstSliceRelease)
#include "tst_slicerelease.moc"
