// A command whose job throws (std::bad_alloc on a big model, injected here
// through the thread primitive's test seam) ends with a box that says so:
// nothing of the command is written, the program and its windows go on, the
// unsaved edits of other windows stay, and the command works again after.
// Clicked as the user clicks, through the program's application object.
#include "AppFixture.h"
#include "ArxivReports.h"
#include "CDlgArxiv.h"
#include "CDlgFID.h"
#include "CDlgRES.h"
#include "CDlgVvodRES.h"
#include "CViewHtml.h"
#include "CentreRun.h"
#include "LorvaApplication.h"
#include "TestEnv.h"
#include "Threads.h"
#include "ViewerPages.h"
#include "ZpEngine.h"
#include "WorkDirLock.h"

#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <new>

namespace {

// While alive, every job of the thread primitive throws std::bad_alloc
// before it runs, and the process counts four processors (so that the work
// of several threads is done on threads, whatever the machine has).
struct OutOfMemory {
    OutOfMemory()
    {
        setUsableProcessors(4);
        setJobFault([] { throw std::bad_alloc(); });
    }
    ~OutOfMemory()
    {
        setJobFault({});
        setUsableProcessors(0);
    }
};

// The one error box of a failed command.
QString failure(const UiRecorder &ui)
{
    QStringList texts;
    for (const UiRecorder::Event &e : ui.events)
        if (e.kind == "notice" && e.level == NoticeKind::Error)
            texts << e.text;
    return texts.size() == 1 ? texts.first() : "(" + QString::number(texts.size()) + " boxes) "
                                                   + ui.texts("notice").join(" | ");
}

const char *const kGoesOn =
    ". Команда прервана; программа и ее окна продолжают работу, несохраненные изменения в "
    "окнах на месте.";

// The district window, with a feeder window beside it that holds an unsaved edit.
struct Windows {
    FakeTree tree;
    QPointer<CDlgRES> res;
    QPointer<CDlgFID> fid;
    Windows()
    {
        NPES = NRES = NZP = NFID = "1";
        UNOM = 10;
        fid = new CDlgFID("1,1,1,1", &tree);
        fid->show();
        fid->DnFID->setFocus();
        typeText(fid->DnFID, " правка");
        NPES = NRES = "1";
        res = new CDlgRES("1,1", &tree);
        res->show();
    }
    // The feeder window still open, its edit in place.
    bool feederKeepsEdit() const
    {
        return fid && fid->isVisible() && fid->DnFID->text().endsWith(" правка");
    }
};

} // namespace

class TstCommandFailure : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        setJobFault({});
        setUsableProcessors(0);
        releaseWorkingDirectory();
    }
    void districtRun();
    void districtRunStoppedHalfWay();
    void workbookExport();
    void archiveReport();
    void viewerPieces();
    void anyOtherCommand();
};

void TstCommandFailure::districtRun()
{
    // the centres of the district are calculated on threads: a centre's job
    // runs out of memory
    TestEnv env;
    env.copyDemo();
    auto main = startMainWindow();
    main->show();
    Windows w;
    const auto before = folderFiles(env.path());
    env.ui.clear();
    {
        OutOfMemory oom;
        QTest::mouseClick(w.res->CalcRES, Qt::LeftButton);
    }
    QCOMPARE(failure(env.ui), "Недостаточно памяти для расчета потерь района «Приозерный РЭС»"
                                  + QString::fromUtf8(kGoesOn));
    // no results, pages, log or feeder cells written
    QCOMPARE(folderFiles(env.path()), before);
    QVERIFY(!env.ui.waitOpen);
    QVERIFY(w.res && w.res->isVisible() && !w.res->isRunning());
    QVERIFY(w.res->CalcRES->isEnabled() && w.res->ShowRES->isEnabled());
    QVERIFY(w.feederKeepsEdit());
    QVERIFY(main->isVisible());

    // the command works again
    env.ui.clear();
    QTest::mouseClick(w.res->CalcRES, Qt::LeftButton);
    QCOMPARE(env.ui.count("notice"), 0);
    QVERIFY(QFileInfo::exists(env.path("poteri.xml")));
    QVERIFY(env.ui.texts("viewer").contains("Потери в сети 0,4-20 кВ Приозерный РЭС"));
}

