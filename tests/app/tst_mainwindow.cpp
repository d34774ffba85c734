/*
 * Runs the main window Lorva10 and the windows it opens as a user would, by clicks, typed keys and
 * field changes, then checks the program's globals, the boxes raised and the XML files left in the
 * working folder that TestEnv supplies. Message boxes pass through an exchangeable handler: env.ui
 * records them and replies from preset lists, while tests about real boxes install a GuiUiHandler
 * and answer from a timer, because a modal box blocks its caller. The period, the selected
 * enterprise and feeder and the handler are shared by the whole process, so each test sets what it
 * reads and puts back a handler it replaced. Functions ending in _data supply the rows for the
 * test of the same name.
 */
#include "BusItem.h"
#include "CDlgFID.h"
#include "CDlgKatLin.h"
#include "CDlgTblFid04.h"
#include "CDlgTblUchFID.h"
#include "CDlgVvodRES.h"
#include "CDlgZP.h"
#include "CDlgZPtime.h"
#include "CGraph_DMS.h"
#include "SchemeMenus.h"
#include "CeditLine04.h"
#include "ParamDialogs.h"
#include "VLKL_Item.h"
#include "CDlgKatTR.h"
#include "CGrafik.h"
#include "CTreeLorva10.h"
#include "GuiUiHandler.h"
#include "Lorva10.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "TypedNumbers.h"
#include "ui_Lorva10.h"

#include <QCalendarWidget>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QScreen>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QAbstractSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QToolBar>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

#include <memory>

// Qt Test runs these private slots in the order of declaration and calls a slot once for each row
// when a slot with the same name plus _data exists. A new test has to be declared here, otherwise
// it is never run.
class TstMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void firstStartInEmptyDirectory();
    void firstEnterpriseInEmptyDirectory();
    void settingsFile_data();
    void settingsFile();
    void yearAndPeriodChanges();
    void saveAndReread();
    void settingsTakeTypedNumbers();
    void failedSaveIsReported();
    void noticesShowTheIconOfTheirKind();
    void questionBoxDefaultsToNo();
    void boxesOpenAboveTopWindows();
    void hostileNamesShownAsTyped_data();
    void hostileNamesShownAsTyped();
    void boxesFitTheScreen_data();
    void boxesFitTheScreen();
    void brandQuestionFitsTheScreen();
    void sectionDialogsKeepRefusedValues_data();
    void sectionDialogsKeepRefusedValues();
    void calendarIsRussian();
    void treeTakesTheRoomAndTipsLongNames();
    void qtDialogsInRussian();
    void referenceBooksOpenOnce();
    void closingAsksForUnsavedWindows();
    void closingAsksForUnsavedSchemeEditor();
    void enterOpensLevelWindows();
    void levelWindowsOpenBesideTheTree();
};

// The attribute text goes in unescaped, straight before the closing "/>". A caller can therefore
// end the element itself and open a second Params, as the row "later Params wins" does.
static QByteArray settings(const QString &params)
{
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TaskTool created=\"01.01.2024 10:00:00\" "
            "modeling_authority=\"TAVIR\">\n  <Params "
            + params + "/>\n</TaskTool>\n")
        .toUtf8();
}

void TstMainWindow::firstStartInEmptyDirectory()
{
    TestEnv env;
    {
        Lorva10 w;
        // Constructing the window is enough to create these three folders; no command has been
        // given yet.
        for (const char *dir : {"net", "html", "arxives"})
            QVERIFY(QDir(env.path(dir)).exists());
        // one box names every absent file, instead of one box per file read
        QCOMPARE(env.ui.count("notice"), 1);
        QCOMPARE(env.ui.events[0].title, QString("Внимание!"));
        QCOMPARE(env.ui.events[0].text,
                 "В рабочей папке " + env.path() + "/ нет файлов: taskparam.xml, pes.xml, "
                 "res.xml, zentr.xml, fider.xml, uch_fid.xml, fider04.xml, uch_04.xml, "
                 "kat_lin.xml, kat_tr.xml, grafiki.xml. Они будут созданы при сохранении данных.");
        QVERIFY(w.m_pTree && !w.m_pTree->isHidden());
        QCOMPARE(Lorva_PATH, env.path() + "/");
        QCOMPARE(TmRas, 31);
        QCOMPARE(NamePeriod, QString("Январь 2023 года"));
        // The month number is the combo index plus one and is kept as text, so January, index 0,
        // gives "1".
        QCOMPARE(pMec, QString("1"));
        QCOMPARE(pYear, QString("2023"));
        QCOMPARE(pk_Nagr, 1.0);
        QCOMPARE(pT_sr, 20.0);
        // With no settings file read, pT_RES and pHoly are still 0 here, although the save further
        // down writes kholi as 0.80. When a file is present but has no kholi, pHoly becomes 0.8,
        // as settingsFile() checks.
        QCOMPARE(pT_RES, 0.0);
        QCOMPARE(pHoly, 0.0);
        QCOMPARE(pr_Bal + p_tranz + p_Iz, 0);
        // the period in use is shown also before the first save
        QVERIFY(w.m_pStatusLabel);
        QCOMPARE(w.m_pStatusLabel->text(), QString("Расчетный период: Январь 2023 года. Модель сети не загружена из папки net"));
        QCOMPARE(w.m_pStatusLabel->textFormat(), Qt::PlainText);  // a model name as typed
        QCOMPARE(w.windowTitle(), QString("Программа ЛОРВА-10 (Версия V1.05.25)"));
        QCOMPARE(w.m_pAbout->findChild<QLineEdit *>("LineInfo")->text(), w.windowTitle());
        QVERIFY(!w.m_pAbout->isVisible());
        // within the (offscreen 800 x 600) screen, frame included
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(
            QRect(w.m_pAbout->pos(), w.m_pAbout->size() + QSize(8, 40))));

        // The start-up notice is dropped so that the next comparison sees just what the save
        // raises.
        env.ui.clear();
        w.slot_SaveTools();
        QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});
        QVERIFY(w.m_pStatusLabel);
        QCOMPARE(w.m_pStatusLabel->text(), QString("Расчетный период: Январь 2023 года. Модель сети не загружена из папки net"));
        // The pointer is a member of w, so the about window has to be deleted while w still
        // exists. Other tests do the same right after construction or at their end.
        delete w.m_pAbout;
    }
    const QString text = QString::fromUtf8(env.readFile("taskparam.xml"));
    // The pattern fixes the order of the attributes and their number of decimals, while the
    // creation time may be any digits in the right layout, since it differs on each run.
    QRegularExpression re("^<\\?xml version=\"1.0\" encoding=\"UTF-8\"\\?>\n"
                          "<TaskTool created=\"\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\" "
                          "modeling_authority=\"TAVIR\">\n"
                          "  <Params korPn=\"1.00\" period=\"0\" year=\"2023\" temp=\"20.0\" "
                          "kholi=\"0.80\" balance=\"0\" tranzit=\"0\" Izol=\"0\" Model=\"\"/>\n"
                          "</TaskTool>\n$");
    QVERIFY2(re.match(text).hasMatch(), qPrintable(text));
    // a second start changes nothing on disk
    const QByteArray before = env.readFile("taskparam.xml");
    {
        Lorva10 w;
        delete w.m_pAbout;
    }
    QCOMPARE(env.readFile("taskparam.xml"), before);
    // The four entries are the folders net, html and arxives and the saved taskparam.xml. The
    // tables named in the notice are still absent, because saving the settings does not create
    // them.
    QCOMPARE(QDir(env.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 4);
}

