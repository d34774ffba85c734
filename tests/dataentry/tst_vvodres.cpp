/*
 * Tests the dialog that shows and edits one district's supply centres, feeders and transformers. A
 * typical test writes XML tables into a TestEnv folder, sets the globals NPES and NRES, and
 * constructs the dialog. It then drives the tables and buttons and checks the models, the notices
 * caught by env.ui and the files on disk. The tables and both globals must be in place before the
 * dialog is constructed, because construction loads the district. Answers are queued in env.ui
 * before the command that asks for them. Rows read back with stored() are indexed by their place
 * in the file, where other districts' rows are mixed in, so those indexes differ from the rows of
 * a view.
 */
#include "CDlgVvodRES.h"
#include "DSBDelegate.h"
#include "DistrictRowsModel.h"
#include "FileUtil.h"
#include "Xlsx.h"
#include "ReportFiles.h"
#include "SliceRelease.h"
#include "NotRegularFiles.h"
#include "TableTestUtil.h"
#include "TypedNumbers.h"

#include <QDir>
#include <QRandomGenerator>
#include <QPointer>
#include <QtTest>

namespace {
using D = CDlgVvodRES;

// Builds a centre row from its district code, centre code and name, with the rest fixed. TKZ is
// 8000 because the table hides that column: a save that dropped hidden columns would lose the
// value, and saveKeepsOtherRows looks for it.
QStringList zp(const QString &nres, const QString &nzp, const QString &name)
{
    return rowOf(attrZP, {{"npes", "1"}, {"nres", nres}, {"nzp", nzp}, {"name", name},
                          {"k_min", "0.3"}, {"tip_ras", "2"}, {"nom_graf", "5"}, {"TKZ", "8000"}});
}

// Builds a feeder row. The energy of 100 and the tangent of 0.4 are the base values from which the
// import tests count changes: a workbook cell of 0.33 in the tangent column is one changed value,
// while 0.4 is none.
QStringList fid(const QString &nres, const QString &nzp, const QString &nfid, const QString &name,
                const QString &enerp = "100")
{
    return rowOf(attrFid, {{"npes", "1"}, {"nres", nres}, {"nzp", nzp}, {"nfid", nfid},
                           {"name", name}, {"enerp", enerp}, {"tg_fid", "0.4"}});
}

// Builds a feeder section running from node a to node b. The mix of tip and tipn decides whether
// the dialog loads it: "2" with "1" is a transformer with a given energy and is held, "2" with "3"
// is a transformer that is left out, and "1" is a line, also left out. The imports find a section
// by its feeder's keys plus both nodes, so two sections of one feeder should not share a node
// pair.
QStringList uch(const QString &nres, const QString &nzp, const QString &nfid, const QString &a,
                const QString &b, const QString &tip, const QString &tipn, const QString &nagr,
                const QString &name = "ТП")
{
    return rowOf(attrUchFid, {{"npes", "1"}, {"nres", nres}, {"nzp", nzp}, {"nfid", nfid},
                              {"name", name}, {"nyzln", a}, {"nyzlk", b}, {"tip_el", tip},
                              {"kod_el", "ТМ-250/10"}, {"tip_nagr", tipn}, {"nagr", nagr}});
}

// Writes one table file from ready rows and replaces any table of that base name, so a test can
// call writeDistrict first and then swap a single table. The rows go out in the order given, and
// many checks rely on that order when they index the stored rows by number.
template <typename Rows>
void writeTable(TestEnv &env, const QString &base, const QString &root, const QString &elem,
                const QStringList &attrs, const Rows &rows)
{
    QByteArray body;
    for (const QStringList &r : rows)
        body += xmlRow(elem, attrs, r);
    env.writeFile(base + ".xml", xmlTable(root, body));
}

// Writes the small district used by most of the tests and selects it. Each table mixes the
// district's rows with ones that must stay out of the dialog yet survive a save: rows of district
// 3, a feeder whose centre does not exist, and sections of the wrong kind. A row added or moved
// here shifts the stored indexes used in the tests.
void writeDistrict(TestEnv &env, const QString &name = "Северный РЭС")
{
    // District 3 comes first, so a dialog that took the first row instead of looking up the code
    // would show the wrong name in its title.
    writeTable(env, "res", "net10_RES", "RES", attrRES,
               QList<QStringList>{{"1", "3", "Другой", "", "0", ""}, {"1", "2", name, "", "0", ""}});
    // The foreign centre sits at stored index 0, which puts the district's centres one place later
    // in the file than in the view: ПС-2 is row 1 of the table but z[2] after reading back.
    writeTable(env, "zentr", "net10_ZP", "ZP", attrZP,
               QList<QStringList>{zp("3", "1", "Чужой ЦП"), zp("2", "1", "ПС-1"), zp("2", "2", "ПС-2")});
    // Stored order is Ф-1 at 0, Чужой at 1, Без ЦП at 2, Ф-2 at 3 and Ф-21 at 4. Без ЦП belongs to
    // the right district but names centre 9, which is not in the centre table, so it is not loaded
    // and must still be in the file after a save.
    writeTable(env, "fider", "net10_fider", "FIDER", attrFid,
               QList<QStringList>{fid("2", "1", "1", "Ф-1"), fid("3", "1", "1", "Чужой"),
                                  fid("2", "9", "5", "Без ЦП"), fid("2", "1", "2", "Ф-2"),
                                  fid("2", "2", "1", "Ф-21")});
    // Of these seven sections the dialog holds three: ТП-1, ТП-2 and ТП-21, at stored indexes 1, 3
    // and 4. The line and ТП-проп fail on their kind, ТП сироты hangs on the feeder that is not
    // loaded, and ТП чужое is in district 3.
    writeTable(env, "uch_fid", "net10_uch_fid", "UCH_FID", attrUchFid,
               QList<QStringList>{uch("2", "1", "1", "0", "1", "1", "", "", "Линия"),
                                  uch("2", "1", "1", "1", "2", "2", "1", "150", "ТП-1"),
                                  uch("2", "1", "1", "1", "3", "2", "3", "0", "ТП-проп"),
                                  uch("2", "1", "2", "0", "1", "2", "1", "70", "ТП-2"),
                                  uch("2", "2", "1", "0", "1", "2", "1", "30", "ТП-21"),
                                  uch("2", "9", "5", "0", "1", "2", "1", "5", "ТП сироты"),
                                  uch("3", "1", "1", "0", "1", "2", "1", "9", "ТП чужое")});
    // These globals pick the district for the next dialog constructed. A dialog already open keeps
    // its own, which saveKeepsOtherRows checks by changing NRES under it.
    NPES = "1";
    NRES = "2";
}

// Texts of a column of the rows a table shows, top to bottom.
QStringList shownColumn(QTableView *t, int col)
{
    // Reads through the view's model, not the painted cells, so hidden columns and rows scrolled
    // out of sight are included.
    QStringList out;
    for (int r = 0; r < t->model()->rowCount(); ++r)
        out << t->model()->index(r, col).data().toString();
    return out;
}

// Clicks a shown cell with the mouse.
void clickCell(QTableView *t, int row, int col)
{
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // table widget, whose origin is shifted by the headers. The dialog must be shown first, and
    // the cell must lie inside the visible part.
    const QRect rect = t->visualRect(t->model()->index(row, col));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// A cell edited as the table's editor would set it.
void editShown(QTableView *t, int row, int col, const QString &text)
{
    // Sets the text straight on the model, past the delegate and its range and decimals. Checks of
    // what a user may type need typeIntoViewCell instead, as in typedNumbersKeepTheirPoint. Row
    // counts from the top of the shown rows, not of all the rows held.
    t->model()->setData(t->model()->index(row, col), text);
}

// Turns an attribute name into its column, so the tests do not depend on the column order. An
// unknown name gives -1, which is not a valid index into a row, so a misspelt name breaks the test
// instead of being reported.
int col(const QStringList &attrs, const char *name)
{
    return attrs.indexOf(name);
}

// Reads a table back from disk, not from the dialog, so the checks see what a save really wrote,
// including the rows the dialog does not hold.
TableRows stored(const QString &base, const QStringList &attrs, const QString &elem)
{
    return storedRows(base, attrs, elem);
}
} // namespace

// Qt Test runs the private slots in the order declared here, and a slot whose name ends in _data
// supplies the rows for the slot of the same name without that ending. A new test must be declared
// here as a private slot, or it will compile and not be run.
class TstVvodRES : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. The C locale fixes the decimal point, so "0.50" or "456.5"
    // compares equal on any machine. The one test that needs the program's own locale sets it for
    // itself.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void loadShowsDistrict();
    void clickingCentresAndFeeders();
    void keysMoveCentreAndFeeder();
    void everyKeyMovesTheHighlight_data();
    void everyKeyMovesTheHighlight();
    void saveWithoutEditWritesNothing();
    void saveKeepsOtherRows();
    void saveKeepsRowsChangedMeanwhile();
    void failedWriteNotReportedSaved();
    void coefficientsOf04Lines();
    void exportImportFeeders();
    void exportImportTransformers();
    void importNamesCellsItDoesNotTake();
    void importFormatAndMissingFile();
    void workbookNameIsSafe();
    void demoSavedUnchanged();
    void exportWritesNumberCells();
    void closeAsksAboutUnsavedChanges();
    void importRefusesBadCells();
    void importMatchesShuffledRowsByKeys();
    void importRefusesOtherDistricts();
    void importReadsPastBlankRowsAndFindsTheSheet();
    void importSaysWhyAWorkbookIsUnreadable();
    void specialFileAtAWorkbookName_data();
    void specialFileAtAWorkbookName();
    void semicolonsStayInTheirCells();
    void longNamesKeepTwoWorkbooks();
    void saveWritesTheThreeTablesTogether();
    void bigDistrictShowsEachFeedersRows();
    void columnsFitEveryFeeder();
    void tpImportTakesOnlyExportedRows_data();
    void tpImportTakesOnlyExportedRows();
    void threadedCopyKeepsShownRowsWhole();
    void threadedSaveRepaintsWholeRows();
    void typedNumbersKeepTheirPoint_data();
    void typedNumbersKeepTheirPoint();
};

// Checks the state right after construction, before any click: which rows passed the district
// filter, that the first centre and its first feeder are current, and that the transformer table
// already follows that feeder. The change flags must still be clear, since otherwise closing an
// untouched dialog would ask about saving.
void TstVvodRES::loadShowsDistrict()
{
    TestEnv env;
    writeDistrict(env);
    D dlg(nullptr);
    QCOMPARE(dlg.windowTitle(), QString("Ввод информации по центрам питания Северный РЭС"));
    QCOMPARE(dlg.ExportFid->text(), QString("Северный РЭС - фидера"));
    QCOMPARE(dlg.ImportTP->text(), QString("Северный РЭС - ТП"));
    QCOMPARE(dlg.modelZP()->rows().size(), 2);
    QCOMPARE(dlg.modelFid()->rows().size(), 3);  // the feeder of an unknown centre is not loaded
    // of the loaded feeders' sections, the transformers with a given energy
    QCOMPARE(dlg.modelTR()->rows().size(), 3);
    // The model holds three feeders but the table shows two, because it is narrowed to the current
    // centre. Ф-21 belongs to ПС-2 and stays hidden until that centre is chosen.
    QCOMPARE(shownColumn(dlg.tableFid, col(attrFid, "name")), (QStringList{"Ф-1", "Ф-2"}));
    QCOMPARE(dlg.m_NFID, QString("1"));
    QCOMPARE(dlg.tableFid->currentIndex().column(), col(attrFid, "name"));
    QCOMPARE(dlg.tableFid->currentIndex().row(), 0);
    QCOMPARE(shownColumn(dlg.tableTR, col(attrUchFid, "name")), QStringList{"ТП-1"});
    QVERIFY(dlg.tableZP->isColumnHidden(col(attrZP, "TKZ")));
    QVERIFY(!dlg.tableZP->isColumnHidden(col(attrZP, "k_for")));
    QVERIFY(!dlg.tableFid->isColumnHidden(col(attrFid, "ras_doli")));
    QVERIFY(dlg.tableTR->isColumnHidden(col(attrUchFid, "nyzln")));
    // Range and decimals sit in the delegate, and one delegate object serves several columns:
    // energy and days off share one, and the tangents of centres and feeders share another.
    // Changing the limits of one column through its delegate therefore changes its partner as
    // well.
    auto *d = qobject_cast<DSBDelegate *>(dlg.tableFid->itemDelegateForColumn(col(attrFid, "enerp")));
    QVERIFY(d && d->maximum() == 99999.999 && d->decimals() == 3);
    QVERIFY(d == dlg.tableFid->itemDelegateForColumn(col(attrFid, "podkl")));
    QCOMPARE(dlg.tableZP->itemDelegateForColumn(col(attrZP, "tg_zp")),
             dlg.tableFid->itemDelegateForColumn(col(attrFid, "tg_fid")));
    QVERIFY(!dlg.m_bChangedZP && !dlg.m_bChangedFid && !dlg.m_bChangedTR);
}

