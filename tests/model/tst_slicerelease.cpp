// Rows handed over for release: kept until the event loop frees them, all of
// them in the end; small sets freed at once.
#include "SliceRelease.h"
#include "TestEnv.h"

#include <QtTest>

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