void TstCommandFailure::districtRunStoppedHalfWay()
{
    // the centres one after another: the first one's calculation has given
    // new feeder cells (the 0.4 kV share) when the second one's runs out of
    // memory; the run writes none of them
    TestEnv env;
    env.copyDemo();
    TableRows fider = ReadShablonXML("fider", attrFid, "FIDER");
    for (QStringList &r : fider)
        r[attrFid.indexOf("dola04r")] = "0";  // stale: the calculation writes it anew
    QVERIFY(saveShablonXML("fider", attrFid, "FIDER", "net10_fider", fider));
    auto main = startMainWindow();
    Windows w;
    int centres = 0;
    setZpCalculator([&centres](int report) {
        if (++centres == 2)
            throw std::bad_alloc();
        return calc::calcCentreMeanLoad(CentreJob{NPES, NRES, NZP, pT_RES}, report);
    });
    const auto engine = qScopeGuard([] { setZpCalculator({}); });
    const auto before = folderFiles(env.path());
    env.ui.clear();
    QTest::mouseClick(w.res->CalcRES, Qt::LeftButton);
    QCOMPARE(centres, 2);
    QCOMPARE(failure(env.ui), "Недостаточно памяти для расчета потерь района «Приозерный РЭС»"
                                  + QString::fromUtf8(kGoesOn));
    QCOMPARE(folderFiles(env.path()), before);
    QVERIFY(w.res->CalcRES->isEnabled() && w.feederKeepsEdit());

    // whole, the run writes the cells the first centre gave
    centres = -100;
    env.ui.clear();
    QTest::mouseClick(w.res->CalcRES, Qt::LeftButton);
    QCOMPARE(env.ui.count("notice"), 0);
    QVERIFY(env.readFile("fider.xml") != before.value("fider.xml"));
}

void TstCommandFailure::workbookExport()
{
    // the workbook is packed and written by a job beside the waiting window
    TestEnv env;
    env.copyDemo();
    auto main = startMainWindow();
    Windows w;
    w.res->VvodRES->click();
    QPointer<CDlgVvodRES> entry = qobject_cast<CDlgVvodRES *>(w.res->m_pVvodRES.data());
    QVERIFY(entry);
    const auto before = folderFiles(env.path());
    env.ui.clear();
    {
        OutOfMemory oom;
        QTest::mouseClick(entry->ExportFid, Qt::LeftButton);
    }
    QCOMPARE(failure(env.ui),
             "Недостаточно памяти для записи фидеров в Xlsx файл района «Приозерный РЭС»"
                 + QString::fromUtf8(kGoesOn));
    // neither the workbook nor a temporary file of it
    QCOMPARE(folderFiles(env.path()), before);
    QVERIFY(entry && entry->isVisible() && entry->ExportFid->isEnabled());
    QVERIFY(w.feederKeepsEdit());

    env.ui.clear();
    QTest::mouseClick(entry->ExportFid, Qt::LeftButton);
    QVERIFY2(env.ui.has("notice", "Данные сохранены в файл "), qPrintable(failure(env.ui)));
    QVERIFY(QFileInfo::exists(env.path("Приозерный РЭС - фидера.xlsx")));
}

