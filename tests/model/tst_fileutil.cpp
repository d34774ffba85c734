#include "FileUtil.h"
#include "TestEnv.h"

#include <QtTest>

class TstFileUtil : public QObject
{
    Q_OBJECT
private slots:
    void sanitiser_data();
    void sanitiser();
    void atomicWriteRotatesBackup();
};

void TstFileUtil::sanitiser_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("plain") << "Архив потерь ПЭС" << "Архив потерь ПЭС";
    QTest::newRow("slashes") << "ТП 10/0,4 кВ\\А" << "ТП 100,4 кВА";
    QTest::newRow("traversal") << "../../etc/passwd" << "etcpasswd";
    QTest::newRow("leading dots") << "..hidden" << "hidden";
    QTest::newRow("control") << QString("a\nb\tc") + QChar(0) << "abc";
    QTest::newRow("empty") << "" << "_";
    QTest::newRow("only dots") << "..." << "_";
    QTest::newRow("long") << QString(400, 'x') << QString(150, 'x');
    QTest::newRow("long cyrillic") << QString(140, QChar(0x416)) << QString(100, QChar(0x416));
}

void TstFileUtil::sanitiser()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(safeFileName(in), out);
    QCOMPARE(pathInFolder("/w/html/", in), "/w/html/" + out);
}

void TstFileUtil::atomicWriteRotatesBackup()
{
    TestEnv env;
    QVERIFY(writeFileAtomic(env.path("a.xml"), "one", env.path("a.bak")));
    QVERIFY(!QFile::exists(env.path("a.bak")));
    QVERIFY(writeFileAtomic(env.path("a.xml"), "two", env.path("a.bak")));
    QCOMPARE(env.readFile("a.bak"), QByteArray("one"));
    QCOMPARE(env.readFile("a.xml"), QByteArray("two"));
    // a target that cannot be written: nothing changes
    QVERIFY(!writeFileAtomic(env.path("missing/dir/a.xml"), "x"));
    QCOMPARE(QDir(env.path()).entryList(QDir::Files).size(), 2);
}

QTEST_GUILESS_MAIN(TstFileUtil)
#include "tst_fileutil.moc"