void TstMainWindow::firstEnterpriseInEmptyDirectory()
{
    // a new user's first start: from the empty folder to an enterprise and
    // its first district, through the tree's own buttons
    TestEnv env;
    Lorva10 w;
    delete w.m_pAbout;
    CTreeLorva10 *tree = w.m_pTree;
    QCOMPARE(tree->itemModel()->rowCount(), 0);
    QVERIFY(tree->AddButton->isEnabled());
    // With an empty tree nothing is selected, so every command that needs a current entry, or a
    // copied one, has to be disabled; adding an enterprise is the one way forward.
    for (QPushButton *b : {tree->AddLow, tree->DelButton, tree->CopyButton, tree->SortButton,
                           tree->VxodButton, tree->InsertButton, tree->ChangeButton})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));

    // answered No: nothing is created
    env.ui.clear();
    // No answer is queued at this point, and the recording handler then replies No.
    tree->AddButton->click();
    QCOMPARE(env.ui.texts("ask"), QStringList{"Добавить новый ПЭС?"});
    QVERIFY(!QFile::exists(env.path("pes.xml")));

    env.ui.clear();
    // The queued values are what MsgBox() returns, and that is true for No. So false here means
    // Yes, and the entry is created.
    env.ui.answers = {false};
    tree->AddButton->click();
    QCOMPARE(env.ui.events.first().title, QString("Добавление"));
    // UROV follows the level of the tree entry: 0 for an enterprise, the same number that
    // currentLevel() returns below.
    QCOMPARE(UROV, 0);
    QCOMPARE(ReadShablonXML("pes", attrPES, "PES"), (TableRows{{"1", "Новый ПЭС"}}));
    QCOMPARE(tree->itemModel()->rowCount(), 1);
    QCOMPARE(tree->currentLevel(), 0);
    QCOMPARE(tree->TreeView->currentIndex().data().toString(), QString("Новый ПЭС"));
    QVERIFY(tree->AddLow->isEnabled() && tree->VxodButton->isEnabled());

    // the lower levels follow from it; the absent tables were named at the start
    env.ui.answers = {false};
    tree->AddLow->click();
    QCOMPARE(env.ui.texts("ask").last(), QString("Добавить новый РЭС в ПЭС «Новый ПЭС»?"));
    QCOMPARE(env.ui.count("notice"), 0);
    // The new row starts with the codes 1 and 1, the pair that currentCode() returns as "1,1". The
    // name comes third, and the remaining columns start empty.
    QCOMPARE(ReadShablonXML("res", attrRES, "RES"),
             (TableRows{{"1", "1", "Новый РЭС", "", "", ""}}));
    QCOMPARE(tree->currentLevel(), 1);
    QCOMPARE(tree->currentCode(), QString("1,1"));
}

// Each row gives the attributes of one settings file and the globals expected from it. The period
// is a zero-based index, so 1 is February with month number "2", and 12 stands for the whole year
// with month number "13".
void TstMainWindow::settingsFile_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mec");
    QTest::addColumn<double>("kNagr");
    QTest::addColumn<double>("temp");
    QTest::addColumn<int>("bal");

    // February has 29 days because 2024 is divisible by 4; the next row, 2023, gives 28.
    QTest::newRow("feb leap") << "period=\"1\" year=\"2024\"" << 29 << "Февраль 2024 года" << "2" << 1.0 << 20.0 << 0;
    QTest::newRow("feb plain") << "period=\"1\" year=\"2023\"" << 28 << "Февраль 2023 года" << "2" << 1.0 << 20.0 << 0;
    QTest::newRow("feb 2020") << "period=\"1\" year=\"2020\"" << 29 << "Февраль 2020 года" << "2" << 1.0 << 20.0 << 0;
    // The whole year counts 365 days, or 366 for 2048 in the next row. NamePeriod then reads "Год
    // 2023 года", while the status line words it as "2025 год" in yearAndPeriodChanges().
    QTest::newRow("year") << "period=\"12\" year=\"2023\"" << 365 << "Год 2023 года" << "13" << 1.0 << 20.0 << 0;
    QTest::newRow("leap year") << "period=\"12\" year=\"2048\"" << 366 << "Год 2048 года" << "13" << 1.0 << 20.0 << 0;
    QTest::newRow("defaults") << "period=\"0\" year=\"2023\"" << 31 << "Январь 2023 года" << "1" << 1.0 << 20.0 << 0;
    // An index beyond the list is brought back to its last entry: 99 becomes 12, the whole year. A
    // negative index or one that is not a number becomes 0, January, as the next two rows show.
    QTest::newRow("period too big") << "period=\"99\" year=\"2025\"" << 365 << "Год 2025 года" << "13" << 1.0 << 20.0 << 0;
    QTest::newRow("period negative") << "period=\"-4\" year=\"2025\"" << 31 << "Январь 2025 года" << "1" << 1.0 << 20.0 << 0;
    QTest::newRow("period not a number") << "period=\"x\" year=\"2025\"" << 31 << "Январь 2025 года" << "1" << 1.0 << 20.0 << 0;
    // A year below the range is raised to 2020 and not replaced by the default 2023. The day count
    // follows the corrected year, hence 29 days.
    QTest::newRow("year below range") << "period=\"1\" year=\"1999\"" << 29 << "Февраль 2020 года" << "2" << 1.0 << 20.0 << 0;
    // a stored value is shown and used as stored: beyond the field's range,
    // with more decimals than it shows
    QTest::newRow("korPn beyond the field") << "korPn=\"3\" period=\"3\"" << 30 << "Апрель 2023 года" << "4" << 3.0 << 20.0 << 0;
    // The stored 18.26 has to reach the calculations unrounded, although the default temperature
    // is written with a single decimal.
    QTest::newRow("temp of two decimals") << "temp=\"18.26\"" << 31 << "Январь 2023 года" << "1" << 1.0 << 18.26 << 0;
    // A stored 2 counts as switched on and is held as 1, which is also what the check box
    // comparison in settingsFile() relies on.
    QTest::newRow("balance 2") << "balance=\"2\"" << 31 << "Январь 2023 года" << "1" << 1.0 << 20.0 << 1;
    // The text closes the first Params and opens another. The second period, 6, is the one in
    // force, which gives July and month number "7".
    QTest::newRow("later Params wins") << "period=\"5\"/><Params period=\"6\"" << 31 << "Июль 2023 года" << "7" << 1.0 << 20.0 << 0;
}

void TstMainWindow::settingsFile()
{
    QFETCH(QString, params);
    TestEnv env;
    // The file has to exist before the window is constructed, since the constructor reads the
    // settings.
    env.writeFile("taskparam.xml", settings(params));
    Lorva10 w;
    QCOMPARE(env.ui.count("notice"), 1);  // one box names the absent tables
    QTEST(TmRas, "days");
    QTEST(NamePeriod, "name");
    QTEST(pMec, "mec");
    QTEST(pk_Nagr, "kNagr");
    QFETCH(double, temp);
    // A settings file sets both temperatures to the same value. They can part later, because
    // editing the field changes pT_sr alone, as yearAndPeriodChanges() checks.
    QCOMPARE(pT_sr, temp);
    QCOMPARE(pT_RES, temp);
    // No row has a kholi attribute, so this is the value used when the attribute is absent.
    QCOMPARE(pHoly, 0.8);
    QTEST(pr_Bal, "bal");
    QCOMPARE(w.ui->checkBalance->isChecked(), pr_Bal == 1);
    QVERIFY(w.m_pStatusLabel);
    QCOMPARE(w.m_pStatusLabel->text(), w.statusText());
    delete w.m_pAbout;
}

