/*
 * Runs the main window: it claims the working directory, reads the calculation settings, fills the
 * tree of network levels and opens the catalogue windows. Start goes in a fixed order:
 * CheckDirectory() settles who may write and finishes interrupted writes, createActions() connects
 * the controls and loads taskparam.xml, and LoadTree() comes last. Control changes pass through
 * slots into shared variables such as TmRas, NamePeriod and pHoly, so those follow what the form
 * shows. When another copy holds the directory, the window works read-only and a timer looks for
 * the end of that copy, after which the directory can be taken over and the data read again.
 */
#include "Lorva10.h"

#include "CDlgKatLin.h"
#include "CGraph_DMS.h"
#include "CeditLine04.h"
#include "CDlgKatTR.h"
#include "CGrafik.h"
#include "CRegimShow.h"
#include "CDlgFID.h"
#include "CDlgPES.h"
#include "CDlgRES.h"
#include "CDlgTblFid04.h"
#include "CDlgTblUch04.h"
#include "CDlgTblUchFID.h"
#include "CDlgVvodRES.h"
#include "CDlgZP.h"
#include "CFileDelDlg.h"
#include "CFileDlg.h"
#include "CTreeImport10.h"
#include "CTreeLorva10.h"
#include "FileUtil.h"
#include "NetExchange.h"
#include "Globals.h"
#include "UiSeam.h"
#include "ViewOnly.h"
#include "TableXml.h"
#include "WindowBinding.h"
#include "XmlGuard.h"
#include "WindowFit.h"
#include "WorkDirLock.h"
#include "XmlScan.h"
#include "ui_CAboutProgramm.h"
#include "ui_Lorva10.h"

#include <QApplication>
#include <algorithm>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QTextCodec>
#include <QTimer>
#include <QXmlStreamWriter>

#include <cmath>

// Null until the end of the Lorva10 constructor, and it stays null when the start is refused,
// because that path returns earlier.
QTextCodec *g_pTextCodec = nullptr;
const char *const kProgramCaption = "Программа ЛОРВА-10 (Версия V1.05.25)";

namespace {
// How often a read-only copy looks whether the copy holding its folder runs.
constexpr int kHolderWatchMs = 2000;
} // namespace

// The Ui object is owned here and deleted in the destructor; the widgets it points to are children
// of this widget and go with it.
CDlgAboutPrg::CDlgAboutPrg(QWidget *parent) : QWidget(parent), ui(new Ui_CAboutProgramm)
{
    ui->setupUi(this);
}

CDlgAboutPrg::~CDlgAboutPrg() { delete ui; }

void CDlgAboutPrg::setInfo(const QString &text) { ui->LineInfo->setText(text); }

// A refused start returns early, leaving the slots unconnected and no tree, so code that runs
// afterwards must allow for a half-built window. The directory check precedes createActions()
// because that reads the settings through the path set by the check, and an interrupted write has
// to be settled before the read.
Lorva10::Lorva10(QWidget *parent) : QMainWindow(parent)
{
    // Thirteen entries, not twelve: index 12 stands for the whole year. m_Days is laid out the
    // same way, and the month combo box is filled from this list, so one index serves all three.
    m_Months = QStringList{"Январь", "Февраль", "Март",     "Апрель",  "Май",
                           "Июнь",   "Июль",    "Август",   "Сентябрь", "Октябрь",
                           "Ноябрь", "Декабрь", "Год"};
    ui = new Ui::Lorva10;
    ui->setupUi(this);
    m_pFileDlg = new CFileDlg(this);
    m_pFileDlg->hide();

    // Has no parent, so it is a window of its own. It is kept after the start and shown again by
    // slot_AboutPrg().
    m_pAbout = new CDlgAboutPrg(nullptr);
    m_pAbout->setWindowFlags(m_pAbout->windowFlags() | Qt::WindowStaysOnTopHint);
    m_pAbout->move(500, 220);
    fitWindowToScreen(m_pAbout);
    m_pAbout->setInfo(QString::fromUtf8(kProgramCaption));
    m_pAbout->show();
    // Lets the window just shown handle its pending events before the next line hides it; the
    // event loop may not be running yet at this point.
    QApplication::processEvents();
    m_pAbout->hide();

    if (!CheckDirectory()) {
        // the model may be half old, half new: nothing of it is read
        m_StartRefused = true;
        // Makes closeEvent() skip the questions about unsaved edits, since no model was read.
        m_ModelReplaced = true;
        return;
    }
    createActions();
    setWindowTitle(QString::fromUtf8(kProgramCaption)
                   + (workingDirectoryReadOnly() ? " — только просмотр" : ""));
    showReadOnly();
    // a lock lost while running: the title and the commands say so from then
    // on, in every open window too
    QPointer<Lorva10> self(this);
    // The listener is stored outside this window and may be called after it is gone, hence the
    // guarded pointer instead of a captured this. The open windows are updated even then; only the
    // calls on the main window depend on it. watchHolder() comes last and starts the timer only if
    // another copy holds the directory.
    setWorkingDirectoryReadOnlyListener([self] {
        if (self)
            self->showReadOnly();
        viewOnlyFollowReadOnly();
        if (self)
            self->watchHolder();
    });
    LoadTree();
    fitWindowToScreen(this);
    watchHolder();

    // From here on, Qt's conversions to and from the local 8-bit encoding use UTF-8, whatever the
    // system locale says.
    g_pTextCodec = QTextCodec::codecForName("UTF-8");
    QTextCodec::setCodecForLocale(g_pTextCodec);
}

