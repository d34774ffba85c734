/*
 * Runs the commands that create, paste, move, delete, rename and sort objects on small XML tables,
 * then checks their return values, the notices shown and the tables as read back. Seven tables
 * form the model, and a row's leading key columns name its object and that object's parents. The
 * tests that touch files construct a TestEnv first, then fill the tables through fixture() or
 * put(). Create, paste and move take their destination from the globals NPES, NRES, NZP and NFID,
 * so setKeys() has to run before them. Refused or failed commands are checked by comparing the
 * tables before and after.
 */
#include "ObjectOps.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "XmlGuard.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Describes one table. attrs points to a column list defined elsewhere, so that list has to
// outlive the entry.
struct Def {
    const char *base;
    const QStringList *attrs;
    const char *row;
    const char *root;
    int keys;  // key columns; the name (or nazv) follows them
};

// The index does double duty: 0 to 3 are also the object levels that the commands take, which is
// why defaultRows() can pass one number to both. There is no range check, so t must stay below
// kTables.
const Def &def(int t)
{
    // The order matters. Key counts never fall from one entry to the next, and entry n - 1 is the
    // first with n keys; movedModel() relies on both to find an object's own table and those below
    // it.
    static const Def defs[] = {
        {"pes", &attrPES, "PES", "net10_PES", 1},
        {"res", &attrRES, "RES", "net10_RES", 2},
        {"zentr", &attrZP, "ZP", "net10_ZP", 3},
        {"fider", &attrFid, "FIDER", "net10_fider", 4},
        {"uch_fid", &attrUchFid, "UCH_FID", "net10_uch_fid", 4},
        {"fider04", &attrFid04, "FID04", "net10_Fid04", 5},
        {"uch_04", &attrUch04, "UCH_04", "net10_uch_04", 5},
    };
    return defs[t];
}
// Has to equal the number of entries in def(); a larger value would make the loops read past the
// array.
const int kTables = 7;

// Works on its own copy of the row and only lengthens it: {"2"} padded to 4 becomes "2" and three
// empty strings, while a row that is already long enough comes back as it was.
QStringList pad(QStringList r, int n)
{
    while (r.size() < n)
        r << QString();
    return r;
}

// Replaces a whole table. Short rows are padded to the full column list, so test data can stop at
// the last value that matters. A failing QVERIFY here records the failure but leaves only this
// helper, not the test that called it.
void put(int t, const QVector<QStringList> &rows)
{
    const Def &d = def(t);
    TableRows out;
    for (const QStringList &r : rows)
        out << pad(r, d.attrs->size());
    QVERIFY(saveShablonXML(d.base, *d.attrs, d.row, d.root, out, true));
}

TableRows read(int t)
{
    const Def &d = def(t);
    return ReadShablonXML(d.base, *d.attrs, d.row);
}

// "keys name" per row of a table
QStringList dump(int t)
{
    QStringList out;
    // The key count is also the index of the name column: with 3 keys, "1", "1", "2", "ЦП-2"
    // becomes "1,1,2 ЦП-2".
    const int k = def(t).keys;
    for (const QStringList &r : read(t))
        out << r.mid(0, k).join(",") + " " + r.value(k);
    return out;
}

// A snapshot indexed by table number, taken before a command so that the whole model can be
// compared afterwards.
QVector<TableRows> readAll()
{
    QVector<TableRows> all;
    for (int t = 0; t < kTables; ++t)
        all << read(t);
    return all;
}

