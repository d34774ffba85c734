/*
 * Tests the file commands of the main window: saving and loading a network model (folder net),
 * saving and restoring the loss archive (folder arxives), importing and deleting. Apart from one
 * test on a bare CFileDlg, each test copies the demo into its own TestEnv, opens a Window and
 * clicks the command buttons. Except for deletion, a click leads first to a question answered from
 * env.ui.answers, then to the chooser, whose OK button does the work. The questions and notices
 * raised on the way are read back from env.ui, and the files on disk are compared with what they
 * held before. Answers must be queued before the click that raises the question.
 */
#include "CFileDelDlg.h"
#include "CFileDlg.h"
#include "CTreeImport10.h"
#include "Lorva10.h"
#include "NetExchange.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "ui_Lorva10.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest>

// QtTest runs the private slots in the order declared here and takes the rows of a test from the
// slot with the same name plus _data. Tests share no members, so one can be added, moved or run
// alone.
class TstFileCommands : public QObject
{
    Q_OBJECT
private slots:
    void chooserListsPlainFilesIgnoringCase();
    void saveModelAndLoadItBack();
    void savingOverAModelAsks();
    void failedModelLoadChangesNothing_data();
    void failedModelLoadChangesNothing();
    void typedNameStaysInsideItsFolder_data();
    void typedNameStaysInsideItsFolder();
    void emptyNameIsNotChosen();
    void eachCommandStartsWithItsOwnName();
    void noRowChosen_data();
    void noRowChosen();
    void copyOntoItselfIsRefused();
    void saveAndRestoreArchive();
    void archiveWithoutSourceIsNotReportedSaved();
    void failedArchiveRestoreKeepsArchive();
    void answeringNoOpensNothing();
    void repeatedCommandsReportOnce();
    void deleteFile();
    void deleteWithoutRowOrAnsweredNo();
};

namespace {

// Main window on a copy of the demo; the about box is not ours to keep.
struct Window {
    Lorva10 w;
    Window() { w.show(); }
    // The destructor body runs before the member w is destroyed, so m_pAbout can still be read
    // here. Tests declare TestEnv before Window, which makes the window go first, while its
    // environment still exists.
    ~Window() { delete w.m_pAbout; }
};

const char *const kTables[] = {"pes", "res", "zentr", "fider", "uch_fid", "fider04", "uch_04",
                               "kat_lin", "kat_tr"};

// Gives the parsed rows of the working tables in the order of netTables(). Two models compare
// equal here when their rows match, whatever the formatting of the XML.
QVector<TableRows> readModel()
{
    QVector<TableRows> out;
    for (const NetTable &t : netTables())
        out.append(ReadShablonXML(t.base, t.attrs, t.rowElem));
    return out;
}

// Raw bytes instead of parsed rows: a table rewritten with equal rows but another layout still
// counts as changed, which is what the tests that expect an untouched model need.
QMap<QString, QByteArray> modelBytes(const TestEnv &env)
{
    QMap<QString, QByteArray> out;
    for (const char *t : kTables)
        out.insert(t, env.readFile(QString(t) + ".xml"));
    return out;
}

// Makes the row whose file name is name current.
void chooseRow(QListWidget *list, const QString &name)
{
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    // Guards found.first() against an empty list. On failure QVERIFY returns from this helper
    // alone: the test is marked failed, but its next lines still run.
    QVERIFY(found.size() == 1);
    list->setCurrentItem(found.first());
}

} // namespace

