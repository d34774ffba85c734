#include "BusItem.h"
#include "CDlgFID.h"
#include "CDlgKatLin.h"
#include "CDlgTblFid04.h"
#include "CDlgTblUchFID.h"
#include "CDlgVvodRES.h"
#include "CDlgZP.h"
#include "CGraph_DMS.h"
#include "CDlgKatTR.h"
#include "CGrafik.h"
#include "CTreeLorva10.h"
#include "GuiUiHandler.h"
#include "Lorva10.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "ui_Lorva10.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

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
    void failedSaveIsReported();
    void questionBoxDefaultsToNo();
    void qtDialogsInRussian();
    void referenceBooksOpenOnce();
    void closingAsksForUnsavedWindows();
    void closingAsksForUnsavedSchemeEditor();
    void enterOpensLevelWindows();
};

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
        for (const char *dir : {"net", "html", "arxives"})
            QVERIFY(QDir(env.path(dir)).exists());
        // the settings file, then the four object tables the tree reads
        QCOMPARE(env.ui.count("notice"), 5);
        QCOMPARE(env.ui.events[0].title, QString("Внимание!"));
        QCOMPARE(env.ui.events[0].text, "В рабочей директории нет файла " + env.path("taskparam.xml"));
        for (const char *table : {"pes", "res", "zentr", "fider"})
            QVERIFY(env.ui.has("notice", "Отсутствует файл -" + env.path(table) + ".xml"));
        QVERIFY(w.m_pTree && !w.m_pTree->isHidden());
        QCOMPARE(Lorva_PATH, env.path() + "/");
        QCOMPARE(TmRas, 31);
        QCOMPARE(NamePeriod, QString("Январь 2023 года"));
        QCOMPARE(pMec, QString("1"));
        QCOMPARE(pYear, QString("2023"));
        QCOMPARE(pk_Nagr, 1.0);
        QCOMPARE(pT_sr, 20.0);
        QCOMPARE(pT_RES, 0.0);
        QCOMPARE(pHoly, 0.0);
        QCOMPARE(pr_Bal + p_tranz + p_Iz, 0);
        QVERIFY(w.m_pStatusLabel == nullptr);
        QCOMPARE(OS, QString("UNIX"));
        QCOMPARE(w.windowTitle(), QString("Программа ЛОРВА-10 (Версия V1.05.25)"));
        QCOMPARE(w.m_pAbout->findChild<QLineEdit *>("LineInfo")->text(), w.windowTitle());
        QVERIFY(!w.m_pAbout->isVisible());

        env.ui.clear();
        w.slot_SaveTools();
        QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});
        QVERIFY(w.m_pStatusLabel);
        QCOMPARE(w.m_pStatusLabel->text(), QString("Расчетный период: Январь 2023 год. Модель сети  "));
        delete w.m_pAbout;
    }
    const QString text = QString::fromUtf8(env.readFile("taskparam.xml"));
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
    for (QPushButton *b : {tree->AddLow, tree->DelButton, tree->CopyButton, tree->SortButton,
                           tree->VxodButton, tree->InsertButton, tree->ChangeButton})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));

    // answered No: nothing is created
    env.ui.clear();
    tree->AddButton->click();
    QCOMPARE(env.ui.texts("ask"), QStringList{"Добавить ПЭС ?"});
    QVERIFY(!QFile::exists(env.path("pes.xml")));

    env.ui.clear();
    env.ui.answers = {false};
    tree->AddButton->click();
    QCOMPARE(env.ui.events.first().title, QString("Добавление"));
    QCOMPARE(UROV, 0);
    QCOMPARE(ReadShablonXML("pes", attrPES, "PES"), (TableRows{{"1", "Новый ПЭС"}}));
    QCOMPARE(tree->itemModel()->rowCount(), 1);
    QCOMPARE(tree->currentLevel(), 0);
    QCOMPARE(tree->TreeView->currentIndex().data().toString(), QString("Новый ПЭС"));
    QVERIFY(tree->AddLow->isEnabled() && tree->VxodButton->isEnabled());

    // the lower levels follow from it
    env.ui.answers = {false};
    tree->AddLow->click();
    QCOMPARE(env.ui.texts("ask").last(), QString("Добавить РЭС ?"));
    QCOMPARE(ReadShablonXML("res", attrRES, "RES"),
             (TableRows{{"1", "1", "Новый РЭС", "", "", ""}}));
    QCOMPARE(tree->currentLevel(), 1);
    QCOMPARE(tree->currentCode(), QString("1,1"));
}

