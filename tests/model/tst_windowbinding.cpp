// The registry of open windows: which windows a command on an object
// closes, in what order, what the questions do, which numbers are taken, and
// when a window may still save.
#include "ObjectOps.h"
#include "TableEvents.h"
#include "TableSave.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "WindowBinding.h"

#include <QtTest>

#include <memory>

namespace {

// A window as the registry sees it: a title, a close slot, unsaved edits.
class FakeWindow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString windowTitle READ windowTitle)
public:
    // The binding is a member built before the title and log pointer are set, so it is filled in
    // the constructor body, when everything the callbacks read exists. The callbacks capture this,
    // so they stay valid exactly as long as the binding that holds them. The log is borrowed and
    // must outlive the window's use.
    FakeWindow(const QString &title, const QStringList &keys, QStringList *log,
               QObject *parent = nullptr)
        : QObject(parent), m_Title(title), m_Log(log)
    {
        binding.setObject(keys, title);
        binding.unsaved = [this] { return edits; };
        // Logs the attempt even when it fails, so a test can tell a refused save from one that was
        // never asked for. Edits are dropped only on success, as a second round of questions
        // depends on it.
        binding.save = [this] {
            *m_Log << "save " + m_Title;
            if (saveWorks)
                edits = false;
            return saveWorks;
        };
        binding.busy = [this] { return running; };
    }
    // Feeds the windowTitle property, through which the title can be read from a plain QObject
    // without knowing this class.
    QString windowTitle() const { return m_Title; }

    WindowBinding binding{this};
    bool edits = false;
    bool saveWorks = true;
    bool running = false;
    bool closed = false;

public slots:
    // Has to be a slot so that it can be called by name on a QObject. It only records the call:
    // the object stays alive and edits is left as it was, so the tests can still look at the
    // window afterwards.
    bool close()
    {
        closed = true;
        *m_Log << "close " + m_Title;
        return true;
    }

private:
    QString m_Title;
    QStringList *m_Log;
};

// Pads the keys with "0" up to the table's width, so that a test fills in only the columns it is
// about. Keys already as long as the width or longer come back unchanged.
QStringList row(const QStringList &keys, int width)
{
    QStringList r = keys;
    while (r.size() < width)
        r << "0";
    return r;
}

} // namespace

class TstWindowBinding : public QObject
{
    Q_OBJECT
private slots:
    void deepestFirstAndCancelKeepsAll();
    void failedSaveOrRunningCalculationKeepsAll();
    void windowsOfAnObject();
    void closingAWindowAsksItsChildrenFirst();
    void numbersHeldAndStored();
    void objectNumbersSkipHeldOnes();
    void saveRefusedForAGoneObjectOrModel();
    void noticesGoToTheOwnersWritten();
};