// Follows the chain from centre to feeder to transformer with the mouse. ПС-3 is added because it
// has no feeders: choosing it must empty both lower tables instead of leaving the previous
// centre's rows on show.
void TstVvodRES::clickingCentresAndFeeders()
{
    TestEnv env;
    writeDistrict(env);
    writeTable(env, "zentr", "net10_ZP", "ZP", attrZP,
               QList<QStringList>{zp("2", "1", "ПС-1"), zp("2", "2", "ПС-2"), zp("2", "3", "ПС-3")});
    D dlg(nullptr);
    dlg.show();
    clickCell(dlg.tableFid, 1, col(attrFid, "name"));
    QCOMPARE(dlg.m_NFID, QString("2"));
    QCOMPARE(shownColumn(dlg.tableTR, col(attrUchFid, "name")), QStringList{"ТП-2"});
    clickCell(dlg.tableZP, 1, col(attrZP, "name"));
    QCOMPARE(shownColumn(dlg.tableFid, col(attrFid, "name")), QStringList{"Ф-21"});
    QCOMPARE(shownColumn(dlg.tableTR, col(attrUchFid, "name")), QStringList{"ТП-21"});
    clickCell(dlg.tableZP, 2, col(attrZP, "name"));  // a centre without feeders
    QVERIFY(shownColumn(dlg.tableFid, col(attrFid, "name")).isEmpty());
    QVERIFY(shownColumn(dlg.tableTR, col(attrUchFid, "name")).isEmpty());
    // Moving between centres and feeders replaces the rows shown, and that must not count as an
    // edit.
    QVERIFY(!dlg.m_bChangedFid);
    // sorting the transformers keeps their cells together
    clickCell(dlg.tableZP, 0, col(attrZP, "name"));
    // The sort is set while the transformers of one feeder are shown and stays in force when the
    // feeder changes. The energy read afterwards must still be the 150 that belongs to ТП-1.
    dlg.tableTR->sortByColumn(col(attrUchFid, "name"), Qt::DescendingOrder);
    clickCell(dlg.tableFid, 0, col(attrFid, "name"));
    QCOMPARE(shownColumn(dlg.tableTR, col(attrUchFid, "nagr")), QStringList{"150"});
}

void TstVvodRES::keysMoveCentreAndFeeder()
{
    // the feeders, transformers and 0.4 kV coefficients follow the
    // highlighted centre and feeder, reached with the keys as with the mouse
    TestEnv env;
    writeDistrict(env);
    writeTable(env, "zentr", "net10_ZP", "ZP", attrZP,
               QList<QStringList>{zp("2", "1", "ПС-1"), zp("2", "2", "ПС-2"), zp("2", "3", "ПС-3")});
    QStringList line04;
    for (int i = 0; i < attrFid04.size(); ++i)
        line04 << "0.3";
    // The first three columns are the keys for enterprise, district and centre. The two lines are
    // alike but for the centre, 1 and 2, so the later check can tell which of them a coefficient
    // went to.
    line04[0] = "1";
    line04[1] = "2";
    QStringList line04b = line04;
    line04[2] = "1";
    line04b[2] = "2";
    writeTable(env, "fider04", "net10_Fid04", "FID04", attrFid04,
               QList<QStringList>{line04, line04b});
    D dlg(nullptr);
    dlg.show();
    // Keys go to the focused widget of an active window, so the test waits for the window to be
    // exposed before it presses any.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const int name = col(attrFid, "name"), tr = col(attrUchFid, "name");
    QCOMPARE(dlg.tableZP->currentIndex().row(), 0);
    // Down moves from ПС-1 to ПС-2. No feeder is clicked afterwards, so the lower tables have to
    // follow the change of current row by themselves.
    pressKeys(dlg.tableZP, "Down");
    QCOMPARE(dlg.m_NZP, QString("2"));
    QCOMPARE(shownColumn(dlg.tableFid, name), QStringList{"Ф-21"});
    QCOMPARE(shownColumn(dlg.tableTR, tr), QStringList{"ТП-21"});
    // the coefficient goes to the lines of the highlighted centre
    dlg.SpinKZ->setValue(0.5);
    QTest::mouseClick(dlg.VvodKZ, Qt::LeftButton);
    const int kz = col(attrFid04, "k_zap");
    TableRows lines = stored("fider04", attrFid04, "FID04");
    QCOMPARE(lines[0][kz], QString("0.3"));
    // The value 0.5 is stored with two decimals, as "0.50". The line of centre 1 keeps its "0.3",
    // which shows that the highlighted centre was used and not the first one.
    QCOMPARE(lines[1][kz], QString("0.50"));

    pressKeys(dlg.tableZP, "Ctrl+End");  // a centre without feeders
    QCOMPARE(dlg.m_NZP, QString("3"));
    QVERIFY(shownColumn(dlg.tableFid, name).isEmpty());
    QVERIFY(shownColumn(dlg.tableTR, tr).isEmpty());
    pressKeys(dlg.tableZP, "Ctrl+Home");
    QCOMPARE(shownColumn(dlg.tableFid, name), (QStringList{"Ф-1", "Ф-2"}));
    QCOMPARE(shownColumn(dlg.tableTR, tr), QStringList{"ТП-1"});
    pressKeys(dlg.tableFid, "Down");
    QCOMPARE(dlg.m_NFID, QString("2"));
    QCOMPARE(shownColumn(dlg.tableTR, tr), QStringList{"ТП-2"});

    // a save keeps the highlighted centre and feeder
    editShown(dlg.tableTR, 0, col(attrUchFid, "nagr"), "75");
    // In this recorder false stands for Yes and true for No. The queue is filled before the button
    // is pressed, because the question is answered while the click is still being handled.
    env.ui.answers = {false};
    QTest::mouseClick(dlg.SaveButt, Qt::LeftButton);
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    // A save must not send the user back to the first rows. Centre row 0 and feeder row 1 stay
    // current, and the transformer still shows the 75 just entered for Ф-2.
    QCOMPARE(dlg.tableZP->currentIndex().row(), 0);
    QCOMPARE(dlg.tableFid->currentIndex().row(), 1);
    QCOMPARE(shownColumn(dlg.tableTR, col(attrUchFid, "nagr")), QStringList{"75"});
    pressKeys(dlg.tableFid, "Up");
    QCOMPARE(shownColumn(dlg.tableTR, tr), QStringList{"ТП-1"});
}

// Makes one run per navigation key, named after the key, so a failure report says which key left
// the tables out of step.
void TstVvodRES::everyKeyMovesTheHighlight_data()
{
    QTest::addColumn<QString>("keys");
    for (const QString &key : navigationKeys())
        QTest::newRow(qPrintable(key)) << key;
}

// Starts from the middle of three rows so that a key can move either up or down. No landing row is
// expected for a given key; the test takes whichever row became current and requires the
// highlight, the stored code and the lower tables to agree with it.
void TstVvodRES::everyKeyMovesTheHighlight()
{
    // from the middle centre and the middle feeder, whatever key moves the
    // current row: the table highlights it alone, and the feeders and
    // transformers shown (and edited) are the highlighted ones'
    QFETCH(QString, keys);
    TestEnv env;
    writeDistrict(env);
    writeTable(env, "zentr", "net10_ZP", "ZP", attrZP,
               QList<QStringList>{zp("2", "1", "ПС-1"), zp("2", "2", "ПС-2"), zp("2", "3", "ПС-3")});
    writeTable(env, "fider", "net10_fider", "FIDER", attrFid,
               QList<QStringList>{fid("2", "2", "1", "Ф-21"), fid("2", "2", "2", "Ф-22"),
                                  fid("2", "2", "3", "Ф-23"), fid("2", "1", "1", "Ф-1")});
    writeTable(env, "uch_fid", "net10_uch_fid", "UCH_FID", attrUchFid,
               QList<QStringList>{uch("2", "2", "1", "0", "1", "2", "1", "30", "ТП-21"),
                                  uch("2", "2", "2", "0", "1", "2", "1", "31", "ТП-22"),
                                  uch("2", "2", "3", "0", "1", "2", "1", "32", "ТП-23"),
                                  uch("2", "1", "1", "0", "1", "2", "1", "10", "ТП-1")});
    D dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const int zpName = col(attrZP, "name"), name = col(attrFid, "name");
    const int tr = col(attrUchFid, "name");
    clickCell(dlg.tableZP, 1, zpName);
    QCOMPARE(dlg.m_NZP, QString("2"));
    pressKeys(dlg.tableZP, keys);
    int row = dlg.tableZP->currentIndex().row();
    QVERIFY(row >= 0);
    QCOMPARE(highlightedRows(dlg.tableZP), QList<int>{row});
    const QString centre = dlg.tableZP->model()->index(row, zpName).data().toString();
    // The centre names are built from their codes, so "ПС-" plus the code the dialog remembers
    // must give the name in the highlighted row. If the code lagged behind the highlight, edits
    // would go to another centre.
    QCOMPARE("ПС-" + dlg.m_NZP, centre);
    // to ПС-2 again and through its feeders
    clickCell(dlg.tableZP, 1, zpName);
    QCOMPARE(shownColumn(dlg.tableFid, name), (QStringList{"Ф-21", "Ф-22", "Ф-23"}));
    clickCell(dlg.tableFid, 1, name);
    pressKeys(dlg.tableFid, keys);
    row = dlg.tableFid->currentIndex().row();
    QVERIFY(row >= 0);
    QCOMPARE(highlightedRows(dlg.tableFid), QList<int>{row});
    const QString feeder = dlg.tableFid->model()->index(row, name).data().toString();
    // Feeder and transformer names match in all but their prefix: "Ф-22" without its first letter
    // is "-22", which gives "ТП-22". One comparison thus ties the transformer shown to the feeder
    // highlighted.
    QCOMPARE(shownColumn(dlg.tableTR, tr), QStringList{"ТП" + feeder.mid(1)});
    // the transformer's energy edited lands in the highlighted feeder's
    editShown(dlg.tableTR, 0, col(attrUchFid, "nagr"), "77");
    env.ui.answers = {false};
    QTest::mouseClick(dlg.SaveButt, Qt::LeftButton);
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    // Compares two yes-or-no answers for every section of centre 2: whether it holds 77 and
    // whether it is the highlighted feeder's transformer. This catches an edit that went missing
    // as well as one that landed in a neighbour.
    for (const QStringList &r : stored("uch_fid", attrUchFid, "UCH_FID"))
        if (r[col(attrUchFid, "nzp")] == "2")
            QCOMPARE(r[col(attrUchFid, "nagr")] == "77", r[tr] == "ТП" + feeder.mid(1));
}

// A save with nothing edited still reports success but leaves the centre table byte for byte as it
// was. The missing .bak file shows that the table was not rewritten with equal content.
void TstVvodRES::saveWithoutEditWritesNothing()
{
    TestEnv env;
    writeDistrict(env);
    const QByteArray zentr = env.readFile("zentr.xml");
    D dlg(nullptr);
    env.ui.answers = {false};
    dlg.slot_saveVtv();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(env.readFile("zentr.xml"), zentr);
    QVERIFY(!QFile::exists(env.path("zentr.bak")));
}