void TstFileCommands::chooserListsPlainFilesIgnoringCase()
{
    TestEnv env;
    env.copyDemo();
    env.writeFile("net/b.xml", "x");
    env.writeFile("net/A.xml", "x");
    env.writeFile("net/.hidden", "x");
    QVERIFY(QDir(env.path("net")).mkpath("sub"));
    Window win;
    // A queued false lets the command go on and a true stands for No; entries are used in the
    // order the questions come, and a question with nothing queued gets No.
    env.ui.answers = {false};
    win.w.ui->Model_Load->click();
    CFileDlg *dlg = win.w.m_pFileDlg;
    QVERIFY(dlg->isVisible());
    // The exact list also proves that .hidden and the subfolder sub were left out.
    QCOMPARE(dlg->m_Files, (QStringList{"A.xml", "b.xml"}));
    QCOMPARE(dlg->FileList->count(), 2);
    QCOMPARE(dlg->windowTitle(), QString("Загрузка файла"));
    QCOMPARE(dlg->label->text(), QString("Выберите нужный файл и нажмите ОК"));
    QVERIFY(dlg->lineEdit->isHidden());
    QCOMPARE(dlg->lineEdit->text(), QString("A.xml"));
    QCOMPARE(win.w.m_FileMode, 1);
    // The environment is not cleared after the window opens, so index 0 being the command's
    // question also means that opening the window raised no message.
    QCOMPARE(env.ui.events[0].title, QString("Загрузка новой модели сети"));
    QCOMPARE(env.ui.events[0].text, QString("Текущая модель сети будет заменена новой. Продолжить?"));

    // a click copies the row's name into the field
    QListWidgetItem *item = dlg->FileList->item(1);
    dlg->FileList->setCurrentItem(item);
    // setCurrentItem() does not emit itemClicked, so the signal a real click would send is sent by
    // hand.
    emit dlg->FileList->itemClicked(item);
    QCOMPARE(dlg->lineEdit->text(), QString("b.xml"));
}

// Round trip: save the model under a name, spoil the working tables, load the saved file and
// expect the original rows again. A name with Cyrillic letters and a space is used on purpose of
// covering the file name, the list and the settings in one go.
void TstFileCommands::saveModelAndLoadItBack()
{
    TestEnv env;
    env.copyDemo();
    const QVector<TableRows> before = readModel();
    // Without this the final comparison would also pass if both reads gave nothing.
    QVERIFY(!before[0].isEmpty() && !before[4].isEmpty());
    {
        Window win;
        CFileDlg *dlg = win.w.m_pFileDlg;
        env.ui.clear();
        env.ui.answers = {false};
        win.w.ui->Model_Save->click();
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->m_Mode, 2);
        QCOMPARE(dlg->windowTitle(), QString("Сохранение файла"));
        QVERIFY(!dlg->lineEdit->isHidden());
        QCOMPARE(dlg->FileList->count(), 0);
        dlg->lineEdit->setText("Северные 2024.xml");
        dlg->OKButt->click();
        QVERIFY(!dlg->isVisible());
        QVERIFY(QFile::exists(env.path("net/Северные 2024.xml")));
        QCOMPARE(env.ui.texts("notice"), QStringList{"Модель сети сохранена"});
    }
    // the working model changes: one enterprise, no districts
    env.writeFile("pes.xml", "<?xml version=\"1.0\"?><net10_PES><PES npes=\"5\" name=\"X\"/></net10_PES>");
    // With res.xml gone, loading has to create a missing table as well as overwrite pes.xml, which
    // still exists with other rows.
    QFile::remove(env.path("res.xml"));
    {
        Window win;
        CFileDlg *dlg = win.w.m_pFileDlg;
        env.ui.clear();
        env.ui.answers = {false};
        win.w.ui->Model_Load->click();
        chooseRow(dlg->FileList, "Северные 2024.xml");
        dlg->OKButt->click();
        QVERIFY(!dlg->isVisible());
        QVERIFY(env.ui.has("notice", "Загружена новая сеть. Войдите в программу заново"));
        QCOMPARE(env.ui.texts("notice").last(), QString("Данные сохранены"));
        // The new network takes effect only after entering the program again, so a successful load
        // closes the main window.
        QVERIFY(!win.w.isVisible());
        QCOMPARE(win.w.m_ModelName, QString("Северные 2024.xml"));
    }
    // Checked after the window is destroyed, so anything written while it closes must not disturb
    // the loaded tables or the model name in the settings.
    QCOMPARE(readModel(), before);
    QVERIFY(QString::fromUtf8(env.readFile("taskparam.xml")).contains("Model=\"Северные 2024.xml\""));
}

