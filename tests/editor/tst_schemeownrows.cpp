// The scheme editors read only their object's rows of the section table and
// of the lines table, whatever the other objects' rows around them; a save
// lands on the object's rows only, and a table that was not read completely
// is never written (a missing one is made by the first save).
#include "BusItem.h"
#include "CeditLine04.h"
#include "DiagramScene.h"
#include "EditScene04.h"
#include "EditorFixture.h"
#include "OwnerRows.h"

#include <QtTest>

#include <memory>

namespace {

// The scene comes back in a unique_ptr to the common base, so one test body serves both tables and
// the scene is freed even when a failing QVERIFY returns early.
std::unique_ptr<SchemeScene> openScene(bool line04)
{
    if (line04)
        return std::unique_ptr<SchemeScene>(new EditScene04(ef::line04(), nullptr));
    return std::unique_ptr<SchemeScene>(new DiagramScene(ef::feeder(), nullptr));
}

int nameColumn(bool line04)
{
    return line04 ? 5 : 4;
}

// In a pattern one letter is one row of the table, in table order: m is the object under test, a
// to e are other owners. "ambm" gives four rows, the second and the fourth being the object's.
// Both editors get the same six patterns.
void addPatterns()
{
    QTest::addColumn<bool>("line04");
    QTest::addColumn<QString>("pattern");
    for (const bool line04 : {false, true}) {
        const char *kind = line04 ? "line " : "feeder ";
        QTest::newRow(QByteArray(kind) + "only its rows") << line04 << "mmmmm";
        QTest::newRow(QByteArray(kind) + "others before") << line04 << "aebdcmmmm";
        QTest::newRow(QByteArray(kind) + "others after") << line04 << "mmmmbcaed";
        QTest::newRow(QByteArray(kind) + "interleaved") << line04 << "ambmcmdmemambm";
        QTest::newRow(QByteArray(kind) + "none of its rows") << line04 << "abcdeab";
        QTest::newRow(QByteArray(kind) + "empty table") << line04 << "";
    }
}

} // namespace

class TestSchemeOwnRows : public QObject
{
    Q_OBJECT
private slots:
    void readsItsRows_data() { addPatterns(); }
    void readsItsRows();
    void unreadTableNotWritten_data();
    void unreadTableNotWritten();
    void lineTitleOfItsRow_data();
    void lineTitleOfItsRow();
};

void TestSchemeOwnRows::readsItsRows()
{
    QFETCH(bool, line04);
    QFETCH(QString, pattern);
    TestEnv env;
    ef::writeCatalogues();
    ef::writeObjectRows();
    const TableRows all = owned::sectionRows(pattern, line04);
    QVERIFY(owned::writeSections(all, line04));
    // Reading the table straight back shows that the fixture is whole, so that a later mismatch
    // comes from the scene and not from the setup.
    QCOMPARE(owned::readSections(line04), all);
    const QStringList mine = owned::ownerKeys('m', line04);

    std::unique_ptr<SchemeScene> s = openScene(line04);
    s->LoadModel();
    // The comparison includes the order: rows scattered among other owners must be loaded in the
    // order of the table.
    QCOMPARE(s->m_Rows, owned::ownedBy(all, mine));
    QCOMPARE(s->m_ReadStatus, TableRead::Complete);
    QVERIFY(!env.ui.has("notice", "Отсутствует файл"));
    // the layout drew every section of the object, nothing of the others
    int lines = 0;
    for (const SORTED_OBJECT_INF *o : s->m_Objects)
        lines += o->kind == SchemeKind::Section && o->item ? 1 : 0;
    // In the feeder table column 8 tells a section ("1") from a transformer, so the other rows are
    // left out of the count; each 0.4 kV row counts as a section.
    int sections = 0;
    for (const QStringList &r : s->m_Rows)
        sections += line04 || r[8] == "1" ? 1 : 0;
    QCOMPARE(lines, sections);

    // one row renamed, one section added: only the object's rows change
    const int name = nameColumn(line04);
    // Patterns without m leave nothing to rename, and there the save is tested with the added
    // section alone.
    if (!s->m_Rows.isEmpty()) {
        s->m_Rows[0][name] = "Переименован";
        // The row is changed directly and not by a command of the scene, so the flag is set by
        // hand.
        s->m_Changed = true;
    }
    // AddLine starts from the node the menu was opened on. No view is open here, so the node is
    // set directly; node 0 must be there even when the object has no rows.
    s->m_pMenuNode = ef::objectItem<BusItem>(s.get(), SchemeKind::Node, "0");
    QVERIFY(s->m_pMenuNode);
    s->AddLine();
    QVERIFY(s->SaveModel());
    const TableRows after = owned::readSections(line04);
    QCOMPARE(after.size(), all.size() + 1);
    // The rows of the other owners are compared owner by owner, contents and order. Where the
    // object's own rows stand between them after the save is left open.
    for (const QChar c : QString("abcde"))
        QCOMPARE(owned::ownedBy(after, owned::ownerKeys(c, line04)),
                 owned::ownedBy(all, owned::ownerKeys(c, line04)));
    const TableRows saved = owned::ownedBy(after, mine);
    QCOMPARE(saved, s->m_Rows);
    QCOMPARE(saved.size(), owned::ownedBy(all, mine).size() + 1);
    // The save added one row, so more than one means that an old row existed and is the renamed
    // one. With a single row, saved[0] is the new section itself.
    if (saved.size() > 1)
        QCOMPARE(saved[0][name], QString("Переименован"));
    QCOMPARE(saved.last()[name], QString("Новая линия"));
    // the rows saved are the ones read next
    std::unique_ptr<SchemeScene> again = openScene(line04);
    again->LoadModel();
    QCOMPARE(again->m_Rows, saved);
}