void TstWindowBinding::deepestFirstAndCancelKeepsAll()
{
    TestEnv env;
    QStringList log;
    FakeWindow feeder("фидер", {"1", "1", "1", "3"}, &log);
    // Windows on the stack with a parent on the stack: each child is declared after its parent, so
    // it is destroyed first and detaches itself. In the other order the parent's destructor would
    // try to delete a stack object.
    FakeWindow sections("участки", {"1", "1", "1", "3"}, &log, &feeder);
    FakeWindow lines("линии", {"1", "1", "1", "3"}, &log, &feeder);
    FakeWindow line("участки линии", {"1", "1", "1", "3", "2"}, &log, &lines);
    FakeWindow editor("схема", {"1", "1", "1", "3"}, &log);
    FakeWindow other("другой фидер", {"1", "1", "1", "1"}, &log);
    for (FakeWindow *w : {&feeder, &sections, &line, &editor, &other})
        w->edits = true;

    // "Сохранить" for the line's sections, then "Отмена": nothing closes
    env.ui.unsavedAnswers = {UnsavedAnswer::Save, UnsavedAnswer::Discard, UnsavedAnswer::Cancel};
    // Five windows match, four of them with edits, but the third answer is Cancel, so the editor
    // is never asked about.
    QVERIFY(!closeBoundWindows(boundWindowsOf({"1", "1", "1", "3"})));
    QCOMPARE(env.ui.texts("unsaved").size(), 3);
    QStringList titles;
    // Takes the titles of all recorded events, not just of the questions, so a stray notice would
    // break the comparison below as well.
    for (const UiRecorder::Event &e : env.ui.events)
        titles << e.title;
    // the line first, then the tables inside the feeder window, then it
    QCOMPARE(titles, (QStringList{"участки линии", "участки", "фидер"}));
    QCOMPARE(log, QStringList{"save участки линии"});
    // The Discard given for the sections window must not outlive the cancelled command: were it
    // still marked as resolved, a later close would drop its edits without a question.
    for (FakeWindow *w : {&feeder, &sections, &lines, &line, &editor})
        QVERIFY(!w->closed && !w->binding.closeResolved());

    // all discarded: every window of the feeder goes, the other stays
    env.ui.clear();
    log.clear();
    env.ui.unsavedAnswers.clear();
    // With the queue of answers emptied, each question gets this default one.
    env.ui.defaultUnsaved = UnsavedAnswer::Discard;
    QVERIFY(closeBoundWindows(boundWindowsOf({"1", "1", "1", "3"})));
    QCOMPARE(env.ui.count("unsaved"), 3);  // the line's sections were saved before
    // The lines window had no edits, so it was closed without a question, yet in its place: after
    // its own child, before the feeder window that holds it.
    QCOMPARE(log, (QStringList{"close участки линии", "close участки", "close линии",
                               "close фидер", "close схема"}));
    QVERIFY(!other.closed);
}

void TstWindowBinding::failedSaveOrRunningCalculationKeepsAll()
{
    TestEnv env;
    QStringList log;
    FakeWindow a("A", {"1", "1"}, &log);
    FakeWindow b("B", {"1", "1", "2"}, &log);
    a.edits = b.edits = true;
    // B has the longer key and so comes first; its failed save ends the command before A is asked
    // to save, which is why the log holds "save B" alone.
    b.saveWorks = false;
    env.ui.defaultUnsaved = UnsavedAnswer::Save;
    QVERIFY(!closeBoundWindows(boundWindowsOf({"1", "1"})));
    QCOMPARE(log, QStringList{"save B"});
    QVERIFY(!a.closed && !b.closed);

    env.ui.clear();
    log.clear();
    // B can be saved now, so only the calculation running in A is left to stop the command.
    b.saveWorks = true;
    a.running = true;
    QVERIFY(!closeBoundWindows(boundWindowsOf({"1", "1"})));
    QVERIFY(env.ui.has("notice", "В окне «A» идет расчет"));
    QVERIFY(!a.closed && !b.closed);
}

void TstWindowBinding::windowsOfAnObject()
{
    TestEnv env;
    QStringList log;
    FakeWindow entry("ввод", {"1", "1"}, &log);
    // Keys up to four long that begin with the entry's own 1,1 now count as held by this window.
    // Without the setting it would be found only for its own object and those above it.
    entry.binding.holdsObjectsDownTo = 4;
    FakeWindow centre("ЦП", {"1", "1", "2"}, &log);
    FakeWindow feeder("фидер", {"1", "1", "2", "1"}, &log);
    // A window without keys belongs to no object: it is counted among all bound windows, yet no
    // command on an object reaches it.
    FakeWindow book("справочник", {}, &log);
    auto titles = [](const QVector<WindowBinding *> &list) {
        QStringList out;
        for (WindowBinding *b : list)
            out << b->title();
        // Sorted because this test is about which windows are found, not their order. Capitals
        // come before small letters here, hence "ЦП" ahead of "ввод".
        out.sort();
        return out;
    };
    QCOMPARE(titles(boundWindowsOf({"1", "1", "2", "1"})), (QStringList{"ввод", "фидер"}));
    // a 0.4 kV line is not among the objects the entry holds
    QCOMPARE(titles(boundWindowsOf({"1", "1", "2", "1", "3"})), QStringList{});
    // Three different reasons to be listed: the centre is the object itself, the feeder lies below
    // it, and the entry holds objects down to four keys.
    QCOMPARE(titles(boundWindowsOf({"1", "1", "2"})), (QStringList{"ЦП", "ввод", "фидер"}));
    QCOMPARE(titles(boundWindowsOf({"1", "2"})), QStringList{});
    QCOMPARE(boundWindows().size(), 4);
    // the same keys in a model loaded later are another object
    startNewModelGeneration();
    QCOMPARE(titles(boundWindowsOf({"1", "1", "2"})), QStringList{});
}