void TstFileCommands::savingOverAModelAsks()
{
    TestEnv env;
    env.copyDemo();
    Window win;
    CFileDlg *dlg = win.w.m_pFileDlg;
    // Runs one whole save with fresh events, so the counts after each call belong to that call.
    // The first answer is for the command's own question, the second for the question about
    // replacing: {false, true} starts the save and then refuses to replace.
    auto saveAs = [&](const QString &name, QList<bool> answers) {
        env.ui.clear();
        env.ui.answers = answers;
        win.w.ui->Model_Save->click();
        dlg->lineEdit->setText(name);
        dlg->OKButt->click();
    };
    saveAs("Модель.xml", {false});
    QCOMPARE(env.ui.count("ask"), 1);  // the command's own question only
    const QByteArray first = env.readFile("net/Модель.xml");
    QVERIFY(!first.isEmpty());

    // the model changes; saving it under the same name asks, No keeps the file
    env.writeFile("pes.xml", "<?xml version=\"1.0\"?><net10_PES><PES npes=\"5\" name=\"X\"/></net10_PES>");
    saveAs("Модель.xml", {false, true});
    QCOMPARE(env.ui.texts("ask"),
             (QStringList{"Сохранить текущую модель сети?",
                          "Модель сети Модель.xml уже есть в папке net. Заменить её?"}));
    QCOMPARE(env.ui.events[1].title, QString("Сохранение модели сети"));
    QCOMPARE(env.ui.count("notice"), 0);
    QCOMPARE(env.readFile("net/Модель.xml"), first);

    // no answer given: the question's default is No
    saveAs("Модель.xml", {false});
    QCOMPARE(env.ui.count("ask"), 2);
    QCOMPARE(env.readFile("net/Модель.xml"), first);

    // Yes replaces it
    saveAs("Модель.xml", {false, false});
    QCOMPARE(env.ui.texts("notice"), QStringList{"Модель сети сохранена"});
    QVERIFY(env.readFile("net/Модель.xml") != first);
    // The enterprise X exists only in the changed pes.xml, so finding it shows that the current
    // model was written, not merely that the file differs.
    QVERIFY(env.readFile("net/Модель.xml").contains("name=\"X\""));
}

void TstFileCommands::failedModelLoadChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("warning");
    // The enterprise section is complete and the text breaks off inside the next one. A loader
    // that stored each table as it was read would already have replaced pes.xml before meeting the
    // error.
    QTest::newRow("damaged") << QByteArray("<?xml version=\"1.0\"?><Net10><net10_PES>"
                                           "<PES npes=\"9\" name=\"Y\"/></net10_PES><net10_RES>"
                                           "<RES npes=\"9\" nres=\"1\" name=\"Z\"")
                             << "поврежден";
    // Well-formed XML, so parsing succeeds; it is turned down for its content, as it has districts
    // but no enterprises.
    QTest::newRow("no enterprises") << QByteArray("<?xml version=\"1.0\"?><Net10><net10_RES>"
                                                  "<RES npes=\"9\" nres=\"1\" name=\"Z\"/>"
                                                  "</net10_RES></Net10>")
                                    << "нет данных";
}

void TstFileCommands::failedModelLoadChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, warning);
    TestEnv env;
    env.copyDemo();
    env.writeFile("net/bad.xml", content);
    // The snapshots are taken before the window opens, so neither opening it nor the failed load
    // may alter a table or the settings.
    const QMap<QString, QByteArray> tables = modelBytes(env);
    const QByteArray settings = env.readFile("taskparam.xml");
    Window win;
    const QString modelName = win.w.m_ModelName;
    env.ui.clear();
    env.ui.answers = {false};
    win.w.ui->Model_Load->click();
    chooseRow(win.w.m_pFileDlg->FileList, "bad.xml");
    win.w.m_pFileDlg->OKButt->click();
    QVERIFY(env.ui.has("notice", warning));
    QVERIFY(!env.ui.has("notice", "Загружена новая сеть"));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QVERIFY(win.w.isVisible());
    QCOMPARE(win.w.m_ModelName, modelName);
    QCOMPARE(modelBytes(env), tables);
    QCOMPARE(env.readFile("taskparam.xml"), settings);
}