// Edits one cell in each table and checks that the save merges these into the stored tables. Rows
// of other districts, the orphan feeder and the sections that were not loaded must keep their
// content and their order.
void TstVvodRES::saveKeepsOtherRows()
{
    TestEnv env;
    writeDistrict(env);
    D dlg(nullptr);
    editShown(dlg.tableZP, 1, col(attrZP, "ener_stor"), "555");
    editShown(dlg.tableFid, 1, col(attrFid, "enerp"), "321");
    editShown(dlg.tableTR, 0, col(attrUchFid, "nagr"), "175");  // ТП-1, the one shown
    QVERIFY(dlg.m_bChangedZP && dlg.m_bChangedFid && dlg.m_bChangedTR);
    // Changing the global after the edits would send the save to district 3 if the dialog read
    // NRES again instead of keeping the code it was opened with.
    NRES = "3";  // the tree moved on: the dialog keeps its district
    env.ui.answers = {false, false};
    dlg.slot_saveVtv();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));

    // the rows keep the file's order; only the edited cells changed
    const TableRows z = stored("zentr", attrZP, "ZP");
    QCOMPARE(z.size(), 3);
    QCOMPARE(z[0][3], QString("Чужой ЦП"));
    QCOMPARE(z[1][3], QString("ПС-1"));
    QCOMPARE(z[2][3], QString("ПС-2"));
    // View row 1 of the centres is stored row 2. The other checks on this row cover a hidden
    // column and a coefficient nobody touched, so a save that rebuilt the row from visible or
    // edited cells alone would fail here.
    QCOMPARE(z[2][col(attrZP, "ener_stor")], QString("555"));
    QCOMPARE(z[2][col(attrZP, "TKZ")], QString("8000"));
    QCOMPARE(z[2][col(attrZP, "k_min")], QString("0.3"));
    QCOMPARE(z[1][col(attrZP, "ener_stor")], QString("0"));

    const TableRows f = stored("fider", attrFid, "FIDER");
    QStringList names;
    for (const QStringList &r : f)
        names << r[4];
    QCOMPARE(names, (QStringList{"Ф-1", "Чужой", "Без ЦП", "Ф-2", "Ф-21"}));
    // The edit was made in row 1 of the feeders shown, which is Ф-2 at stored index 3. The save
    // has to find it by its keys, since the positions do not match.
    QCOMPARE(f[3][col(attrFid, "enerp")], QString("321"));

    const TableRows u = stored("uch_fid", attrUchFid, "UCH_FID");
    QCOMPARE(u.size(), 7);
    names.clear();
    for (const QStringList &r : u)
        names << r[4];
    QCOMPARE(names, (QStringList{"Линия", "ТП-1", "ТП-проп", "ТП-2", "ТП-21", "ТП сироты", "ТП чужое"}));
    QCOMPARE(u[1][col(attrUchFid, "nagr")], QString("175"));
    // a second save writes the same content
    const QByteArray first = env.readFile("zentr.xml");
    // Saving again must be harmless: the rows just written are now the stored ones, and a second
    // merge must neither repeat nor reorder them.
    dlg.slot_saveVtv();
    QCOMPARE(stored("zentr", attrZP, "ZP"), z);
    Q_UNUSED(first);
}

// The save must work from the table as it is on disk at that moment, not from a copy taken when
// the dialog opened. Otherwise the feeder added here by someone else would vanish with the next
// save.
void TstVvodRES::saveKeepsRowsChangedMeanwhile()
{
    TestEnv env;
    writeDistrict(env);
    D dlg(nullptr);
    editShown(dlg.tableFid, 0, col(attrFid, "enerp"), "1");
    // another window adds a feeder of another district after the dialog opened
    writeTable(env, "fider", "net10_fider", "FIDER", attrFid,
               QList<QStringList>{fid("2", "1", "1", "Ф-1"), fid("3", "1", "1", "Чужой"),
                                  fid("3", "1", "2", "Новый чужой"), fid("2", "9", "5", "Без ЦП"),
                                  fid("2", "1", "2", "Ф-2"), fid("2", "2", "1", "Ф-21")});
    env.ui.answers = {false};
    dlg.slot_saveVtv();
    QStringList names;
    for (const QStringList &r : stored("fider", attrFid, "FIDER"))
        names << r[4];
    QCOMPARE(names, (QStringList{"Ф-1", "Чужой", "Новый чужой", "Без ЦП", "Ф-2", "Ф-21"}));
}

// Covers two ways a save can fail, a write cut short and a source table that was read
// incompletely. In both the success notice must be absent and the file must hold the same bytes as
// before.
void TstVvodRES::failedWriteNotReportedSaved()
{
    TestEnv env;
    writeDistrict(env);
    const QByteArray before = env.readFile("fider.xml");
    D dlg(nullptr);
    editShown(dlg.tableFid, 0, col(attrFid, "enerp"), "1");
    env.ui.answers = {false};
    {
        // The limit of 600 bytes is too small for the feeder table, so the write fails partway.
        // The inner braces end the limit's life straight after the save, before the rest of the
        // test writes files of its own.
        FileSizeLimit limit(600);
        dlg.slot_saveVtv();
    }
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(env.readFile("fider.xml"), before);

    // a table read incompletely is not written back
    const QByteArray uch = env.readFile("uch_fid.xml");
    // The cut falls inside the row of ТП-2, whose name is the first match. The rows before it are
    // whole, so the dialog still loads ТП-1 and looks usable, although writing its view of the
    // table back would lose all the rows after the cut.
    const QByteArray cut = uch.left(uch.indexOf("ТП-2"));
    env.writeFile("uch_fid.xml", cut);
    env.ui.clear();
    D broken(nullptr);
    QVERIFY(broken.modelTR()->rows().size() > 0);
    for (int r = 0; r < broken.modelTR()->rows().size(); ++r)
        broken.modelTR()->setText(r, col(attrUchFid, "nagr"), "1");
    env.ui.answers = {false};
    broken.slot_saveVtv();
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(env.readFile("uch_fid.xml"), cut);
}

// The four coefficient buttons write straight to the 0.4 kV line table and ask no question. With
// the check box clear the value goes to the lines of the current centre; with it set, to those of
// all centres in the district. Lines of another district or another enterprise must keep theirs.
void TstVvodRES::coefficientsOf04Lines()
{
    TestEnv env;
    writeDistrict(env);
    // Makes a line with "0.3" in each column past the three keys, so any coefficient that changes
    // stands out.
    auto line = [](const QString &nres, const QString &nzp, const QString &npes = "1") {
        QStringList v;
        for (int i = 0; i < attrFid04.size(); ++i)
            v << "0.3";
        v[0] = npes;
        v[1] = nres;
        v[2] = nzp;
        return v;
    };
    // the last line: the same district and centre numbers in another enterprise
    writeTable(env, "fider04", "net10_Fid04", "FID04", attrFid04,
               QList<QStringList>{line("2", "1"), line("2", "2"), line("3", "1"),
                                  line("2", "1", "2")});
    D dlg(nullptr);
    const int kz = col(attrFid04, "k_zap");
    dlg.SpinKZ->setValue(0.5);
    dlg.VvodKZ->click();
    QCOMPARE(env.ui.count("ask"), 0);
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    TableRows rows = stored("fider04", attrFid04, "FID04");
    // Rows 0 to 3 stand for the current centre, another centre, another district and another
    // enterprise. Only row 0 takes the 0.50, and its tangent stays at 0.3 because each button
    // writes its own column.
    QCOMPARE(rows[0][kz], QString("0.50"));
    QCOMPARE(rows[1][kz], QString("0.3"));
    QCOMPARE(rows[2][kz], QString("0.3"));
    QCOMPARE(rows[0][col(attrFid04, "tg")], QString("0.3"));
    // The box stays set for the rest of the presses in this test, so the later coefficients reach
    // rows 0 and 1 as well.
    dlg.checkBox->setChecked(true);
    dlg.SpinTG->setValue(0.25);
    dlg.VvodTG->click();
    rows = stored("fider04", attrFid04, "FID04");
    QCOMPARE(rows[0][col(attrFid04, "tg")], QString("0.25"));
    QCOMPARE(rows[1][col(attrFid04, "tg")], QString("0.25"));
    QCOMPARE(rows[2][col(attrFid04, "tg")], QString("0.3"));
    // Neither spin box was touched, so these two buttons store the initial values, which appear in
    // the file as "0.00" and "0.50".
    dlg.VvodDN->click();
    dlg.VvodDR->click();
    rows = stored("fider04", attrFid04, "FID04");
    QCOMPARE(rows[1][col(attrFid04, "d_n")], QString("0.00"));
    QCOMPARE(rows[1][col(attrFid04, "d_rasp")], QString("0.50"));
    QCOMPARE(rows[3], line("2", "1", "2"));

    // a table gone since it was read is no empty table
    QFile::remove(env.path("fider04.xml"));
    env.ui.clear();
    dlg.VvodKZ->click();
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(env.ui.has("notice", "Файла " + env.path("fider04.xml") + " нет, хотя программа уже "
                                 "читала его"));
    QVERIFY(!QFile::exists(env.path("fider04.xml")));
}

// Goes through the feeder workbook in steps: a first export, a refused overwrite, an import that
// changes nothing, and an import with edited values. The workbook covers all three feeders of the
// district, not just the two shown for the current centre.
void TstVvodRES::exportImportFeeders()
{
    TestEnv env;
    writeDistrict(env);
    D dlg(nullptr);
    env.ui.answers = {false};
    dlg.ExportFid->click();
    // no workbook yet: nothing to ask about; the export says what it wrote
    QCOMPARE(env.ui.count("ask"), 0);
    const QString path = env.path("Северный РЭС - фидера.xlsx");
    QVERIFY(QFile::exists(path));
    QVERIFY(env.ui.has("notice", "Данные сохранены в файл " + QDir(env.path()).absolutePath()
                                     + "/Северный РЭС - фидера.xlsx\nЗаписано строк: 3"));
    // written over only on request: the question names the file and says
    // what changes; "No" leaves it as it is, byte for byte
    env.ui.clear();
    // Here true answers No. The question comes up because the workbook now exists; the first
    // export had nothing to replace and asked nothing.
    env.ui.answers = {true};
    const QByteArray written = env.readFile("Северный РЭС - фидера.xlsx");
    dlg.ExportFid->click();
    QCOMPARE(env.ui.texts("ask"),
             QStringList{"Файл «Северный РЭС - фидера.xlsx» уже есть в рабочей папке; его могли "
                         "изменить после прошлой выгрузки.\nЗаписать в него фидеры района? "
                         "Строки листа с данными будут заменены, строки ниже них очищены; другие "
                         "листы и столбцы правее данных останутся.\n«Нет» — файл не изменится."});
    QCOMPARE(env.ui.events.last().title, QString("Сохранение в Xlsx файл"));
    QCOMPARE(env.ui.count("notice"), 0);
    QCOMPARE(env.readFile("Северный РЭС - фидера.xlsx"), written);
    // LoadXlsx returns the data rows without the header, each with its cells joined by semicolons.
    // The ten columns are the four keys, the name, days off, energy, 0.4 kV energy, tangent and
    // fill factor.
    QStringList lines = LoadXlsx(path, 10);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QString("1;2;1;1;Ф-1;0;100;0;0.4;0;"));
    env.ui.clear();
    env.ui.answers = {false};
    dlg.ImportFid->click();
    QVERIFY(!dlg.m_bChangedFid);  // the same texts change nothing
    QVERIFY(env.ui.has("notice", "строк с данными 3.\nПринято строк: 3 (фидеры), изменено значений: 0."));

    // the energy of a feeder of another centre edited in the workbook
    QVector<QStringList> rows{{"Кодировка npes", "nres", "nzp", "nfid", "название", "отключено, дней",
                               "энергия", "энергия 0.4", "тангенс", "Кзап"},
                              {"1", "2", "2", "1", "x", "2", "456.5", "12", "0.33", "0.6"},
                              {"1", "2", "8", "8", "nobody", "1", "1", "1", "1", "1"}};
    QVERIFY(SaveXlsx(path, rows));
    env.ui.clear();
    env.ui.answers = {false, false};
    dlg.ImportFid->click();
    QVERIFY(dlg.m_bChangedFid);
    QVERIFY(env.ui.has("notice", "Принято строк: 1 (фидеры), изменено значений: 5."));
    QVERIFY(env.ui.has("notice", "строк, коды которых не найдены в районе: 1, строки 3"));
    dlg.SaveButt->click();
    const TableRows f = stored("fider", attrFid, "FIDER");
    // Ф-21 is not a feeder of the current centre, so its row was not on show. The import still has
    // to reach it in the model, and the save has to write it to stored index 4.
    QCOMPARE(f[4][4], QString("Ф-21"));
    QCOMPARE(f[4][col(attrFid, "enerp")], QString("456.5"));
    QCOMPARE(f[4][col(attrFid, "podkl")], QString("2"));
    QCOMPARE(f[4][col(attrFid, "ener04")], QString("12"));
    QCOMPARE(f[4][col(attrFid, "tg_fid")], QString("0.33"));
    QCOMPARE(f[4][col(attrFid, "k_zapol")], QString("0.6"));
    QCOMPARE(f[0][col(attrFid, "enerp")], QString("100"));
}

