// A copy that may only look at its working directory (another copy holds
// it, or its user cannot write it) offers no command that would write: the
// calculations, the archive's forms and deletions, the data entry's
// coefficients and exports, rows added, copied or deleted in the section
// tables and the 0.4 kV lines table, the reference books and the daily
// graphs are disabled before any click, their tool tips saying why, and the
// windows' titles say "только просмотр". Windows open when the copy loses
// its lock follow at once. The commands that only show work, their pages in
// a folder of the copy's own.
#include "../archive/ArxivFixture.h"
#include "AppFixture.h"
#include "CDlgArxiv.h"
#include "CDlgFID.h"
#include "CDlgKatLin.h"
#include "CDlgKatTR.h"
#include "CDlgTblFid04.h"
#include "CGrafik.h"
#include "CDlgPES.h"
#include "CDlgRES.h"
#include "CDlgTblUch04.h"
#include "CDlgTblUchFID.h"
#include "CDlgVvodRES.h"
#include "CDlgZP.h"
#include "CDlgZPtime.h"
#include "CTreeImport10.h"
#include "CViewHtml.h"
#include "HtmlReport.h"
#include "ForeignHolder.h"
#include "TestEnv.h"
#include "WorkDirLock.h"
#include "ui_Lorva10.h"

#include <QApplication>
#include <QPointer>
#include <QSysInfo>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {


void enter(const QStringList &keys)
{
    enterObject(keys);
    UNOM = 10;
}

// One window of each kind, opened as the user opens them: the enterprise,
// district, centre and feeder windows, the centre's date-range run, the
// district's data entry and archive window, the feeder's sections table and
// 0.4 kV lines table, a 0.4 kV line's sections table, and the main window's
// wire and transformer books and daily graphs.
struct OpenWindows {
    FakeTree tree;
    QPointer<CDlgPES> pes;
    QPointer<CDlgRES> res;
    QPointer<CDlgZP> zp;
    QPointer<CDlgFID> fid;
    QPointer<CDlgZPtime> zpTime;
    QPointer<CDlgVvodRES> entry;
    QPointer<CDlgArxiv> archive;
    QPointer<CDlgTblUchFID> sections;
    QPointer<CDlgTblUch04> sections04;
    QPointer<CDlgTblFid04> lines04;
    QPointer<CDlgKatLin> wires;
    QPointer<CDlgKatTR> transformers;
    QPointer<CGrafik> graphs;