void TstFileCommands::typedNameStaysInsideItsFolder_data()
{
    QTest::addColumn<bool>("archive");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("model up one") << false << "../evil.xml" << "evil.xml";
    QTest::newRow("model up two") << false << "../../evil.xml" << "evil.xml";
    // The leading slash is dropped and the inner one becomes U+2215, a character that looks like a
    // slash but does not separate folders. The result is a single file name, tmp∕evil.xml, inside
    // net.
    QTest::newRow("model absolute") << false << "/tmp/evil.xml" << QString("tmp\u2215evil.xml");
    // The leading dot goes too, otherwise the saved file would be hidden and the chooser would not
    // list it.
    QTest::newRow("model hidden") << false << ".evil" << "evil";
    QTest::newRow("archive up one") << true << "../evil.xml" << "evil.xml";
    // Seen from arxives, the typed path is the very file being copied. With the folder part
    // dropped it becomes an ordinary copy, arxives/arxiv10.xml, and the source stays as it was.
    QTest::newRow("archive onto itself") << true << "../arxiv10.xml" << "arxiv10.xml";
    QTest::newRow("archive backslash") << true << "..\\evil.xml" << "evil.xml";
}

void TstFileCommands::typedNameStaysInsideItsFolder()
{
    QFETCH(bool, archive);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestEnv env;
    env.copyDemo();
    const QByteArray arxiv = "<?xml version=\"1.0\"?><Arxiv10/>\n";
    env.writeFile("arxiv10.xml", arxiv);
    const QString folder = archive ? "arxives" : "net";
    {
        Window win;
        env.ui.clear();
        env.ui.answers = {false};
        (archive ? win.w.ui->Model_Save_A : win.w.ui->Model_Save)->click();
        win.w.m_pFileDlg->lineEdit->setText(typed);
        win.w.m_pFileDlg->OKButt->click();
    }
    // Hidden files are included so that a name stored with its dot, or a leftover hidden file,
    // would show up. The folder is empty in the demo, hence exactly one entry.
    QCOMPARE(QDir(env.path(folder)).entryList(QDir::Files | QDir::Hidden), QStringList{stored});
    QVERIFY(!QFile::exists(env.path("evil.xml")));
    QVERIFY(!QFile::exists(env.path("../evil.xml")));
    QCOMPARE(env.readFile("arxiv10.xml"), arxiv);
    if (archive) {
        QCOMPARE(env.readFile(folder + "/" + stored), arxiv);
        QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});
    } else {
        QCOMPARE(env.ui.texts("notice"), QStringList{"Модель сети сохранена"});
    }
}

// The demo's net folder is empty, so the chooser has no name to offer. OK then gives a notice,
// closes the chooser and creates no file.
void TstFileCommands::emptyNameIsNotChosen()
{
    TestEnv env;
    env.copyDemo();
    Window win;
    env.ui.clear();
    env.ui.answers = {false};
    win.w.ui->Model_Save->click();
    QCOMPARE(win.w.m_pFileDlg->lineEdit->text(), QString());
    win.w.m_pFileDlg->OKButt->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Файл не выбран"});
    QCOMPARE(env.ui.events.last().title, QString());
    QVERIFY(!win.w.m_pFileDlg->isVisible());
    QVERIFY(QDir(env.path("net")).entryList(QDir::Files).isEmpty());
}