void TstMainWindow::yearAndPeriodChanges()
{
    TestEnv env;
    env.writeFile("taskparam.xml", settings("period=\"1\" year=\"2024\""));
    Lorva10 w;
    QCOMPARE(TmRas, 29);
    // The widget called Period holds the year, and MonthCombo holds the month. Changing the year
    // recomputes the day count at once: February goes from 29 days in 2024 to 28 in 2025.
    w.ui->Period->setValue(2025);
    QCOMPARE(TmRas, 28);
    QCOMPARE(pYear, QString("2025"));
    QCOMPARE(NamePeriod, QString("Февраль 2025 года"));
    // the status line names the period the calculations use, before any save
    QCOMPARE(w.m_pStatusLabel->text(), QString("Расчетный период: Февраль 2025 года. Модель сети не загружена из папки net"));
    w.ui->MonthCombo->setCurrentIndex(2);
    QCOMPARE(w.m_pStatusLabel->text(), QString("Расчетный период: Март 2025 года. Модель сети не загружена из папки net"));
    QCOMPARE(NamePeriod, QString("Март 2025 года"));
    // Index 12 is the entry after December and selects the whole year: 365 days for 2025 and month
    // number "13".
    w.ui->MonthCombo->setCurrentIndex(12);
    QCOMPARE(TmRas, 365);
    QCOMPARE(pMec, QString("13"));
    w.ui->kPn->setValue(1.25);
    QCOMPARE(pk_Nagr, 1.25);
    w.ui->TempMec->setValue(-7.5);
    QCOMPARE(pT_sr, -7.5);
    QCOMPARE(pT_RES, 20.0);  // only the settings file and level windows set it
    w.ui->checkIzol->setChecked(true);
    QCOMPARE(p_Iz, 1);
    QCOMPARE(w.m_pStatusLabel->text(), QString("Расчетный период: 2025 год. Модель сети не загружена из папки net"));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));  // no file written
    delete w.m_pAbout;
}

void TstMainWindow::saveAndReread()
{
    TestEnv env;
    // The values differ from the defaults wherever it matters, so a field that was skipped on
    // reading or writing would show up. Period 4 is May, and kholi 0.7 comes back in the
    // two-decimal form 0.70.
    env.writeFile("taskparam.xml",
                  settings("korPn=\"0.95\" period=\"4\" year=\"2026\" temp=\"18.26\" kholi=\"0.7\" "
                           "balance=\"1\" tranzit=\"0\" Izol=\"1\" Model=\"Сеть-1\""));
    {
        Lorva10 w;
        w.slot_SaveTools();
        delete w.m_pAbout;
    }
    // the temperature stored with two decimals is kept, not rounded
    const QString text = QString::fromUtf8(env.readFile("taskparam.xml"));
    QVERIFY2(text.contains("<Params korPn=\"0.95\" period=\"4\" year=\"2026\" temp=\"18.26\" "
                           "kholi=\"0.70\" balance=\"1\" tranzit=\"0\" Izol=\"1\" Model=\"Сеть-1\"/>"),
             qPrintable(text));
    // The first window has left its values in the globals. Clearing them makes sure that what is
    // compared next was read from the saved file.
    resetGlobals();
    Lorva10 w;
    QCOMPARE(NamePeriod, QString("Май 2026 года"));
    QCOMPARE(pr_Bal, 1);
    QCOMPARE(p_Iz, 1);
    QCOMPARE(w.m_ModelName, QString("Сеть-1"));
    QCOMPARE(w.m_pStatusLabel->text(), QString("Расчетный период: Май 2026 года. Модель сети: Сеть-1"));
    QCOMPARE(w.ui->TempMec->text(), QString("18.26"));
    QCOMPARE(pT_sr, 18.26);
    delete w.m_pAbout;
}

void TstMainWindow::settingsTakeTypedNumbers()
{
    // the settings typed in the program's locale: a point or a comma is the
    // decimal point; the year and a number with too many decimals are refused
    TestEnv env;
    env.writeFile("taskparam.xml", settings("korPn=\"1\" period=\"4\" year=\"2026\" temp=\"18.3\" "
                                            "kholi=\"0.70\""));
    // A default-constructed QLocale is a copy of the current default. It is kept so that the
    // process-wide default can be put back after the window is gone.
    const QLocale before;
    setRussianLocale();
    {
        Lorva10 w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The text is taken before anything is typed and compared later, so it shows how the
        // stored 18.3 appears in this locale: with a point.
        const QString shown = w.ui->TempMec->text();
        enterNumber(w.ui->TempMec, "-12,5");
        QCOMPARE(pT_sr, -12.5);
        enterNumber(w.ui->kHoliday, "0.75");
        QCOMPARE(pHoly, 0.75);
        enterNumber(w.ui->kPn, "1,25");
        QCOMPARE(pk_Nagr, 1.25);
        // Three decimals are one too many for this field. The entry is refused as a whole and not
        // rounded to 0.96, so the global keeps 1.25.
        enterNumber(w.ui->kPn, "0.955");
        QCOMPARE(pk_Nagr, 1.25);
        // A space between digit groups is accepted, so "2 027" is read as 2027. The fraction typed
        // next is refused, and the year stays.
        enterNumber(w.ui->Period, "2 027");
        QCOMPARE(w.ui->Period->value(), 2027);
        enterNumber(w.ui->Period, "2027.5");
        QCOMPARE(w.ui->Period->value(), 2027);
        QCOMPARE(shown, QString("18.3"));
        // Two refusals are expected, in the order of typing. The four accepted entries before and
        // between them must have raised none.
        QCOMPARE(refusals(env.ui),
                 (QStringList{"В числе «0.955» больше знаков после запятой, чем допускает поле (не "
                              "более 2 знаков).\nОставлено прежнее значение: 1.25.",
                              "«2027.5» — не целое число.\nОставлено прежнее значение: 2027."}));
        // The saved file has to carry the last accepted values, 1.25 and 2027, and nothing of the
        // refused entries.
        w.slot_SaveTools();
        delete w.m_pAbout;
    }
    QLocale::setDefault(before);
    const QString text = QString::fromUtf8(env.readFile("taskparam.xml"));
    QVERIFY2(text.contains("korPn=\"1.25\" period=\"4\" year=\"2027\" temp=\"-12.5\" "
                           "kholi=\"0.75\""),
             qPrintable(text));
}

void TstMainWindow::failedSaveIsReported()
{
    TestEnv env;
    env.writeFile("taskparam.xml", settings("period=\"2\""));
    Lorva10 w;
    // The bytes are taken after the window has started, so any later difference could come from
    // the save alone.
    const QByteArray before = env.readFile("taskparam.xml");
    {
        // The limit of 50 is far below the length of the settings text, so writing fails partway.
        // The inner block confines the limit to this one save.
        FileSizeLimit limit(50);
        w.slot_SaveTools();
    }
    // A failed save must leave the previous settings whole, byte for byte, and not a shortened
    // file.
    QCOMPARE(env.readFile("taskparam.xml"), before);
    QVERIFY(env.ui.has("notice", "Невозможно создать файл "));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    delete w.m_pAbout;
}

