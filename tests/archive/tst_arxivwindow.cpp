/*
 * Drives a real CDlgArxiv window against an archive file, arxiv10.xml, and checks which periods
 * can be ticked, what deletion leaves on disk and what the window then shows. A typical test
 * creates a TestEnv, writes an archive into it, opens the window for an enterprise, district and
 * year, ticks rows, sets the answer to the coming question and clicks a button. The outcome is
 * read from three places: the file, the window's m_Records and the events recorded in env.ui.
 * Answers have to be set before the click, because the question is put during it. The object keys
 * are the globals NPES and NRES, which some tests change on purpose.
 */
#include "ArxivFixture.h"

#include <QFile>
#include <QtTest>

using namespace fx;

namespace {

// Enterprise 1: January, February and the year 2024, May 2023; its district
// 2: March 2024; district 3: June 2024; enterprise 2: April 2024.
QVector<ResPoter> standardArchive()
{
    // Every block shares these rows, so blocks of the standard archive differ only in their keys
    // and type string.
    const TableRows rows{row("1,1,1", "ЦП-1", {{"lenerp", "10.000"}}),
                         row("SUM", "Всего по ПЭС", {{"lenerp", "10.000"}})};
    // The arguments are year, period, enterprise, district, type and rows. Period 13 stands for
    // the whole year and district "0" for the enterprise itself. The order matters to the tests:
    // February is expected at index 1, the year block is taken from index 2, and the damaged
    // archive is cut before the fourth block.
    return {block("2024", "1", "1", "0", "000", rows),
            block("2024", "2", "1", "0", "100", rows),
            block("2024", "13", "1", "0", "011", rows),
            block("2024", "3", "1", "2", "010", rows),
            block("2023", "5", "1", "0", "000", rows),
            block("2024", "4", "2", "0", "000", rows),
            block("2024", "6", "1", "3", "111", rows)};
}

// Collects the type strings in block order, so a test can tell that the surviving blocks kept
// their own types after a rewrite.
QStringList typesOf(const QVector<ResPoter> &blocks)
{
    QStringList t;
    for (const ResPoter &b : blocks)
        t << b.type;
    return t;
}

} // namespace

// QtTest runs the private slots as tests, and a slot with the suffix _data supplies the table for
// the test of the same name, which then runs once per row.
class TestArxivWindow : public QObject
{
    Q_OBJECT
private slots:
    void enabledRows_data();
    void enabledRows();
    void enterpriseLevelSetsNres();
    void yearChangeClearsTicks();
    void formAndTable();
    void noArchive();
    void deleteTickedMonths_data();
    void deleteTickedMonths();
    void deleteOneMonthAsks();
    void eraseYear_data();
    void eraseYear();
    void mergeWhileOpenSurvivesDeletion();
    void monthMergedAgainWhileOpenShowsNewRows();
    void keysFixedAtOpening();
    void failedWriteKeepsArchive();
    void damagedArchiveNotRewritten();
    void noLoadSumShownNotWritten();
};

void TestArxivWindow::enabledRows_data()
{
    QTest::addColumn<QString>("npes");
    QTest::addColumn<QString>("nres");
    QTest::addColumn<QString>("year");
    // Expected rows are numbered from 1 as the periods are, so 13 is the year row, while the table
    // widget itself counts from 0.
    QTest::addColumn<QList<int>>("rows");
    // March and June 2024 also belong to enterprise 1 but to its districts 2 and 3, so they must
    // not appear at enterprise level.
    QTest::newRow("enterprise 2024") << "1" << "0" << "2024" << QList<int>{1, 2, 13};
    QTest::newRow("enterprise 2023") << "1" << "0" << "2023" << QList<int>{5};
    QTest::newRow("district 2024") << "1" << "2" << "2024" << QList<int>{3};
    QTest::newRow("district 2023") << "1" << "2" << "2023" << QList<int>{};
    QTest::newRow("other enterprise") << "2" << "0" << "2024" << QList<int>{4};
    QTest::newRow("unknown enterprise") << "7" << "0" << "2024" << QList<int>{};
}