void TstCommandFailure::archiveReport()
{
    // the report's page is made and written by a job
    TestEnv env;
    env.copyDemo();
    auto main = startMainWindow();
    Windows w;
    QTest::mouseClick(w.res->CalcRES, Qt::LeftButton);
    QTest::mouseClick(w.res->SaveArxRES, Qt::LeftButton);
    QVERIFY(QFileInfo::exists(env.path("arxiv10.xml")));
    QTest::mouseClick(w.res->ArxivRES, Qt::LeftButton);
    QPointer<CDlgArxiv> archive = w.res->m_pArxiv;
    QVERIFY(archive);
    // January of the demo's year is stored: ticked
    QTableWidgetItem *january = archive->tableWidget->item(0, 1);
    QVERIFY(january && (january->flags() & Qt::ItemIsUserCheckable));
    january->setCheckState(Qt::Checked);
    const QString page = "html/" + QString::fromUtf8(kEnergyReportTitle) + ".html";
    QVERIFY(!QFileInfo::exists(env.path(page)));
    const auto before = folderFiles(env.path());
    env.ui.clear();
    {
        OutOfMemory oom;
        QTest::mouseClick(archive->ShowButton, Qt::LeftButton);
    }
    QCOMPARE(failure(env.ui),
             "Недостаточно памяти для отчета по архиву потерь" + QString::fromUtf8(kGoesOn));
    QCOMPARE(folderFiles(env.path()), before);
    QVERIFY(archive && archive->isVisible());
    QVERIFY(w.feederKeepsEdit());

    env.ui.clear();
    QTest::mouseClick(archive->ShowButton, Qt::LeftButton);
    QCOMPARE(env.ui.count("notice"), 0);
    QVERIFY(QFileInfo::exists(env.path(page)));
}

void TstCommandFailure::viewerPieces()
{
    // a long page: after the first screen the whole page is made on a
    // thread, which fails here
    TestEnv env;
    writeLongPage("Длинный отчет", 3000);
    env.ui.clear();
    QPointer<CViewHtml> v;
    {
        OutOfMemory oom;
        v = new CViewHtml("Длинный отчет", "html", nullptr);
        QVERIFY(v->pieceCount() > 4);
        QVERIFY(!v->isFullyLoaded());
        // the thread's end is heard in a round of the event loop after it
        for (int round = 0; round < 2000 && env.ui.events.isEmpty() && !v->isFullyLoaded(); ++round)
            QTest::qWait(5);
    }
    QCOMPARE(failure(env.ui), "Недостаточно памяти для загрузки страницы «Длинный отчет»"
                                  + QString::fromUtf8(kGoesOn));
    // the page stays as far as it came, and says so
    QVERIFY(v && v->isVisible() && !v->isFullyLoaded());
    const int loaded = v->piecesLoaded();
    QVERIFY(loaded >= 1 && loaded < v->pieceCount());
    for (int round = 0; round < 50; ++round)
        QCoreApplication::processEvents();
    QCOMPARE(v->piecesLoaded(), loaded);
    QVERIFY2(v->m_LoadProgress->text().startsWith("Страница загружена не вся"),
             qPrintable(v->m_LoadProgress->text()));
    // a search loads the rest: the whole page, no piece lost
    env.ui.clear();
    v->m_ValueFind->setText("ТП-2999 ");
    QTest::mouseClick(v->m_ActNext, Qt::LeftButton);
    QVERIFY2(env.ui.count("notice") == 0, qPrintable(env.ui.texts("notice").join(" | ")));
    QVERIFY(v->isFullyLoaded());
    const QString text = v->textEdit->toPlainText();
    for (int row : {0, 1, 1499, 2998, 2999})
        QVERIFY2(text.contains(QString("ТП-%1 <Л-%2>").arg(row).arg(row % 5)),
                 qPrintable(QString::number(row)));
    QVERIFY(v->textEdit->textCursor().hasSelection());
    delete v.data();
}

void TstCommandFailure::anyOtherCommand()
{
    // whatever command reaches the event loop with an exception ends there,
    // named by its waiting window; the program goes on
    TestEnv env;
    QWidget window;
    auto *button = new QPushButton("Команда", &window);
    int ran = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
        WaitScope wait("Сводка по сети");
        runOnThreads(2, [](int) {});
        ++ran;
    });
    window.show();
    {
        OutOfMemory oom;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(failure(env.ui),
             "Недостаточно памяти для команды «Сводка по сети»" + QString::fromUtf8(kGoesOn));
    QCOMPARE(ran, 0);
    QVERIFY(!env.ui.waitOpen);
    env.ui.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(ran, 1);
    QCOMPARE(env.ui.count("notice"), 0);
}

int main(int argc, char **argv)
{
    LorvaApplication app(argc, argv);
    TstCommandFailure test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commandfailure.moc"