void TstMainWindow::settingsFile_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mec");
    QTest::addColumn<double>("kNagr");
    QTest::addColumn<double>("temp");
    QTest::addColumn<int>("bal");

    QTest::newRow("feb leap") << "period=\"1\" year=\"2024\"" << 29 << "Февраль 2024 года" << "2" << 1.0 << 20.0 << 0;
    QTest::newRow("feb plain") << "period=\"1\" year=\"2023\"" << 28 << "Февраль 2023 года" << "2" << 1.0 << 20.0 << 0;
    QTest::newRow("feb 2020") << "period=\"1\" year=\"2020\"" << 29 << "Февраль 2020 года" << "2" << 1.0 << 20.0 << 0;
    QTest::newRow("year") << "period=\"12\" year=\"2023\"" << 365 << "Год 2023 года" << "13" << 1.0 << 20.0 << 0;
    QTest::newRow("leap year") << "period=\"12\" year=\"2048\"" << 366 << "Год 2048 года" << "13" << 1.0 << 20.0 << 0;
    QTest::newRow("defaults") << "period=\"0\" year=\"2023\"" << 31 << "Январь 2023 года" << "1" << 1.0 << 20.0 << 0;
    QTest::newRow("period too big") << "period=\"99\" year=\"2025\"" << 365 << "Год 2025 года" << "13" << 1.0 << 20.0 << 0;
    QTest::newRow("period negative") << "period=\"-4\" year=\"2025\"" << 31 << "Январь 2025 года" << "1" << 1.0 << 20.0 << 0;
    QTest::newRow("period not a number") << "period=\"x\" year=\"2025\"" << 31 << "Январь 2025 года" << "1" << 1.0 << 20.0 << 0;
    QTest::newRow("year below range") << "period=\"1\" year=\"1999\"" << 29 << "Февраль 2020 года" << "2" << 1.0 << 20.0 << 0;
    QTest::newRow("korPn clamped") << "korPn=\"3\" period=\"3\"" << 30 << "Апрель 2023 года" << "4" << 2.0 << 20.0 << 0;
    QTest::newRow("temp rounded") << "temp=\"18.26\"" << 31 << "Январь 2023 года" << "1" << 1.0 << 18.3 << 0;
    QTest::newRow("balance 2") << "balance=\"2\"" << 31 << "Январь 2023 года" << "1" << 1.0 << 20.0 << 1;
    QTest::newRow("later Params wins") << "period=\"5\"/><Params period=\"6\"" << 31 << "Июль 2023 года" << "7" << 1.0 << 20.0 << 0;
}

void TstMainWindow::settingsFile()
{
    QFETCH(QString, params);
    TestEnv env;
    env.writeFile("taskparam.xml", settings(params));
    Lorva10 w;
    QCOMPARE(env.ui.count("notice"), 4);  // no object tables here
    QTEST(TmRas, "days");
    QTEST(NamePeriod, "name");
    QTEST(pMec, "mec");
    QTEST(pk_Nagr, "kNagr");
    QFETCH(double, temp);
    QCOMPARE(pT_sr, temp);
    QCOMPARE(pT_RES, temp);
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
    w.ui->Period->setValue(2025);
    QCOMPARE(TmRas, 28);
    QCOMPARE(pYear, QString("2025"));
    QCOMPARE(NamePeriod, QString("Февраль 2025 года"));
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
    // the status line follows saves, not control changes
    QCOMPARE(w.m_pStatusLabel->text(), QString("Расчетный период: Февраль 2024 год. Модель сети  "));
    delete w.m_pAbout;
}

void TstMainWindow::saveAndReread()
{
    TestEnv env;
    env.writeFile("taskparam.xml",
                  settings("korPn=\"0.95\" period=\"4\" year=\"2026\" temp=\"18.26\" kholi=\"0.7\" "
                           "balance=\"1\" tranzit=\"0\" Izol=\"1\" Model=\"Сеть-1\""));
    {
        Lorva10 w;
        w.slot_SaveTools();
        delete w.m_pAbout;
    }
    const QString text = QString::fromUtf8(env.readFile("taskparam.xml"));
    QVERIFY2(text.contains("<Params korPn=\"0.95\" period=\"4\" year=\"2026\" temp=\"18.3\" "
                           "kholi=\"0.70\" balance=\"1\" tranzit=\"0\" Izol=\"1\" Model=\"Сеть-1\"/>"),
             qPrintable(text));
    resetGlobals();
    Lorva10 w;
    QCOMPARE(NamePeriod, QString("Май 2026 года"));
    QCOMPARE(pr_Bal, 1);
    QCOMPARE(p_Iz, 1);
    QCOMPARE(w.m_ModelName, QString("Сеть-1"));
    QCOMPARE(w.m_pStatusLabel->text(), QString("Расчетный период: Май 2026 год. Модель сети  Сеть-1"));
    delete w.m_pAbout;
}