// The same chooser object serves the model and archive commands, so text left from one could leak
// into the next. The test goes through commands that are cancelled and confirmed in turn and
// checks the name field at each start.
void TstFileCommands::eachCommandStartsWithItsOwnName()
{
    TestEnv env;
    env.copyDemo();
    env.writeFile("arxiv10.xml", "<Arxiv10/>");
    Window win;
    CFileDlg *dlg = win.w.m_pFileDlg;
    env.ui.clear();
    // a name typed for the model, then the command left by "Отмена"
    env.ui.answers = {false};
    win.w.ui->Model_Save->click();
    dlg->lineEdit->setText("demo_copy");
    QCOMPARE(dlg->CancelButt->text(), QString("Отмена"));
    dlg->CancelButt->click();
    QVERIFY(!dlg->isVisible());
    QVERIFY(QDir(env.path("net")).entryList(QDir::Files).isEmpty());

    // the archive command does not start with it: its folder is empty
    env.ui.answers = {false};
    win.w.ui->Model_Save_A->click();
    QCOMPARE(dlg->lineEdit->text(), QString());
    // Real key presses insert at the cursor and replace a selection, unlike setText(), which
    // always replaces everything. A leftover name would therefore give demo_copyarx_2025, the file
    // looked for below.
    QTest::keyClicks(dlg->lineEdit, "arx_2025");
    QCOMPARE(dlg->lineEdit->text(), QString("arx_2025"));
    dlg->OKButt->click();
    QCOMPARE(env.readFile("arxives/arx_2025"), QByteArray("<Arxiv10/>"));
    QVERIFY(!QFile::exists(env.path("arxives/demo_copyarx_2025")));

    // with a file there its name is offered, selected: typing replaces it
    env.ui.answers = {false};
    win.w.ui->Model_Save_A->click();
    QCOMPARE(dlg->lineEdit->text(), QString("arx_2025"));
    QTest::keyClicks(dlg->lineEdit, "arx_2026");
    QCOMPARE(dlg->lineEdit->text(), QString("arx_2026"));
    dlg->CancelButt->click();
    // a click into the field while it holds the name offered selects the
    // name too, so that typing replaces it ("arx_2025arx_2027" was the name
    // before), whether the keyboard was in the field or not; a second click
    // places the cursor
    const QPoint end(dlg->lineEdit->width() - 4, dlg->lineEdit->height() / 2);
    for (const bool elsewhere : {true, false}) {
        env.ui.answers = {false};
        win.w.ui->Model_Save_A->click();
        // hasFocus() is true only in the active window, so the chooser has to be activated before
        // the focus is checked or the field is clicked.
        QApplication::setActiveWindow(dlg);
        if (elsewhere)
            dlg->FileList->setFocus();
        else
            QVERIFY(dlg->lineEdit->hasFocus());
        QTest::mouseClick(dlg->lineEdit, Qt::LeftButton, Qt::NoModifier, end);
        QTest::keyClicks(dlg->lineEdit, "arx_2027");
        QCOMPARE(dlg->lineEdit->text(), QString("arx_2027"));
        // Only the first pass cancels. The second leaves the chooser open with arx_2027 typed,
        // which the click after the loop needs: that click must place the cursor, so that typing a
        // gives arx_2027a and not just a.
        if (elsewhere)
            dlg->CancelButt->click();
    }
    QTest::mouseClick(dlg->lineEdit, Qt::LeftButton, Qt::NoModifier, end);
    QTest::keyClicks(dlg->lineEdit, "a");
    QCOMPARE(dlg->lineEdit->text(), QString("arx_2027a"));
    dlg->OKButt->click();
    QCOMPARE(env.readFile("arxives/arx_2027a"), QByteArray("<Arxiv10/>"));
    env.ui.answers = {false};
    win.w.ui->Model_Save->click();
    QCOMPARE(dlg->lineEdit->text(), QString());
    dlg->CancelButt->click();
    QVERIFY(QDir(env.path("net")).entryList(QDir::Files).isEmpty());
    // The names arx_2026 and arx_2027 were typed in choosers that were cancelled or changed, so
    // they must not appear as files.
    QCOMPARE(QDir(env.path("arxives")).entryList(QDir::Files),
             (QStringList{"arx_2025", "arx_2027a"}));
}

void TstFileCommands::noRowChosen_data()
{
    QTest::addColumn<int>("command");  // 0 load a model, 1 restore the archive, 2 import
    QTest::addColumn<QString>("folder");
    QTest::newRow("model") << 0 << "net/";
    QTest::newRow("archive") << 1 << "arxives/";
    QTest::newRow("import") << 2 << "net/";
}

void TstFileCommands::noRowChosen()
{
    QFETCH(int, command);
    QFETCH(QString, folder);
    TestEnv env;
    env.copyDemo();
    env.writeFile(folder + "m.xml", "<Net10/>");
    const QByteArray arxiv = "<Arxiv10/>";
    env.writeFile("arxiv10.xml", arxiv);
    const QMap<QString, QByteArray> tables = modelBytes(env);
    Window win;
    env.ui.clear();
    env.ui.answers = {false};
    // The order must match the numbers in the command column.
    QPushButton *buttons[] = {win.w.ui->Model_Load, win.w.ui->Model_Load_A, win.w.ui->Model_Add};
    buttons[command]->click();
    CFileDlg *dlg = win.w.m_pFileDlg;
    // the hidden field holds the first name, yet no row is chosen
    QCOMPARE(dlg->lineEdit->text(), QString("m.xml"));
    QCOMPARE(dlg->FileList->currentRow(), -1);
    dlg->OKButt->click();
    QVERIFY(!dlg->isVisible());
    // The notice names the folder alone because there is no row to take a file name from; the
    // m.xml in the hidden field must not be used in its place.
    QCOMPARE(env.ui.texts("notice"), QStringList{"Отсутствует файл -" + env.path(folder)});
    QVERIFY(win.w.isVisible());
    QCOMPARE(modelBytes(env), tables);
    QCOMPARE(env.readFile("arxiv10.xml"), arxiv);
    // The import window is created even so, but with no rows in it.
    if (command == 2) {
        QVERIFY(win.w.m_pImport);
        QCOMPARE(win.w.m_pImport->itemModel()->rowCount(), 0);
    }
}