void TestArxivWindow::enabledRows()
{
    QFETCH(QString, npes);
    QFETCH(QString, nres);
    QFETCH(QString, year);
    QFETCH(QList<int>, rows);
    TestEnv env;
    writeArchive(env, standardArchive());
    CDlgArxiv *w = open(npes, nres, year);
    QCOMPARE(w->m_Year, year);
    QCOMPARE(w->m_iPES, nres == "0" ? 1 : 0);
    // The window holds all seven blocks whatever object it was opened for; the object and year
    // only decide which rows can be ticked.
    QCOMPARE(w->m_Records.size(), 7);
    QCOMPARE(tickableRows(w), rows);
    QCOMPARE(tickedCount(w), 0);
    QCOMPARE(env.ui.events.size(), 0);
    delete w;
}

void TestArxivWindow::enterpriseLevelSetsNres()
{
    TestEnv env;
    writeArchive(env, standardArchive());
    // The window is constructed directly here because the globals must hold a stale district at
    // that moment. With UROV at 0 the constructor has to reset NRES to "0"; keeping "2" would
    // offer March instead of January, February and the year.
    UROV = 0;
    NPES = "1";
    NRES = "2";  // left over from a district of the enterprise
    pYear = "2024";
    CDlgArxiv *w = new CDlgArxiv(nullptr);
    QCOMPARE(NRES, QString("0"));
    QCOMPARE(w->objectNres(), QString("0"));
    // The extra parentheses are needed because the preprocessor splits macro arguments at commas
    // inside braces; a one-element list does without them.
    QCOMPARE(tickableRows(w), (QList<int>{1, 2, 13}));
    delete w;
}

void TestArxivWindow::yearChangeClearsTicks()
{
    TestEnv env;
    writeArchive(env, standardArchive());
    CDlgArxiv *w = open("1", "0", "2024");
    tick(w, {1, 13});
    QCOMPARE(tickedCount(w), 2);
    w->spinBox->setValue(2023);
    QCOMPARE(w->m_Year, QString("2023"));
    QCOMPARE(tickedCount(w), 0);
    QCOMPARE(tickableRows(w), QList<int>{5});
    // Going back to 2024 makes the same rows tickable again but does not bring back the earlier
    // ticks, so a deletion cannot act on a choice made before the year was changed.
    w->spinBox->setValue(2024);
    QCOMPARE(tickableRows(w), (QList<int>{1, 2, 13}));
    QCOMPARE(tickedCount(w), 0);
    delete w;
}

void TestArxivWindow::formAndTable()
{
    TestEnv env;
    writeArchive(env, standardArchive());
    CDlgArxiv *w = open("1", "0", "2024");
    QCOMPARE(w->windowTitle(), QString("Архив потерь"));
    // With this attribute Qt deletes the window when it is closed. The tests delete it themselves
    // and never close it, which would otherwise destroy it twice.
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    // Twelve months plus the row for the whole year, which is why the last item is at index 12.
    QCOMPARE(w->tableWidget->rowCount(), 13);
    QCOMPARE(w->tableWidget->columnCount(), 2);
    QVERIFY(w->tableWidget->verticalHeader()->isHidden());
    QCOMPARE(w->tableWidget->columnWidth(0), 110);
    QCOMPARE(w->tableWidget->columnWidth(1), 85);
    QCOMPARE(w->tableWidget->item(0, 0)->text(), QString("январь"));
    QCOMPARE(w->tableWidget->item(12, 0)->text(), QString("год"));
    QCOMPARE(w->tableWidget->horizontalHeaderItem(1)->text(), QString("Показать"));
    QCOMPARE(w->tableWidget->horizontalHeaderItem(0)->toolTip(),
             QString("Выберите нужный период в поле \"Показать\""));
    QCOMPARE(w->spinBox->minimum(), 2000);
    QCOMPARE(w->spinBox->maximum(), 2050);
    QCOMPARE(w->DelArxiv->text(), QString("Очистить архив"));
    // an inert row is neither selectable nor checkable
    QCOMPARE(w->tableWidget->item(3, 0)->flags(), Qt::NoItemFlags);
    QCOMPARE(w->tableWidget->item(3, 1)->flags(), Qt::NoItemFlags);
    QCOMPARE(w->tableWidget->item(0, 0)->flags(), Qt::ItemIsEnabled);
    delete w;
}