void TstMainWindow::failedSaveIsReported()
{
    TestEnv env;
    env.writeFile("taskparam.xml", settings("period=\"2\""));
    Lorva10 w;
    const QByteArray before = env.readFile("taskparam.xml");
    {
        FileSizeLimit limit(50);
        w.slot_SaveTools();
    }
    QCOMPARE(env.readFile("taskparam.xml"), before);
    QVERIFY(env.ui.has("notice", "Невозможно создать файл -"));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    delete w.m_pAbout;
}

void TstMainWindow::questionBoxDefaultsToNo()
{
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        QMessageBox *box = createQuestionBox("", "");
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->font().family(), QString("Arial"));
        QCOMPARE(box->font().pointSize(), 12);
        QVERIFY(box->font().bold());
        QVERIFY(box->button(QMessageBox::Yes) && box->button(QMessageBox::No));
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
        box->open();
        QTest::keyClick(box, Qt::Key(key));
        QCOMPARE(box->clickedButton(), box->button(QMessageBox::No));
        delete box;
    }
}

void TstMainWindow::qtDialogsInRussian()
{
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
    QVERIFY(preview.windowTitle() != "Print Preview");
    // numbers keep the decimal point
    QCOMPARE(QLocale().toString(1.5), QString("1.5"));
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
    w.ui->Info_Line->trigger();
    CDlgKatLin *first = w.m_pKatLin;
    QVERIFY(first && first->isVisible());
    w.ui->KatLin_Show->click();
    QCOMPARE(w.m_pKatLin, first);
    QCOMPARE(w.findChildren<CDlgKatLin *>().size(), 1);
    first->close();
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
    const QByteArray stored = env.readFile("kat_lin.xml");
    Lorva10 w;
    w.show();
    w.ui->KatLin_Show->click();
    CDlgKatLin *book = w.m_pKatLin;
    QVERIFY(book && book->isVisible());
    QTableWidgetItem *cell = book->table()->item(0, 0);
    QVERIFY(cell);
    const QString name = cell->text();
    cell->setText(name + " изм");

    env.ui.unsavedAnswers = {UnsavedAnswer::Cancel};
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QVERIFY(book->isVisible());
    QCOMPARE(env.ui.count("unsaved"), 1);
    QCOMPARE(env.readFile("kat_lin.xml"), stored);

    env.ui.unsavedAnswers = {UnsavedAnswer::Save};
    QVERIFY(w.close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w.m_pKatLin);
    QVERIFY(env.readFile("kat_lin.xml").contains((name + " изм").toUtf8()));

    // nothing unsaved: no question
    env.ui.clear();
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
    QPointer<CGraph_DMS> editor = qobject_cast<CGraph_DMS *>(createFeederSchemeEditor(nullptr));
    QVERIFY(editor);
    editor->show();
    for (const SORTED_OBJECT_INF *o : editor->m_pScene->m_Objects)
        if (auto *node = qgraphicsitem_cast<BusItem *>(o->item))
            node->moveBy(10, 0);
    env.ui.clear();
    env.ui.unsavedAnswers = {UnsavedAnswer::Cancel};
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(env.ui.count("unsaved"), 1);
    env.ui.unsavedAnswers = {UnsavedAnswer::Discard};
    QVERIFY(w.close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
    QVERIFY(!QFile::exists(env.path("sxemafid.xml")));
    delete w.m_pAbout;
}

void TstMainWindow::enterOpensLevelWindows()
{
    TestEnv env;
    env.copyDemo();
    Lorva10 w;
    QTreeView *view = w.m_pTree->findChild<QTreeView *>();
    QPushButton *enter = nullptr;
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w.m_pTree->levelWindow(0));
    QVERIFY(view->isEnabled());

    view->expand(pes);
    view->setCurrentIndex(model->index(0, 0, pes));
    QCOMPARE(w.m_pTree->currentLevel(), 1);
    enter->click();
    QWidget *district = w.m_pTree->levelWindow(1);
    QVERIFY(district);
    QCOMPARE(NRES, QString("1"));
    QPushButton *entry = district->findChild<QPushButton *>("VvodRES");
    QVERIFY(entry && entry->isEnabled());
    entry->click();
    QVERIFY(district->findChild<CDlgVvodRES *>());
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
    env.ui.clear();
    regime->click();
    QVERIFY(env.ui.count("notice") >= 1);
    delete w.m_pAbout;
}

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