// Uses the dialog without the main window, because the commands copy between different folders.
// Here the folder listed is the one holding the source, so the name offered, arxiv10.xml, makes
// source and target the same file.
void TstFileCommands::copyOntoItselfIsRefused()
{
    TestEnv env;
    const QByteArray arxiv = "<Arxiv10/>";
    env.writeFile("arxiv10.xml", arxiv);
    CFileDlg dlg;
    dlg.CreateList(0, env.path() + "/", env.path("arxiv10.xml"));
    QCOMPARE(dlg.lineEdit->text(), QString("arxiv10.xml"));
    dlg.OKButt->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Нельзя скопировать файл в себя"});
    QCOMPARE(env.ui.events[0].title, QString("Ошибка"));
    QCOMPARE(env.readFile("arxiv10.xml"), arxiv);
}

// The archive is saved under a new name, then over an existing copy with No and with Yes, and
// finally restored. The contents n="1" and n="2" tell which version ended up in which file.
void TstFileCommands::saveAndRestoreArchive()
{
    TestEnv env;
    env.copyDemo();
    const QByteArray first = "<?xml version=\"1.0\"?>\n<Arxiv10 n=\"1\"/>\n";
    const QByteArray second = "<?xml version=\"1.0\"?>\n<Arxiv10 n=\"2\"/>\n";
    env.writeFile("arxiv10.xml", first);
    env.writeFile("arxives/old.xml", "old");
    Window win;
    CFileDlg *dlg = win.w.m_pFileDlg;

    env.ui.clear();
    env.ui.answers = {false};
    win.w.ui->Model_Save_A->click();
    QCOMPARE(env.ui.events[0].text, QString("Сохранить текущий архив?"));
    QCOMPARE(dlg->m_Mode, 0);
    QCOMPARE(dlg->lineEdit->text(), QString("old.xml"));  // the first file
    dlg->lineEdit->setText("Январь.xml");
    dlg->OKButt->click();
    QCOMPARE(env.readFile("arxives/Январь.xml"), first);
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});

    // the name field offers the first file, a kept copy: OK asks before it
    // replaces it, and No (also the default) writes nothing and leaves the
    // chooser open for another name
    const QString replace = "Файл old.xml уже есть в папке arxives. Заменить его?";
    // The first round answers No outright; the second queues nothing for the replace question and
    // so tests its default.
    for (const QList<bool> &answers : {QList<bool>{false, true}, QList<bool>{false}}) {
        env.ui.clear();
        env.ui.answers = answers;
        win.w.ui->Model_Save_A->click();
        QCOMPARE(dlg->lineEdit->text(), QString("old.xml"));
        QTest::mouseClick(dlg->OKButt, Qt::LeftButton);
        QCOMPARE(env.ui.texts("ask"), (QStringList{"Сохранить текущий архив?", replace}));
        QCOMPARE(env.ui.events[1].title, QString("Сохранение архива потерь"));
        QCOMPARE(env.ui.count("notice"), 0);
        QCOMPARE(env.readFile("arxives/old.xml"), QByteArray("old"));
        QVERIFY(dlg->isVisible());
        QCOMPARE(QDir(env.path("arxives")).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"old.xml", "Январь.xml"}));
    }
    // the chooser still takes another name
    dlg->lineEdit->selectAll();
    QTest::keyClicks(dlg->lineEdit, "2025-02.xml");
    // The chooser is still open from the last round, so no command is started and its question
    // does not come. The new name is free, so there is no replace question either: zero in all.
    env.ui.clear();
    QTest::mouseClick(dlg->OKButt, Qt::LeftButton);
    QCOMPARE(env.ui.count("ask"), 0);
    QCOMPARE(env.readFile("arxives/2025-02.xml"), first);
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});
    QVERIFY(!dlg->isVisible());
    // Removed so that the list checked at the restore below holds just old.xml and Январь.xml.
    QVERIFY(QFile::remove(env.path("arxives/2025-02.xml")));

    // Yes replaces it
    env.ui.clear();
    env.ui.answers = {false, false};
    win.w.ui->Model_Save_A->click();
    QTest::mouseClick(dlg->OKButt, Qt::LeftButton);
    QCOMPARE(env.ui.texts("ask"), (QStringList{"Сохранить текущий архив?", replace}));
    QCOMPARE(env.readFile("arxives/old.xml"), first);
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});
    QVERIFY(!dlg->isVisible());

    // The working archive now differs from the saved copy. After the restore arxiv10.xml must hold
    // the first version, and arxiv10.bak the second one it replaced.
    env.writeFile("arxiv10.xml", second);
    env.ui.clear();
    env.ui.answers = {false};
    win.w.ui->Model_Load_A->click();
    QCOMPARE(win.w.m_FileMode, 3);
    QCOMPARE(dlg->m_Files, (QStringList{"old.xml", "Январь.xml"}));
    chooseRow(dlg->FileList, "Январь.xml");
    dlg->OKButt->click();
    QCOMPARE(env.readFile("arxiv10.xml"), first);
    QCOMPARE(env.readFile("arxiv10.bak"), second);
    QCOMPARE(env.ui.texts("notice"), QStringList{"Загружен новый архив"});
    QCOMPARE(env.ui.events.last().title, QString("Информация"));
}