// Two enterprises; enterprise 2 also has a district number 1.
void fixture()
{
    put(0, {{"1", "ПЭС-1"}, {"2", "ПЭС-2"}});
    // Only the first district has values after its name. The paste test needs them to show that a
    // copied district loses them.
    put(1, {{"1", "1", "РЭС-А", "дисп", "1", "15"}, {"1", "2", "РЭС-Б"}, {"2", "1", "РЭС-В"}});
    put(2, {{"1", "1", "1", "ЦП-1", "dz", "100", "0.3"},
            {"1", "1", "2", "ЦП-2"},
            {"1", "2", "1", "ЦП-3"},
            {"2", "1", "1", "ЦП-4"}});
    // Kept in a variable because the three tables below the feeders are built from the same list.
    const QVector<QStringList> feeders{{"1", "1", "1", "1", "Ф-1", "d1", "0", "12.5"},
                                       {"1", "1", "1", "2", "Ф-2"},
                                       {"1", "1", "2", "1", "Ф-3"},
                                       {"1", "2", "1", "1", "Ф-4"},
                                       {"2", "1", "1", "1", "Ф-5"}};
    put(3, feeders);
    QVector<QStringList> sections, lines, sections04;
    // Runs on across feeders, so each section has its own number in the last column: Ф-1 gets 1
    // and 2, Ф-5 gets 9 and 10.
    int key = 0;
    // Each feeder gets two sections, one line and one line section, giving 10, 5 and 5 rows. Tests
    // that skip the original rows with mid(10) or mid(5) depend on these counts.
    for (const QStringList &f : feeders) {
        const QStringList k = f.mid(0, 4);
        // Padding comes before last() is assigned; without it the number would overwrite the name,
        // which is the last value of the short row.
        QStringList a = pad(k + QStringList{"у" + f[4] + "-1"}, attrUchFid.size());
        QStringList b = pad(k + QStringList{"у" + f[4] + "-2"}, attrUchFid.size());
        a.last() = QString::number(++key);
        b.last() = QString::number(++key);
        sections << a << b;
        lines << k + QStringList{"1", "Л-" + f[4]};
        sections04 << k + QStringList{"1", "с-" + f[4]};
    }
    put(4, sections);
    put(5, lines);
    put(6, sections04);
}

// The expected model after moving the rows of object `from` (and all below)
// to the key prefix `to`, rows staying in place.
QVector<TableRows> movedModel(const QVector<TableRows> &before, const QStringList &from,
                              const QStringList &to)
{
    QVector<TableRows> out = before;
    const int n = from.size();
    // Starts at the object's own table and leaves its parents alone. For the district {"1", "1"} n
    // is 2, so tables 1 to 6 are searched and the enterprise table is skipped. Only the first n
    // keys change; deeper keys and all other values stay.
    for (int t = n - 1; t < kTables; ++t)
        for (QStringList &r : out[t])
            if (r.mid(0, n) == from)
                for (int i = 0; i < n; ++i)
                    r[i] = to[i];
    return out;
}

// Arguments left out clear their globals, so a key set by an earlier test cannot leak into the
// next command.
void setKeys(const QString &npes, const QString &nres = QString(), const QString &nzp = QString(),
             const QString &nfid = QString())
{
    NPES = npes;
    NRES = nres;
    NZP = nzp;
    NFID = nfid;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds, and
// the others once.
class TstObjectOps : public QObject
{
    Q_OBJECT
private slots:
    void nextKey_data();
    void nextKey();
    void createNumbersUnderParent();
    void defaultRows_data();
    void defaultRows();
    void pasteFeederIntoItsOwnCentre();
    void pasteDistrictIntoOtherEnterprise();
    void pasteOfMissingObjectChangesNothing();
    void move_data();
    void move();
    void deleteDistrictWithSiblings();
    void deleteMatchesKeysExactly();
    void deleteLastObjectEmptiesTables();
    void rename();
    void sortOrder();
    void incompleteReadChangesNothing();
    void failedWriteRestoresWrittenTables();
    void pasteBeyondTheReaderRefused();
};

void TstObjectOps::nextKey_data()
{
    QTest::addColumn<QStringList>("keys");   // nres of districts of enterprise 1
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList{} << "1";
    // The new number is the largest plus one, here 5 + 1; the free number 3 is not reused.
    QTest::newRow("gap") << QStringList{"1", "5", "2"} << "6";
    // Keys that are not whole numbers are passed over, so 3 is the largest that counts and "7x"
    // does not give 8.
    QTest::newRow("not numbers") << QStringList{"abc", "3", "2.5", "7x"} << "4";
    QTest::newRow("only text") << QStringList{"a"} << "1";
    // The count starts from zero, so negative keys alone still give 1 and not -3.
    QTest::newRow("negative") << QStringList{"-4"} << "1";
    // Too large for 32 bits, so the numbering has to use a wider type.
    QTest::newRow("large") << QStringList{"99999999999"} << "100000000000";
}

void TstObjectOps::nextKey()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, expected);
    // This row belongs to parent 2. If the parent filter failed, its 50 would turn the small
    // expected numbers into 51.
    TableRows rows{{"2", "50", "other parent"}};
    for (const QString &k : keys)
        rows << QStringList{"1", k, "x"};
    // The arguments are the rows, the index of the column to number and the parent keys that must
    // match before it.
    QCOMPARE(nextObjectKey(rows, 1, {"1"}), expected);
    // enterprises number among all rows
    QCOMPARE(nextObjectKey({{"3"}, {"x"}, {"1"}}, 0, {}), QString("4"));
}