void TestSchemeOwnRows::unreadTableNotWritten_data()
{
    QTest::addColumn<bool>("line04");
    QTest::addColumn<bool>("missing");
    QTest::newRow("feeder, missing table") << false << true;
    QTest::newRow("feeder, damaged table") << false << false;
    QTest::newRow("line, missing table") << true << true;
    QTest::newRow("line, damaged table") << true << false;
}

void TestSchemeOwnRows::unreadTableNotWritten()
{
    QFETCH(bool, line04);
    QFETCH(bool, missing);
    TestEnv env;
    ef::writeCatalogues();
    ef::writeObjectRows();
    const QString path = env.path(owned::tableBase(line04) + ".xml");
    TableRows expected;
    if (!missing) {
        QVERIFY(owned::writeSections(owned::sectionRows("ambmcmmdmm", line04), line04));
        // The pattern has ten rows and the cut leaves six whole ones, a m b m c m, so three rows
        // of the object can still be read.
        QVERIFY(owned::cutInsideRow(path, 6));
        TableRead st = TableRead::Complete;
        expected = owned::ownedBy(owned::readSections(line04, &st), owned::ownerKeys('m', line04));
        QCOMPARE(st, TableRead::Incomplete);
        QCOMPARE(expected.size(), 3);
    }
    const QByteArray before = missing ? QByteArray() : env.readFile(owned::tableBase(line04) + ".xml");
    // Notices raised while the fixture was written and read must not satisfy the checks below.
    env.ui.clear();

    std::unique_ptr<SchemeScene> s = openScene(line04);
    s->LoadModel();
    QCOMPARE(s->m_Rows, expected);
    QCOMPARE(s->m_ReadStatus, missing ? TableRead::Missing : TableRead::Incomplete);
    QVERIFY(env.ui.has("notice", missing ? "Отсутствует файл" : path + " прочитан не полностью"));

    s->m_pMenuNode = ef::objectItem<BusItem>(s.get(), SchemeKind::Node, "0");
    QVERIFY(s->m_pMenuNode);
    s->AddLine();
    if (missing) {
        // nothing to lose: the table is made with the new section
        QVERIFY(s->SaveModel());
        QCOMPARE(owned::readSections(line04), s->m_Rows);
        QCOMPARE(s->m_Rows.size(), 1);
        return;
    }
    QVERIFY(!s->SaveModel());
    QVERIFY(s->m_Changed);
    // The file is compared by bytes, so even a rewrite with the same rows would fail.
    QCOMPARE(env.readFile(owned::tableBase(line04) + ".xml"), before);
    QVERIFY(env.ui.has("notice", "Команда не выполнена, ничего не записано:\nФайл " + path
                                     + " прочитан не полностью: "));
}

void TestSchemeOwnRows::lineTitleOfItsRow_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("title");
    const QString feeder = " — Ф-1";
    QTest::newRow("alone") << "m" << "Линия m" + feeder;
    QTest::newRow("among others") << "abmcde" << "Линия m" + feeder;
    // With no row of its own in the lines table the line gets a title made from its number, not
    // the name found in another line's row.
    QTest::newRow("others only") << "abcde" << "Линия 0,4 кВ № 1" + feeder;
    QTest::newRow("no lines") << "" << "Линия 0,4 кВ № 1" + feeder;
}

void TestSchemeOwnRows::lineTitleOfItsRow()
{
    QFETCH(QString, pattern);
    QFETCH(QString, title);
    TestEnv env;
    TableRows lines;
    for (const QChar c : pattern) {
        QStringList r = owned::ownerKeys(c, true);
        // The keys fill the first columns; the row is padded to the full width of the table so
        // that column 5, the name, exists and the row can be saved.
        while (r.size() < attrFid04.size())
            r << QString();
        r[5] = QString("Линия ") + c;
        lines << r;
    }
    QVERIFY(saveShablonXML("fider04", attrFid04, "FID04", "net10_Fid04", lines, true));
    QCOMPARE(CeditLine04::lineTitle(ef::line04()), title);
}

QTEST_MAIN(TestSchemeOwnRows)
#include "tst_schemeownrows.moc"