// The transformer workbook has nine columns, with the two end nodes among the keys, since a feeder
// has several sections. The import is tested with one row that matches a transformer and one that
// matches a line.
void TstVvodRES::exportImportTransformers()
{
    TestEnv env;
    writeDistrict(env);
    D dlg(nullptr);
    env.ui.answers = {false};
    dlg.ExportTP->click();
    const QString path = env.path("Северный РЭС - ТП.xlsx");
    QStringList lines = LoadXlsx(path, 9);
    QCOMPARE(lines, (QStringList{"1;2;1;1;ТП-1;1;2;ТМ-250/10;150;", "1;2;1;2;ТП-2;0;1;ТМ-250/10;70;",
                                 "1;2;2;1;ТП-21;0;1;ТМ-250/10;30;"}));
    // The second data row points to nodes 0-1 of feeder 1, which is the section named Линия. It
    // exists in the district but is not a transformer with a given energy, so its 7 must not be
    // stored, and the report gives this reason instead of "not found".
    QVector<QStringList> rows{{"h"}, {"1", "2", "1", "1", "ТП-1", "1", "2", "x", "99"},
                              {"1", "2", "1", "1", "line", "0", "1", "x", "7"}};
    QVERIFY(SaveXlsx(path, rows));
    env.ui.answers = {false, false};
    dlg.ImportTP->click();
    QVERIFY(dlg.m_bChangedTR);
    dlg.SaveButt->click();
    const TableRows u = stored("uch_fid", attrUchFid, "UCH_FID");
    QCOMPARE(u[1][col(attrUchFid, "nagr")], QString("99"));
    // a row whose nodes name a line section is skipped and listed
    QCOMPARE(u[0][col(attrUchFid, "nagr")], QString(""));
    QVERIFY(env.ui.has("notice", "участок другого вида (не трансформатор с заданной энергией): 1, "
                                 "строки 3"));

    // a district without such transformers exports the header only
    writeTable(env, "uch_fid", "net10_uch_fid", "UCH_FID", attrUchFid,
               QList<QStringList>{uch("2", "1", "1", "0", "1", "1", "", "", "Линия")});
    QFile::remove(path);
    // A new dialog is needed because the first one keeps the sections it loaded before the table
    // was replaced.
    D empty(nullptr);
    env.ui.answers = {false};
    empty.ExportTP->click();
    QVERIFY(QFile::exists(path));
    QVERIFY(LoadXlsx(path, 9).isEmpty());
}

// The import matches rows by their codes and takes energies and coefficients from them. Other
// cells that differ from the program are not taken, and the user has to be told, or the edit would
// seem to have been accepted.
void TstVvodRES::importNamesCellsItDoesNotTake()
{
    // a changed brand or name in a workbook is not taken (the import takes
    // the energies and coefficients), and the report says so cell by cell
    TestEnv env;
    writeDistrict(env);
    D dlg(nullptr);
    env.ui.answers = {false};
    dlg.ExportTP->click();
    const QString tp = env.path("Северный РЭС - ТП.xlsx");
    // Three rows match, but the energy differs in one of them, 70 to 75, so one value changes. The
    // altered brand in row 2 and the altered name in row 3 are listed with sheet, row and column.
    // A mismatch in such a cell does not stop the energy of the same row from being taken.
    QVector<QStringList> rows{{"Кодировка npes", "nres", "nzp", "nfid", "название", "начало ветви",
                               "конец ветви", "марка", "энергия"},
                              {"1", "2", "1", "1", "ТП-1", "1", "2", "ТМ-400/10", "150"},
                              {"1", "2", "1", "2", "ТП-2 новая", "0", "1", "ТМ-250/10", "75"},
                              {"1", "2", "2", "1", "ТП-21", "0", "1", "ТМ-250/10", "30"}};
    QVERIFY(SaveXlsx(tp, rows));
    env.ui.clear();
    env.ui.answers = {false};
    dlg.ImportTP->click();
    QCOMPARE(env.ui.count("notice"), 1);
    const QString report = env.ui.texts("notice")[0];
    QVERIFY2(report.contains("Принято строк: 3 (участки), изменено значений: 1."), qPrintable(report));
    // values not taken: a warning
    QCOMPARE(env.ui.events.last().level, NoticeKind::Warning);
    QVERIFY2(report.contains("\nНе загружены значения столбцов, которые загрузка не берет (их "
                             "меняют в программе): 2:\n"
                             "- лист «Лист1», строка 2, столбец H (марка): «ТМ-400/10», в программе "
                             "«ТМ-250/10»\n"
                             "- лист «Лист1», строка 3, столбец E (название): «ТП-2 новая», в "
                             "программе «ТП-2»"),
             qPrintable(report));
    env.ui.answers = {false};
    dlg.SaveButt->click();
    const TableRows u = stored("uch_fid", attrUchFid, "UCH_FID");
    QCOMPARE(u[1][col(attrUchFid, "kod_el")], QString("ТМ-250/10"));
    QCOMPARE(u[3][col(attrUchFid, "name")], QString("ТП-2"));
    QCOMPARE(u[3][col(attrUchFid, "nagr")], QString("75"));

    // the feeders' workbook: a changed name is named too
    env.ui.answers = {false};
    dlg.ExportFid->click();
    const QString fid = env.path("Северный РЭС - фидера.xlsx");
    // A workbook may list fewer feeders than the district has. The single row here is taken, and
    // the feeders it leaves out stay as they are.
    QVector<QStringList> feeders{{"Кодировка npes", "nres", "nzp", "nfid", "название",
                                  "отключено, дней", "энергия", "энергия 0.4", "тангенс", "Кзап"},
                                 {"1", "2", "1", "1", "Ф-1 Северная", "0", "100", "0", "0.4", "0"}};
    QVERIFY(SaveXlsx(fid, feeders));
    env.ui.clear();
    env.ui.answers = {false};
    dlg.ImportFid->click();
    QVERIFY2(env.ui.has("notice", "изменено значений: 0.\nНе загружены значения столбцов, которые "
                                  "загрузка не берет (их меняют в программе): 1:\n- лист «Лист1», "
                                  "строка 2, столбец E (название): «Ф-1 Северная», в программе «Ф-1»"),
             qPrintable(env.ui.texts("notice").join("|")));
    // unchanged cells say nothing
    env.ui.answers = {false};
    // Exporting again writes the program's own name over the altered one, so the import that
    // follows has nothing to report. The queued Yes is for the question about replacing the
    // workbook.
    dlg.ExportFid->click();
    env.ui.clear();
    env.ui.answers = {false};
    dlg.ImportFid->click();
    QVERIFY(!env.ui.has("notice", "Не загружены"));
}

// Three ways for an import to take nothing: there is no workbook, one cell is bad, or the user
// answers No. None of them may set the change flag.
void TstVvodRES::importFormatAndMissingFile()
{
    TestEnv env;
    writeDistrict(env);
    D dlg(nullptr);
    env.ui.answers = {false};
    dlg.ImportFid->click();
    QVERIFY(env.ui.has("notice", "Файл не найден "));
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(!dlg.m_bChangedFid);
    // a workbook is taken whole or not at all: a bad value refuses every row
    QVector<QStringList> rows{{"h"}, {"1", "2", "1", "1", "a", "3", "1", "1", "1", "1"},
                              {"1", "2", "1", "2", "b", "3", "x", "1", "1", "1"},
                              {"1", "2", "2", "1", "c", "3", "1", "1", "1", "1"}};
    QVERIFY(SaveXlsx(env.path("Северный РЭС - фидера.xlsx"), rows));
    env.ui.clear();
    env.ui.answers = {false};
    dlg.ImportFid->click();
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(env.ui.has("notice", "не загружены"));
    QCOMPARE(dlg.modelFid()->text(0, col(attrFid, "podkl")), QString("0"));
    QCOMPARE(dlg.modelFid()->text(2, col(attrFid, "podkl")), QString("0"));
    QVERIFY(!dlg.m_bChangedFid);
    // With No queued the import stops before it opens a file, so the notice count stays at the 1
    // left from the import before.
    env.ui.answers = {true};
    dlg.ImportTP->click();  // answered No: nothing read
    QCOMPARE(env.ui.count("notice"), 1);
}

// A district name can hold characters that mean something in a path. Joined in unchanged,
// "../Район 1/2" would lead out of the working folder and into a subfolder, so the file name must
// have no slash and the path must stay in the folder. The endings that tell the two workbooks
// apart have to survive.
void TstVvodRES::workbookNameIsSafe()
{
    TestEnv env;
    writeDistrict(env, "../Район 1/2");
    D dlg(nullptr);
    QCOMPARE(QFileInfo(dlg.fidXlsxPath()).absolutePath(), QDir(env.path()).absolutePath());
    QVERIFY(!QFileInfo(dlg.fidXlsxPath()).fileName().contains('/'));
    QVERIFY(QFileInfo(dlg.tpXlsxPath()).fileName().endsWith(" - ТП.xlsx"));
    env.ui.answers = {false};
    dlg.ExportFid->click();
    QVERIFY(QFile::exists(dlg.fidXlsxPath()));
}

