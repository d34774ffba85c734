// Child process of tst_workdirlock: a copy of the program started on a
// working directory, as a user would start it a second time.
//
//   workdir_child <dir> <answer> hold         starts, then waits for a line on stdin
//   workdir_child <dir> <answer> crash        starts, then kills itself (SIGKILL)
//   workdir_child <dir> <answer> writes       starts, then tries every kind of write
//   workdir_child <dir> <answer> saves <n> <row>
//                                             starts, prints "ready", waits for a line on
//                                             stdin, then saves the energy of feeder row
//                                             <row> n times, each one more than it reads
//   workdir_child <dir> <answer> runs         starts, then runs district 1,1 and enterprise 1
//                                             (each adding its results to the archive),
//                                             saves feeder row 0 and the model into net/
//   workdir_child <dir> <answer> commit       starts, then pastes feeder 1,1,1,1 (one commit
//                                             of several tables)
//
// <answer> is the answer to a question with answers of its own (the question
// of a held folder): the index of the answer, -1 for none. Every question and
// notice is printed ("choose …", "notice title: text"); then "state writer",
// "state readonly" or "state exit" and "title <window title>"; the saves print
// "saved" or "refused" each and "done".
//
// As another user: LORVA_CHILD_GID, LORVA_CHILD_UID (set in this order, with
// the group as the only supplementary group) and LORVA_CHILD_UMASK (octal)
// are applied before anything else (the test runs as root).
#include "../windows/DemoMonth.h"
#include "CDlgPES.h"
#include "CDlgRES.h"
#include "CTreeLorva10.h"
#include "Globals.h"
#include "Lorva10.h"
#include "NetExchange.h"
#include "ObjectOps.h"
#include "TableSave.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "WorkDirLock.h"
#include "ui_Lorva10.h"

#include <QApplication>
#include <QDir>
#include <QStandardItemModel>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>
#include <memory>
#include <string>

namespace {

void say(const QString &line)
{
    QString one = line;
    one.replace('\n', ' ');
    std::fputs(one.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class ChildUi : public UiHandler
{
public:
    int answer = -1;
    void notice(NoticeKind, const QString &title, const QString &text, QObject *) override
    {
        say("notice " + title + ": " + text);
    }
    bool ask(const QString &, const QString &) override { return false; }  // Yes
    void openViewer(const QString &, const QString &) override {}
    UnsavedAnswer askUnsaved(const QString &, const QString &) override
    {
        return UnsavedAnswer::Discard;
    }
    int choose(const QString &question, const QString &, const QStringList &answers) override
    {
        say("choose " + question + " [" + answers.join("|") + "]");
        return answer;
    }
};

void waitForLine()
{
    std::string line;
    std::getline(std::cin, line);
}

// One save of the energy of a feeder row through the shared save path: one
// more than the file holds now.
bool saveOnce(int row)
{
    const TableRows fider = ReadShablonXML("fider", attrFid, "FIDER");
    if (row >= fider.size())
        return false;
    const int enerp = attrFid.indexOf("enerp");
    TrackedRows rows(TableShape::fider());
    rows.load({fider[row]});
    rows.rows()[0][enerp] = QString::number(fider[row][enerp].toLongLong() + 1);
    return rows.save().outcome == SaveOutcome::Saved;
}

} // namespace

// The user and umask of the environment; false when they cannot be taken.
bool becomeUser()
{
    if (const char *mask = std::getenv("LORVA_CHILD_UMASK"))
        ::umask(mode_t(std::strtol(mask, nullptr, 8)));
    if (const char *gid = std::getenv("LORVA_CHILD_GID")) {
        const gid_t g = gid_t(std::atol(gid));
        if (::setgroups(1, &g) != 0 || ::setgid(g) != 0)
            return false;
    }
    if (const char *uid = std::getenv("LORVA_CHILD_UID"))
        if (::setuid(uid_t(std::atol(uid))) != 0)
            return false;
    return true;
}

int main(int argc, char *argv[])
{
    if (!becomeUser())
        return 3;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    QDir::setCurrent(argv[1]);
    ChildUi ui;
    ui.answer = QString(argv[2]).toInt();
    setUiHandler(&ui);
    setFileSyncEnabled(false);
    const QString command = argv[3];

    std::unique_ptr<Lorva10> window(new Lorva10);
    delete window->m_pAbout;
    window->m_pAbout = nullptr;
    if (window->startRefused()) {
        say("state exit");
        return 0;
    }
    say(workingDirectoryReadOnly() ? "state readonly" : "state writer");
    say("title " + window->windowTitle());

    if (command == "hold") {
        waitForLine();
    } else if (command == "crash") {
        ::raise(SIGKILL);
    } else if (command == "writes") {
        // the commands are disabled in a copy that only looks: called all the same
        say("write settings");
        QMetaObject::invokeMethod(window.get(), "slot_SaveTools");
        say("write table");
        saveOnce(0);
        say("write tree");
        CTreeLorva10 *tree = window->m_pTree;
        QStandardItemModel *model = tree->itemModel();
        tree->TreeView->setCurrentIndex(model->index(0, 0, model->index(0, 0)));
        for (const char *slot : {"slot_addObj", "slot_addLowObj", "slot_copyObj", "slot_InsertObj",
                                 "slot_ChangeObj", "slot_delObj", "slot_SortObj"})
            QMetaObject::invokeMethod(tree, slot);
        say("write paste");
        NPES = NRES = NZP = "1";
        InsertObj({"1", "1", "1", "1"});
        say("write model");
        QMetaObject::invokeMethod(window.get(), "slot_SaveModel");
        CreateNet(Lorva_PATH + "net/copy.xml");
        for (const char *slot : {"slot_LoadModel", "slot_DelModel", "slot_Import10",
                                 "slot_SaveModelA", "slot_LoadModelA"})
            QMetaObject::invokeMethod(window.get(), slot);
    } else if (command == "runs") {
        demo::setJanuary2025();
        demo::FakeTree host;
        NPES = NRES = "1";
        say("write district");
        auto *res = new CDlgRES("1,1", &host, &host);
        res->CalcRES->click();
        res->SaveArxRES->click();
        delete res;
        say("write enterprise");
        NPES = "1";
        auto *pes = new CDlgPES("1", &host, &host);
        pes->CalcPES->click();
        pes->ArxivSave->click();
        delete pes;
        say("write table");
        say(saveOnce(0) ? "saved" : "refused");
        say("write model");
        say(CreateNet(Lorva_PATH + "net/model.xml") ? "saved" : "refused");
        say("done");
    } else if (command == "commit") {
        NPES = NRES = NZP = "1";
        InsertObj({"1", "1", "1", "1"});
        say("done");
    } else if (command == "saves" && argc > 5) {
        const int n = QString(argv[4]).toInt(), row = QString(argv[5]).toInt();
        say("ready");
        waitForLine();
        for (int k = 0; k < n; ++k)
            say(saveOnce(row) ? "saved" : "refused");
        say("done");
    }
    window.reset();
    releaseWorkingDirectory();
    setUiHandler(nullptr);
    return 0;
}