void TstWindowBinding::closingAWindowAsksItsChildrenFirst()
{
    TestEnv env;
    QStringList log;
    FakeWindow lines("линии", {"1", "1", "1", "1"}, &log);
    FakeWindow line("участки линии", {"1", "1", "1", "1", "3"}, &log, &lines);
    lines.edits = line.edits = true;
    // The answers are used up in the order of the questions: Discard goes to the child, Cancel to
    // the window being closed, and the Cancel must undo the child's Discard too.
    env.ui.unsavedAnswers = {UnsavedAnswer::Discard, UnsavedAnswer::Cancel};
    QVERIFY(!mayCloseWithChildren(&lines));
    QVERIFY(!line.closed && !line.binding.closeResolved());
    env.ui.unsavedAnswers = {UnsavedAnswer::Discard, UnsavedAnswer::Discard};
    QVERIFY(mayCloseWithChildren(&lines));
    QCOMPARE(log, QStringList{"close участки линии"});  // the window closes itself
    QVERIFY(lines.binding.closeResolved());
    // its own close asks nothing more
    env.ui.clear();
    // Both windows still have edits set, since the fake close does not clear it. The silence
    // therefore comes from the answers already given, not from a lack of changes.
    QVERIFY(mayCloseWithChildren(&lines));
    QCOMPARE(env.ui.count("unsaved"), 0);
}