// The tracked windows are deleted here, while the pointer members they write to still exist. Left
// to Qt's deletion of children in the base class destructor, they would write into members already
// destroyed. Deleting a null pointer does nothing, so windows never opened need no check.
Lorva10::~Lorva10()
{
    // the windows clear our pointers in their destructors
    delete m_pKatLin;
    delete m_pKatTR;
    delete m_pGrafik;
    delete m_pImport;
    delete m_pFileDelDlg;
    delete m_pFileDlg;
    delete ui;
}

// Collects just the windows marked closesWithMainWindow and closes them before the main window.
// One refusal ignores the event, which keeps the program open.
void Lorva10::closeEvent(QCloseEvent *event)
{
    if (!m_ModelReplaced) {
        // the windows of the model, deepest first, each with unsaved edits
        // asking; "Отмена" keeps them all and the main window open (the
        // regime display and the report viewers may outlive it)
        QVector<WindowBinding *> open;
        for (WindowBinding *b : boundWindows())
            if (b->closesWithMainWindow)
                open.append(b);
        if (!closeBoundWindows(open)) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

namespace {

// Capitalises the first letter of a reason so that it can open a sentence. The reasons themselves
// stay as they are, because other messages put them in brackets in the middle of a sentence.
QString sentence(const QString &text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

const char *const kLookOnlyTail = " сохранение данных, запись результатов расчета и команды с "
                                  "файлами будут недоступны.";

// One copy of the program writes in a working directory. False when the
// user chose to leave since another copy holds it (or none can).
bool takeWorkingDirectory(const QString &folder)
{
    const QString where = QDir::toNativeSeparators(folder);
    const QString title = "Рабочая папка занята";
    WorkDirHolder holder;
    QString why;
    // True means the start may go on, either with the lock or marked read-only; false means leave.
    // Each path that returns true without the lock must first call setWorkingDirectoryReadOnly(),
    // otherwise this copy would take itself for the writer.
    switch (lockWorkingDirectory(folder, &holder, &why)) {
    case WorkDirLock::Taken:
        return true;
    case WorkDirLock::NotWritable:
        // said once; every command then refuses with the same reason
        ShowWarning("Только просмотр",
                    sentence(why) + ". Программа открыта только для просмотра:"
                        + kLookOnlyTail);
        setWorkingDirectoryReadOnly(folder, why);
        return true;
    // Only answer 0 opens the directory for viewing. Every other value counts as leaving, so an
    // unexpected answer never lets the program go on without the lock.
    case WorkDirLock::NotLockable:
        // no lock, no writer: another copy could write at the same time
        if (AskChoice(sentence(why) + ". Без блокировки эта копия не может писать в папку: "
                                      "другая копия программы могла бы писать в нее "
                                      "одновременно. Ее можно открыть только для просмотра:"
                          + kLookOnlyTail,
                      "Рабочая папка не заблокирована", {"Только просмотр", "Выход"})
            != 0)
            return false;
        setWorkingDirectoryReadOnly(folder, why);
        return true;
    case WorkDirLock::Busy: {
        const QString who = holder.named() ? " (" + holder.text() + ")" : QString();
        if (AskChoice("Рабочую папку " + where + " занимает другая копия программы" + who
                          + ". Пока она работает, эта копия может открыть папку только для "
                            "просмотра:"
                          + kLookOnlyTail,
                      title, {"Только просмотр", "Выход"})
            != 0)
            return false;
        setWorkingDirectoryReadOnly(folder, holder);
        return true;
    }
    case WorkDirLock::OtherHost:
        // The answers follow the order of the button list: 0 views, 1 takes the directory over,
        // and 2 or any other value leaves. A new button has to be added in the list and in the
        // cases together.
        switch (AskChoice("Рабочую папку " + where
                              + " занимает копия программы на другом компьютере ("
                              + holder.text()
                              + "). Отсюда нельзя проверить, работает ли она. Если та копия "
                                "закрыта (например, компьютер выключили, не выходя из "
                                "программы), папку можно занять; если она работает, выберите "
                                "просмотр: две копии, пишущие в одну папку, теряют данные друг "
                                "друга.",
                          title, {"Только просмотр", "Занять папку", "Выход"})) {
        case 0:
            setWorkingDirectoryReadOnly(folder, holder);
            return true;
        case 1:
            takeOverWorkingDirectory();
            return true;
        default:
            releaseWorkingDirectory();
            return false;
        }
    }
    return true;
}

} // namespace

// There are three ways through. A copy that views a directory held elsewhere skips the check for
// interrupted writes, a read-only copy without such a holder refuses to start if one is pending,
// and a writing copy creates the subfolders and settles the writes itself. False stops the start.
bool Lorva10::CheckDirectory()
{
    // The closing slash is relied on throughout, as file and folder names are appended directly:
    // Lorva_PATH + "net".
    Lorva_PATH = QDir::currentPath() + "/";
    m_TaskParamPath = Lorva_PATH + "taskparam.xml";
    if (!takeWorkingDirectory(Lorva_PATH))
        return false;
    // a copy that only looks changes nothing: the writes of the copy that
    // holds the folder are its own to finish; a write nobody can finish
    // leaves a model that may be half old, half new
    if (workingDirectoryReadOnly()) {
        // With a live holder, a pending write may simply be one that the other copy is making at
        // this moment, so it is no reason to refuse.
        if (workingDirectoryHeldElsewhere())
            return announceAbsentFiles();
        for (const QString &folder : {Lorva_PATH, Lorva_PATH + "net", Lorva_PATH + "html",
                                      Lorva_PATH + "arxives"}) {
            if (commitPending(folder)) {
                ShowError("Ошибка",
                          "В папке " + QDir::toNativeSeparators(folder)
                              + " осталась прерванная запись нескольких файлов, и эта копия не "
                                "может ее ни завершить, ни отменить ("
                              + readOnlyRefusal(folder)
                              + "). Файлы могут содержать часть старых и часть новых данных. "
                                "Программа не будет запущена: обеспечьте запись в рабочую "
                                "папку и запустите программу заново.");
                return false;
            }
        }
        return announceAbsentFiles();
    }
    // the folder's group may use them whatever this user's umask
    for (const char *name : {"net", "html", "arxives"})
        makeFolder(Lorva_PATH + name);
    // a write the last run did not finish is completed (or undone, or was
    // never made) before anything is read
    if (!settleInterruptedWrites())
        return false;
    return announceAbsentFiles();
}

// Gathers the results of all four folders first, so the user sees at most one box for each kind of
// outcome instead of one for each folder. Completed, undone and problem files are only reported;
// pending files alone give false, since their contents may not belong together. If several folders
// give a reason, the last one is shown.
bool Lorva10::settleInterruptedWrites()
{
    QStringList completed, undone, pending, problems;
    QString undoneReason, pendingReason;
    for (const QString &folder : {Lorva_PATH, Lorva_PATH + "net", Lorva_PATH + "html",
                                  Lorva_PATH + "arxives"}) {
        const FolderRecovery r = recoverFolder(folder);
        completed += r.completed;
        undone += r.undone;
        pending += r.pending;
        problems += r.problems;
        if (!r.undone.isEmpty())
            undoneReason = r.undoneReason;
        if (!r.pending.isEmpty())
            pendingReason = r.pendingReason;
    }
    if (!completed.isEmpty())
        ShowInfo("Информация", "Завершена запись, прерванная при прошлом запуске программы: "
                                      + completed.join(", "));
    if (!undone.isEmpty())
        ShowWarning("Предупреждение",
                    "Запись, прерванная при прошлом запуске программы, не может быть завершена ("
                        + undoneReason + ") и отменена: файлы сохранили прежнее содержимое: "
                        + undone.join(", "));
    if (!problems.isEmpty())
        ShowWarning("Предупреждение",
                    "Не удалось завершить запись, прерванную при прошлом запуске программы: "
                        + problems.join(", "));
    if (!pending.isEmpty()) {
        ShowError("Ошибка",
                    "Запись нескольких файлов, прерванная при прошлом запуске программы, не может "
                    "быть ни завершена, ни отменена ("
                        + pendingReason + "). Файлы " + pending.join(", ")
                        + " могут содержать часть старых и часть новых данных. Программа не будет "
                          "запущена: обеспечьте запись в рабочую папку и запустите программу "
                          "заново.");
        return false;
    }
    return true;
}

// Brings the title, the writing buttons and the tree in line with the present state, in both
// directions, so it can be called again whenever that state changes. The tree is checked for null
// because the constructor calls this before LoadTree().
void Lorva10::showReadOnly()
{
    const QList<QAbstractButton *> writers{ui->SaveToolButt, ui->Model_Save,   ui->Model_Load,
                                           ui->Model_Save_A, ui->Model_Load_A, ui->Model_Del,
                                           ui->Model_Add};
    // The original tool tips are saved once, on the first call, before any of them is overwritten.
    // Saving them again later would store the read-only text as the original, and it would then
    // stay after a takeover.
    if (m_WriterTips.isEmpty())
        for (QAbstractButton *b : writers)
            m_WriterTips.append({b, b->toolTip()});
    // An empty tip means that this copy may write.
    const QString tip = viewOnlyToolTip();
    if (tip.isEmpty()) {
        // a copy that took its folder over: the commands as the form has them
        setWindowTitle(QString::fromUtf8(kProgramCaption));
        for (const auto &w : qAsConst(m_WriterTips)) {
            w.first->setEnabled(true);
            w.first->setToolTip(w.second);
        }
        if (m_pTree)
            m_pTree->showReadOnly();
        return;
    }
    setWindowTitle(QString::fromUtf8(kProgramCaption) + " — только просмотр");
    // the commands that write are not offered; the tool tips say why
    for (QAbstractButton *b : writers) {
        b->setEnabled(false);
        b->setToolTip(tip);
    }
    if (m_pTree)
        m_pTree->showReadOnly();
}

// For the case where the copy stays read-only and only the explanation changes, for example when
// another holder is found.
void Lorva10::followReadOnlyReason()
{
    showReadOnly();
    viewOnlyFollowReason();
}

// Can be called repeatedly: the timer is created and connected once, so a tick never runs
// lookAtHolder() twice. Later calls only restart the interval.
void Lorva10::watchHolder()
{
    if (!workingDirectoryHeldElsewhere())
        return;
    if (!m_pHolderWatch) {
        m_pHolderWatch = new QTimer(this);
        m_pHolderWatch->setInterval(kHolderWatchMs);
        connect(m_pHolderWatch, &QTimer::timeout, this, &Lorva10::lookAtHolder);
    }
    m_pHolderWatch->start();
}

void Lorva10::lookAtHolder()
{
    // not in the middle of a command or of a question
    if (WaitActive() || QApplication::activeModalWidget())
        return;
    WorkDirHolder holder;
    // Taken before the check, because the check may change the reason. Comparing the two texts
    // avoids refreshing every window on each tick when nothing has changed.
    const QString before = viewOnlyReason();
    switch (checkWorkingDirectoryHolder(&holder)) {
    case HolderState::NotHeldElsewhere:
        m_pHolderWatch->stop();
        return;
    case HolderState::StillHeld:
        if (viewOnlyReason() != before)
            followReadOnlyReason();
        return;
    case HolderState::Gone:
        break;
    }
    // The user has already chosen to go on viewing, so the question is not repeated every two
    // seconds. The timer keeps running, so a later change of holder is still noticed.
    if (m_KeepLooking) {
        stayReadOnlyWithoutHolder();
        if (viewOnlyReason() != before)
            followReadOnlyReason();
        return;
    }
    // Stopped while the question is open, as its event loop would go on delivering ticks. It is
    // started again at the end unless the takeover succeeds.
    m_pHolderWatch->stop();
    const QString where = QDir::toNativeSeparators(QDir::cleanPath(Lorva_PATH));
    const QString who = holder.named() ? " (" + holder.text() + ")" : QString();
    const int answer = AskChoice(
        "Копия программы, которая занимала рабочую папку " + where + who
            + ", закрыта: папку больше никто не занимает. Эта копия может занять папку: тогда в "
              "ней можно будет сохранять данные и рассчитывать потери, а открытые окна прочитают "
              "данные заново (несохраненные изменения в окнах останутся).",
        "Рабочая папка свободна", {"Занять папку", "Только просмотр"});
    // Choosing to take the directory is not enough: the takeover itself can fail, and then the
    // code below keeps this copy read-only.
    if (answer == 0 && takeOverWorkingDirectoryOfGoneHolder()) {
        tookOver();
        return;
    }
    // After a failed takeover m_KeepLooking is left as it was, so a later tick that finds the
    // holder gone asks again. Only a choice to keep viewing sets it.
    if (answer == 0)
        ShowError("Рабочая папка не занята",
                  "Не удалось записать файл блокировки рабочей папки "
                      + QDir::toNativeSeparators(workDirLockPath(Lorva_PATH))
                      + ": эта копия остается открытой только для просмотра.");
    else
        m_KeepLooking = true;
    stayReadOnlyWithoutHolder();
    followReadOnlyReason();
    m_pHolderWatch->start();
}

// Does the work that CheckDirectory() leaves out for a read-only copy, such as creating the
// subfolders, and then refreshes what is on screen. The order matters: writes are settled first,
// then the commands are enabled, then settings, tree and open windows are read, so that nothing
// shows data from before the recovery.
void Lorva10::tookOver()
{
    // what the copy that ended left half-written is settled before anything
    // is read again
    for (const char *name : {"net", "html", "arxives"})
        makeFolder(Lorva_PATH + name);
    settleInterruptedWrites();
    showReadOnly();
    viewOnlyFollowWritable();
    ReadTools();
    if (m_pTree)
        m_pTree->LoadTree();
    rereadBoundWindows();
    ShowInfo("Рабочая папка занята",
             "Эта копия программы заняла рабочую папку "
                 + QDir::toNativeSeparators(QDir::cleanPath(Lorva_PATH))
                 + ": данные можно сохранять, открытые окна показывают данные из файлов.");
}

// Always returns true, as absent files do not stop the start; CheckDirectory() can therefore
// return its result directly. The list of paths is handed on even when it is empty, and
// m_SettingsAnnounced keeps ReadTools() from warning about taskparam.xml a second time.
bool Lorva10::announceAbsentFiles()
{
    // absent files are named once, not one box per file as they are read
    QStringList absent, absentPaths;
    QStringList files{"taskparam.xml"};
    for (const NetTable &t : netTables())
        files << t.base + ".xml";
    files << "grafiki.xml";
    for (const QString &f : qAsConst(files)) {
        if (!QFileInfo::exists(Lorva_PATH + f)) {
            absent << f;
            absentPaths << Lorva_PATH + f;
        }
    }
    setAnnouncedMissingFiles(absentPaths);
    m_SettingsAnnounced = absent.contains("taskparam.xml");
    if (!absent.isEmpty())
        ShowWarning("Внимание!",
                    "В рабочей папке " + QDir::toNativeSeparators(Lorva_PATH)
                        + " нет файлов: " + absent.join(", ")
                        + (workingDirectoryReadOnly()
                               ? QString(".")
                               : QString(". Они будут созданы при сохранении данных.")),
                    this);
    return true;
}

void Lorva10::LoadTree()
{
    // The tree receives a function for each level, from 0 to 3, instead of the windows themselves,
    // so a window is built only when its function is called. The level number has to match the
    // window class given here.
    m_pTree = new CTreeLorva10(this);
    m_pTree->setLevelWindowFactory(0, [](const QString &code, CTreeLorva10 *tree) -> QWidget * {
        return new CDlgPES(code, tree, tree);
    });
    m_pTree->setLevelWindowFactory(1, [](const QString &code, CTreeLorva10 *tree) -> QWidget * {
        return new CDlgRES(code, tree, tree);
    });
    m_pTree->setLevelWindowFactory(2, [](const QString &code, CTreeLorva10 *tree) -> QWidget * {
        return new CDlgZP(code, tree, tree);
    });
    m_pTree->setLevelWindowFactory(3, [](const QString &code, CTreeLorva10 *tree) -> QWidget * {
        return new CDlgFID(code, tree, tree);
    });
    // data-entry tables opened by the district and feeder windows
    setDistrictEntryFactory([](QWidget *owner) -> QWidget * { return new CDlgVvodRES(owner); });
    // These setters also store functions only. They must run before a window that uses them is
    // opened, which is why they are installed together with the tree.
    setFeederSectionsFactory([](QWidget *owner) -> QWidget * { return new CDlgTblUchFID(owner); });
    setFeederLines04Factory([](QWidget *owner) -> QWidget * { return new CDlgTblFid04(owner); });
    setRegimeDisplayFactory(createRegimeDisplay);
    setFeederSchemeEditorFactory(createFeederSchemeEditor);
    setLine04SchemeEditorFactory(createLine04SchemeEditor);
    // the tree takes the room the window gains, the tool box keeps its width
    ui->centralLayout->insertWidget(0, m_pTree, 1);
    m_pTree->show();
}

// Updates the table only; a caller that needs the new length must read TmRas from it again. For
// example, 2024 and 2000 give 29 and 366 days, while 2023 and 1900 give 28 and 365.
void Lorva10::applyLeapYear(int year)
{
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    m_Days[1] = leap ? 29 : 28;
    m_Days[12] = leap ? 366 : 365;
}

// Reads m_MonthIndex and the year field, so both must hold their new values before the call. Index
// 0 with 2025 gives "Январь 2025 года".
void Lorva10::setPeriodName()
{
    NamePeriod = m_Months[m_MonthIndex] + " " + ui->Period->text() + " года";
}

void Lorva10::createActions()
{
    // Must be filled before ReadTools(), because setting the controls there runs the month and
    // year slots, which read this table.
    m_Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 365};
    pk_Nagr = 1;
    pT_sr = 20;
    // Filled before the signal is connected, so the selection of the first item does not run
    // MonthComboChanged() and overwrite the period.
    ui->MonthCombo->addItems(m_Months);

    connect(ui->MonthCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Lorva10::MonthComboChanged);
    connect(ui->Period, QOverload<int>::of(&QSpinBox::valueChanged), this, &Lorva10::YearChanged);
    connect(ui->kHoliday, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &Lorva10::slot_HolidayChanged);
    connect(ui->TempMec, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &Lorva10::slot_TempMecChanged);
    connect(ui->kPn, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &Lorva10::slot_kPnChanged);
    connect(ui->checkBalance, &QCheckBox::stateChanged, this, &Lorva10::slot_checkBalance);
    connect(ui->checkTranzit, &QCheckBox::stateChanged, this, &Lorva10::slot_checkTranzit);
    connect(ui->checkIzol, &QCheckBox::stateChanged, this, &Lorva10::slot_checkIzol);

    m_TaskParamPath = Lorva_PATH + "taskparam.xml";
    ReadTools();

    // Worked out here once more because a control emits no signal when the stored value equals the
    // one it already shows. Without these lines the period variables would stay unset in that
    // case, or when there is no settings file.
    applyLeapYear(ui->Period->value());
    TmRas = m_Days[m_MonthIndex];
    pYear = ui->Period->text();
    pMec = QString::number(m_MonthIndex + 1);
    setPeriodName();
    showStatus();  // also without a settings file: the defaults are in use

    connect(ui->SaveToolButt, &QPushButton::clicked, this, &Lorva10::slot_SaveTools);
    connect(ui->AboutPrg, &QAction::triggered, this, &Lorva10::slot_AboutPrg);
    connect(ui->Info_Line, &QAction::triggered, this, &Lorva10::slot_KatLinDlg);
    connect(ui->KatLin_Show, &QPushButton::clicked, this, &Lorva10::slot_KatLinDlg);
    connect(ui->Info_Trans, &QAction::triggered, this, &Lorva10::slot_KatTRDlg);
    connect(ui->KatTR_Show, &QPushButton::clicked, this, &Lorva10::slot_KatTRDlg);
    connect(ui->Edit_Load, &QAction::triggered, this, &Lorva10::slot_GrafikDlg);
    connect(ui->Grafik_Show, &QPushButton::clicked, this, &Lorva10::slot_GrafikDlg);
    connect(ui->Model_Save, &QPushButton::clicked, this, &Lorva10::slot_SaveModel);
    connect(ui->Model_Load, &QPushButton::clicked, this, &Lorva10::slot_LoadModel);
    connect(ui->Model_Save_A, &QPushButton::clicked, this, &Lorva10::slot_SaveModelA);
    connect(ui->Model_Load_A, &QPushButton::clicked, this, &Lorva10::slot_LoadModelA);
    connect(ui->Model_Del, &QPushButton::clicked, this, &Lorva10::slot_DelModel);
    connect(ui->Model_Add, &QPushButton::clicked, this, &Lorva10::slot_Import10);
}

// The label is created on first use because the month and year slots can call this while
// ReadTools() is still setting the controls.
void Lorva10::showStatus()
{
    if (!m_pStatusLabel) {
        m_pStatusLabel = new QLabel(this);
        m_pStatusLabel->setTextFormat(Qt::PlainText);  // the model name as typed
        statusBar()->addWidget(m_pStatusLabel, 0);
    }
    m_pStatusLabel->setText(statusText());
}

// The whole year is worded differently from a month: index 12 with 2025 gives "2025 год", index 1
// gives "Февраль 2025 года".
QString Lorva10::statusText() const
{
    // the period as the pages name it; the model by its file in net/, or
    // plainly that none was loaded from there
    const QString year = QString::number(ui->Period->value());
    const QString period = m_MonthIndex == 12 ? year + " год"
                                              : m_Months[m_MonthIndex] + " " + year + " года";
    const QString model = m_ModelName.isEmpty() ? QString("Модель сети не загружена из папки net")
                                                : "Модель сети: " + m_ModelName;
    return "Расчетный период: " + period + ". " + model;
}

// Runs at the start and again after a takeover. A file that is missing or cannot be read leaves
// the controls as they are and returns early; otherwise each known attribute is applied, in
// whatever order the file has them, and unknown names are ignored.
void Lorva10::ReadTools()
{
    QByteArray data;
    QString why;
    switch (readXmlFile(m_TaskParamPath, &data, &why)) {
    case XmlFile::Missing:
        if (!m_SettingsAnnounced)
            ShowWarning("Внимание!", "В рабочей директории нет файла " + m_TaskParamPath, this);
        return;
    case XmlFile::TooLarge:
    case XmlFile::ReadError:
        ShowWarning("Внимание!",
                    "Файл настроек " + m_TaskParamPath + " не прочитан (" + why
                        + "): расчетный период и параметры расчета взяты по умолчанию.",
                    this);
        return;
    case XmlFile::Ok:
        break;
    }
    // a damaged file gives what stands before the damage
    for (const auto &a : parseElementAttributes(data, "Params")) {
        const QString &name = a.first;
        const QString &value = a.second;
        // a value that is no finite number would pass the controls' bounds;
        // a number is shown as stored (whole, or as its text beyond a field's
        // range) and used so
        const bool finite = std::isfinite(value.toDouble());
        if (name == "korPn") {
            if (finite)
                ui->kPn->showStored(value);
        } else if (name == "period") {
            // an edited file may hold any number: keep to the 13 periods
            m_MonthIndex = qBound(0, value.toInt(), 12);
            // Runs MonthComboChanged() if the index changes, which also sets TmRas. The order of
            // period and year does not matter: with period 1 and year 2024, either order ends with
            // 29 days.
            ui->MonthCombo->setCurrentIndex(m_MonthIndex);
        } else if (name == "year") {
            ui->Period->setValue(value.toInt());
        } else if (name == "temp") {
            if (finite)
                ui->TempMec->showStored(value);
        } else if (name == "kholi") {
            if (finite)
                ui->kHoliday->showStored(value);
        } else if (name == "balance") {
            pr_Bal = value.toInt();
        } else if (name == "tranzit") {
            p_tranz = value.toInt();
        } else if (name == "Izol") {
            p_Iz = value.toInt();
        } else if (name == "Model") {
            m_ModelName = value;
        }
    }
    // A check box emits its signal only when its state changes. With balance="2" and the box
    // already checked, no slot runs and pr_Bal would keep 2, so the flags are read back from the
    // boxes as 0 or 1.
    ui->checkBalance->setChecked(pr_Bal != 0);
    ui->checkTranzit->setChecked(p_tranz != 0);
    ui->checkIzol->setChecked(p_Iz != 0);
    // the handlers run only on a change of state
    pr_Bal = ui->checkBalance->isChecked() ? 1 : 0;
    p_tranz = ui->checkTranzit->isChecked() ? 1 : 0;
    p_Iz = ui->checkIzol->isChecked() ? 1 : 0;

    showStatus();

    // Taken from the controls and not from the file, so an attribute that was absent or not finite
    // leaves the variable equal to what the field shows.
    pHoly = ui->kHoliday->number();
    pT_sr = pT_RES = ui->TempMec->number();
    pk_Nagr = ui->kPn->number();
}

// Builds the document in memory and returns an empty array on failure, which callers must test
// before writing. The model name comes from the argument, everything else from the controls and
// m_MonthIndex. The attribute names have to match those ReadTools() looks for.
QByteArray Lorva10::settingsXml(const QString &modelName) const
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement("TaskTool");
    xml.writeAttribute("created", nowStamp());
    xml.writeAttribute("modeling_authority", "TAVIR");
    xml.writeStartElement("Params");
    xml.writeAttribute("korPn", ui->kPn->fixedText(2));
    xml.writeAttribute("period", QString::number(m_MonthIndex));
    xml.writeAttribute("year", QString::number(ui->Period->value()));
    xml.writeAttribute("temp", ui->TempMec->fixedText(1));
    xml.writeAttribute("kholi", ui->kHoliday->fixedText(2));
    xml.writeAttribute("balance", ui->checkBalance->isChecked() ? "1" : "0");
    xml.writeAttribute("tranzit", ui->checkTranzit->isChecked() ? "1" : "0");
    xml.writeAttribute("Izol", ui->checkIzol->isChecked() ? "1" : "0");
    xml.writeAttribute("Model", xmlSafeText(modelName));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // the file must read back before it replaces the old one
    if (xml.hasError() || countXmlElements(data, "Params") != 1)
        return QByteArray();
    return data;
}

void Lorva10::showSettingsSaved()
{
    showStatus();
    ShowInfo("Информация", "Данные сохранены");
}

void Lorva10::slot_SaveTools()
{
    if (refusedWhileReadOnly("Сохранение настроек"))
        return;
    const QByteArray data = settingsXml(m_ModelName);
    // An empty document is never written, because the condition stops at its first part, and the
    // old file stays in place. The same test then picks the reason shown: the document itself or
    // the last write error.
    if (data.isEmpty() || !writeFileAtomic(m_TaskParamPath, data)) {
        ShowWarning("Предупреждение",
                    writeFailureText(m_TaskParamPath, data.isEmpty()
                                                          ? QString("записанный документ не читается")
                                                          : lastWriteError()));
        return;
    }
    showSettingsSaved();
}

// A combo box reports -1 when nothing is selected, and that must not reach the tables. Index 1 in
// a leap year gives TmRas 29 and pMec "2"; the whole year, index 12, gives pMec "13".
void Lorva10::MonthComboChanged(int index)
{
    if (index < 0 || index > 12)
        return;
    m_MonthIndex = index;
    TmRas = m_Days[index];
    setPeriodName();
    pMec = QString::number(index + 1);
    // the status line names the period the calculations use
    showStatus();
}

// The table is corrected before TmRas is read from it. Going from 2023 to 2024 changes February
// from 28 to 29 days and the whole year from 365 to 366, while other months keep their length.
void Lorva10::YearChanged(int val)
{
    applyLeapYear(val);
    TmRas = m_Days[qBound(0, ui->MonthCombo->currentIndex(), 12)];
    setPeriodName();
    pYear = ui->Period->text();
    showStatus();
}

// the number shown: a stored one the field cannot hold too
void Lorva10::slot_HolidayChanged(double) { pHoly = ui->kHoliday->number(); }
void Lorva10::slot_TempMecChanged(double) { pT_sr = ui->TempMec->number(); }
void Lorva10::slot_kPnChanged(double) { pk_Nagr = ui->kPn->number(); }
// The slot's argument is a Qt check state, where checked is 2, so the flag is taken from
// isChecked() to keep it at 0 or 1. The next two slots do the same.
void Lorva10::slot_checkBalance(int) { pr_Bal = ui->checkBalance->isChecked() ? 1 : 0; }
void Lorva10::slot_checkTranzit(int) { p_tranz = ui->checkTranzit->isChecked() ? 1 : 0; }
void Lorva10::slot_checkIzol(int) { p_Iz = ui->checkIzol->isChecked() ? 1 : 0; }

void Lorva10::slot_AboutPrg() { m_pAbout->show(); }

// Keeps at most one window of a kind. The window is given the address of the opener's pointer and
// clears it when destroyed, so a null pointer here means that a new one is needed. Otherwise the
// existing window is brought to the front with its contents untouched.
template <class Window>
static void showTracked(QWidget *opener, Window *&pointer)
{
    if (!pointer)
        pointer = new Window(opener, &pointer);
    pointer->show();
    pointer->raise();
    pointer->activateWindow();
}

void Lorva10::slot_KatLinDlg() { showTracked(this, m_pKatLin); }
void Lorva10::slot_KatTRDlg() { showTracked(this, m_pKatTR); }
void Lorva10::slot_GrafikDlg() { showTracked(this, m_pGrafik); }