// A success shows the information icon, a problem the warning icon, a failed
// command the error icon: through the program's own commands and real boxes.
void TstMainWindow::noticesShowTheIconOfTheirKind()
{
    TestEnv env;
    env.writeFile("taskparam.xml", settings("period=\"2\""));
    Lorva10 w;
    delete w.m_pAbout;
    env.ui.clear();
    w.slot_SaveTools();
    QCOMPARE(env.ui.events.size(), 1);
    QCOMPARE(env.ui.events[0].text, QString("Данные сохранены"));
    QCOMPARE(env.ui.events[0].level, NoticeKind::Information);
    env.ui.clear();
    {
        FileSizeLimit limit(50);
        w.slot_SaveTools();
    }
    QVERIFY(env.ui.has("notice", "Невозможно создать файл "));
    QVERIFY(env.ui.events[0].level != NoticeKind::Information);

    // From here on the boxes are real. The handler lives on the stack, so the old one is
    // reinstalled before this function ends; otherwise the program would keep a pointer to a
    // destroyed object.
    GuiUiHandler gui;
    UiHandler *old = setUiHandler(&gui);
    const QList<std::pair<NoticeKind, QMessageBox::Icon>> kinds = {
        {NoticeKind::Information, QMessageBox::Information},
        {NoticeKind::Warning, QMessageBox::Warning},
        {NoticeKind::Error, QMessageBox::Critical}};
    for (const auto &k : kinds) {
        // NoIcon stands for "no box seen". If the timer finds no modal box the value stays, and
        // the comparison below fails.
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        // The timer has to be armed before the box is raised, because the call that shows it
        // returns only after it is closed. The zero-delay shot then runs inside the box's own
        // event loop, reads the icon and closes it.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box) {
                shown = box->icon();
                box->accept();
            }
        });
        if (k.first == NoticeKind::Information)
            ShowInfo("Информация", "Данные сохранены");
        else if (k.first == NoticeKind::Warning)
            ShowWarning("Предупреждение", "Отсутствует файл -x");
        else
            ShowError("Ошибка", "Невозможно создать файл x");
        QCOMPARE(shown, k.second);
    }
    setUiHandler(old);
}

void TstMainWindow::questionBoxDefaultsToNo()
{
    // Enter presses the default button and Escape the button with the No role. Both must end in
    // No, so that a hasty key press confirms nothing.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        QMessageBox *box = createQuestionBox("", "");
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->font().family(), QString("Arial"));
        QCOMPARE(box->font().pointSize(), 12);
        QVERIFY(box->font().bold());
        QVERIFY(box->button(QMessageBox::Yes) && box->button(QMessageBox::No));
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
        // open() returns at once, unlike exec(), so the key can be sent from the next line without
        // a timer.
        box->open();
        QTest::keyClick(box, Qt::Key(key));
        QCOMPARE(box->clickedButton(), box->button(QMessageBox::No));
        delete box;
    }
}

void TstMainWindow::boxesOpenAboveTopWindows()
{
    // the date-range window stays on top: a box it raises must not open under it
    TestEnv env;
    QWidget top(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    top.show();
    GuiUiHandler handler;
    UiHandler *previous = setUiHandler(&handler);
    QList<Qt::WindowFlags> seen;
    QStringList texts;
    // Arms one answer for one box and therefore has to be called again before each of the four
    // calls below. Each call blocks until its box is closed.
    auto answer = [&] {
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (box && box->isVisible()) {
                    seen << box->windowFlags();
                    texts << box->text();
                    // Rejecting the box ends its event loop and lets the blocked call return. The
                    // flags and text are noted first, while the box is still visible.
                    box->reject();
                }
            }
        });
    };
    answer();
    // This call alone names a window to belong to. The three after it pass none, yet their boxes
    // must stay on top as well.
    ShowError("Ошибка", "Дата окончания периода раньше даты начала", &top);
    answer();
    ShowInfo("Информация", "Данные сохранены");
    answer();
    MsgBox("Удалить?", "Удаление");
    answer();
    AskUnsaved("Данные изменены. Сохранить изменения?", "Сохранение");
    setUiHandler(previous);
    // Comparing the texts also proves that all four boxes appeared; with an empty list the loop
    // over the flags would pass without checking anything.
    QCOMPARE(texts, (QStringList{"Дата окончания периода раньше даты начала", "Данные сохранены",
                                 "Удалить?", "Данные изменены. Сохранить изменения?"}));
    for (Qt::WindowFlags flags : qAsConst(seen))
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
}

void TstMainWindow::hostileNamesShownAsTyped_data()
{
    QTest::addColumn<QString>("name");
    // A label in rich text mode would hide the tags and turn "&amp;" into "&". The name must
    // appear with every character as typed.
    QTest::newRow("markup") << QString("<b>Северные</b> &amp; <i>сети</i> <img src=x>");
    // U+202E reverses the display order of what follows until U+202C ends it, and U+200F is an
    // invisible right-to-left mark. All of them have to pass through storage, tree and boxes
    // unchanged.
    QTest::newRow("bidi controls") << QString::fromUtf8("ПЭС \u202Eexe.вба\u202C \u200Fюг");
    QTest::newRow("semicolons") << QString("ф;10-01;;А;");
    QTest::newRow("newlines") << QString("Север\nные\r\nсети");
    // This row is the one that brings box texts over 1200 characters, and so reaches the branch
    // for shortened texts.
    QTest::newRow("10000 characters") << QString(10000, QChar(0x042F));
}

void TstMainWindow::hostileNamesShownAsTyped()
{
    QFETCH(QString, name);
    TestEnv env;
    env.copyDemo();
    // a district of that name (districts can be copied)
    TableRows res = ReadShablonXML("res", attrRES, "RES");
    // Column 2 is the district's name, after the two code columns.
    res[0][2] = name;
    QVERIFY(saveShablonXML("res", attrRES, "RES", "net10_RES", res));
    // The name is read back, and later checks compare with this stored form, because XML may turn
    // line breaks inside an attribute into spaces.
    const QString stored = ReadShablonXML("res", attrRES, "RES").value(0).value(2);
    QVERIFY(!stored.isEmpty());
    Lorva10 w;
    delete w.m_pAbout;
    CTreeLorva10 *tree = w.m_pTree;
    // The inner index is the first enterprise and the outer one its first child, which is the
    // renamed district.
    tree->TreeView->setCurrentIndex(
        tree->itemModel()->index(0, 0, tree->itemModel()->index(0, 0)));
    QCOMPARE(tree->TreeView->currentIndex().data().toString(), stored);
    env.ui.clear();
    // One answer for each button: false lets the copy go ahead, and true, which means No, stops
    // the insertion. The order of the list has to match the order of the clicks.
    env.ui.answers = {false, true};
    tree->CopyButton->click();
    tree->InsertButton->click();  // answered No
    QCOMPARE(env.ui.texts("notice"), QStringList{stored + " скопирован"});
    QCOMPARE(env.ui.texts("ask").last(),
             "Вставить копию РЭС «" + stored + "» в ПЭС «"
                 + tree->itemModel()->index(0, 0).data().toString() + "»?");

    // every box shows its text as plain text, whole or (too long for the
    // screen) shortened with the whole text in its details
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // The recording handler kept just the texts, so each recorded event is built again as a real
    // box, through the same functions, to see how it would look.
    for (const auto &e : qAsConst(env.ui.events)) {
        std::unique_ptr<QMessageBox> box(
            e.kind == "ask" ? createQuestionBox(e.text, e.title)
                            : createMessageBox(QMessageBox::Warning, e.title, e.text,
                                               QMessageBox::Ok, nullptr));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // This is the object name Qt itself gives to the text label inside a QMessageBox. The
        // label is checked directly, because it is what the user sees.
        const auto *label = box->findChild<QLabel *>("qt_msgbox_label");
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Up to 1200 characters the label carries the whole text. A longer text keeps at least its
        // first 500 and last 100 characters in the label, and the whole of it goes into the
        // details.
        if (e.text.size() <= 1200) {
            QCOMPARE(label->text(), e.text);
            QVERIFY(box->detailedText().isEmpty());
        } else {
            QCOMPARE(box->detailedText(), e.text);
            QVERIFY(label->text().startsWith(e.text.left(500)));
            QVERIFY(label->text().endsWith(e.text.right(100)));
        }
        box->show();
        QVERIFY2(box->height() <= room.height() && box->width() <= room.width(),
                 qPrintable(QString("%1 x %2").arg(box->width()).arg(box->height())));
    }
}