void TestArxivWindow::noArchive()
{
    TestEnv env;
    CDlgArxiv *w = open("1", "0", "2024");
    QVERIFY(w->m_Records.isEmpty());
    QVERIFY(tickableRows(w).isEmpty());
    QCOMPARE(env.ui.events.size(), 0);
    w->DelButton->click();
    QVERIFY(env.ui.has("notice", "Не выбраны данные для удаления"));
    w->DelArxiv->click();
    QVERIFY(env.ui.has("notice", "Нет данных для удаления за выбранный год"));
    w->ShowButton->click();
    w->ShowPower->click();
    w->ShowExcel->click();
    // Each of the three output buttons gives the same notice once, and none of them gets as far as
    // opening a viewer.
    QCOMPARE(env.ui.texts("notice").count("Не выбраны данные для вывода"), 3);
    QCOMPARE(env.ui.count("ask"), 0);
    QCOMPARE(env.ui.count("viewer"), 0);
    // Opening the window and clicking through it must not create an archive where there was none.
    QVERIFY(!QFile::exists(env.path("arxiv10.xml")));
    delete w;
}

void TestArxivWindow::deleteTickedMonths_data()
{
    QTest::addColumn<bool>("answerNo");
    QTest::newRow("yes") << false;
    QTest::newRow("no") << true;
}

void TestArxivWindow::deleteTickedMonths()
{
    QFETCH(bool, answerNo);
    TestEnv env;
    writeArchive(env, standardArchive());
    const QByteArray before = env.readFile("arxiv10.xml");
    CDlgArxiv *w = open("1", "0", "2024");
    tick(w, {1, 2});
    // The value is true for a refusal, so false lets the deletion go ahead.
    env.ui.answers = {answerNo};
    w->DelButton->click();
    QCOMPARE(env.ui.count("ask"), 1);
    // the question names the periods
    QCOMPARE(env.ui.events[0].text,
             QString("Удалить данные за несколько месяцев? Периоды: январь – февраль 2024 года."));
    QCOMPARE(env.ui.events[0].title, QString("Удаление данных из архива"));

    if (answerNo) {
        QCOMPARE(env.readFile("arxiv10.xml"), before);
        // The backup appears only with a rewrite, so a refusal must leave no .bak file either.
        QVERIFY(!QFile::exists(env.path("arxiv10.bak")));
        QCOMPARE(w->m_Records.size(), 7);
        QCOMPARE(env.ui.count("notice"), 0);
        // A refusal keeps the ticks, so the user can repeat the deletion; they have to be cleared
        // by hand below before another period is chosen.
        QCOMPARE(tickedCount(w), 2);
        // a later deletion removes only what is ticked then
        w->tableWidget->item(0, 1)->setCheckState(Qt::Unchecked);
        w->tableWidget->item(1, 1)->setCheckState(Qt::Unchecked);
        tick(w, {13});
        env.ui.answers = {false};
        w->DelButton->click();
        QCOMPARE(env.ui.texts("ask").last(), QString("Удалить данные за месяц? Период: 2024 год."));
        const QVector<ResPoter> after = readArchive(env);
        QCOMPARE(keys(after), (QStringList{"2024/1/1/0", "2024/2/1/0", "2024/3/1/2", "2023/5/1/0",
                                          "2024/4/2/0", "2024/6/1/3"}));
        QCOMPARE(tickableRows(w), (QList<int>{1, 2}));
    } else {
        const QVector<ResPoter> after = readArchive(env);
        QCOMPARE(keys(after), (QStringList{"2024/13/1/0", "2024/3/1/2", "2023/5/1/0",
                                          "2024/4/2/0", "2024/6/1/3"}));
        QCOMPARE(typesOf(after), (QStringList{"011", "010", "000", "000", "111"}));
        // With January and February gone, the year block moves from index 2 to the front and must
        // carry its rows over unchanged.
        QCOMPARE(after[0].rows, standardArchive()[2].rows);
        // the previous file is kept beside it
        QCOMPARE(env.readFile("arxiv10.bak"), before);
        QCOMPARE(w->m_Records.size(), 5);
        QCOMPARE(tickableRows(w), QList<int>{13});
        QCOMPARE(tickedCount(w), 0);
        QCOMPARE(env.ui.texts("notice"),
                 QStringList{"Данные удалены из архива: январь – февраль 2024 года."});
        // a success: the information box, titled by what was done
        QCOMPARE(env.ui.events.last().level, NoticeKind::Information);
        QCOMPARE(env.ui.events.last().title, QString("Удаление данных из архива"));
    }
    delete w;
}

