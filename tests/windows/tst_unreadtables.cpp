// A calculation needs every table it reads read whole: with one of them
// unreadable (a FIFO in its place), cut short or gone since it was read, it
// writes nothing (no feeder cells, no result file, no page, no log) and says
// once which table and why. The demo working directory, through the real
// windows and the engine.
#include "../common/NotRegularFiles.h"
#include "CDlgFID.h"
#include "CDlgTblFid04.h"
#include "CDlgZP.h"
#include "DemoMonth.h"
#include "TableFile.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {

// Everything a command may write in the demo folder, byte for byte.
QMap<QString, QByteArray> folderBytes(const QString &dir)
{
    QMap<QString, QByteArray> out;
    for (const QString &sub : {QString(), QString("html")}) {
        const QDir d(dir + "/" + sub);
        for (const QFileInfo &f : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!f.isFile() || f.isSymLink())
                continue;
            QFile file(f.filePath());
            out.insert(sub + "/" + f.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                                : QByteArray("?"));
        }
    }
    return out;
}

// The table made unreadable in the way asked; what the notice says of it.
struct Broken {
    std::unique_ptr<SpecialFile> special;
    QString reason;
};

Broken breakTable(TestEnv &env, const QString &table, const QString &how)
{
    Broken b;
    const QString path = env.path(table + ".xml");
    if (how == "fifo") {
        QFile::remove(path);
        b.special.reset(new SpecialFile(path, "fifo"));
        b.reason = "Файл " + path + " не прочитан: на месте файла именованный канал";
    } else if (how == "cut") {
        const QByteArray data = env.readFile(table + ".xml");
        env.writeFile(table + ".xml", data.left(data.size() - 70));
        b.reason = "Файл " + path + " прочитан не полностью: ";
    } else {  // gone: read before (the tree read it), then removed
        ReadShablonXML(table, {"npes"}, "x");
        QFile::remove(path);
        b.reason = "Файла " + path + " нет, хотя программа уже читала его";
    }
    return b;
}

} // namespace

class TestUnreadTables : public QObject
{
    Q_OBJECT
private slots:
    void enterpriseRun_data();
    void enterpriseRun();
    void everyLevel_data();
    void everyLevel();
    void tableNeverThereIsEmpty();
};

void TestUnreadTables::enterpriseRun_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("how");
    for (const char *table : {"res", "zentr", "fider", "uch_fid", "fider04", "kat_lin", "kat_tr"})
        for (const char *how : {"fifo", "cut", "gone"})
            QTest::newRow(qPrintable(QString(table) + " " + how)) << QString(table) << QString(how);
}

void TestUnreadTables::enterpriseRun()
{
    QFETCH(QString, table);
    QFETCH(QString, how);
    TestEnv env;
    env.copyDemo();
    demo::setJanuary2025();
    enterObject({"1"});
    demo::FakeTree tree;
    auto *w = new CDlgPES("1", &tree);
    const Broken broken = breakTable(env, table, how);
    const auto before = folderBytes(env.path());
    env.ui.clear();
    w->CalcPES->click();
    // nothing written: district 2 keeps its stored ener04 (its run writes
    // 408.542 with its own temperature), no result file, no page
    QCOMPARE(folderBytes(env.path()), before);
    QCOMPARE(env.ui.count("viewer"), 0);
    QCOMPARE(env.ui.count("notice"), 1);
    const UiRecorder::Event &e = env.ui.events.first();
    QCOMPARE(e.title, QString("Расчет потерь"));
    QVERIFY2(e.text.startsWith("Команда не выполнена, ничего не записано:\n" + broken.reason),
             qPrintable(e.text));
    // the table whole again, the same window calculates district 2 with its
    // own temperature
    QFile::remove(env.path(table + ".xml"));
    QVERIFY(QFile::copy(TestEnv::sourceDir() + "/demo/" + table + ".xml", env.path(table + ".xml")));
    env.ui.clear();
    w->CalcPES->click();
    QCOMPARE(env.ui.count("notice"), 0);
    const TableRows fider = ReadOwnerRows("fider", attrFid, "FIDER", {"1", "2", "1", "1"});
    QCOMPARE(fider.value(0).value(attrFid.indexOf("ener04")), QString("408.542"));
    delete w;
}