namespace {
// What a box of the real seam showed: it lies on the screen, the title bar
// above it included, with both its text (scrolled to its end where it
// scrolls) and its buttons; then it is answered (Enter, or a click on the
// button answer names).
struct ShownBox {
    QString problem;   // empty: fits
    // True when the vertical bar had any range, that is, when the text was taller than its view.
    bool scrolls = false;
    // Stays false if no modal box was found. An empty problem alone cannot tell a box that fits
    // from one that never came up.
    bool shown = false;
};

// Call this just before the code that raises the box, since that code blocks. One call serves one
// box, and the ShownBox has to live until the box has been answered, because the timer keeps a
// plain pointer to it.
void answerWhenShown(ShownBox *seen, QMessageBox::StandardButton answer = QMessageBox::NoButton)
{
    QTimer::singleShot(0, [seen, answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen->shown = true;
        const QRect room = box->screen()->availableGeometry();
        // frameGeometry() includes the title bar and borders, while geometry() used for the
        // buttons below is the inner area alone.
        const QRect frame = box->frameGeometry();
        if (!room.contains(frame))
            seen->problem = QString("box %1,%2 %3 x %4 beyond %5 x %6")
                                .arg(frame.x()).arg(frame.y()).arg(frame.width())
                                .arg(frame.height()).arg(room.width()).arg(room.height());
        // A button has to be visible and lie inside both the screen and the box. Its rectangle is
        // converted to global coordinates first, to be comparable with the two others.
        for (QAbstractButton *b : box->buttons()) {
            const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
            if (!b->isVisible() || !room.contains(r) || !box->geometry().contains(r))
                seen->problem = "button " + b->text() + " out of reach";
        }
        // The text label must sit in a scroll area with this object name; a box without either is
        // reported as having no text.
        auto *label = box->findChild<QLabel *>("qt_msgbox_label");
        auto *scroll = box->findChild<QScrollArea *>("messageScroll");
        if (!label || !scroll) {
            seen->problem = "no text";
        } else {
            // the whole text can be brought into view
            QScrollBar *bar = scroll->verticalScrollBar();
            seen->scrolls = bar->maximum() > 0;
            // The bar is moved to its end before measuring, because the question is whether the
            // last line can be reached, not whether it shows at once.
            bar->setValue(bar->maximum());
            // The point is the label's lower edge as seen from the view. For example, a label 900
            // high in a view of 400 has a bar range of 500, and after scrolling its edge lies at
            // 900 - 500 = 400, just inside.
            const QPoint end = label->mapTo(scroll->viewport(), QPoint(0, label->height()));
            // A label wider than the view is accepted if the horizontal bar can make up the
            // difference.
            const int sideways = scroll->horizontalScrollBar()->maximum();
            if (end.y() > scroll->viewport()->height() + 1
                || label->width() > scroll->viewport()->width() + sideways)
                seen->problem = QString("box %7 x %8 scrollmin %9 x %10 scroll %11 x %12 text out of reach: end %1 view %2 x %3 label %4 x %5 max %6")
                                    .arg(end.y()).arg(scroll->viewport()->width())
                                    .arg(scroll->viewport()->height()).arg(label->width())
                                    .arg(label->height()).arg(bar->maximum()).arg(box->width()).arg(box->height()).arg(scroll->minimumWidth()).arg(scroll->minimumHeight()).arg(scroll->width()).arg(scroll->height());
        }
        // The box is answered even when a problem was noted. Without this its event loop would go
        // on and the test would hang instead of failing.
        if (answer == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Return);
        else
            QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
}
}  // namespace

void TstMainWindow::boxesFitTheScreen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scrolls");   // -1: as the screen's size says
    QStringList list, numbers;
    // Each line is long and there are 200 of them, so the joined text is far over 1200 characters
    // and is shown shortened.
    for (int i = 1; i <= 200; ++i)
        list << QString("трансформатор «ТП-%1» %1-%2: марка не задана").arg(i).arg(i + 1000);
    // The numbers are kept short on purpose: 792 digits and 299 line breaks, plus the 11
    // characters of the heading, make 1102. That is below 1200, so the text is not shortened and
    // has to scroll.
    for (int i = 1; i <= 300; ++i)
        numbers << QString::number(i);
    QTest::newRow("short question") << "ask" << "Удалить?" << 0;
    QTest::newRow("a question of 300 lines") << "ask" << "Сохранить?\n" + numbers.join('\n') << 1;
    QTest::newRow("a notice of 200 long lines (shortened)") << "notice" << list.join('\n') << -1;
    // A word without spaces offers no place to break a line, so a box that sized itself by its
    // longest word would be wider than the screen.
    QTest::newRow("one word of 5000 letters") << "notice" << QString(5000, QChar(0x042F)) << 0;
    // The sentence has 17 characters with its space, so 25 of them make 425: too long for one
    // line, but short enough to wrap without scrolling.
    QTest::newRow("a paragraph") << "unsaved" << QString("Данные изменены. ").repeated(25) << 0;
}

void TstMainWindow::boxesFitTheScreen()
{
    // every box of the real seam fits the screen: a text too tall for it
    // scrolls inside the box, its buttons in reach below it
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, scrolls);
    GuiUiHandler gui;
    UiHandler *old = setUiHandler(&gui);
    ShownBox seen;
    // Armed first, because each of the three calls below returns only once its box is closed.
    answerWhenShown(&seen);
    // MsgBox() returns true for No, so the check expects true after Enter. For the question about
    // unsaved data Enter has to mean Cancel.
    if (kind == "ask")
        QVERIFY(MsgBox(text, "Вопрос"));   // Enter: No
    else if (kind == "unsaved")
        QCOMPARE(AskUnsaved(text, "Сохранение"), UnsavedAnswer::Cancel);
    else
        ShowWarning("Предупреждение", text);
    setUiHandler(old);
    QVERIFY(seen.shown);
    QVERIFY2(seen.problem.isEmpty(), qPrintable(seen.problem));
    // A row with -1 leaves open whether the text scrolls; fitting the screen was required of it
    // all the same.
    if (scrolls >= 0)
        QCOMPARE(seen.scrolls, bool(scrolls));
}