// Opened for district 2, the window may remove only that district's block. The enterprise's own
// blocks and district 3 stay, and since March was the district's only period in 2024, nothing is
// left to tick.
void TestArxivWindow::deleteOneMonthAsks()
{
    TestEnv env;
    writeArchive(env, standardArchive());
    CDlgArxiv *w = open("1", "2", "2024");
    tick(w, {3});
    env.ui.answers = {false};
    w->DelButton->click();
    QCOMPARE(env.ui.texts("ask"), QStringList{"Удалить данные за месяц? Период: март 2024 года."});
    QCOMPARE(keys(readArchive(env)), (QStringList{"2024/1/1/0", "2024/2/1/0", "2024/13/1/0",
                                                 "2023/5/1/0", "2024/4/2/0", "2024/6/1/3"}));
    QVERIFY(tickableRows(w).isEmpty());
    delete w;
}

void TestArxivWindow::eraseYear_data()
{
    QTest::addColumn<bool>("answerNo");
    QTest::newRow("yes") << false;
    QTest::newRow("no") << true;
}

// Erasing a year needs no ticks and ignores the object the window was opened for: from district 2
// it removes all six blocks of 2024, and only May 2023 remains.
void TestArxivWindow::eraseYear()
{
    QFETCH(bool, answerNo);
    TestEnv env;
    writeArchive(env, standardArchive());
    const QByteArray before = env.readFile("arxiv10.xml");
    CDlgArxiv *w = open("1", "2", "2024");
    env.ui.answers = {answerNo};
    w->DelArxiv->click();
    QCOMPARE(env.ui.count("ask"), 1);
    // the question says that every enterprise and district loses the year
    const QString question = env.ui.texts("ask").first();
    QVERIFY2(question.contains("2024") && question.contains("всем ПЭС и РЭС"), qPrintable(question));
    QCOMPARE(env.ui.events[0].title, QString("Предупреждение"));
    if (answerNo) {
        QCOMPARE(env.readFile("arxiv10.xml"), before);
        QCOMPARE(w->m_Records.size(), 7);
        QCOMPARE(tickableRows(w), QList<int>{3});
    } else {
        QCOMPARE(keys(readArchive(env)), QStringList{"2023/5/1/0"});
        QCOMPARE(env.readFile("arxiv10.bak"), before);
        QVERIFY(tickableRows(w).isEmpty());
        QCOMPARE(env.ui.texts("notice"),
                 QStringList{"Данные удалены из архива: 2024 год, все ПЭС и РЭС."});
        // a success: the information box, titled by what was done
        QCOMPARE(env.ui.events.last().level, NoticeKind::Information);
        QCOMPARE(env.ui.events.last().title, QString("Удаление данных из архива"));
    }
    delete w;
}