void TstObjectOps::createNumbersUnderParent()
{
    TestEnv env;
    fixture();
    setKeys("2");
    QVERIFY(CreateNewObj(1));
    setKeys("1");
    QVERIFY(CreateNewObj(1));
    // Enterprise 3 does not exist yet at this point, and the district is still expected to be
    // created. The enterprise made two lines below then receives that very number.
    setKeys("3");  // an enterprise without districts
    QVERIFY(CreateNewObj(1));
    QVERIFY(CreateNewObj(0));
    // New rows go to the end of the table in the order of creation, not beside their siblings.
    // Numbers continue per parent: 2,1 is followed by 2,2, and 1,2 by 1,3.
    QCOMPARE(dump(1), (QStringList{"1,1 РЭС-А", "1,2 РЭС-Б", "2,1 РЭС-В", "2,2 Новый РЭС",
                                   "1,3 Новый РЭС", "3,1 Новый РЭС"}));
    QCOMPARE(dump(0), (QStringList{"1 ПЭС-1", "2 ПЭС-2", "3 Новый ПЭС"}));
    QCOMPARE(env.ui.count("notice"), 0);
}

// The numbers in the expected rows follow from the fixture and the parent chosen in defaultRows():
// enterprise 1 has districts 1 and 2, so the new one is 3, while district 1,2 has one centre, so
// the new one is 2.
void TstObjectOps::defaultRows_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("row");
    QTest::newRow("enterprise") << 0 << QStringList{"3", "Новый ПЭС"};
    QTest::newRow("district") << 1 << QStringList{"1", "3", "Новый РЭС", "", "", ""};
    QTest::newRow("supply centre")
        << 2
        << QStringList{"1", "2", "2", "Новый ЦП", "", "0", "0.4", "10", "10", "10", "0.5", "1",
                       "0.3", "1", "0", ""};
    QTest::newRow("feeder") << 3
                            << QStringList{"1", "1", "2", "2", "Новый фидер", "", "0", "0",
                                           "0", "3", "0.4", "0.5", "0.3", "0", "0", "0",
                                           "0", "0", "0", "0", "0", "1"};
}