// Saves and round-trips the demo data to show that loading and writing lose nothing. It skips
// itself when there are no demo districts.
void TstVvodRES::demoSavedUnchanged()
{
    TestEnv env;
    env.copyDemo();
    const TableRows res = stored("res", attrRES, "RES");
    if (res.isEmpty())
        QSKIP("no demo districts");
    NPES = res[0][0];
    NRES = res[0][1];
    const TableRows z = stored("zentr", attrZP, "ZP"), f = stored("fider", attrFid, "FIDER"),
                    u = stored("uch_fid", attrUchFid, "UCH_FID");
    D dlg(nullptr);
    QVERIFY(dlg.modelZP()->rows().size() > 0);
    // The flags are set by hand because a save with nothing edited writes nothing. This forces the
    // three tables through the full write path with their values unchanged.
    dlg.m_bChangedZP = dlg.m_bChangedFid = dlg.m_bChangedTR = true;
    env.ui.answers = {false};
    dlg.slot_saveVtv();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    // Comparing sorted copies checks that no row is lost, added or altered, and leaves the order
    // of rows out of the question.
    auto sorted = [](TableRows rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    QCOMPARE(sorted(stored("zentr", attrZP, "ZP")), sorted(z));
    QCOMPARE(sorted(stored("fider", attrFid, "FIDER")), sorted(f));
    QCOMPARE(sorted(stored("uch_fid", attrUchFid, "UCH_FID")), sorted(u));
    // exported and imported back: nothing changes
    dlg.m_bChangedFid = dlg.m_bChangedTR = false;
    env.ui.answers = {false, false, false, false};
    dlg.ExportFid->click();
    dlg.ImportFid->click();
    dlg.ExportTP->click();
    dlg.ImportTP->click();
    QVERIFY(!dlg.m_bChangedFid && !dlg.m_bChangedTR);
}

// The demo district's workbooks hold their keys, nodes, days, energies and
// coefficients as number cells, its names and brands as texts; written anew
// and written into, and read back by the import unchanged.
void TstVvodRES::exportWritesNumberCells()
{
    TestEnv env;
    env.copyDemo();
    NPES = "1";
    NRES = "1";
    D dlg(nullptr);
    int feeders = dlg.modelFid()->rows().size(), transformers = 0;
    const int tip = col(attrUchFid, "tip_el"), kind = col(attrUchFid, "tip_nagr");
    // Counts the transformers with a given energy by the same two attributes that decide what the
    // workbook lists. The bool is added as 0 or 1.
    for (const QStringList &r : dlg.modelTR()->rows())
        transformers += r.value(tip) == "2" && r.value(kind) == "1";
    QVERIFY(feeders > 0 && transformers > 0);
    const QString fid = env.path("Приозерный РЭС - фидера.xlsx");
    const QString tp = env.path("Приозерный РЭС - ТП.xlsx");
    // The first round creates the workbooks and the second writes into the existing ones. Both
    // paths must give number cells, as a text left in a cell by either would not add up in Excel.
    for (const bool again : {false, true}) {
        env.ui.answers = {false, false};
        dlg.ExportFid->click();
        dlg.ExportTP->click();
        int numbers = 0;
        QStringList texts;
        for (const QString &path : {fid, tp}) {
            xlsx::Workbook book;
            QCOMPARE(xlsx::Workbook::load(path, &book), xlsx::ReadStatus::Ok);
            // Row 1 is the header and is skipped. Ten columns are read for both files; the
            // transformer sheet uses nine, and its empty tenth cell is neither a number nor a
            // text, so it does not affect the counts.
            for (int r = 2; r <= book.lastRow(0); ++r)
                for (int c = 1; c <= 10; ++c) {
                    const xlsx::Cell cell = book.cell(0, r, c);
                    numbers += cell.kind == xlsx::Cell::Number;
                    if (cell.kind == xlsx::Cell::Text)
                        texts << QString("%1 %2,%3").arg(QFileInfo(path).fileName()).arg(r).arg(c);
                }
        }
        // 9 numbers a feeder (all but the name), 7 a transformer (all but the
        // name and the brand)
        QCOMPARE(numbers, 9 * feeders + 7 * transformers);
        QCOMPARE(texts.size(), feeders + 2 * transformers);
        QVERIFY(!again || env.ui.count("ask") == 2);  // written into on request
        env.ui.clear();
    }
    env.ui.answers = {false, false};
    dlg.ImportFid->click();
    dlg.ImportTP->click();
    QVERIFY(!dlg.m_bChangedFid && !dlg.m_bChangedTR);
    QVERIFY(env.ui.has("notice", "изменено значений: 0."));
}

// The dialog deletes itself when it closes, which the QPointer shows by turning null. Deferred
// deletions run in flushDeletes, so the pointer means nothing until that has been called.
void TstVvodRES::closeAsksAboutUnsavedChanges()
{
    TestEnv env;
    writeDistrict(env);
    {
        QPointer<D> plain = new D(nullptr);
        plain->show();
        plain->close();
        flushDeletes();
        QVERIFY(!plain);
        QCOMPARE(env.ui.count("unsaved"), 0);
    }
    QPointer<D> dlg = new D(nullptr);
    dlg->show();
    editShown(dlg->tableFid, 0, col(attrFid, "enerp"), "77");
    // Cancel has to leave the window alive with its edit still unsaved: the file keeps 100. The
    // second close answers Save and then both the window goes and the file gets 77.
    env.ui.unsavedAnswers = {UnsavedAnswer::Cancel};
    dlg->close();
    flushDeletes();
    QVERIFY(dlg);
    QCOMPARE(stored("fider", attrFid, "FIDER")[0][col(attrFid, "enerp")], QString("100"));
    env.ui.unsavedAnswers = {UnsavedAnswer::Save};
    dlg->close();
    flushDeletes();
    QVERIFY(!dlg);
    QCOMPARE(env.ui.count("unsaved"), 2);
    QCOMPARE(stored("fider", attrFid, "FIDER")[0][col(attrFid, "enerp")], QString("77"));
}

// Checks that cells are validated against the same ranges as the table's editors, that each bad
// cell is named by sheet, row and column, and that a single bad cell keeps the whole workbook out.
void TstVvodRES::importRefusesBadCells()
{
    TestEnv env;
    writeDistrict(env);
    const QByteArray fiderBefore = env.readFile("fider.xml");
    D dlg(nullptr);
    const QString path = env.path("Северный РЭС - фидера.xlsx");
    const QStringList header{"Кодировка npes", "nres", "nzp", "nfid", "название", "отключено, дней",
                             "энергия", "энергия 0.4", "тангенс", "Кзап"};
    // a good row, then a row with a text as energy and negative days off,
    // then a tangent beyond its editor's range
    QVERIFY(SaveXlsx(path, {header,
                            {"1", "2", "1", "1", "Ф-1", "0", "150", "20", "0.4", "0.5"},
                            {"1", "2", "1", "2", "Ф-2", "-40", "abc", "20", "0.4", "0.5"},
                            {"1", "2", "2", "1", "Ф-21", "0", "10", "", "2.5", "0.5"}}));
    env.ui.answers = {false};
    dlg.ImportFid->click();
    QCOMPARE(env.ui.count("notice"), 1);
    const QString text = env.ui.texts("notice").value(0);
    QVERIFY2(text.contains("не загружены"), qPrintable(text));
    QVERIFY2(text.contains("лист «Лист1», строка 3, столбец F (отключено, дней): «-40»"),
             qPrintable(text));
    QVERIFY2(text.contains("строка 3, столбец G (энергия): «abc»"), qPrintable(text));
    QVERIFY2(text.contains("строка 4, столбец H (энергия 0.4): «»"), qPrintable(text));
    QVERIFY2(text.contains("строка 4, столбец I (тангенс): «2.5», допустимо число от 0 до 2"),
             qPrintable(text));
    QVERIFY(!text.contains("строка 2"));
    // nothing taken, not even the good row
    QVERIFY(!dlg.m_bChangedFid);
    QCOMPARE(dlg.modelFid()->text(0, col(attrFid, "enerp")), QString("100"));
    // The save runs after the refused import, so any value that had slipped into the model would
    // show up as a changed feeder file.
    env.ui.answers = {false};
    dlg.slot_saveVtv();
    QCOMPARE(env.readFile("fider.xml"), fiderBefore);

    // the transformer workbook: the load against its editor's range
    const QString tp = env.path("Северный РЭС - ТП.xlsx");
    // The text "1e7" does parse as a number, ten million, so it is the range of the load editor
    // that rejects it and not the number format.
    QVERIFY(SaveXlsx(tp, {{"Кодировка npes", "nres", "nzp", "nfid", "название", "начало ветви",
                           "конец ветви", "марка", "энергия"},
                          {"1", "2", "1", "1", "ТП-1", "1", "2", "ТМ", "1e7"}}));
    env.ui.clear();
    env.ui.answers = {false};
    dlg.ImportTP->click();
    QVERIFY(env.ui.has("notice", "столбец I (энергия): «1e7»"));
    QVERIFY(!dlg.m_bChangedTR);

    // a workbook without bad cells is taken whole
    QVERIFY(SaveXlsx(path, {header,
                            {"1", "2", "1", "1", "Ф-1", "0", "150", "20", "0.4", "0.5"},
                            {"1", "2", "1", "2", "Ф-2", "3.5", "99999.999", "0", "2", "1"}}));
    env.ui.clear();
    env.ui.answers = {false};
    dlg.ImportFid->click();
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(!env.ui.has("notice", "не загружены"));
    QVERIFY(env.ui.has("notice", "Принято строк: 2 (фидеры)"));
    QVERIFY(dlg.m_bChangedFid);
    env.ui.answers = {false};
    dlg.slot_saveVtv();
    const TableRows f = stored("fider", attrFid, "FIDER");
    QCOMPARE(f[0][col(attrFid, "enerp")], QString("150"));
    QCOMPARE(f[3][col(attrFid, "enerp")], QString("99999.999"));
    QCOMPARE(f[3][col(attrFid, "podkl")], QString("3.5"));
}

namespace {
// Column titles in workbook order. Refusals quote these titles, for example "столбец G (энергия)",
// so tests that check such messages need the real ones and not a single "h".
const QStringList kFidHeader{"Кодировка npes", "nres", "nzp", "nfid", "название", "отключено, дней",
                             "энергия", "энергия 0.4", "тангенс", "Кзап"};
const QStringList kTpHeader{"Кодировка npes", "nres", "nzp", "nfid", "название", "начало ветви",
                            "конец ветви", "марка", "энергия"};

// A district of 3 centres of 6 feeders each, every feeder with a line and 4
// transformers with a given energy, and an enterprise 2 with the same keys.
void writeBigDistrict(TestEnv &env)
{
    QList<QStringList> z, f, u;
    for (const char *npes : {"1", "2"})
        for (int c = 1; c <= 3; ++c) {
            QStringList zr = zp("2", QString::number(c), "ПС-" + QString::number(c));
            zr[0] = npes;
            z << zr;
            for (int k = 1; k <= 6; ++k) {
                QStringList fr = fid("2", QString::number(c), QString::number(k), "Ф");
                fr[0] = npes;
                f << fr;
                QStringList line = uch("2", QString::number(c), QString::number(k), "0", "1", "1", "", "");
                line[0] = npes;
                u << line;
                for (int t = 0; t < 4; ++t) {
                    QStringList tr = uch("2", QString::number(c), QString::number(k), "1",
                                         QString::number(t + 2), "2", "1", "1");
                    tr[0] = npes;
                    u << tr;
                }
            }
        }
    writeTable(env, "res", "net10_RES", "RES", attrRES,
               QList<QStringList>{{"1", "2", "Северный РЭС", "", "0", ""},
                                  {"2", "2", "Северный РЭС", "", "0", ""}});
    writeTable(env, "zentr", "net10_ZP", "ZP", attrZP, z);
    writeTable(env, "fider", "net10_fider", "FIDER", attrFid, f);
    writeTable(env, "uch_fid", "net10_uch_fid", "UCH_FID", attrUchFid, u);
    NPES = "1";
    NRES = "2";
}

// A value that names its row's keys: 100 * centre + 10 * feeder + node.
QString valueOf(int centre, int feeder, int node = 0)
{
    return QString::number(100 * centre + 10 * feeder + node);
}
} // namespace

// Shuffles the workbook rows before the import, so matching by position would give wrong energies.
// Each energy spells out the keys of its row, which lets the checks work out the expected value
// from the row itself.
void TstVvodRES::importMatchesShuffledRowsByKeys()
{
    TestEnv env;
    writeBigDistrict(env);
    D dlg(nullptr);
    QVector<QStringList> fids, tps;
    for (int c = 1; c <= 3; ++c)
        for (int k = 1; k <= 6; ++k) {
            const QString nzp = QString::number(c), nfid = QString::number(k);
            fids << QStringList{"1", "2", nzp, nfid, "Ф", "1", valueOf(c, k), "2", "0.5", "0.5"};
            for (int t = 0; t < 4; ++t)
                tps << QStringList{"1", "2", nzp, nfid, "ТП", "1", QString::number(t + 2), "ТМ",
                                   valueOf(c, k, t + 2)};
        }
    // The fixed seed repeats the same shuffle on each run of a given build, so a failure can be
    // reproduced.
    QRandomGenerator rng(7);
    std::shuffle(fids.begin(), fids.end(), rng);
    std::shuffle(tps.begin(), tps.end(), rng);
    QVERIFY(SaveXlsx(dlg.fidXlsxPath(), QVector<QStringList>{kFidHeader} + fids));
    QVERIFY(SaveXlsx(dlg.tpXlsxPath(), QVector<QStringList>{kTpHeader} + tps));
    env.ui.answers = {false, false};
    dlg.ImportFid->click();
    dlg.ImportTP->click();
    // All five values of each feeder differ from the stored ones, so 18 x 5 = 90 change. Even the
    // energies do: they run from 110 to 360 and none equals the old 100. Transformers have one
    // value per row, which gives 72.
    QVERIFY(env.ui.has("notice", "Принято строк: 18 (фидеры), изменено значений: 90."));
    QVERIFY(env.ui.has("notice", "Принято строк: 72 (участки), изменено значений: 72."));
    QCOMPARE(env.ui.count("notice"), 2);
    const DistrictRowsModel *f = dlg.modelFid();
    QCOMPARE(f->rows().size(), 18);
    for (const QStringList &r : f->rows())
        QCOMPARE(r[col(attrFid, "enerp")], valueOf(r[2].toInt(), r[3].toInt()));
    const DistrictRowsModel *u = dlg.modelTR();
    QCOMPARE(u->rows().size(), 72);
    for (const QStringList &r : u->rows())
        QCOMPARE(r[col(attrUchFid, "nagr")],
                 valueOf(r[2].toInt(), r[3].toInt(), r[col(attrUchFid, "nyzlk")].toInt()));
    // the other enterprise's rows and the line sections are untouched by the save
    env.ui.answers = {false};
    dlg.slot_saveVtv();
    // Feeders of enterprise 2 share their other three codes with the imported ones and must still
    // hold 100 after the save.
    for (const QStringList &r : stored("fider", attrFid, "FIDER"))
        QCOMPARE(r[col(attrFid, "enerp")], r[0] == "1" ? valueOf(r[2].toInt(), r[3].toInt())
                                                       : QString("100"));
    int transformers = 0;
    for (const QStringList &r : stored("uch_fid", attrUchFid, "UCH_FID")) {
        const bool tp = r[0] == "1" && r[col(attrUchFid, "tip_el")] == "2";
        transformers += tp;
        // Three cases: an imported transformer holds its computed value, a transformer of
        // enterprise 2 keeps "1", and a line keeps its empty energy.
        QCOMPARE(r[col(attrUchFid, "nagr")],
                 tp ? valueOf(r[2].toInt(), r[3].toInt(), r[col(attrUchFid, "nyzlk")].toInt())
                    : r[col(attrUchFid, "tip_el")] == "2" ? QString("1") : QString());
    }
    QCOMPARE(transformers, 72);
}

// Two enterprises can have districts of the same name, and then their workbooks have the same
// path. The import must go by the codes inside the rows and not by the file name.
void TstVvodRES::importRefusesOtherDistricts()
{
    TestEnv env;
    writeBigDistrict(env);
    // enterprise 2's district of the same name writes the same workbooks
    NPES = "2";
    D twin(nullptr);
    env.ui.answers = {false};
    twin.ExportFid->click();
    NPES = "1";
    D dlg(nullptr);
    QCOMPARE(dlg.fidXlsxPath(), twin.fidXlsxPath());
    env.ui.clear();
    env.ui.answers = {false};
    dlg.ImportFid->click();
    QVERIFY(!dlg.m_bChangedFid);
    QCOMPARE(env.ui.count("notice"), 1);
    const QString text = env.ui.texts("notice").value(0);
    QVERIFY2(text.contains("Принято строк: 0 (фидеры), изменено значений: 0."), qPrintable(text));
    // None of the 18 rows belongs to the open district, so nothing is accepted. The message gives
    // the codes expected, 1 and 2, and the sheet rows, counted from 2 because of the header.
    QVERIFY2(text.contains("строк другого предприятия или района (не 1, 2), не загружены: 18, "
                           "строки 2, 3, 4"),
             qPrintable(text));

    // mixed: our rows are taken, a row of district 1,3 and one of enterprise 2 are not
    QVERIFY(SaveXlsx(dlg.fidXlsxPath(),
                     {kFidHeader, {"1", "2", "1", "1", "Ф", "0", "555", "0", "0", "0"},
                      {"1", "3", "1", "1", "Ф", "0", "666", "0", "0", "0"},
                      {"2", "2", "1", "2", "Ф", "0", "777", "0", "0", "0"},
                      {"", "2", "1", "2", "Ф", "0", "888", "0", "0", "0"}}));
    env.ui.clear();
    env.ui.answers = {false};
    dlg.ImportFid->click();
    QVERIFY(env.ui.has("notice", "Принято строк: 1 (фидеры)"));
    QVERIFY(env.ui.has("notice", "не загружены: 2, строки 3, 4"));
    QVERIFY(env.ui.has("notice", "строк с незаполненным кодом: 1, строки 5"));
    QCOMPARE(dlg.modelFid()->text(0, col(attrFid, "enerp")), QString("555"));
    QCOMPARE(dlg.modelFid()->text(1, col(attrFid, "enerp")), QString("100"));
}

// Gaps between the rows must not end the reading, and the sheet with the data must be found
// although an empty one comes before it.
void TstVvodRES::importReadsPastBlankRowsAndFindsTheSheet()
{
    TestEnv env;
    writeBigDistrict(env);
    D dlg(nullptr);
    // an empty "Лист1" and the data on the active sheet, with blank rows
    // between the feeders and one far down
    xlsx::Workbook wb;
    wb.addSheet("Лист1");
    const int data = wb.addSheet("Данные");
    wb.setActiveSheet(data);
    // Sheet rows for the header and the five feeders: gaps follow rows 3 and 7, and the last
    // feeder stands at row 150000.
    const QList<int> at{1, 2, 3, 6, 7, 150000};
    QVector<QStringList> rows{kFidHeader};
    for (int k = 1; k <= 5; ++k)
        rows << QStringList{"1", "2", "1", QString::number(k), "Ф", "0", valueOf(1, k), "0", "0", "0"};
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < rows[i].size(); ++c)
            QVERIFY(wb.writeText(data, at[i], c + 1, rows[i][c]));
    // Column 12 is outside the ten columns that the import reads, so row 4 still counts as blank
    // despite the note.
    QVERIFY(wb.writeText(data, 4, 12, "заметка вне таблицы"));
    QVERIFY(wb.save(dlg.fidXlsxPath()));
    env.ui.answers = {false};
    dlg.ImportFid->click();
    QCOMPARE(env.ui.count("notice"), 1);
    const QString text = env.ui.texts("notice").value(0);
    QVERIFY2(text.contains("лист «Данные»: строк с данными 5.\nПринято строк: 5"), qPrintable(text));
    // Rows 2 to 150000 make 149999 rows after the header. Less the 5 with data, that leaves 149994
    // blank ones.
    QVERIFY2(text.contains("пустых строк: 149994"), qPrintable(text));
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(dlg.modelFid()->text(k - 1, col(attrFid, "enerp")), valueOf(1, k));
}