void TstMainWindow::brandQuestionFitsTheScreen()
{
    // 12 transformers added at a node without a brand: the editor's question
    // names each; the box fits the screen, Enter answers No (nothing is
    // saved) and "Да" is in reach and saves
    TestEnv env;
    env.copyDemo();
    // The editor function is given just a parent, so the feeder to open is chosen through these
    // globals, which have to be set before it is called.
    NPES = NRES = NZP = NFID = "1";
    UNOM = 10;
    std::unique_ptr<CGraph_DMS> editor(qobject_cast<CGraph_DMS *>(createFeederSchemeEditor(nullptr)));
    QVERIFY(editor);
    editor->show();
    BusItem *node = nullptr;
    // Takes the first object that really is a BusItem: the cast gives null for other kinds, and
    // the loop then tries the next one.
    for (const SORTED_OBJECT_INF *o : editor->m_pScene->m_Objects)
        if (!node)
            node = qgraphicsitem_cast<BusItem *>(o->item);
    QVERIFY(node);
    for (int i = 0; i < 12; ++i) {
        // The menu is opened anew for each transformer, so that its button acts on this node, in
        // the way a user would repeat the command.
        editor->slot_NodeMenu(QPointF(100, 100), node->m_NodeKey, node);
        editor->m_pNodeMenu->AddTpButton->click();
    }
    // Counted on disk before the save. The 12 additions exist in the editor alone so far, so both
    // later counts can be compared with this number.
    const int rows = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID").size();
    GuiUiHandler gui;
    UiHandler *old = setUiHandler(&gui);
    ShownBox no, yes;
    answerWhenShown(&no);
    editor->SaveXmLButton->click();
    QCOMPARE(ReadShablonXML("uch_fid", attrUchFid, "UCH_FID").size(), rows);
    answerWhenShown(&yes, QMessageBox::Yes);
    // Saving after Yes raises a second box within the same click. The one-shot answer is used up
    // by the question, so a repeating timer waits for this second box and recognises it by its
    // text, leaving the question alone.
    QTimer saved;   // "Данные сохранены" once answered
    QObject::connect(&saved, &QTimer::timeout, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->text() == "Данные сохранены")
            box->accept();
    });
    saved.start(20);
    editor->SaveXmLButton->click();
    saved.stop();
    setUiHandler(old);
    // The file grows by one row for each added transformer, once Yes was given.
    QCOMPARE(ReadShablonXML("uch_fid", attrUchFid, "UCH_FID").size(), rows + 12);
    for (const ShownBox *seen : {&no, &yes}) {
        QVERIFY(seen->shown);
        QVERIFY2(seen->problem.isEmpty(), qPrintable(seen->problem));
    }
    // The editor is destroyed when this function ends, and the mark is cleared so that the drawing
    // does not count as unsaved then.
    editor->m_pScene->m_Changed = false;
}

void TstMainWindow::sectionDialogsKeepRefusedValues_data()
{
    QTest::addColumn<bool>("line04");
    QTest::addColumn<bool>("enter");   // the length taken by Enter, else by OK
    // The four rows combine the two editors with the two ways of confirming, since Enter in the
    // field and a click on OK take different paths to the refusal.
    QTest::newRow("feeder, Enter") << false << true;
    QTest::newRow("feeder, OK") << false << false;
    QTest::newRow("0.4 kV line, Enter") << true << true;
    QTest::newRow("0.4 kV line, OK") << true << false;
}

void TstMainWindow::sectionDialogsKeepRefusedValues()
{
    // a length the field refuses ("1.2.3"), with the real boxes: the refusal
    // comes first and alone, the dialog stays open with what was typed
    // elsewhere in it; a length it takes then goes in by OK
    QFETCH(bool, line04);
    QFETCH(bool, enter);
    TestEnv env;
    env.copyDemo();
    NPES = NRES = NZP = NFID = NLIN = "1";
    UNOM = 10;
    pNameRas = QStringList{"РЭС", "ПС", "Ф-1"};
    // The two editors are handled through their common base class, so the steps below are the same
    // for both. A failed cast would give null, which the next check catches.
    std::unique_ptr<SchemeEditorWindow> editor(qobject_cast<SchemeEditorWindow *>(
        line04 ? createLine04SchemeEditor(nullptr, {"1", "1", "1", "1", "1"}, 10, pNameRas)
               : createFeederSchemeEditor(nullptr)));
    QVERIFY(editor);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    SchemeScene *s = editor->scene();
    VLKL_Item *line = nullptr;
    // Takes the first section that has a row in the table. rowOfKey() gives a negative number for
    // a key without one, and such a section would have nothing to compare.
    for (const SORTED_OBJECT_INF *o : s->m_Objects)
        if (!line && o->kind == SchemeKind::Section && s->rowOfKey(o->key) >= 0)
            line = qgraphicsitem_cast<VLKL_Item *>(o->item);
    QVERIFY(line);
    const int row = s->rowOfKey(line->m_SectionKey);
    // A copy, not a reference: it must keep the old values while the dialog changes the row.
    const QStringList stored = s->m_Rows[row];
    const int colDl = s->table().shape.attrs.indexOf("dl");
    // The menu call selects the section, and the command after it opens the parameter dialog for
    // it, so the order matters.
    editor->slot_BranchMenu(QPointF(300, 300), line->m_SectionKey, line);
    editor->slot_BranchExec(2);
    // The dialog is a popup, so it is looked up as the active popup and not as a modal widget.
    auto *d = qobject_cast<ParamDialog *>(QApplication::activePopupWidget());
    QVERIFY(d && d->isVisible());
    auto *name = d->findChild<QLineEdit *>("KommEdit");
    auto *length = d->findChild<QAbstractSpinBox *>("DlinaSpin");
    QVERIFY(name && length);
    // the boxes as they come, each answered (the question: "Отмена")
    GuiUiHandler gui;
    UiHandler *old = setUiHandler(&gui);
    QStringList boxes;
    QTimer answer;
    // Repeats instead of firing once, because the number of boxes is itself under test. Each title
    // is recorded, and a box with a Cancel button is cancelled, so an unexpected question would
    // appear in the list and change nothing.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        boxes << box->windowTitle();
        if (QAbstractButton *cancel = box->button(QMessageBox::Cancel))
            cancel->click();
        else
            box->accept();
    });
    answer.start(20);
    // The name is typed first, so the dialog holds a valid edit that the refusal of the length
    // could wrongly throw away.
    name->setFocus();
    QTest::keyClicks(name, " (2)");
    length->setFocus();
    length->findChild<QLineEdit *>()->selectAll();
    QTest::keyClicks(length, "1.2.3");
    if (enter)
        QTest::keyClick(length, Qt::Key_Return);
    else
        QTest::mouseClick(d->findChild<QPushButton *>("OKButton"), Qt::LeftButton);
    // Waits up to 50 times 20 ms, one second in all, and stops as soon as a box was recorded.
    for (int i = 0; i < 50 && boxes.isEmpty(); ++i)
        QTest::qWait(20);
    // A further pause gives a second box time to appear; without it the check that the refusal
    // came alone could pass too early.
    QTest::qWait(100);
    // the refusal alone, the dialog open, as typed but the length
    QCOMPARE(boxes, QStringList{"Ввод числа"});
    QVERIFY(d->isVisible());
    QCOMPARE(name->text(), stored.value(s->table().colName) + " (2)");
    // Nothing may reach the scene's row while the dialog is open, not even the name that was typed
    // correctly.
    QCOMPARE(s->m_Rows[row], stored);
    // a length it takes: in by OK, the dialog gone
    length->setFocus();
    length->findChild<QLineEdit *>()->selectAll();
    // The feeder length is typed with a comma and stored as "2.500", with a point and three
    // decimals. The 0.4 kV line stores the whole number "25" as it is.
    QTest::keyClicks(length, line04 ? "25" : "2,5");
    QTest::mouseClick(d->findChild<QPushButton *>("OKButton"), Qt::LeftButton);
    QTest::qWait(100);
    answer.stop();
    setUiHandler(old);
    // The list has not grown, so the accepted length raised no box.
    QCOMPARE(boxes, QStringList{"Ввод числа"});
    QVERIFY(!d->isVisible());
    QCOMPARE(s->m_Rows[row].value(colDl), QString(line04 ? "25" : "2.500"));
    QCOMPARE(s->m_Rows[row].value(s->table().colName), stored.value(s->table().colName) + " (2)");
    s->m_Changed = false;
}