void TstObjectOps::defaultRows()
{
    QFETCH(int, level);
    QFETCH(QStringList, row);
    TestEnv env;
    fixture();
    // the keys of the parent: district 2 for a centre, centre 1,1,2 for a feeder
    if (level == 2)
        setKeys("1", "2");
    else
        setKeys("1", "1", "2");
    QVERIFY(CreateNewObj(level));
    const TableRows rows = read(level);
    QCOMPARE(rows.last(), row);
    // every column is written, empty ones included
    const QString text = QString::fromUtf8(env.readFile(QString(def(level).base) + ".xml"));
    // The text ends with the root's end tag and a newline, so counting fields from the end gives
    // an empty string, the end tag and then, third, the last row.
    const QString last = text.section('\n', -3, -3);
    // Counts the attributes in the raw text, since the values read back need not show whether an
    // empty attribute was written or left out.
    QCOMPARE(last.count("=\""), def(level).attrs->size());
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstObjectOps::pasteFeederIntoItsOwnCentre()
{
    TestEnv env;
    fixture();
    const QVector<TableRows> before = readAll();
    // The first three keys name the destination centre. The fourth is only the currently selected
    // feeder and does not affect the number of the copy.
    setKeys("1", "1", "1", "2");
    // The length of the key list tells the command what kind of object is copied, four keys being
    // a feeder. The result 0 means success and 1 failure.
    QCOMPARE(InsertObj({"1", "1", "1", "1"}), 0);
    QCOMPARE(env.ui.texts("notice"), QStringList{"Объект добавлен"});
    const TableRows fid = read(3);
    QCOMPARE(fid.size(), 6);
    // The expected copy is the source row with two changes: the next free number, 3 after 1 and 2,
    // and the suffix on the name.
    QStringList copy = before[3][0];
    copy[3] = "3";
    copy[4] = "Ф-1- копия";
    QCOMPARE(fid.last(), copy);  // every other value kept
    // Rows below the copied object take its new key but keep their names; the suffix goes to the
    // top object alone.
    QCOMPARE(dump(4).mid(10), (QStringList{"1,1,1,3 уФ-1-1", "1,1,1,3 уФ-1-2"}));
    QCOMPARE(read(4)[10].last(), QString("1"));  // own section keys copied unchanged
    QCOMPARE(dump(5).mid(5), QStringList{"1,1,1,3,1 Л-Ф-1"});
    QCOMPARE(dump(6).mid(5), QStringList{"1,1,1,3,1 с-Ф-1"});
    // the source rows are untouched
    for (int t = 0; t < kTables; ++t)
        QCOMPARE(read(t).mid(0, before[t].size()), before[t]);
}

void TstObjectOps::pasteDistrictIntoOtherEnterprise()
{
    TestEnv env;
    fixture();
    // For a district only the first of these keys counts as the destination.
    setKeys("2", "1", "1", "1");
    QCOMPARE(InsertObj({"1", "1"}), 0);
    // Unlike a centre or a feeder, a copied district does not keep the values after its name; the
    // source has three there.
    QCOMPARE(read(1).last(), (QStringList{"2", "2", "РЭС-А- копия", "", "", ""}));
    // Only the copied district is renumbered. Its centres keep their own numbers under the new
    // prefix, so 1,1,2 becomes 2,2,2.
    QCOMPARE(dump(2).mid(4), (QStringList{"2,2,1 ЦП-1", "2,2,2 ЦП-2"}));
    QCOMPARE(read(2)[4].mid(4), read(2)[0].mid(4));
    QCOMPARE(dump(3).mid(5), (QStringList{"2,2,1,1 Ф-1", "2,2,1,2 Ф-2", "2,2,2,1 Ф-3"}));
    QCOMPARE(dump(4).mid(10), (QStringList{"2,2,1,1 уФ-1-1", "2,2,1,1 уФ-1-2", "2,2,1,2 уФ-2-1",
                                           "2,2,1,2 уФ-2-2", "2,2,2,1 уФ-3-1",
                                           "2,2,2,1 уФ-3-2"}));
    QCOMPARE(dump(5).mid(5), (QStringList{"2,2,1,1,1 Л-Ф-1", "2,2,1,2,1 Л-Ф-2",
                                          "2,2,2,1,1 Л-Ф-3"}));
    QCOMPARE(dump(6).mid(5), (QStringList{"2,2,1,1,1 с-Ф-1", "2,2,1,2,1 с-Ф-2",
                                          "2,2,2,1,1 с-Ф-3"}));
}

void TstObjectOps::pasteOfMissingObjectChangesNothing()
{
    TestEnv env;
    fixture();
    const QVector<TableRows> before = readAll();
    setKeys("1", "1");
    // District 1,1 has centres 1 and 2 but no 9, so there is no source row to copy or move.
    QCOMPARE(InsertObj({"1", "1", "9"}), 1);
    QCOMPARE(ChangeObj({"1", "1", "9"}), 1);
    QCOMPARE(InsertObj({"1"}), 1);  // enterprises are neither copied nor moved
    QCOMPARE(ChangeObj({"1"}), 1);
    QCOMPARE(readAll(), before);
    QVERIFY(!env.ui.has("notice", "Объект добавлен"));
    QVERIFY(!env.ui.has("notice", "Объект перемещен"));
}

void TstObjectOps::move_data()
{
    QTest::addColumn<QStringList>("dest");   // current keys (parent of the destination)
    QTest::addColumn<QStringList>("moved");
    QTest::addColumn<QStringList>("result");
    // The moved object takes the next number at the destination: centre 2,1,1 already has feeder
    // 1, so the result is 2. That this equals the old number is a coincidence.
    QTest::newRow("feeder to centre of other enterprise")
        << QStringList{"2", "1", "1"} << QStringList{"1", "1", "1", "2"}
        << QStringList{"2", "1", "1", "2"};
    QTest::newRow("centre to other district")
        << QStringList{"1", "2"} << QStringList{"1", "1", "1"} << QStringList{"1", "2", "2"};
    QTest::newRow("centre to other enterprise")
        << QStringList{"2", "1"} << QStringList{"1", "1", "2"} << QStringList{"2", "1", "2"};
    QTest::newRow("district to other enterprise")
        << QStringList{"2"} << QStringList{"1", "1"} << QStringList{"2", "2"};
    // A move to the same parent is carried out as well. The object counts among its own siblings,
    // so the largest number is 2 and centre 1 becomes 3.
    QTest::newRow("centre under its own parent")
        << QStringList{"1", "1"} << QStringList{"1", "1", "1"} << QStringList{"1", "1", "3"};
}

void TstObjectOps::move()
{
    QFETCH(QStringList, dest);
    QFETCH(QStringList, moved);
    QFETCH(QStringList, result);
    TestEnv env;
    fixture();
    const QVector<TableRows> before = readAll();
    // Makes all four indexes below valid; the levels missing from the destination become empty
    // keys.
    dest = pad(dest, 4);
    setKeys(dest[0], dest[1], dest[2], dest[3]);
    QCOMPARE(ChangeObj(moved), 0);
    QCOMPARE(env.ui.texts("notice"), QStringList{"Объект перемещен"});
    // Comparing the whole model also shows that a moved object keeps its name, without the suffix
    // of a copy, and that its rows keep their places.
    QCOMPARE(readAll(), movedModel(before, moved, result));
}

void TstObjectOps::deleteDistrictWithSiblings()
{
    TestEnv env;
    fixture();
    // The two 7s lie below the district level and have to be ignored; if they were compared,
    // nothing would match.
    QVERIFY(DeleteObj(1, "1", "1", "7", "7"));
    QCOMPARE(dump(0), (QStringList{"1 ПЭС-1", "2 ПЭС-2"}));
    QCOMPARE(dump(1), (QStringList{"1,2 РЭС-Б", "2,1 РЭС-В"}));
    QCOMPARE(dump(2), (QStringList{"1,2,1 ЦП-3", "2,1,1 ЦП-4"}));
    QCOMPARE(dump(3), (QStringList{"1,2,1,1 Ф-4", "2,1,1,1 Ф-5"}));
    QCOMPARE(dump(4), (QStringList{"1,2,1,1 уФ-4-1", "1,2,1,1 уФ-4-2", "2,1,1,1 уФ-5-1",
                                   "2,1,1,1 уФ-5-2"}));
    QCOMPARE(dump(5), (QStringList{"1,2,1,1,1 Л-Ф-4", "2,1,1,1,1 Л-Ф-5"}));
    QCOMPARE(dump(6), (QStringList{"1,2,1,1,1 с-Ф-4", "2,1,1,1,1 с-Ф-5"}));
    // A successful delete shows no notice, unlike a paste or a move.
    QCOMPARE(env.ui.count("notice"), 0);

    // a feeder: its sections and 0.4 kV lines with their sections go with it
    QVERIFY(DeleteObj(3, "2", "1", "1", "1"));
    QCOMPARE(dump(3), QStringList{"1,2,1,1 Ф-4"});
    QCOMPARE(dump(4), (QStringList{"1,2,1,1 уФ-4-1", "1,2,1,1 уФ-4-2"}));
    QCOMPARE(dump(6), QStringList{"1,2,1,1,1 с-Ф-4"});
    // The parent stays even though centre 2,1,1 has just lost its only feeder.
    QCOMPARE(dump(2), (QStringList{"1,2,1 ЦП-3", "2,1,1 ЦП-4"}));
}

void TstObjectOps::deleteMatchesKeysExactly()
{
    TestEnv env;
    fixture();
    // a district numbered 0 and a supply centre numbered 0 are objects like any
    put(1, {{"1", "0", "РЭС-0"}, {"1", "1", "РЭС-А"}, {"1", "2", "РЭС-Б"}, {"2", "1", "РЭС-В"}});
    put(2, {{"1", "0", "1", "ЦП-0"}, {"1", "1", "0", "ЦП-10"}, {"1", "1", "1", "ЦП-1"},
            {"1", "1", "2", "ЦП-2"}, {"1", "2", "1", "ЦП-3"}, {"2", "1", "1", "ЦП-4"}});
    // Here "0" is a real key and must not be taken for a key that is not set, which would spread
    // the delete to other districts of enterprise 1. One centre of the six goes with the district.
    QVERIFY(DeleteObj(1, "1", "0", "", ""));
    QCOMPARE(dump(1), (QStringList{"1,1 РЭС-А", "1,2 РЭС-Б", "2,1 РЭС-В"}));
    QCOMPARE(dump(2).size(), 5);
    QVERIFY(DeleteObj(2, "1", "1", "0", ""));
    QCOMPARE(dump(2), (QStringList{"1,1,1 ЦП-1", "1,1,2 ЦП-2", "1,2,1 ЦП-3", "2,1,1 ЦП-4"}));
    // No feeder has the keys of the two deleted objects, so all five remain.
    QCOMPARE(dump(3).size(), 5);
}

void TstObjectOps::deleteLastObjectEmptiesTables()
{
    TestEnv env;
    put(0, {{"1", "ПЭС-1"}});
    put(1, {{"1", "1", "РЭС"}});
    put(2, {{"1", "1", "1", "ЦП"}});
    put(3, {{"1", "1", "1", "1", "Ф"}});
    put(4, {{"1", "1", "1", "1", "у"}});
    put(5, {{"1", "1", "1", "1", "1", "Л"}});
    put(6, {{"1", "1", "1", "1", "1", "с"}});
    QVERIFY(DeleteObj(0, "1", "", "", ""));
    QCOMPARE(env.ui.count("notice"), 0);
    for (int t = 0; t < kTables; ++t) {
        // Emptied tables remain as files with their root element and no rows.
        QVERIFY(read(t).isEmpty());
        QVERIFY(env.readFile(QString(def(t).base) + ".xml").contains(def(t).root));
    }
    // a new enterprise and district start empty: nothing is inherited
    setKeys("");
    // With no rows left the numbering starts again from 1.
    QVERIFY(CreateNewObj(0));
    setKeys("1");
    QVERIFY(CreateNewObj(1));
    QCOMPARE(dump(0), QStringList{"1 Новый ПЭС"});
    QCOMPARE(dump(1), QStringList{"1,1 Новый РЭС"});
    QVERIFY(read(2).isEmpty());
}

void TstObjectOps::rename()
{
    TestEnv env;
    fixture();
    // The last key is below the centre level and is ignored, as in a delete.
    QCOMPARE(UpdateObj(2, "Подстанция №5", "1", "2", "1", "x"), 0);
    QCOMPARE(dump(2), (QStringList{"1,1,1 ЦП-1", "1,1,2 ЦП-2", "1,2,1 Подстанция №5",
                                   "2,1,1 ЦП-4"}));
    // Taken after the successful rename, so the comparison at the end shows that the failed one
    // left the file's bytes alone.
    const QByteArray file = env.readFile("zentr.xml");
    QCOMPARE(UpdateObj(2, "нет", "1", "2", "9", ""), 1);
    QVERIFY(env.ui.has("notice", "Объект не найден"));
    QCOMPARE(env.readFile("zentr.xml"), file);
}

void TstObjectOps::sortOrder()
{
    TestEnv env;
    fixture();
    // code-unit order: digits, Latin capitals, Latin small, Ё, Cyrillic
    // capitals, Cyrillic small, ё; equal names keep their order
    const QStringList names{"ё", "б", "Я", "Ж", "a", "Ё", "2", "A", "Ж", "я", "Б"};
    QVector<QStringList> rows;
    // Enterprises alternate and the second key records the original place, so the result shows
    // that the name alone decides the order. The two Ж rows, 1,4 and 2,9, stay in that sequence.
    for (int i = 0; i < names.size(); ++i)
        rows << QStringList{i % 2 ? "1" : "2", QString::number(i + 1), names[i]};
    put(1, rows);
    QVERIFY(SortObj(1));
    QCOMPARE(dump(1), (QStringList{"2,7 2", "1,8 A", "2,5 a", "1,6 Ё", "2,11 Б", "1,4 Ж",
                                   "2,9 Ж", "2,3 Я", "1,2 б", "1,10 я", "2,1 ё"}));
    QVERIFY(SortObj(3));
    QCOMPARE(dump(3).first(), QString("1,1,1,1 Ф-1"));
    QVERIFY(SortObj(0));  // enterprises are not sorted
    QCOMPARE(dump(0), (QStringList{"1 ПЭС-1", "2 ПЭС-2"}));
    // The result lists source indexes in sorted order: the two "a" rows at 1 and 3 come first,
    // then the two "b" rows at 0 and 2.
    QCOMPARE(nameOrder({{"b"}, {"a"}, {"b"}, {"a"}}, 0), (QVector<int>{1, 3, 0, 2}));
}

void TstObjectOps::incompleteReadChangesNothing()
{
    TestEnv env;
    fixture();
    QByteArray broken = env.readFile("uch_fid.xml");
    // The root's end tag is shorter than 30 bytes, so the cut removes it entirely and the document
    // is left unfinished.
    broken.chop(30);
    env.writeFile("uch_fid.xml", broken);
    QVector<QByteArray> files;
    // Recorded after the damage, so the comparison also shows that no command rewrites or repairs
    // the broken table.
    for (int t = 0; t < kTables; ++t)
        files << env.readFile(QString(def(t).base) + ".xml");
    // A valid destination for both the paste and the move, which leaves the unreadable table as
    // the only reason to refuse.
    setKeys("1", "1", "1");
    QVERIFY(!DeleteObj(1, "1", "1", "", ""));
    QCOMPARE(InsertObj({"1", "1", "1", "1"}), 1);
    QCOMPARE(ChangeObj({"1", "1", "2"}), 1);
    for (int t = 0; t < kTables; ++t)
        QCOMPARE(env.readFile(QString(def(t).base) + ".xml"), files[t]);
    // each command says once which table and why, and that it wrote nothing
    QCOMPARE(env.ui.count("notice"), 3);
    for (const QString &text : env.ui.texts("notice"))
        QVERIFY2(text.startsWith("Команда не выполнена, ничего не записано:\nФайл "
                                 + env.path("uch_fid.xml") + " прочитан не полностью: "),
                 qPrintable(text));

    // a table that is there but cannot be opened is no empty table
    QFile::remove(env.path("uch_fid.xml"));
    QVERIFY(QDir().mkpath(env.path("uch_fid.xml")));
    // Drops the three earlier notices so that the exact comparison below sees only the one from
    // this delete.
    env.ui.clear();
    QVERIFY(!DeleteObj(3, "1", "1", "1", "1"));
    QCOMPARE(env.ui.texts("notice"),
             QStringList{"Команда не выполнена, ничего не записано:\nФайл " + env.path("uch_fid.xml")
                         + " не прочитан: на месте файла папка"});
    // Table 4 is left out because a folder now stands in its place.
    for (int t = 0; t < kTables; ++t)
        if (t != 4)
            QCOMPARE(env.readFile(QString(def(t).base) + ".xml"), files[t]);
}

void TstObjectOps::failedWriteRestoresWrittenTables()
{
    TestEnv env;
    fixture();
    // many sections in district 1,1: the copy of the district doubles them
    QVector<QStringList> sections;
    // All the sections hang on one feeder of district 1,1, so this table outgrows the others and
    // is the one that meets the limit.
    for (int i = 0; i < 400; ++i)
        sections << QStringList{"1", "1", "1", "1", "участок " + QString::number(i)};
    put(4, sections);
    const qint64 size = QFileInfo(env.path("uch_fid.xml")).size();
    QVector<QByteArray> files;
    for (int t = 0; t < kTables; ++t)
        files << env.readFile(QString(def(t).base) + ".xml");
    setKeys("2");
    int rc;
    {
        // One and a half times the present size lets the table be written as it is but not with
        // its rows doubled. The limit object lives only inside this block, which is why rc is
        // declared outside it.
        FileSizeLimit limit(size + size / 2);
        rc = InsertObj({"1", "1"});
    }
    QCOMPARE(rc, 1);
    QVERIFY(env.ui.has("notice", "Невозможно создать файл " + env.path("uch_fid.xml")));
    QVERIFY(env.ui.has("notice", "Объект не добавлен. Модель не изменена"));
    QVERIFY(!env.ui.has("notice", "Объект добавлен"));
    // The byte comparison covers every table, those the paste may have written before the failure
    // included.
    for (int t = 0; t < kTables; ++t)
        QCOMPARE(env.readFile(QString(def(t).base) + ".xml"), files[t]);
}

void TstObjectOps::pasteBeyondTheReaderRefused()
{
    // a district whose copy would make uch_fid.xml larger than the readers
    // take: the paste is refused whole, before any table is written
    TestEnv env;
    fixture();
    QVector<QStringList> sections;
    for (int i = 0; i < 400; ++i)
        sections << QStringList{"1", "1", "1", "1", "участок " + QString::number(i)};
    put(4, sections);
    const qint64 size = QFileInfo(env.path("uch_fid.xml")).size();
    QVector<QByteArray> files;
    for (int t = 0; t < kTables; ++t)
        files << env.readFile(QString(def(t).base) + ".xml");
    setKeys("2");
    // The list of names, hidden files included, is compared after the refusal to show that no
    // temporary or backup file was left behind.
    const QStringList names = QDir(env.path()).entryList(QDir::Files | QDir::Hidden);
    // The bound lies between the present size and the doubled one, so the source can still be read
    // while its copy would be too large.
    setXmlMaxFileBytes(size + size / 2);
    const int rc = InsertObj({"1", "1"});
    // the tables read as before
    QCOMPARE(read(4).size(), sections.size());
    // Zero lifts the bound again; the second paste below depends on that.
    setXmlMaxFileBytes(0);
    QCOMPARE(rc, 1);
    const QString notices = env.ui.texts("notice").join("\n");
    // The bound is a small fraction of a megabyte here, so the notice gives it as 0.
    QVERIFY2(env.ui.has("notice", "Невозможно создать файл " + env.path("uch_fid.xml"))
                 && env.ui.has("notice", "МБ, а программа читает файлы не больше 0 МБ"),
             qPrintable(notices));
    QVERIFY(env.ui.has("notice", "Объект не добавлен. Модель не изменена"));
    QVERIFY(!env.ui.has("notice", "Объект добавлен"));
    for (int t = 0; t < kTables; ++t)
        QCOMPARE(env.readFile(QString(def(t).base) + ".xml"), files[t]);
    QCOMPARE(QDir(env.path()).entryList(QDir::Files | QDir::Hidden), names);
    // within the bound the same paste is made
    env.ui.clear();
    QCOMPARE(InsertObj({"1", "1"}), 0);
    QVERIFY(env.ui.has("notice", "Объект добавлен"));
    // All 400 sections belong to the copied district, so the table now has exactly 800.
    QCOMPARE(read(4).size(), 2 * sections.size());
}

// Provides a main function with a core application object, so the tests need no display. The moc
// output is included after it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TstObjectOps)
#include "tst_objectops.moc"