void TestUnreadTables::everyLevel_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("how");
    // read when the window opened: its own temperature unknown
    QTest::newRow("district, its temperature") << "district" << "res" << "cut at open";
    QTest::newRow("district, sections") << "district" << "uch_fid" << "fifo";
    QTest::newRow("centre, wire book") << "centre" << "kat_lin" << "fifo";
    QTest::newRow("centre, 0.4 kV lines") << "centre" << "fider04" << "gone";
    QTest::newRow("feeder, sections") << "feeder" << "uch_fid" << "cut";
    QTest::newRow("feeder, graphs") << "feeder graphs" << "grafiki" << "fifo";
    QTest::newRow("0.4 kV estimate, lines") << "estimate" << "fider04" << "cut";
}

void TestUnreadTables::everyLevel()
{
    // the calculations of each level (the district's with the centres'
    // pages, which the engine writes itself), the same way
    QFETCH(QString, level);
    QFETCH(QString, table);
    QFETCH(QString, how);
    TestEnv env;
    env.copyDemo();
    demo::setJanuary2025();
    demo::FakeTree tree;
    Broken broken;
    const bool atOpen = how.endsWith(" at open");
    if (atOpen)
        broken = breakTable(env, table, how.section(' ', 0, 0));
    std::unique_ptr<QWidget> w;
    QAbstractButton *calc = nullptr;
    if (level == "district") {
        enterObject({"1", "2"});
        auto *res = new CDlgRES("1,2", &tree);
        res->checkBox->setChecked(true);  // the centres' own pages too
        calc = res->CalcRES;
        w.reset(res);
    } else if (level == "centre") {
        enterObject({"1", "1", "1"});
        auto *zp = new CDlgZP("code", &tree);
        calc = zp->CalcZP;
        w.reset(zp);
    } else if (level.startsWith("feeder")) {
        enterObject({"1", "2", "1", "2"});
        auto *fid = new CDlgFID("code", &tree);
        calc = level == "feeder" ? static_cast<QAbstractButton *>(fid->CalcFid) : fid->CalcGraph;
        w.reset(fid);
    } else {
        enterObject({"1", "1", "1", "1"});
        auto *lines = new CDlgTblFid04(nullptr);
        calc = lines->Calc;
        w.reset(lines);
    }
    if (atOpen) {  // said when the window opened
        QCOMPARE(env.ui.count("notice"), 1);
        QVERIFY(env.ui.texts("notice").first().startsWith(broken.reason));
    } else {
        broken = breakTable(env, table, how);
    }
    const auto before = folderBytes(env.path());
    env.ui.clear();
    calc->click();
    QCOMPARE(folderBytes(env.path()), before);
    QCOMPARE(env.ui.count("viewer"), 0);
    QCOMPARE(env.ui.count("notice"), 1);
    const QString text = env.ui.texts("notice").first();
    QVERIFY2(text.startsWith("Команда не выполнена, ничего не записано:\n" + broken.reason),
             qPrintable(text));
}

void TestUnreadTables::tableNeverThereIsEmpty()
{
    // a table the folder never had (a model without 0.4 kV lines) is an
    // empty one: the run goes on, naming it once
    TestEnv env;
    env.copyDemo();
    QVERIFY(QFile::remove(env.path("fider04.xml")));
    demo::setJanuary2025();
    enterObject({"1"});
    demo::FakeTree tree;
    std::unique_ptr<CDlgPES> w(new CDlgPES("1", &tree));
    w->CalcPES->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Отсутствует файл -" + env.path("fider04.xml")});
    QVERIFY(QFile::exists(env.path("poteri.xml")));
    QCOMPARE(env.ui.count("viewer"), 2);
}

QTEST_MAIN(TestUnreadTables)
#include "tst_unreadtables.moc"