// A workbook that unpacks to too much and a file that is no workbook at all must each get a
// message of its own, so the user knows what is wrong. Neither may change the model.
void TstVvodRES::importSaysWhyAWorkbookIsUnreadable()
{
    TestEnv env;
    writeDistrict(env);
    D dlg(nullptr);
    QVERIFY(SaveXlsx(dlg.fidXlsxPath(), {kFidHeader}));
    QFile f(dlg.fidXlsxPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // a member that claims to unpack to 2 GB
    const int cd = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    QVERIFY(cd > 0);
    bytes[cd + 24] = '\xff';
    bytes[cd + 25] = '\xff';
    bytes[cd + 26] = '\xff';
    bytes[cd + 27] = '\x7f';
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    env.ui.answers = {false};
    dlg.ImportFid->click();
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY2(env.ui.has("notice", "книга больше, чем программа читает"),
             qPrintable(env.ui.texts("notice").value(0)));
    env.writeFile("Северный РЭС - фидера.xlsx", "nonsense");
    env.ui.clear();
    env.ui.answers = {false};
    dlg.ImportFid->click();
    QVERIFY(env.ui.has("notice", "файл поврежден или не является книгой Excel"));
    QVERIFY(!dlg.m_bChangedFid);
}

// Crosses four commands with two kinds of file, which gives eight runs named like "ImportFid,
// fifo".
void TstVvodRES::specialFileAtAWorkbookName_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    for (const char *command : {"ImportFid", "ImportTP", "ExportFid", "ExportTP"})
        for (const char *kind : {"fifo", "socket"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(command, kind))) << command << kind;
}

void TstVvodRES::specialFileAtAWorkbookName()
{
    // A FIFO or a socket at the name of a district workbook: the import
    // (and the export, which reads the workbook to write into it) ends at
    // once and says what is there; no question about replacing a file
    // that is none, nothing written, the tables unchanged.
    QFETCH(QString, command);
    QFETCH(QString, kind);
    TestEnv env;
    writeDistrict(env);
    D dlg(nullptr);
    dlg.show();
    const QString path = command.endsWith("Fid") ? dlg.fidXlsxPath() : dlg.tpXlsxPath();
    // The special file has to be made after the dialog, because its path comes from the dialog's
    // own workbook name. It must exist before the command runs.
    const SpecialFile special(path, kind);
    QVERIFY(special.made());
    // The System flag makes the listing include FIFOs and sockets, which Qt leaves out otherwise.
    // Taken before and after the command, the list shows a stray temporary file or a missing
    // special file.
    const QStringList files = QDir(env.path()).entryList(QDir::AllEntries | QDir::Hidden
                                                         | QDir::System | QDir::NoDotAndDotDot);
    QAbstractButton *button = command == "ImportFid"  ? dlg.ImportFid
                              : command == "ImportTP" ? dlg.ImportTP
                              : command == "ExportFid" ? dlg.ExportFid
                                                       : dlg.ExportTP;
    env.ui.defaultAnswer = false;  // Yes to the command's question
    bool released = false;
    {
        // Opening a FIFO to read blocks until a writer appears, which would hang the whole test
        // run. The watchdog supplies a writer after a while, so a blocked command ends and is
        // reported as a failure. Its result must be read before the block ends and destroys it.
        const FifoWatchdog watchdog(path);
        QTest::mouseClick(button, Qt::LeftButton);
        released = watchdog.released();
    }
    qInfo("%s: %s; asked: %s; told: %s", QTest::currentDataTag(),
          released ? "blocked (released by a writer after 3 s)" : "ended",
          qPrintable(env.ui.texts("ask").join(" | ")),
          qPrintable(env.ui.texts("notice").join(" | ")));
    QVERIFY2(!released, "the command waited for a writer");
    // An import asks for confirmation before it looks at the file, hence one question. An export
    // asks only about replacing a workbook, and since no workbook is there it must ask nothing.
    QCOMPARE(env.ui.count("ask"), command.startsWith("Import") ? 1 : 0);
    QCOMPARE(env.ui.count("notice"), 1);
    const QString told = env.ui.texts("notice").first();
    QVERIFY2(told.contains(path) && told.endsWith(": на месте файла " + special.kindText()),
             qPrintable(told));
    QVERIFY(special.unchanged());
    QCOMPARE(QDir(env.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                        | QDir::NoDotAndDotDot),
             files);
    QVERIFY(!dlg.m_bChangedFid && !dlg.m_bChangedTR);
}

// LoadXlsx joins cells with semicolons, so a semicolon inside a name could push later values one
// column along. Names with one in the middle and at the end are exported and imported, and the
// energies must still land in their own column.
void TstVvodRES::semicolonsStayInTheirCells()
{
    TestEnv env;
    writeDistrict(env);
    writeTable(env, "fider", "net10_fider", "FIDER", attrFid,
               QList<QStringList>{fid("2", "1", "1", "Ф-1; ввод &amp; резерв"), fid("2", "1", "2", "Ф-2;")});
    writeTable(env, "uch_fid", "net10_uch_fid", "UCH_FID", attrUchFid,
               QList<QStringList>{uch("2", "1", "1", "1", "2", "2", "1", "150", "ТП;1")});
    D dlg(nullptr);
    env.ui.answers = {false, false};
    dlg.ExportFid->click();
    dlg.ExportTP->click();
    xlsx::Workbook wb;
    QCOMPARE(xlsx::Workbook::load(dlg.fidXlsxPath(), &wb), xlsx::ReadStatus::Ok);
    // Reads the cell directly through the workbook class, since the joined form could not show
    // where this cell ends.
    QCOMPARE(wb.cellText(0, 2, 5), QString("Ф-1; ввод &amp; резерв"));
    // edited in the workbook and read back: every cell where it was
    QVERIFY(SaveXlsx(dlg.fidXlsxPath(), {kFidHeader, {"1", "2", "1", "1", "Ф;1", "1", "11", "2", "0.5", "0.5"},
                                         {"1", "2", "1", "2", "Ф-2;", "1", "22", "2", "0.5", "0.5"}}));
    // Here the brand cell consists of a single semicolon, just before the energy, so a split on
    // semicolons would miss the 33.
    QVERIFY(SaveXlsx(dlg.tpXlsxPath(), {kTpHeader, {"1", "2", "1", "1", "ТП;1", "1", "2", ";", "33"}}));
    env.ui.clear();
    env.ui.answers = {false, false};
    dlg.ImportFid->click();
    dlg.ImportTP->click();
    QVERIFY(!env.ui.has("notice", "Ошибка"));
    QVERIFY(!env.ui.has("notice", "Неверный формат"));
    QCOMPARE(dlg.modelFid()->text(0, col(attrFid, "enerp")), QString("11"));
    QCOMPARE(dlg.modelFid()->text(1, col(attrFid, "enerp")), QString("22"));
    QCOMPARE(dlg.modelFid()->text(0, col(attrFid, "name")), QString("Ф-1; ввод &amp; резерв"));
    QCOMPARE(dlg.modelTR()->text(0, col(attrUchFid, "nagr")), QString("33"));
}