// The deletion must start from the file as it is at that moment, not from the records read at
// opening. The archive grows from 7 blocks to 8 by the merge and drops to 7 by the deletion;
// writing back the old records would lose July.
void TestArxivWindow::mergeWhileOpenSurvivesDeletion()
{
    TestEnv env;
    writeArchive(env, standardArchive());
    CDlgArxiv *w = open("1", "0", "2024");
    // the enterprise window merges a new calculation meanwhile
    env.writeFile("poteri.xml", arxivXmlBytes({block("2024", "7", "1", "0", "000",
                                                     {row("SUM", "Всего по ПЭС")})}));
    QVERIFY(SaveArxiv());
    QCOMPARE(readArchive(env).size(), 8);
    env.ui.clear();

    tick(w, {1});
    env.ui.answers = {false};
    w->DelButton->click();
    const QStringList after = keys(readArchive(env));
    QVERIFY(after.contains("2024/7/1/0"));
    QVERIFY(!after.contains("2024/1/1/0"));
    QCOMPARE(after.size(), 7);
    QCOMPARE(tickableRows(w), (QList<int>{2, 7, 13}));
    // the window shows the merged month's rows
    int merged = -1;
    for (int i = 0; i < w->m_Records.size(); ++i)
        if (w->m_Records[i].period == "7")
            merged = i;
    QVERIFY(merged >= 0);
    QCOMPARE(w->recordRows(merged), TableRows{row("SUM", "Всего по ПЭС")});
    delete w;
}

// A block can change its rows without changing its key, so finding a known key in the file is not
// enough to go on showing the old rows: February must go from 10.000 to 77.000 once the deletion
// has reread the archive.
void TestArxivWindow::monthMergedAgainWhileOpenShowsNewRows()
{
    TestEnv env;
    writeArchive(env, standardArchive());
    CDlgArxiv *w = open("1", "0", "2024");
    const TableRows before = w->recordRows(1);
    QCOMPARE(w->m_Records[1].period, QString("2"));
    // February calculated again meanwhile: the block keeps its header
    const TableRows again{row("SUM", "Всего по ПЭС", {{"lenerp", "77.000"}})};
    env.writeFile("poteri.xml", arxivXmlBytes({block("2024", "2", "1", "0", "000", again)}));
    QVERIFY(SaveArxiv());
    // Drops the events recorded so far, so that the exact list of notices checked below contains
    // only those of the deletion.
    env.ui.clear();
    tick(w, {1});
    env.ui.answers = {false};
    w->DelButton->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные удалены из архива: январь 2024 года."});
    int february = -1;
    for (int i = 0; i < w->m_Records.size(); ++i)
        if (w->m_Records[i].period == "2" && w->m_Records[i].nres == "0")
            february = i;
    QVERIFY(february >= 0);
    QVERIFY(w->recordRows(february) != before);
    QCOMPARE(w->recordRows(february), again);
    // the blocks not touched keep the rows read at the opening
    QCOMPARE(w->m_Records.size(), readArchive(env).size());
    // Compares by index, so the window's records must also stand in the same order as the blocks
    // in the file.
    for (int i = 0; i < w->m_Records.size(); ++i)
        QCOMPARE(w->recordRows(i), raionPotFromBlock(readArchive(env)[i]).rows);
    delete w;
}

void TestArxivWindow::keysFixedAtOpening()
{
    TestEnv env;
    writeArchive(env, standardArchive());
    CDlgArxiv *w = open("1", "0", "2024");
    // the enterprise window's run walks its districts meanwhile
    NPES = "2";
    NRES = "3";
    w->spinBox->setValue(2023);
    w->spinBox->setValue(2024);
    QCOMPARE(tickableRows(w), (QList<int>{1, 2, 13}));
    tick(w, {1});
    env.ui.answers = {false};
    w->DelButton->click();
    QCOMPARE(keys(readArchive(env)), (QStringList{"2024/2/1/0", "2024/13/1/0", "2024/3/1/2",
                                                 "2023/5/1/0", "2024/4/2/0", "2024/6/1/3"}));
    delete w;
}