// With no arxiv10.xml to copy, the notice names the missing source, nothing is reported as saved
// and no empty file is left in arxives.
void TstFileCommands::archiveWithoutSourceIsNotReportedSaved()
{
    TestEnv env;
    env.copyDemo();
    QFile::remove(env.path("arxiv10.xml"));
    Window win;
    env.ui.clear();
    env.ui.answers = {false};
    win.w.ui->Model_Save_A->click();
    win.w.m_pFileDlg->lineEdit->setText("a.xml");
    win.w.m_pFileDlg->OKButt->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Отсутствует файл -" + env.path("arxiv10.xml")});
    QVERIFY(QDir(env.path("arxives")).entryList(QDir::Files).isEmpty());
}

void TstFileCommands::failedArchiveRestoreKeepsArchive()
{
    TestEnv env;
    env.copyDemo();
    const QByteArray current = "<?xml version=\"1.0\"?>\n<Arxiv10/>\n";
    env.writeFile("arxiv10.xml", current);
    env.writeFile("arxives/big.xml", QByteArray(20000, 'x'));
    Window win;
    env.ui.clear();
    env.ui.answers = {false};
    win.w.ui->Model_Load_A->click();
    chooseRow(win.w.m_pFileDlg->FileList, "big.xml");
    {
        // The file to restore has 20000 bytes, more than the 4096 allowed, so writing it cannot
        // finish. The inner block keeps the limit to this one click.
        FileSizeLimit limit(4096);
        win.w.m_pFileDlg->OKButt->click();
    }
    QCOMPARE(env.readFile("arxiv10.xml"), current);
    QVERIFY(!env.ui.has("notice", "Загружен новый архив"));
    QVERIFY(env.ui.has("notice", "Невозможно создать файл " + env.path("arxiv10.xml")));

    // a listed file that has gone meanwhile
    env.ui.clear();
    env.ui.answers = {false};
    win.w.ui->Model_Load_A->click();
    chooseRow(win.w.m_pFileDlg->FileList, "big.xml");
    // Removed after the chooser has built its list, so the row can still be chosen although its
    // file is gone.
    QFile::remove(env.path("arxives/big.xml"));
    win.w.m_pFileDlg->OKButt->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Отсутствует файл -" + env.path("arxives/big.xml")});
    QCOMPARE(env.ui.events.last().title, QString("Предупреждение"));
    QCOMPARE(env.readFile("arxiv10.xml"), current);
}