// File names are limited in bytes, and a Cyrillic letter takes two in UTF-8. Long district names
// have to be shortened in the stem so that the endings stay, or the feeder and transformer
// workbooks would share one file.
void TstVvodRES::longNamesKeepTwoWorkbooks()
{
    // With 90 letters the stem takes 180 bytes and " РЭС" 7 more. The feeder ending adds 20, which
    // makes 207 and is over the limit of 200, while the transformer ending adds 12 and just fits
    // at 199. From 98 letters on both names need shortening.
    for (int length : {90, 98, 150, 400}) {
        TestEnv env;
        writeDistrict(env, QString(length, QChar(0x0416)) + " РЭС");
        D dlg(nullptr);
        const QString fidName = QFileInfo(dlg.fidXlsxPath()).fileName();
        const QString tpName = QFileInfo(dlg.tpXlsxPath()).fileName();
        QVERIFY2(fidName.endsWith(" - фидера.xlsx"), qPrintable(fidName));
        QVERIFY2(tpName.endsWith(" - ТП.xlsx"), qPrintable(tpName));
        QVERIFY(fidName.toUtf8().size() <= 200 && tpName.toUtf8().size() <= 200);
        QVERIFY(fidName.startsWith(QString(20, QChar(0x0416))));
        env.ui.answers = {false, false};
        dlg.ExportFid->click();
        dlg.ExportTP->click();
        QCOMPARE(LoadXlsx(dlg.fidXlsxPath(), 10).size(), 3);
        QCOMPARE(LoadXlsx(dlg.tpXlsxPath(), 9).size(), 3);
    }
    // two long names alike in their first part give other files
    TestEnv env;
    // The stem alone is 320 bytes, so the digit that tells the two names apart lies beyond any cut
    // at 200. The shortened names must differ nevertheless, or one district's export would replace
    // the other's.
    const QString stem(160, QChar(0x0416));
    writeDistrict(env, stem + " 1");
    const QString first = D(nullptr).fidXlsxPath();
    writeDistrict(env, stem + " 2");
    QVERIFY(D(nullptr).fidXlsxPath() != first);
}

// The three tables refer to each other by code, so a save has to change all of them or none. A
// fault is forced on one file, and the others must then be found unchanged too.
void TstVvodRES::saveWritesTheThreeTablesTogether()
{
    TestEnv env;
    writeDistrict(env);
    const QByteArray zentr = env.readFile("zentr.xml"), fider = env.readFile("fider.xml"),
                     uchFid = env.readFile("uch_fid.xml");
    D dlg(nullptr);
    editShown(dlg.tableZP, 0, col(attrZP, "ener_stor"), "1");
    editShown(dlg.tableFid, 0, col(attrFid, "enerp"), "2");
    editShown(dlg.tableTR, 0, col(attrUchFid, "nagr"), "3");
    // the switch of the last file fails: none of the three changes
    bool failing = true;
    // The hook is asked at each file step and makes it fail by returning false. Here that is the
    // "write" step for a path containing uch_fid; other steps go ahead. It captures a local
    // variable by reference, so it must be removed before the function returns.
    setFileFaultHook([&failing](const char *step, const QString &path) {
        return !(failing && QByteArray(step) == "write" && path.contains("uch_fid"));
    });
    env.ui.answers = {false};
    dlg.slot_saveVtv();
    setFileFaultHook(nullptr);
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(env.readFile("zentr.xml"), zentr);
    QCOMPARE(env.readFile("fider.xml"), fider);
    QCOMPARE(env.readFile("uch_fid.xml"), uchFid);
    // The edits must still count as unsaved after the failure. The second save depends on that,
    // since it is given no new edits and yet has to write all three values.
    QVERIFY(dlg.hasUnsavedChanges());
    // then all three are written
    env.ui.clear();
    env.ui.answers = {false};
    dlg.slot_saveVtv();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(stored("zentr", attrZP, "ZP")[1][col(attrZP, "ener_stor")], QString("1"));
    QCOMPARE(stored("fider", attrFid, "FIDER")[0][col(attrFid, "enerp")], QString("2"));
    QCOMPARE(stored("uch_fid", attrUchFid, "UCH_FID")[1][col(attrUchFid, "nagr")], QString("3"));
    QVERIFY(!dlg.hasUnsavedChanges());
}


// A district big enough to be looked at by several threads, its feeders'
// sections in blocks that alternate and cross the slices' bounds, centres
// listed in the other order than their feeders: every feeder shows its own
// transformers, and the rows are held centre by centre, feeder by feeder.
void TstVvodRES::bigDistrictShowsEachFeedersRows()
{
    TestEnv env;
    writeDistrict(env);
    const QStringList centres{"2", "1"};
    const QVector<QPair<QString, QString>> feeders{{"1", "1"}, {"1", "2"}, {"2", "1"},
                                                   {"1", "3"}, {"2", "2"}, {"2", "3"}};
    QList<QStringList> f;
    for (const auto &k : feeders)
        f << fid("2", k.first, k.second, "Ф-" + k.first + k.second);
    QByteArray body;
    QHash<QString, QStringList> transformersOf;
    // Enough rows for the load to be split into slices for several threads, as the comment above
    // says. Results from the slices must be put together without losing a row or mixing up their
    // order.
    const int rows = 70000;
    for (int i = 0; i < rows; ++i) {
        // Picks the feeder in blocks of 997 rows, with an extra jump of two at multiples of 5003.
        // Row 5002 gives 5 + 0 = 5, feeder 3 of centre 2; row 5003 gives 5 + 2 = 7, which wraps to
        // 1, feeder 2 of centre 1. A feeder's sections are thus spread over many separate blocks
        // of the file.
        const auto &k = feeders[(i / 997 + (i / 5003) * 2) % feeders.size()];
        const bool transformer = i % 7 == 0;
        const QString name = "У" + QString::number(i);
        body += xmlRow("UCH_FID", attrUchFid,
                       uch("2", k.first, k.second, QString::number(i), QString::number(i + 1),
                           transformer ? "2" : "1", transformer ? "1" : "", "1", name));
        // Collects the expected names per feeder in file order while the table is being built, so
        // the check does not repeat the dialog's own grouping.
        if (transformer)
            transformersOf[k.first + "," + k.second] << name;
    }
    env.writeFile("uch_fid.xml", xmlTable("net10_uch_fid", body));
    writeTable(env, "zentr", "net10_ZP", "ZP", attrZP,
               QList<QStringList>{zp("2", "2", "ПС-2"), zp("2", "1", "ПС-1")});
    writeTable(env, "fider", "net10_fider", "FIDER", attrFid, f);

    D dlg(nullptr);
    dlg.show();
    // the transformers with a given energy are held, centre by centre, feeder by feeder
    QStringList expected;
    // Builds the expected order: centres as the centre table lists them, 2 before 1, then feeders
    // in their table order, then sections in file order.
    for (const QString &c : centres)
        for (const auto &k : feeders)
            if (k.first == c)
                expected += transformersOf.value(k.first + "," + k.second);
    QStringList held;
    for (int r = 0; r < dlg.modelTR()->rows().size(); ++r)
        held << dlg.modelTR()->text(r, col(attrUchFid, "name"));
    // Every seventh row from 0 is a transformer, so the count is 70000 / 7 rounded up. The + 6
    // does the rounding: 70006 / 7 is 10000 in whole numbers.
    QCOMPARE(held.size(), (rows + 6) / 7);
    QVERIFY(held == expected);
    for (int c = 0; c < centres.size(); ++c) {
        clickCell(dlg.tableZP, c, col(attrZP, "name"));
        const QStringList shownFeeders = shownColumn(dlg.tableFid, col(attrFid, "nfid"));
        QCOMPARE(shownFeeders.size(), 3);
        for (int k = 0; k < shownFeeders.size(); ++k) {
            clickCell(dlg.tableFid, k, col(attrFid, "name"));
            const QStringList shown = shownColumn(dlg.tableTR, col(attrUchFid, "name"));
            QVERIFY2(shown == transformersOf.value(centres[c] + "," + shownFeeders[k]),
                     qPrintable(centres[c] + "," + shownFeeders[k]));
        }
    }
}

// The feeder and centre columns are as wide as the longest texts of any
// centre, also of the last of many, not only of the first one shown.
void TstVvodRES::columnsFitEveryFeeder()
{
    TestEnv env;
    writeDistrict(env);
    QList<QStringList> z, f;
    const QString longCentre = "Подстанция с очень длинным названием, последняя в районе";
    const QString longFeeder = "Фидер с очень длинным названием, последний в районе";
    // Makes 12 centres with 100 feeders each and puts both long names at the very end. Widths
    // measured on the first centre or on a sample of the first rows would come out too narrow.
    for (int c = 1; c <= 12; ++c) {
        z << zp("2", QString::number(c), c == 12 ? longCentre : "ПС-" + QString::number(c));
        for (int k = 1; k <= 100; ++k)
            f << fid("2", QString::number(c), QString::number(k),
                     c == 12 && k == 100 ? longFeeder : "Ф-" + QString::number(k));
    }
    writeTable(env, "zentr", "net10_ZP", "ZP", attrZP, z);
    writeTable(env, "fider", "net10_fider", "FIDER", attrFid, f);
    D dlg(nullptr);
    dlg.show();
    QCOMPARE(dlg.tableZP->model()->rowCount(), 12);
    QCOMPARE(dlg.tableFid->model()->rowCount(), 100);  // the first centre's
    // Makes sure the long feeder name is not among the rows shown, since otherwise the width check
    // below would prove nothing about hidden rows.
    QVERIFY(!shownColumn(dlg.tableFid, col(attrFid, "name")).contains(longFeeder));
    QVERIFY(dlg.tableFid->columnWidth(col(attrFid, "name"))
            >= dlg.tableFid->fontMetrics().horizontalAdvance(longFeeder));
    QVERIFY(dlg.tableZP->columnWidth(col(attrZP, "name"))
            >= dlg.tableZP->fontMetrics().horizontalAdvance(longCentre));
    // and the feeders of the last centre show
    clickCell(dlg.tableZP, 11, col(attrZP, "name"));
    QVERIFY(shownColumn(dlg.tableFid, col(attrFid, "name")).contains(longFeeder));
}

void TstVvodRES::tpImportTakesOnlyExportedRows_data()
{
    // the first exported row (ТП-103 of ф.10-01, nodes 7-8) edited in one
    // column; its energy set to 42.5
    QTest::addColumn<int>("column");  // 1-based workbook column, 0: none
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("skipped");  // why, as the summary says it
    QTest::newRow("energy only") << 0 << "" << true << "";
    // nodes 7-9 are the line section "Отпайка, продолжение"
    QTest::newRow("end node of a line") << 7 << "9" << false
                                        << "участок другого вида (не трансформатор с заданной "
                                           "энергией): 1, строки 2";
    // centre 2, feeder 1, nodes 7-8 are ТП-602, its load given by a factor
    QTest::newRow("centre of a TP by factor") << 3 << "2" << false
                                              << "участок другого вида (не трансформатор с "
                                                 "заданной энергией): 1, строки 2";
    QTest::newRow("nodes of nothing") << 7 << "77" << false
                                      << "строк, коды которых не найдены в районе: 1, строки 2";
    QTest::newRow("other district") << 2 << "2" << false
                                    << "строк другого предприятия или района (не 1, 1), не "
                                       "загружены: 1, строки 2";
}