    explicit OpenWindows(Lorva10 *main)
    {
        main->ui->KatLin_Show->click();
        wires = main->m_pKatLin;
        main->ui->KatTR_Show->click();
        transformers = main->m_pKatTR;
        main->ui->Grafik_Show->click();
        graphs = main->m_pGrafik;
        enter({"1"});
        pes = new CDlgPES("1", &tree);
        enter({"1", "1"});
        res = new CDlgRES("1,1", &tree);
        res->VvodRES->click();
        entry = qobject_cast<CDlgVvodRES *>(res->m_pVvodRES.data());
        res->ArxivRES->click();
        archive = res->m_pArxiv;
        enter({"1", "1", "1"});
        zp = new CDlgZP("1,1,1", &tree);
        zp->CalcTime->click();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<CDlgZPtime *>(w))
                zpTime = t;
        enter({"1", "1", "1", "1"});
        fid = new CDlgFID("1,1,1,1", &tree);
        fid->InfoUchFid->click();
        sections = qobject_cast<CDlgTblUchFID *>(fid->m_pTblUchFID.data());
        fid->InfoLin04->click();
        lines04 = qobject_cast<CDlgTblFid04 *>(fid->m_pTblFid04.data());
        sections04 = new CDlgTblUch04(nullptr, {"1", "1", "1", "1", "1"}, "Л-1");
        QCoreApplication::processEvents();
    }
    ~OpenWindows()
    {
        delete sections04.data();
        delete zpTime.data();
        // the level windows, and the windows they opened, go with the
        // tree; the books and graphs with the main window
    }
    bool allOpen() const
    {
        return pes && res && zp && fid && zpTime && entry && archive && sections && sections04
               && lines04 && wires && transformers && graphs;
    }
    QList<QWidget *> windows() const
    {
        return {pes,      res,        zp,      fid,   zpTime,       entry, archive,
                sections, sections04, lines04, wires, transformers, graphs};
    }
    // Every command that would write besides the saves, named.
    QList<QPair<QString, QAbstractButton *>> writers() const
    {
        return {{"расчет предприятия", pes->CalcPES},
                {"расчет района", res->CalcRES},
                {"расчет ЦП", zp->CalcZP},
                {"токи КЗ ЦП", zp->CalcTKZfid},
                {"расчет ЦП за период", zpTime->CalcZP},
                {"расчет фидера", fid->CalcFid},
                {"расчет фидера по графикам", fid->CalcGraph},
                {"архив: Excel", archive->ShowExcel},
                {"архив: Удалить", archive->DelButton},
                {"архив: Очистить архив", archive->DelArxiv},
                {"ввод: Кзагр", entry->VvodKZ},
                {"ввод: тангенс", entry->VvodTG},
                {"ввод: доля потребления", entry->VvodDN},
                {"ввод: доля населения", entry->VvodDR},
                {"ввод: фидеры в xlsx", entry->ExportFid},
                {"ввод: ТП в xlsx", entry->ExportTP},
                {"участки: добавить", sections->AddButton},
                {"участки: добавить ТП", sections->AddTrans},
                {"участки: копировать", sections->CopyButton},
                {"участки: удалить", sections->DelButton},
                {"участки 0,4: добавить", sections04->AddButton},
                {"участки 0,4: копировать", sections04->CopyButton},
                {"участки 0,4: удалить", sections04->DelButton},
                {"линии 0,4: добавить", lines04->AddButton},
                {"линии 0,4: копировать", lines04->CopyButton},
                {"линии 0,4: удалить", lines04->DelButton},
                {"провода: добавить", wires->AddButton},
                {"провода: копировать", wires->CopyButton},
                {"провода: удалить", wires->DelButton},
                {"трансформаторы: добавить", transformers->AddButton},
                {"трансформаторы: копировать", transformers->CopyButton},
                {"трансформаторы: удалить", transformers->DelButton},
                {"графики: добавить", graphs->AddButton},
                {"графики: копировать", graphs->CopyButton},
                {"графики: удалить", graphs->DelButton}};
    }
    // The commands that only show: their pages go to a folder of the copy's
    // own.
    QList<QPair<QString, QAbstractButton *>> shows() const
    {
        return {{"параметры предприятия", pes->ParamPES},
                {"параметры района", res->ParamRES},
                {"параметры фидеров ЦП", zp->FiderParam},
                {"параметры фидера", fid->ParamFid},
                {"архив: отчет", archive->ShowButton},
                {"архив: мощность", archive->ShowPower},
                {"линии 0,4: расчет", lines04->Calc}};
    }
    // The saves, which were disabled before.
    QList<QAbstractButton *> saves() const
    {
        return {pes->ArxivSave,       res->SaveButton,        res->SaveArxRES,
                zp->SaveButton,       fid->SaveButton,        entry->SaveButt,
                sections->SaveButton, sections04->SaveButton, lines04->SaveButton,
                wires->SaveButton,    transformers->SaveButton, graphs->SaveButton};
    }
};

const char *const kSuffix = " — только просмотр";

// Checks that every window says "только просмотр" and every command that
// would write is disabled with a tool tip holding reason.
void checkViewOnly(const OpenWindows &open, const QString &reason)
{
    for (QWidget *w : open.windows())
        QVERIFY2(w->windowTitle().endsWith(QString::fromUtf8(kSuffix)),
                 qPrintable(w->windowTitle()));
    // every command offered is named at once
    QStringList offered;
    for (const auto &c : open.writers())
        if (c.second->isEnabled() || !c.second->toolTip().startsWith("Только просмотр: ")
            || !c.second->toolTip().contains(reason))
            offered << c.first + " (" + c.second->toolTip() + ")";
    for (QAbstractButton *b : open.saves())
        if (b->isEnabled() || !b->toolTip().contains(reason))
            offered << b->window()->objectName() + "::" + b->objectName();
    QVERIFY2(offered.isEmpty(), qPrintable("offered: " + offered.join("; ")));
}

} // namespace