// No answers are queued, so each of the five questions gets No. The file mode then keeps its
// starting value 0, and neither the chooser nor the import window appears.
void TstFileCommands::answeringNoOpensNothing()
{
    TestEnv env;
    env.copyDemo();
    env.writeFile("net/m.xml", "x");
    Window win;
    env.ui.clear();
    for (QPushButton *b : {win.w.ui->Model_Save, win.w.ui->Model_Load, win.w.ui->Model_Save_A,
                           win.w.ui->Model_Load_A, win.w.ui->Model_Add}) {
        // click() does nothing on a disabled button, so this check tells a disabled button from a
        // command that failed to ask.
        QVERIFY(b->isEnabled());
        b->click();
        QVERIFY(!win.w.m_pFileDlg->isVisible());
    }
    QCOMPARE(env.ui.count("ask"), 5);
    QCOMPARE(env.ui.count("notice"), 0);
    QCOMPARE(win.w.m_FileMode, 0);
    QVERIFY(!win.w.m_pImport);
    QCOMPARE(QDir(env.path("net")).entryList(QDir::Files), QStringList{"m.xml"});
}

// Two commands are started and closed without a choice before the third is carried out. If
// starting a command added another connection to the chooser each time, the one save would be
// reported more than once.
void TstFileCommands::repeatedCommandsReportOnce()
{
    TestEnv env;
    env.copyDemo();
    Window win;
    env.ui.clear();
    env.ui.answers = {false, false, false};
    win.w.ui->Model_Save->click();
    win.w.m_pFileDlg->close();
    win.w.ui->Model_Load->click();
    win.w.m_pFileDlg->close();
    win.w.ui->Model_Save->click();
    win.w.m_pFileDlg->lineEdit->setText("m.xml");
    win.w.m_pFileDlg->OKButt->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Модель сети сохранена"});
}

void TstFileCommands::deleteFile()
{
    TestEnv env;
    env.copyDemo();
    env.writeFile("net/a.xml", "a");
    env.writeFile("net/B.xml", "b");
    env.writeFile("keep.xml", "k");
    Window win;
    win.w.ui->Model_Del->click();
    CFileDelDlg *first = win.w.m_pFileDelDlg;
    QVERIFY(first && first->isVisible());
    QCOMPARE(first->windowTitle(), QString("Удаление файлов"));
    // Shows that case is ignored: by character code B (66) would come before a (97). Row 1, chosen
    // next, is therefore B.xml.
    QCOMPARE(first->m_Files, (QStringList{"a.xml", "B.xml"}));
    first->FileList->setCurrentRow(1);
    env.ui.clear();
    env.ui.answers = {false};
    first->OKButt->click();
    QCOMPARE(env.ui.events[0].kind, QString("ask"));
    QCOMPARE(env.ui.events[0].text, QString("Удаление"));
    QCOMPARE(env.ui.events[0].title, QString("Удалить данные?"));
    QVERIFY(!first->isVisible());
    QCOMPARE(QDir(env.path("net")).entryList(QDir::Files), QStringList{"a.xml"});
    QVERIFY(QFile::exists(env.path("keep.xml")));

    // a new command lists the folder afresh
    win.w.ui->Model_Del->click();
    // The pointer is read again from the window, because the new command may have made another
    // dialog; first is not used after this click.
    QVERIFY(win.w.m_pFileDelDlg != nullptr);
    QCOMPARE(win.w.m_pFileDelDlg->m_Files, QStringList{"a.xml"});
}

void TstFileCommands::deleteWithoutRowOrAnsweredNo()
{
    TestEnv env;
    env.copyDemo();
    env.writeFile("net/a.xml", "a");
    Window win;
    win.w.ui->Model_Del->click();
    CFileDelDlg *dlg = win.w.m_pFileDelDlg;
    dlg->FileList->setCurrentRow(0);
    env.ui.clear();
    dlg->OKButt->click();  // answered No
    QVERIFY(dlg->isVisible());
    QVERIFY(QFile::exists(env.path("net/a.xml")));

    dlg->FileList->setCurrentRow(-1);
    // Yes is queued here so that, if a question came, No could not be the reason the file
    // survives; only the missing row can be.
    env.ui.answers = {false};
    dlg->OKButt->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Файл не выбран"});
    QVERIFY(!dlg->isVisible());
    QVERIFY(QFile::exists(env.path("net/a.xml")));
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstFileCommands)
#include "tst_filecommands.moc"