void TestArxivWindow::failedWriteKeepsArchive()
{
    TestEnv env;
    writeArchive(env, standardArchive());
    const QByteArray before = env.readFile("arxiv10.xml");
    CDlgArxiv *w = open("1", "0", "2024");
    tick(w, {1});
    env.ui.answers = {false};
    {
        // The braces confine the limit object to the click, so it covers the deletion's write and
        // is gone before the file is read back.
        FileSizeLimit limit(300);
        w->DelButton->click();
    }
    QCOMPARE(env.readFile("arxiv10.xml"), before);
    QVERIFY(env.ui.has("notice", "Невозможно создать файл "));
    QVERIFY(!env.ui.has("notice", "Данные удалены из архива"));
    // The window must keep its records too: after a failed write it still shows January, as the
    // file does.
    QCOMPARE(w->m_Records.size(), 7);
    QCOMPARE(tickableRows(w), (QList<int>{1, 2, 13}));
    delete w;
}

void TestArxivWindow::damagedArchiveNotRewritten()
{
    TestEnv env;
    QByteArray data = arxivXmlBytes(standardArchive());
    // Cuts right before the fourth block, so the first three are complete and are the ones the
    // window can still read.
    data.truncate(data.indexOf("<PoteriEn period=\"3\""));
    data += "<PoteriEn period=\"3\" year=";  // cut in the middle of a tag
    env.writeFile("arxiv10.xml", data);
    CDlgArxiv *w = open("1", "0", "2024");
    // what stands before the damage is shown
    QCOMPARE(w->m_Records.size(), 3);
    QCOMPARE(tickableRows(w), (QList<int>{1, 2, 13}));
    tick(w, {1});
    // This answer would permit the deletion, so the missing question shows that both buttons stop
    // at the damage before asking. Rewriting the file from the three readable blocks would lose
    // whatever follows them.
    env.ui.answers = {false};
    w->DelButton->click();
    w->DelArxiv->click();
    QCOMPARE(env.ui.count("ask"), 0);
    QCOMPARE(env.ui.texts("notice").count(), 2);
    QVERIFY(env.ui.has("notice", "Данные не удалены: файл архива " + env.path("arxiv10.xml")
                                     + " поврежден"));
    QCOMPARE(env.readFile("arxiv10.xml"), data);
    delete w;
}

// For the total row the window shows the value of dwpsumxx in the dwpsxx column, here 4.500 in
// place of the stored 0.000. This substitution is for display only and must not reach the file
// when a deletion rewrites it.
void TestArxivWindow::noLoadSumShownNotWritten()
{
    TestEnv env;
    const TableRows rows{row("SUM", "Всего по ПЭС",
                             {{"dwpsumxx", "4.500"}, {"dwpsxx", "0.000"}, {"lenerp", "10.000"}})};
    writeArchive(env, {block("2024", "1", "1", "0", "000", rows),
                       block("2024", "2", "1", "0", "000", rows)});
    const QByteArray before = env.readFile("arxiv10.xml");
    CDlgArxiv *w = open("1", "0", "2024");
    // Cells of a row are found by the position of their attribute name in attrArx.
    const int dwpsxx = attrArx.indexOf("dwpsxx");
    QCOMPARE(w->recordRows(0)[0][dwpsxx], QString("4.500"));
    QCOMPARE(env.readFile("arxiv10.xml"), before);
    tick(w, {1});
    env.ui.answers = {false};
    w->DelButton->click();
    const QVector<ResPoter> after = readArchive(env);
    QCOMPARE(after.size(), 1);
    // February is now the only block, at index 0 in both places: the rewritten file keeps 0.000
    // while the reloaded window shows 4.500 again.
    QCOMPARE(after[0].rows[0][dwpsxx], QString("0.000"));
    QCOMPARE(w->recordRows(0)[0][dwpsxx], QString("4.500"));
    delete w;
}

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// after it for the test to link.
QTEST_MAIN(TestArxivWindow)
#include "tst_arxivwindow.moc"