class TstViewOnly : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { releaseWorkingDirectory(); }
    void readOnlyCopyDisablesBeforeTheClick_data();
    void readOnlyCopyDisablesBeforeTheClick();
    void lockLostWhileWindowsAreOpen();
    void readOnlyCopyShows();
};

void TstViewOnly::readOnlyCopyDisablesBeforeTheClick_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("advice");
    QTest::newRow("held by another copy")
        << true << "занимает другая копия программы (компьютер "
        << "Он появится после расчета потерь в копии, которая занимает папку.";
    QTest::newRow("folder without write access")
        << false << "открыта только для чтения: нет права записи"
        << "Рассчитать потери может тот, у кого есть право записи в эту папку.";
}

void TstViewOnly::readOnlyCopyDisablesBeforeTheClick()
{
    QFETCH(bool, held);
    QFETCH(QString, reason);
    QFETCH(QString, advice);
    TestEnv env;
    env.copyDemo();
    for (const char *sub : {"net", "html", "arxives"})
        QDir().mkpath(env.path(sub));
    std::unique_ptr<ForeignHolder> other(
        held ? new ForeignHolder(env.path(), QSysInfo::machineHostName(), 4343, true) : nullptr);
    QVERIFY(!held || other->locked());
    if (!held)
        QFile::setPermissions(env.path(), QFile::ReadOwner | QFile::ExeOwner);
    {
        ObeyFilePermissions obey;
        const auto before = folderFiles(env.path());
        env.ui.choices = {0};  // "Только просмотр"
        auto main = startMainWindow();
        QVERIFY(!main->startRefused());
        QVERIFY(workingDirectoryReadOnly());
        OpenWindows open(main.get());
        QVERIFY(open.allOpen());
        checkViewOnly(open, reason);
        QVERIFY2(open.archive->windowTitle().startsWith("Архив потерь"),
                 qPrintable(open.archive->windowTitle()));

        // the windows' own rules enable their buttons again after a run:
        // they stay disabled, and a click on them does nothing
        env.ui.clear();
        for (const auto &c : open.writers()) {
            c.second->setEnabled(true);
            QVERIFY2(!c.second->isEnabled(), qPrintable(c.first));
            QTest::mouseClick(c.second, Qt::LeftButton);
        }
        QVERIFY2(env.ui.events.isEmpty(), qPrintable(env.ui.texts("notice").join("\n")));

        // a page no calculation made yet: this copy cannot make it, and says why
        open.res->ShowRES->click();
        open.res->ErrorRES->click();
        const QStringList told = env.ui.texts("notice");
        QCOMPARE(told.size(), 2);
        QVERIFY2(told[0].startsWith("Отчета \"Потери в сети 0,4-20 кВ Приозерный РЭС\" еще нет, а "
                                    "эта копия программы не может рассчитать потери: расчет "
                                    "записывает отчеты и результаты в рабочую папку, а ")
                     && told[0].contains(reason) && told[0].endsWith(advice),
                 qPrintable(told[0]));
        QVERIFY2(told[1].startsWith("Журнала \"Ошибки при расчете потерь.log\" еще нет, а эта "
                                    "копия программы не может рассчитать потери")
                     && told[1].endsWith(advice),
                 qPrintable(told[1]));
        QCOMPARE(folderFiles(env.path()), before);
    }
    QFile::setPermissions(env.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TstViewOnly::lockLostWhileWindowsAreOpen()
{
    // the copy held the folder; another copy takes it while the windows are
    // open: the first save tried finds it out, and every window follows the
    // main window at once
    TestEnv env;
    env.copyDemo();
    auto main = startMainWindow();
    QVERIFY(!workingDirectoryReadOnly());
    OpenWindows open(main.get());
    QVERIFY(open.allOpen());
    QPointer<CTreeImport10> import = new CTreeImport10(main.get());
    main->m_pImport = import;  // as the main window keeps it
    import->show();
    for (QWidget *w : open.windows())
        QVERIFY2(!w->windowTitle().contains("только просмотр"), qPrintable(w->windowTitle()));
    for (const auto &c : open.writers())
        QVERIFY2(c.second->isEnabled() && !c.second->toolTip().startsWith("Только просмотр"),
                 qPrintable(c.first));

    QVERIFY(QFile::remove(workDirLockPath(env.path())));
    const ForeignHolder other(env.path(), QSysInfo::machineHostName(), 4343, true);
    QVERIFY(other.locked());
    env.ui.clear();
    env.ui.defaultAnswer = false;  // "Сохранить изменения?" Yes
    open.fid->DnFID->setText("изменено");
    open.fid->SaveButton->click();
    QVERIFY2(env.ui.has("notice", "занимает другая копия программы"),
             qPrintable(env.ui.texts("notice").join("\n")));
    QCoreApplication::processEvents();
    QVERIFY(workingDirectoryReadOnly());
    QVERIFY2(main->windowTitle().endsWith(QString::fromUtf8(kSuffix)),
             qPrintable(main->windowTitle()));
    QVERIFY(!main->ui->SaveToolButt->isEnabled());
    checkViewOnly(open, "процесс 4343");
    QVERIFY(import->windowTitle().endsWith(QString::fromUtf8(kSuffix)));
    import->AddButton->setEnabled(true);  // as a district chosen in it would
    QVERIFY(!import->AddButton->isEnabled());
    QVERIFY(import->AddButton->toolTip().contains("процесс 4343"));
    // the edit stays in its window
    QCOMPARE(open.fid->DnFID->text(), QString("изменено"));
}

void TstViewOnly::readOnlyCopyShows()
{
    // the commands that only show work in a read-only copy: the parameter
    // reports, the archive's reports, the 0.4 kV estimate; their pages go to
    // a folder of the copy's own, and the working directory stays as it was
    TestEnv env;
    env.copyDemo();
    for (const char *sub : {"net", "html", "arxives"})
        QDir().mkpath(env.path(sub));
    fx::writeArchive(env, {fx::block("2025", "1", "1", "1", "000",
                                     {fx::row("SUM", "Всего по РЭС", {{"lenerp", "1.000"}})})});
    const ForeignHolder other(env.path(), QSysInfo::machineHostName(), 4343, true);
    QVERIFY(other.locked());
    const auto before = folderFiles(env.path());
    env.ui.choices = {0};  // "Только просмотр"
    auto main = startMainWindow();
    QVERIFY(workingDirectoryReadOnly());
    OpenWindows open(main.get());
    QVERIFY(open.allOpen());
    open.archive->tableWidget->item(0, 1)->setCheckState(Qt::Checked);
    for (const auto &show : open.shows()) {
        QVERIFY2(show.second->isEnabled() && !show.second->toolTip().startsWith("Только просмотр"),
                 qPrintable(show.first));
        env.ui.clear();
        show.second->click();
        QVERIFY2(env.ui.count("notice") == 0, qPrintable(env.ui.texts("notice").join("\n")));
        QCOMPARE(env.ui.count("viewer"), 1);
        // the viewer finds the page in the copy's own folder
        const QString title = env.ui.texts("viewer").first();
        const QString page = reportPagePath(title);
        QVERIFY2(!page.startsWith(env.path()) && QFileInfo::exists(page), qPrintable(page));
        std::unique_ptr<CViewHtml> v(new CViewHtml(title, "html", nullptr));
        QVERIFY2(v->textEdit->document()->toPlainText().contains("ЛОРВА-10"), qPrintable(title));
    }
    // the feeder's regime on its scheme: shown, the calculation's cells not written
    env.ui.clear();
    open.fid->SxemaFid->click();
    QCoreApplication::processEvents();
    QVERIFY2(!env.ui.has("notice", "Невозможно создать"),
             qPrintable(env.ui.texts("notice").join("\n")));
    QCOMPARE(folderFiles(env.path()), before);
}

QTEST_MAIN(TstViewOnly)
#include "tst_viewonly.moc"