void TstWindowBinding::numbersHeldAndStored()
{
    TestEnv env;
    // The columns are found by name, so the test does not depend on their order in the table.
    // Nodes stand in two columns, and the larger of the two counts: 39 and 40 give 40.
    const int key = attrUchFid.indexOf("key"), a = attrUchFid.indexOf("nyzln"),
              b = attrUchFid.indexOf("nyzlk");
    QStringList s1 = row({"1", "1", "1", "1"}, attrUchFid.size());
    s1[key] = "42";
    s1[a] = "39";
    s1[b] = "40";
    QStringList s2 = row({"1", "1", "1", "2"}, attrUchFid.size());
    // The second feeder has much higher numbers, 90 and 95, so a search that forgot to filter by
    // owner would show at once in the results for the first.
    s2[key] = "90";
    s2[b] = "95";
    QVERIFY(saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", {s1, s2}));
    const QStringList f1{"1", "1", "1", "1"};
    QCOMPARE(storedTopNumber(NumberKind::Section, f1), qint64(42));
    QCOMPARE(storedTopNumber(NumberKind::Node, f1), qint64(40));
    QCOMPARE(nextFreeNumber(NumberKind::Section, f1), qint64(43));

    // a scheme editor holds section 43 and node 41 not yet saved
    QStringList log;
    FakeWindow editor("схема", f1, &log);
    // Answers for its own feeder only and gives 0 for another owner or kind, which leaves the
    // stored numbers to decide. Held 43 beats stored 42, so 44 comes next; held node 41 beats
    // stored 40, so 42 does.
    editor.binding.topNumber = [&](NumberKind kind, const QStringList &owner) -> qint64 {
        if (owner != f1)
            return 0;
        return kind == NumberKind::Section ? 43 : kind == NumberKind::Node ? 41 : 0;
    };
    QCOMPARE(nextFreeNumber(NumberKind::Section, f1), qint64(44));
    QCOMPARE(nextFreeNumber(NumberKind::Node, f1), qint64(42));
    // Here the editor answers 0, and the next number comes from the stored 90 alone.
    QCOMPARE(nextFreeNumber(NumberKind::Section, {"1", "1", "1", "2"}), qint64(91));
    // 0.4 kV sections: no table, nothing held
    QCOMPARE(nextFreeNumber(NumberKind::Section, {"1", "1", "1", "1", "1"}), qint64(1));
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstWindowBinding::objectNumbersSkipHeldOnes()
{
    TestEnv env;
    const TableRows feeders{row({"1", "1", "1", "1"}, attrFid.size()),
                            row({"1", "1", "1", "2"}, attrFid.size())};
    QVERIFY(saveShablonXML("fider", attrFid, "FIDER", "net10_fider", feeders));
    // Column 3 is where the feeder's own number stands, after the three owner keys. The rows hold
    // 1 and 2 there, so 3 is free as long as no window holds it.
    QCOMPARE(nextObjectKey(feeders, 3, {"1", "1", "1"}), QString("3"));
    // feeder 3 was deleted while its window stayed open: 3 is not given again
    QStringList log;
    {
        FakeWindow window("фидер", {"1", "1", "1", "3"}, &log);
        // The window's fourth key, 3, now counts as taken along with the stored 1 and 2.
        QCOMPARE(nextObjectKey(feeders, 3, {"1", "1", "1"}), QString("4"));
        QCOMPARE(nextFreeNumber(NumberKind::Object, {"1", "1", "1"}), qint64(4));
        // its centre and district numbers are held as well
        QCOMPARE(nextFreeNumber(NumberKind::Object, {"1", "1"}), qint64(2));
        // The held number counts only under its own owner: centre 1,1,2 has neither rows nor
        // windows, so its numbering starts at 1.
        QCOMPARE(nextObjectKey(feeders, 3, {"1", "1", "2"}), QString("1"));
        // a window of a model replaced since holds nothing of this one
        startNewModelGeneration();
        QCOMPARE(nextObjectKey(feeders, 3, {"1", "1", "1"}), QString("3"));
    }
    // The window was destroyed at the end of the block and must leave nothing behind in the
    // registry.
    QCOMPARE(nextObjectKey(feeders, 3, {"1", "1", "1"}), QString("3"));
}

void TstWindowBinding::saveRefusedForAGoneObjectOrModel()
{
    TestEnv env;
    QStringList f = row({"1", "1", "1", "1"}, attrFid.size());
    f[attrFid.indexOf("name")] = "ф.10-01";
    QVERIFY(saveShablonXML("fider", attrFid, "FIDER", "net10_fider", {f}));
    QStringList log;
    FakeWindow present("Режимы работы на уровне фидера", {"1", "1", "1", "1"}, &log);
    QCOMPARE(present.binding.name(), QString("Режимы работы на уровне фидера"));
    // Allowed because the feeder's row is in the table just saved and the model has not been
    // replaced since; both are needed, as the steps below show one by one.
    QVERIFY(present.binding.mayWrite());
    QCOMPARE(env.ui.count("notice"), 0);

    // the name is looked up when the window does not give it
    auto gone = std::make_unique<WindowBinding>(&present);
    gone->setObject({"1", "1", "1", "1"});
    // Without a name given, the text is built from the stored row, so the object's kind, name and
    // keys can be shown even for a window that knows only the keys.
    QCOMPARE(gone->objectText(), QString("фидер «ф.10-01» (1,1,1,1)"));
    gone->setObject({"1", "1", "1", "3"}, "ф.10-03 Лесозавод");
    QVERIFY(!gone->mayWrite());
    QCOMPARE(env.ui.texts("notice"),
             QStringList{"Фидер «ф.10-03 Лесозавод» (1,1,1,3) не найден в модели: его удалили "
                         "или перенесли в другое место. Изменения окна «Режимы работы на "
                         "уровне фидера» не сохранены, они остаются в окне."});
    // The second binding goes away here, so the checks that follow concern only the window's own
    // one.
    gone.reset();

    env.ui.clear();
    startNewModelGeneration();
    // The feeder's row is still stored under the same keys, so it is the change of model alone
    // that refuses the save.
    QVERIFY(!present.binding.sameModel());
    QVERIFY(!present.binding.mayWrite());
    QVERIFY(env.ui.has("notice", "Окно открыто для модели сети, которая с тех пор заменена"));
}

void TstWindowBinding::noticesGoToTheOwnersWritten()
{
    QVector<QStringList> heard;
    QObject writer;
    // No receiver object is given, so the connection would not end by itself, while the lambda
    // refers to locals of this function. That is why it is kept in c and cut at the end.
    const auto c = connect(TableEvents::instance(), &TableEvents::rowsWritten,
                           [&](const QString &base, const QStringList &owner, const QObject *w) {
                               QCOMPARE(base, QString("uch_fid"));
                               QCOMPARE(w, &writer);
                               heard << owner;
                           });
    auto tp = [](const QString &nfid, const QString &nagr) {
        return QStringList{"1", "1", "1", nfid, "ТП", nagr};
    };
    RowEdits e;
    e.snapshot = {tp("1", "5"), tp("2", "7"), tp("3", "9"), tp("4", "1")};
    e.current = {tp("1", "5"), tp("2", "8"), tp("4", "1")};  // 2 changed, 3 deleted
    // Each entry gives, for a row of current, its row in snapshot. Index 2 is missing, which is
    // how the deletion of feeder 3's row shows, though the rows after it have moved up.
    e.origin = {0, 1, 3};
    TableEvents::announceChanged("uch_fid", 4, e, &writer);
    // Feeder 2 comes from the changed row and feeder 3 from the deleted one. The owner is the
    // first four columns, as passed in the call; feeders 1 and 4 are unchanged and stay out.
    QCOMPARE(heard, (QVector<QStringList>{{"1", "1", "1", "2"}, {"1", "1", "1", "3"}}));
    heard.clear();
    e.current.append(tp("5", "2"));  // a new row of feeder 5
    // -1 marks a row with no counterpart in the snapshot. Feeder 2's row goes back to its old
    // value below, so it must drop out of the notices.
    e.origin.append(-1);
    e.current[1] = tp("2", "7");
    TableEvents::announceChanged("uch_fid", 4, e, &writer);
    QCOMPARE(heard, (QVector<QStringList>{{"1", "1", "1", "5"}, {"1", "1", "1", "3"}}));

    // a district's sections, every 1000th changed: the waiting window is told
    // while they are looked through, and only the changed feeders hear of it
    TestEnv env;
    heard.clear();
    e = RowEdits();
    // Two hundred rows to a feeder make 500 feeders. Row 999 is the first changed one and belongs
    // to feeder 999 / 200 + 1 = 5, then comes 10, and so on up to 500: a hundred owners.
    for (int i = 0; i < 100000; ++i) {
        e.snapshot.append(tp(QString::number(i / 200 + 1), QString::number(i)));
        e.current.append(e.snapshot.last());
        e.origin.append(i);
        if (i % 1000 == 999)
            e.current.last()[5] = "изм.";
    }
    {
        WaitScope wait("Сохранение");
        TableEvents::announceChanged("uch_fid", 4, e, &writer);
    }
    QCOMPARE(heard.size(), 100);
    QCOMPARE(heard.first(), (QStringList{"1", "1", "1", "5"}));
    // Snapshot and current rows make 200000 together, and 200000 / 16384 is 12 in whole numbers,
    // the fewest steps accepted.
    QVERIFY2(env.ui.waitSteps >= 2 * 100000 / 0x4000, qPrintable(QString::number(env.ui.waitSteps)));
    disconnect(c);
}

// Runs with a core application only, so no real widget can be created in these tests; hence the
// fake windows are plain QObjects.
QTEST_GUILESS_MAIN(TstWindowBinding)
#include "tst_windowbinding.moc"