void TstMainWindow::treeTakesTheRoomAndTipsLongNames()
{
    TestEnv env;
    env.copyDemo();
    const QString longName = "ПС 110/35/10 кВ <b>Заречная</b>, СШ 10 кВ, секция 2, "
                             "ячейка 14, фидер к лесозаводу &amp; поселку Приозерный";
    TableRows pes = ReadShablonXML("pes", attrPES, "PES");
    pes[0][1] = longName;
    QVERIFY(saveShablonXML("pes", attrPES, "PES", "net10_PES", pes));
    Lorva10 w;
    delete w.m_pAbout;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // the offscreen screen is smaller than the layout needs: from that size on
    w.resize(w.size().expandedTo(w.minimumSizeHint()));
    // Layouts are applied through events, so the widths below are valid only after these have been
    // processed.
    QApplication::processEvents();
    CTreeLorva10 *tree = w.m_pTree;
    const int treeWidth = tree->width();
    const int boxWidth = w.ui->tabMain1->width();
    QCOMPARE(tree->parentWidget(), w.centralWidget());
    // a larger window gives its room to the tree; the tool box keeps its width
    w.resize(w.width() + 300, w.height() + 100);
    QApplication::processEvents();
    // The whole gain of 300 goes to the tree, which is why the tool box keeps its width in the
    // next check.
    QCOMPARE(tree->width(), treeWidth + 300);
    QCOMPARE(w.ui->tabMain1->width(), boxWidth);
    QVERIFY(tree->height() > w.ui->tabMain1->height() - 40);
    QVERIFY(tree->TreeView->width() >= treeWidth + 290);

    // a name the tree cuts has its whole text as a tooltip; a short one none
    w.resize(w.width() - 300, w.height() - 100);
    QApplication::processEvents();
    QTreeView *view = tree->TreeView;
    const QModelIndex longIndex = tree->itemModel()->index(0, 0);
    QCOMPARE(longIndex.data().toString(), longName);
    // A precondition for the tooltip: if a larger screen or a smaller font let the whole name fit,
    // the check after it would mean nothing.
    QVERIFY(view->fontMetrics().horizontalAdvance(longName) > view->viewport()->width());
    // Returns the tooltip for an entry as plain text, or an empty string when none appears. It
    // sends the view the event that a resting mouse would cause.
    auto tipAt = [view](const QModelIndex &index) {
        QToolTip::hideText();
        // A tooltip does not vanish at once after hideText(). The loop waits up to 40 times 50 ms,
        // two seconds, so that an old tip is not taken for the new one.
        for (int i = 0; i < 40 && QToolTip::isVisible(); ++i)
            QTest::qWait(50);
        const QPoint at = view->visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);
        if (!QToolTip::isVisible())
            return QString();
        // The tooltip text is HTML. Rendering it back to plain text shows what the user reads, so
        // a name with "<b>" and "&amp;" can be compared with the original.
        QTextDocument shown;  // as the tooltip renders it
        shown.setHtml(QToolTip::text());
        return shown.toPlainText();
    };
    QCOMPARE(tipAt(longIndex), longName);
    // The child has no visible rectangle until its parent is expanded, and the event needs a
    // position over it.
    view->expand(longIndex);
    const QModelIndex shortIndex = tree->itemModel()->index(0, 0, longIndex);
    QVERIFY(shortIndex.isValid());
    // The 60 pixels allow for the indentation and the branch mark in front of the name, so that
    // this entry certainly fits.
    QVERIFY(view->fontMetrics().horizontalAdvance(shortIndex.data().toString()) + 60
            < view->viewport()->width());
    QCOMPARE(tipAt(shortIndex), QString());
}

void TstMainWindow::calendarIsRussian()
{
    const QLocale before;
    setRussianLocale();
    // Created after the locale was changed, because a widget takes over the default locale when it
    // is constructed.
    CDlgZPtime dlg("ЦП", nullptr);
    const QCalendarWidget *calendar = dlg.dateTop->calendarWidget();
    QVERIFY(calendar);
    QCOMPARE(calendar->locale().language(), QLocale::Russian);
    QCOMPARE(calendar->locale().standaloneMonthName(1), QString("январь"));
    // QLocale counts days from Monday as 1 and months from January as 1.
    QCOMPARE(calendar->locale().dayName(1, QLocale::ShortFormat), QString("пн"));
    QLocale::setDefault(before);
}