// Exports the demo transformers, edits the first data row, imports and saves. Each data row alters
// one key, or none, along with the energy, to show that the energy goes to the exact section named
// by the keys or nowhere, and not to the nearest match.
void TstVvodRES::tpImportTakesOnlyExportedRows()
{
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(bool, taken);
    QFETCH(QString, skipped);
    TestEnv env;
    env.copyDemo();
    NPES = "1";
    NRES = "1";
    const QByteArray before = env.readFile("uch_fid.xml");
    D dlg(nullptr);
    dlg.show();
    env.ui.answers = {false};
    dlg.ExportTP->click();
    const QString path = dlg.tpXlsxPath();
    xlsx::Workbook wb;
    QCOMPARE(xlsx::Workbook::load(path, &wb), xlsx::ReadStatus::Ok);
    const int sheet = wb.activeSheet();
    // The header takes one row of the sheet. The exact count and the name and nodes of the first
    // row are checked up front, because the edits below rely on that row being ТП-103.
    const int rows = wb.lastRow(sheet) - 1;
    QCOMPARE(rows, 15);
    QCOMPARE(wb.cellText(sheet, 2, 5), QString("ТП-103"));
    QCOMPARE(wb.cellText(sheet, 2, 6) + "-" + wb.cellText(sheet, 2, 7), QString("7-8"));
    if (column > 0)
        QVERIFY(wb.writeText(sheet, 2, column, value));
    QVERIFY(wb.writeText(sheet, 2, 9, "42.5"));
    QVERIFY(wb.save(path));

    env.ui.clear();
    env.ui.answers = {false};
    dlg.ImportTP->click();
    const QString text = env.ui.texts("notice").value(0);
    // Taken, all 15 rows are accepted and one value changes. Otherwise 14 are accepted and none
    // changes, since the other rows still hold the exported values.
    QVERIFY2(text.contains("Принято строк: " + QString::number(taken ? rows : rows - 1)
                           + " (участки), изменено значений: " + QString::number(taken ? 1 : 0)
                           + "."),
             qPrintable(text));
    // everything taken is told as information, a row skipped as a warning
    if (taken)
        QVERIFY2(text.contains("Пропущенных строк нет."), qPrintable(text));
    else
        QVERIFY2(text.contains("Пропущено строк: 1:") && text.contains(skipped), qPrintable(text));
    QCOMPARE(env.ui.events.last().level, taken ? NoticeKind::Information : NoticeKind::Warning);
    env.ui.clear();
    env.ui.answers = {false};
    dlg.SaveButt->click();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    // read back: only ТП-103 may have changed, and only when its row was taken
    const TableRows after = stored("uch_fid", attrUchFid, "UCH_FID");
    int changedRows = 0;
    // Parses the bytes read before the dialog was opened, so both sides of the comparison come
    // from the same reader and differ only by what the save changed.
    const TableRows was = parseTableXml(before, attrUchFid, "UCH_FID");
    QCOMPARE(after.size(), was.size());
    for (int i = 0; i < after.size(); ++i) {
        if (after[i] == was[i])
            continue;
        ++changedRows;
        // The expected row is the old one with the energy alone replaced. Comparing whole rows
        // would also reveal a changed key or name.
        QStringList want = was[i];
        want[col(attrUchFid, "nagr")] = "42.5";
        QCOMPARE(after[i], want);
        QCOMPARE(after[i][col(attrUchFid, "name")], QString("ТП-103"));
    }
    QCOMPARE(changedRows, taken ? 1 : 0);
    if (!taken)
        QCOMPARE(env.readFile("uch_fid.xml"), before);
}

namespace {
// A recorder that, at every step of a waiting window, does what the real
// one lets happen: the views repaint (and read the models).
class RepaintingUi : public UiRecorder
{
public:
    std::function<void()> onStep;
    void waitStep(const QString &text, qint64 done, qint64 total) override
    {
        UiRecorder::waitStep(text, done, total);
        // Steps may arrive before a test has set the callback, and calling an empty std::function
        // throws.
        if (onStep)
            onStep();
    }
};

// The texts of a column of the rows a model shows.
QStringList shownTexts(const QAbstractItemModel *m, int column)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, column).data().toString();
    return out;
}
} // namespace

void TstVvodRES::threadedCopyKeepsShownRowsWhole()
{
    TestEnv env;
    // rows enough for the threaded copy, sharing their texts (cheap to copy)
    const int n = 2 * DistrictRowsModel::threadedRows() + 8;
    const int name = col(attrUchFid, "name");
    // The list is filled with copies of one row, and Qt's implicit sharing lets them use the same
    // data, so the large table costs little memory. One name per version tells old rows from new
    // at a glance.
    const TableRows before(n, rowOf(attrUchFid, {{"name", "прежняя"}}));
    const TableRows after(n, rowOf(attrUchFid, {{"name", "новая"}}));
    DistrictRowsModel m(attrUchFid);
    m.setRows(before);
    // rows of the first slice past its first report of progress
    QVector<int> shown;
    for (int i = 0; i < 40; ++i)
        shown << 0x4000 + i;
    m.show(shown);
    QTableView view;
    view.setModel(&m);
    view.show();
    RepaintingUi ui;
    // Puts the previous handler back on every way out, including the early return of a failed
    // check. It is declared after ui and so destroyed before it, which means the global handler
    // does not point to a dead object.
    struct Restore {
        UiHandler *handler;
        ~Restore() { setUiHandler(handler); }
    } restore{&env.ui};
    int steps = 0;
    QStringList seen;
    ui.onStep = [&] {
        ++steps;
        seen += shownTexts(&m, name);
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    };
    setUiHandler(&ui);
    {
        // Opens the wait during which the copy reports its steps. The handler has to be switched
        // first, so that the steps reach this recorder.
        WaitScope wait("Копирование строк");
        m.setRows(after);
    }
    QVERIFY(steps > 0);
    // while the threads copy, the view reads the rows it had, whole
    QCOMPARE(seen.size(), steps * 40);
    QCOMPARE(QSet<QString>(seen.begin(), seen.end()), QSet<QString>{"прежняя"});
    // setRows drops the choice of rows shown, because the old numbers need not fit the new data.
    // The caller has to call show() again, as the next line does.
    QCOMPARE(m.rowCount(), 0);
    m.show(shown);
    const QStringList texts = shownTexts(&m, name);
    QCOMPARE(QSet<QString>(texts.begin(), texts.end()), QSet<QString>{"новая"});
    QCOMPARE(m.rows().size(), n);
}

// Runs a whole save with the threaded paths switched on and looks into the three tables at every
// step. A row without a name would mean that a view was reading a row whose texts had been moved
// away or not yet filled in.
void TstVvodRES::threadedSaveRepaintsWholeRows()
{
    TestEnv env;
    writeBigDistrict(env);
    // the threaded copy and look-up on a district small enough for a test
    RepaintingUi ui;
    struct Restore {
        UiHandler *handler;
        // Reads the threshold when the object is created, so it must be created before the
        // threshold is changed. Leaving 8 in place would alter how the later tests run.
        int threaded = DistrictRowsModel::threadedRows();
        ~Restore()
        {
            setUiHandler(handler);
            DistrictRowsModel::setThreadedRows(threaded);
        }
    } restore{&env.ui};
    DistrictRowsModel::setThreadedRows(8);
    setUiHandler(&ui);
    // Created on the heap because it has to be deleted before the function ends, so that the
    // release of its rows can be watched.
    D *dlg = new D(nullptr);
    dlg->show();
    // every row a view shows while the save works is a whole row
    int steps = 0;
    QStringList broken;
    ui.onStep = [&] {
        ++steps;
        for (QTableView *t : {dlg->tableZP, dlg->tableFid, dlg->tableTR}) {
            // The cast gives access to the model's own attribute list. The three tables have
            // different columns, so the place of "name" must be looked up for each of them.
            const auto *m = static_cast<const DistrictRowsModel *>(t->model());
            for (const QString &text : shownTexts(m, col(m->attrs(), "name")))
                if (text.isEmpty())
                    broken << t->objectName();
            t->viewport()->repaint();
        }
        QCoreApplication::processEvents();
    };
    // Edits go to the model and not to the view, so they cover all 18 feeders and 72 transformers
    // and not just the ones shown. That gives the save enough changed rows to pass the threshold
    // of 8.
    for (int r = 0; r < dlg->modelTR()->rows().size(); ++r)
        if (dlg->modelTR()->text(r, col(attrUchFid, "tip_el")) == "2")
            dlg->modelTR()->setText(r, col(attrUchFid, "nagr"), "7.5");
    for (int r = 0; r < dlg->modelFid()->rows().size(); ++r)
        dlg->modelFid()->setText(r, col(attrFid, "enerp"), QString::number(1000 + r));
    ui.answers = {false};
    dlg->SaveButt->click();
    QVERIFY(ui.has("notice", "Данные сохранены"));
    QVERIFY(steps > 0);
    QCOMPARE(broken, QStringList());
    int written = 0;
    for (const QStringList &r : stored("uch_fid", attrUchFid, "UCH_FID"))
        if (r[0] == "1" && r[col(attrUchFid, "tip_el")] == "2")
            written += r[col(attrUchFid, "nagr")] == "7.5";
    QCOMPARE(written, 72);
    // the rows are freed a slice at a time after the window closed
    delete dlg;
    // Closing hands the rows over to be freed in slices from the event loop. Waiting here keeps
    // that work from running on into the next test.
    while (rowsAwaitingRelease() > 0)
        QCoreApplication::processEvents();
}

// Pairs what is typed with what must be stored. A comma becomes a point and a space between
// thousands is dropped. "1.711,9" is refused because it has both separators, and "12.3456" because
// it has four decimals where the editor allows three.
void TstVvodRES::typedNumbersKeepTheirPoint_data()
{
    QTest::addColumn<QString>("typed");
    // the energy of the feeder and of its transformer as stored; "" refused
    QTest::addColumn<QString>("energy");
    QTest::newRow("1711.9") << "1711.9" << "1711.9";
    QTest::newRow("0.75") << "0.75" << "0.75";
    QTest::newRow("12.345") << "12.345" << "12.345";
    QTest::newRow("1,75") << "1,75" << "1.75";
    QTest::newRow("1 711,9") << "1 711,9" << "1711.9";
    QTest::newRow("1.711,9") << "1.711,9" << "";
    QTest::newRow("12.3456") << "12.3456" << "";
}

void TstVvodRES::typedNumbersKeepTheirPoint()
{
    // typed into the cells of the feeder's energy and of its transformer's
    // in the program's locale: saved as typed, never without its point
    QFETCH(QString, typed);
    QFETCH(QString, energy);
    // Switches from the C locale of initTestCase to the program's own before the dialog is
    // created, since the locale decides how the typed separators are read.
    ProgramLocale locale;
    TestEnv env;
    writeDistrict(env);
    D dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const int name = col(attrFid, "name"), enerp = col(attrFid, "enerp");
    const int nagr = col(attrUchFid, "nagr"), trName = col(attrUchFid, "name");
    QCOMPARE(shownColumn(dlg.tableFid, name), (QStringList{"Ф-1", "Ф-2"}));
    QCOMPARE(shownColumn(dlg.tableTR, trName), QStringList{"ТП-1"});
    QAbstractItemModel *f = dlg.tableFid->model(), *t = dlg.tableTR->model();
    QVERIFY(typeIntoViewCell(dlg.tableTR, t->index(0, nagr), t->index(0, trName), typed));
    QVERIFY(typeIntoViewCell(dlg.tableFid, f->index(0, enerp), f->index(0, name), typed));
    // A refused text leaves the cell as it was: 100 for the feeder and 150 for ТП-1. The same
    // values are then expected in the file after the save.
    const QString feederShown = energy.isEmpty() ? "100" : energy;
    const QString trShown = energy.isEmpty() ? "150" : energy;
    QCOMPARE(f->index(0, enerp).data().toString(), feederShown);
    QCOMPARE(t->index(0, nagr).data().toString(), trShown);
    if (energy.isEmpty()) {
        // One notice comes for each of the two cells. The transformer was typed first, so the
        // first text is about it. The notice must quote the text as typed, under either of the two
        // wordings.
        QCOMPARE(env.ui.count("notice"), 2);
        QVERIFY2(env.ui.texts("notice")[0].startsWith("«" + typed + "»")
                     || env.ui.texts("notice")[0].startsWith("В числе «" + typed + "»"),
                 qPrintable(env.ui.texts("notice").join("|")));
    } else {
        QCOMPARE(env.ui.count("notice"), 0);
    }
    env.ui.answers = {false};
    QTest::mouseClick(dlg.SaveButt, Qt::LeftButton);
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    const TableRows feeders = stored("fider", attrFid, "FIDER");
    QCOMPARE(feeders[0][name], QString("Ф-1"));
    QCOMPARE(feeders[0][enerp], feederShown);
    // Ф-2 at stored index 3 was not edited and must keep its 100.
    QCOMPARE(feeders[3][enerp], QString("100"));
    const TableRows sections = stored("uch_fid", attrUchFid, "UCH_FID");
    QCOMPARE(sections[1][trName], QString("ТП-1"));
    QCOMPARE(sections[1][nagr], trShown);
}

// Supplies main() with the application object that the widgets need. The moc file has to be
// included below because the Q_OBJECT class is defined in a .cpp file; without it the link fails
// on the missing meta-object code.
QTEST_MAIN(TstVvodRES)
#include "tst_vvodres.moc"