void TstMainWindow::qtDialogsInRussian()
{
    // The translators are installed for the whole application, and a widget takes its texts when
    // it is built. That is why the boxes are created after this call.
    QVERIFY(loadQtTranslations());
    std::unique_ptr<QMessageBox> box(createQuestionBox("Удалить?", "Удаление"));
    QCOMPARE(box->button(QMessageBox::Yes)->text(), QString("&Да"));
    QCOMPARE(box->button(QMessageBox::No)->text(), QString("&Нет"));
    QMessageBox notice(QMessageBox::Warning, "Информация", "Данные сохранены",
                       QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(notice.button(QMessageBox::Cancel)->text(), QString("Отмена"));
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintPreviewDialog preview(&printer);
    QCOMPARE(preview.windowTitle(), QCoreApplication::translate("QPrintPreviewDialog", "Print Preview"));
    // translate() returns the English source text when no translation is found, so the comparison
    // above would pass even without one. This line rules that out.
    QVERIFY(preview.windowTitle() != "Print Preview");
    // numbers keep the decimal point
    QCOMPARE(QLocale().toString(1.5), QString("1.5"));
    // The translators belong to the application and would outlast this test, so they are removed
    // and deleted to leave Qt's texts for the later tests unchanged.
    for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

void TstMainWindow::referenceBooksOpenOnce()
{
    TestEnv env;
    env.copyDemo();
    Lorva10 w;
    // Each reference book can be opened from a menu action and from a button. Both have to lead to
    // the same window, so the second request must not create another.
    w.ui->Info_Line->trigger();
    CDlgKatLin *first = w.m_pKatLin;
    QVERIFY(first && first->isVisible());
    w.ui->KatLin_Show->click();
    QCOMPARE(w.m_pKatLin, first);
    QCOMPARE(w.findChildren<CDlgKatLin *>().size(), 1);
    first->close();
    // The closed window is deleted through a posted event. No event loop runs between these lines,
    // so the event is delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.m_pKatLin == nullptr);
    w.ui->KatLin_Show->click();
    QVERIFY(w.m_pKatLin && w.m_pKatLin->isVisible());

    w.ui->Info_Trans->trigger();
    w.ui->KatTR_Show->click();
    QCOMPARE(w.findChildren<CDlgKatTR *>().size(), 1);
    w.ui->Edit_Load->trigger();
    w.ui->Grafik_Show->click();
    QCOMPARE(w.findChildren<CGrafik *>().size(), 1);
    QVERIFY(!w.ui->mainToolBar->actions().contains(w.ui->GuidChartLoad));
    delete w.m_pAbout;
}

// Closing the main window closes the model's windows first: an unsaved edit
// is asked about, and "Отмена" keeps both windows open.
void TstMainWindow::closingAsksForUnsavedWindows()
{
    TestEnv env;
    env.copyDemo();
    // The bytes on disk before the edit, to show that a cancelled close wrote nothing.
    const QByteArray stored = env.readFile("kat_lin.xml");
    Lorva10 w;
    w.show();
    w.ui->KatLin_Show->click();
    CDlgKatLin *book = w.m_pKatLin;
    QVERIFY(book && book->isVisible());
    QTableWidgetItem *cell = book->table()->item(0, 0);
    QVERIFY(cell);
    const QString name = cell->text();
    // Changing the item's text is enough to make the book count as edited; no cell editor has to
    // be opened.
    cell->setText(name + " изм");

    // Cancel makes close() return false, because the main window refuses its close event. The book
    // is asked once and stays open with its edit.
    env.ui.unsavedAnswers = {UnsavedAnswer::Cancel};
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QVERIFY(book->isVisible());
    QCOMPARE(env.ui.count("unsaved"), 1);
    QCOMPARE(env.readFile("kat_lin.xml"), stored);

    // Save writes the book and then lets both windows close. The changed name has to be found in
    // the file afterwards.
    env.ui.unsavedAnswers = {UnsavedAnswer::Save};
    QVERIFY(w.close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w.m_pKatLin);
    QVERIFY(env.readFile("kat_lin.xml").contains((name + " изм").toUtf8()));

    // nothing unsaved: no question
    env.ui.clear();
    // Closing only hid the main window, so the same object can be shown again and the book opened
    // afresh.
    w.show();
    w.ui->KatLin_Show->click();
    QVERIFY(w.close());
    QCOMPARE(env.ui.count("unsaved"), 0);
    delete w.m_pAbout;
}

// The scheme editors have no parent, yet close with the main window, asking
// about an unsaved drawing.
void TstMainWindow::closingAsksForUnsavedSchemeEditor()
{
    TestEnv env;
    env.copyDemo();
    Lorva10 w;
    w.show();
    NPES = NRES = NZP = NFID = "1";
    UNOM = 10;
    // The editor deletes itself after closing. QPointer turns null then, so the check at the end
    // does not touch a destroyed object.
    QPointer<CGraph_DMS> editor = qobject_cast<CGraph_DMS *>(createFeederSchemeEditor(nullptr));
    QVERIFY(editor);
    editor->show();
    // Moving the nodes by 10 is an edit of the drawing alone and marks it as unsaved.
    for (const SORTED_OBJECT_INF *o : editor->m_pScene->m_Objects)
        if (auto *node = qgraphicsitem_cast<BusItem *>(o->item))
            node->moveBy(10, 0);
    env.ui.clear();
    env.ui.unsavedAnswers = {UnsavedAnswer::Cancel};
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(env.ui.count("unsaved"), 1);
    // Discard closes both windows without writing, so the scheme file, which did not exist before,
    // must still be absent.
    env.ui.unsavedAnswers = {UnsavedAnswer::Discard};
    QVERIFY(w.close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
    QVERIFY(!QFile::exists(env.path("sxemafid.xml")));
    delete w.m_pAbout;
}

void TstMainWindow::levelWindowsOpenBesideTheTree()
{
    // a window opened from the tree leaves the tool bar and the tree free,
    // and lies on the screen (the main window's own size is checked against
    // 1366 x 768 by the form check: the offscreen screen is smaller)
    TestEnv env;
    env.copyDemo();
    Lorva10 w;
    delete w.m_pAbout;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    CTreeLorva10 *tree = w.m_pTree;
    QStandardItemModel *model = tree->itemModel();
    // the enterprise window (narrow enough for the offscreen screen)
    tree->TreeView->setCurrentIndex(model->index(0, 0));
    tree->VxodButton->click();
    QWidget *enterprise = tree->levelWindow(0);
    QVERIFY(enterprise);
    // The frame is estimated by adding 8 to the width and 40 to the height, as room for borders
    // and a title bar.
    const QRect frame(enterprise->pos(), enterprise->size() + QSize(8, 40));
    QVERIFY(room.contains(frame));
    const QWidget *bar = w.findChild<QToolBar *>("mainToolBar");
    QVERIFY(bar);
    // Both edges are converted to screen coordinates, because the opened window is a separate
    // top-level window whose position is given in them.
    const int barBottom = bar->mapToGlobal(QPoint(0, bar->height())).y();
    const int treeRight = tree->mapToGlobal(QPoint(tree->width(), 0)).x();
    // The window has to start below the tool bar and to the right of the tree. On failure all four
    // numbers are printed.
    QVERIFY2(frame.top() >= barBottom && frame.left() >= treeRight,
             qPrintable(QString("%1,%2 bar %3 tree %4")
                            .arg(frame.left()).arg(frame.top()).arg(barBottom).arg(treeRight)));
    enterprise->close();
}

void TstMainWindow::enterOpensLevelWindows()
{
    TestEnv env;
    env.copyDemo();
    Lorva10 w;
    QTreeView *view = w.m_pTree->findChild<QTreeView *>();
    QPushButton *enter = nullptr;
    // The button is found by its caption, as a user would find it.
    for (QPushButton *b : w.m_pTree->findChildren<QPushButton *>())
        if (b->text() == "Вход")
            enter = b;
    QVERIFY(view && enter);
    QStandardItemModel *model = w.m_pTree->itemModel();
    const QModelIndex pes = model->index(0, 0);
    view->setCurrentIndex(pes);
    QVERIFY(enter->isEnabled());
    enter->click();
    QVERIFY(w.m_pTree->levelWindow(0));
    QVERIFY(!view->isEnabled());  // the tree waits while the enterprise window is open
    w.m_pTree->levelWindow(0)->close();
    // Until this deferred deletion has run the closed window still exists, and the tree would not
    // yet be free for the next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w.m_pTree->levelWindow(0));
    QVERIFY(view->isEnabled());

    view->expand(pes);
    // Each level is reached through the current entry, so the selection has to be made before the
    // button is clicked. The window is then looked up by its level: 1 for the district, 2 for the
    // supply centre, 3 for the feeder.
    view->setCurrentIndex(model->index(0, 0, pes));
    QCOMPARE(w.m_pTree->currentLevel(), 1);
    enter->click();
    QWidget *district = w.m_pTree->levelWindow(1);
    QVERIFY(district);
    // Entering the district puts its code into the global that the windows below it use.
    QCOMPARE(NRES, QString("1"));
    QPushButton *entry = district->findChild<QPushButton *>("VvodRES");
    QVERIFY(entry && entry->isEnabled());
    entry->click();
    QVERIFY(district->findChild<CDlgVvodRES *>());
    // The district window is closed and deleted before the next level is opened, so that the tree
    // can be used again.
    district->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // supply centre and feeder
    const QModelIndex res = model->index(0, 0, pes);
    view->expand(res);
    const QModelIndex zp = model->index(0, 0, res);
    view->setCurrentIndex(zp);
    QCOMPARE(w.m_pTree->currentLevel(), 2);
    enter->click();
    QVERIFY(qobject_cast<CDlgZP *>(w.m_pTree->levelWindow(2)));
    view->expand(zp);
    view->setCurrentIndex(model->index(0, 0, zp));
    QCOMPARE(w.m_pTree->currentLevel(), 3);
    enter->click();
    QWidget *feeder = w.m_pTree->levelWindow(3);
    QVERIFY(qobject_cast<CDlgFID *>(feeder));
    // Both tables are opened from the same feeder window and become its children, which is how
    // they are found below.
    for (const char *button : {"InfoUchFid", "InfoLin04"}) {
        QPushButton *b = feeder->findChild<QPushButton *>(button);
        QVERIFY(b && b->isEnabled());
        b->click();
    }
    QVERIFY(feeder->findChild<CDlgTblUchFID *>());
    QVERIFY(feeder->findChild<CDlgTblFid04 *>());
    // the regime display: the demo has no stored schemes yet, so it says so
    QPushButton *regime = feeder->findChild<QPushButton *>("SxemaFid");
    QVERIFY(regime && regime->isEnabled());
    // Earlier notices are dropped, so that the count after the click belongs to this command.
    env.ui.clear();
    regime->click();
    QVERIFY(env.ui.count("notice") >= 1);
    delete w.m_pAbout;
}

// Provides main() with a QApplication and runs the slots. The .moc file has to be included after
// it, because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
