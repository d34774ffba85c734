#include "TableFile.h"
#include "TableSave.h"
#include "TableXml.h"
#include "TestEnv.h"

#include <QFile>
#include <QtTest>

#include <functional>

namespace {

// A short feeder row: keys, name, enerp, ener04, dola04r; the rest "0".
QStringList fid(const QString &nfid, const QString &name, const QString &enerp = "100",
                const QString &ener04 = "50", const QString &dola04r = "80")
{
    QStringList v;
    for (int i = 0; i < attrFid.size(); ++i)
        v << "0";
    v[0] = "1";
    v[1] = "1";
    v[2] = "1";
    v[3] = nfid;
    v[attrFid.indexOf("name")] = name;
    v[attrFid.indexOf("enerp")] = enerp;
    v[attrFid.indexOf("ener04")] = ener04;
    v[attrFid.indexOf("dola04r")] = dola04r;
    return v;
}

// the schema is built by another unit's static initialisation: looked up late
int cName() { return attrFid.indexOf("name"); }
int cEnerp() { return attrFid.indexOf("enerp"); }
int cEner04() { return attrFid.indexOf("ener04"); }
int cTg() { return attrFid.indexOf("tg_fid"); }
int cDola04r() { return attrFid.indexOf("dola04r"); }

TableRows stored(const TableShape &t)
{
    TableRead st = TableRead::Missing;
    const TableRows rows = ReadShablonXML(t.base, t.attrs, t.rowElem, &st);
    return st == TableRead::Complete ? rows : TableRows();
}

void writeRows(const TableShape &t, const TableRows &rows)
{
    QVERIFY(saveShablonXML(t.base, t.attrs, t.rowElem, t.rootElem, rows));
}

// names of the rows in file order, with one cell: "name:value"
QStringList names(const TableRows &rows, int col = -1)
{
    QStringList out;
    for (const QStringList &r : rows)
        out << (col < 0 ? r[cName()] : r[cName()] + ":" + r[col]);
    return out;
}

struct Case {
    const char *name;
    std::function<void(TableRows &)> others;      // what another window wrote meanwhile
    std::function<void(TrackedRows &)> caller;    // what this window did
    QList<bool> answers;                          // to the conflict questions (true = No)
    SaveOutcome outcome;
    int questions;
    int column;                                   // column shown in expected, -1 names only
    QStringList expected;
    int notices = 0;                              // what was not written, told
};

// rows of the file before: A B C D of feeders 1..4; the window holds all four
TableRows startRows()
{
    return {fid("1", "A"), fid("2", "B"), fid("3", "C"), fid("4", "D")};
}

} // namespace

class TstTableSave : public QObject
{
    Q_OBJECT
private slots:
    void mergeCases();
    void keyEditKeepsIdentity();
    void sectionIdentityByNumber();
    void callerOrderBlock();
    void newRowsOfOwnerFollowIt();
    void nothingToSaveWritesNothing();
    void confirmNoCancels();
    void incompleteReadRefused();
    void missingFileRefused();
    void failedWriteChangesNothing();
    void calculationPolicyKeepsFile();
    void oneQuestionInTheWindowsWords();
    void calculatedValuesAreToldNotAsked();
    void trackedRowsRebase();
    // the steps one by one
    void stepNormalisedRows();
    void stepReadOwnerRows();
    void stepReadOwnerRowsTellsTheWindow();
    void stepMatchRows();
    void stepMergeRows();
    void stepAskConflicts();
    void stepLayOutRows();
    void largeTableOnThreads();
};

void TstTableSave::mergeCases()
{
    const QList<Case> cases{
        {"disjoint rows",
         [](TableRows &f) { f[1][cEnerp()] = "222"; },
         [](TrackedRows &w) { w.rows()[0][cEnerp()] = "111"; },
         {}, SaveOutcome::Saved, 0, cEnerp(), {"A:111", "B:222", "C:100", "D:100"}},
        {"same row, different cells",
         [](TableRows &f) { f[0][cEner04()] = "722.407"; },
         [](TrackedRows &w) { w.rows()[0][cEnerp()] = "111"; },
         {}, SaveOutcome::Saved, 0, -1, {"A", "B", "C", "D"}},
        {"same cell, answer No keeps the file",
         [](TableRows &f) { f[0][cEner04()] = "722.407"; },
         [](TrackedRows &w) { w.rows()[0][cEner04()] = "651.727"; },
         {true}, SaveOutcome::NothingToSave, 1, cEner04(), {"A:722.407", "B:50", "C:50", "D:50"}},
        {"same cell, answer Yes writes the window's",
         [](TableRows &f) { f[0][cEner04()] = "722.407"; },
         [](TrackedRows &w) { w.rows()[0][cEner04()] = "651.727"; },
         {false}, SaveOutcome::Saved, 1, cEner04(), {"A:651.727", "B:50", "C:50", "D:50"}},
        {"same cell, same new value: no question",
         [](TableRows &f) { f[0][cEner04()] = "7"; },
         [](TrackedRows &w) { w.rows()[0][cEner04()] = "7"; },
         {}, SaveOutcome::NothingToSave, 0, cEner04(), {"A:7", "B:50", "C:50", "D:50"}},
        {"conflict and a plain change in one row",
         [](TableRows &f) { f[2][cEner04()] = "9"; },
         [](TrackedRows &w) {
             w.rows()[2][cEner04()] = "8";
             w.rows()[2][cTg()] = "0.5";
         },
         {true}, SaveOutcome::Saved, 1, cTg(), {"A:0", "B:0", "C:0.5", "D:0"}},
        {"added on both sides",
         [](TableRows &f) { f.append(fid("9", "X")); },
         [](TrackedRows &w) { w.insert(2, fid("5", "Y")); },
         {}, SaveOutcome::Saved, 0, -1, {"A", "B", "Y", "C", "D", "X"}},
        {"deleted on both sides",
         [](TableRows &f) { f.remove(1); },
         [](TrackedRows &w) { w.remove(2); },
         {}, SaveOutcome::Saved, 0, -1, {"A", "D"}},
        {"deleted here, changed in the file: No keeps it",
         [](TableRows &f) { f[1][cEnerp()] = "5"; },
         [](TrackedRows &w) { w.remove(1); },
         {true}, SaveOutcome::NothingToSave, 1, cEnerp(), {"A:100", "B:5", "C:100", "D:100"}},
        {"deleted here, changed in the file: Yes deletes it",
         [](TableRows &f) { f[1][cEnerp()] = "5"; },
         [](TrackedRows &w) { w.remove(1); },
         {false}, SaveOutcome::Saved, 1, -1, {"A", "C", "D"}},
        {"changed here, its object deleted from the file: never written again, told",
         [](TableRows &f) { f.remove(3); },
         [](TrackedRows &w) { w.rows()[3][cEnerp()] = "1"; },
         {false}, SaveOutcome::NothingToSave, 0, -1, {"A", "B", "C"}, 1},
        {"changed here, another object deleted: the change is written",
         [](TableRows &f) { f.remove(3); },
         [](TrackedRows &w) {
             w.rows()[3][cEnerp()] = "1";
             w.rows()[0][cEnerp()] = "2";
         },
         {}, SaveOutcome::Saved, 0, cEnerp(), {"A:2", "B:100", "C:100"}, 1},
        {"unchanged here, deleted from the file: stays deleted",
         [](TableRows &f) { f.remove(0); },
         [](TrackedRows &w) { w.rows()[1][cEnerp()] = "3"; },
         {}, SaveOutcome::Saved, 0, cEnerp(), {"B:3", "C:100", "D:100"}},
        {"rows reordered in the file keep their order",
         [](TableRows &f) { std::swap(f[0], f[3]); },
         [](TrackedRows &w) { w.rows()[0][cEnerp()] = "4"; },
         {}, SaveOutcome::Saved, 0, cEnerp(), {"D:100", "B:100", "C:100", "A:4"}},
    };

    for (const Case &c : cases) {
        TestEnv env;
        const TableShape t = TableShape::fider();
        writeRows(t, startRows());
        TrackedRows w(t);
        w.load(stored(t));
        TableRows file = stored(t);
        c.others(file);
        writeRows(t, file);
        c.caller(w);
        env.ui.answers = c.answers;
        env.ui.defaultAnswer = true;
        const SaveResult r = w.save();
        const QString label = c.name;
        QVERIFY2(r.outcome == c.outcome, qPrintable(label + ": outcome " + QString::number(int(r.outcome))));
        QVERIFY2(r.questions == c.questions, qPrintable(label));
        QCOMPARE(env.ui.count("ask"), c.questions);
        QVERIFY2(env.ui.count("notice") == c.notices, qPrintable(label));
        const TableRows after = stored(t);
        QVERIFY2(names(after, c.column) == c.expected,
                 qPrintable(label + ": " + names(after, c.column).join(" ")));
        // the window now holds what the file holds
        for (const QStringList &row : w.rows())
            QVERIFY2(after.contains(row), qPrintable(label + ": " + row.join(",")));
        QVERIFY(!w.changed());
    }
}

void TstTableSave::keyEditKeepsIdentity()
{
    TestEnv env;
    const TableShape t = TableShape::fider();
    writeRows(t, startRows());
    TrackedRows w(t);
    w.load(stored(t));
    // the key columns of B are edited: still the same row, written in place
    w.rows()[1][3] = "7";
    w.rows()[1][cEnerp()] = "12";
    QCOMPARE(w.save().outcome, SaveOutcome::Saved);
    const TableRows after = stored(t);
    QCOMPARE(names(after), QStringList({"A", "B", "C", "D"}));
    QCOMPARE(after[1][3], QString("7"));
    QCOMPARE(after[1][cEnerp()], QString("12"));
}

void TstTableSave::sectionIdentityByNumber()
{
    // a section changed in the file is found by its key within the feeder;
    // rows without a usable key are found by their texts only
    TestEnv env;
    const TableShape t = TableShape::uchFid();
    auto sec = [](const QString &key, const QString &name, const QString &a, const QString &b) {
        QStringList v;
        for (int i = 0; i < attrUchFid.size(); ++i)
            v << "0";
        v[0] = v[1] = v[2] = v[3] = "1";
        v[4] = name;
        v[6] = a;
        v[7] = b;
        v[attrUchFid.indexOf("key")] = key;
        return v;
    };
    const int cKod = attrUchFid.indexOf("kod_el"), cDl = attrUchFid.indexOf("dl");
    writeRows(t, {sec("1", "L1", "0", "1"), sec("2", "L2", "1", "2"), sec("0", "L3", "2", "3"),
                  sec("0", "L4", "3", "4")});
    TrackedRows w(t);
    w.load(stored(t));
    TableRows file = stored(t);
    file[1][cDl] = "0.7";   // L2 by its key 2
    file[3][cDl] = "0.9";   // L4 has no key: no longer found
    writeRows(t, file);
    w.rows()[1][cKod] = "АС-50";
    w.rows()[3][cKod] = "АС-70";
    env.ui.answers = {true};  // do not write L4 again
    const SaveResult r = w.save();
    QCOMPARE(r.outcome, SaveOutcome::Saved);
    QCOMPARE(r.questions, 1);
    const TableRows after = stored(t);
    QCOMPARE(after.size(), 4);
    QCOMPARE(after[1][cKod], QString("АС-50"));
    QCOMPARE(after[1][cDl], QString("0.7"));
    QCOMPARE(after[3][cKod], QString("0"));  // the file's L4 stays as the file has it
    QCOMPARE(after[3][cDl], QString("0.9"));
    // the window no longer holds the old L4 but the file's rows
    QCOMPARE(w.rows(), TableRows({after[0], after[1], after[2]}));
}

void TstTableSave::callerOrderBlock()
{
    // another owner's rows around this window's rows: the window's rows are
    // written as one block in its order where its first row stood
    TestEnv env;
    const TableShape t = TableShape::fider();
    TableRows rows = startRows();
    rows.insert(1, fid("8", "other"));
    rows[1][2] = "2";
    writeRows(t, rows);
    TrackedRows w(t);
    TableRows mine = stored(t);
    mine.remove(1);
    w.load(mine);
    std::swap(w.rows()[0], w.rows()[3]);  // A B C D shown as D B C A
    SaveOptions o;
    o.callerOrder = true;
    QCOMPARE(w.save(o).outcome, SaveOutcome::Saved);
    QCOMPARE(names(stored(t)), QStringList({"D", "B", "C", "A", "other"}));
}

void TstTableSave::newRowsOfOwnerFollowIt()
{
    // with the file's order a new row follows the window's row before it
    TestEnv env;
    const TableShape t = TableShape::fider();
    writeRows(t, {fid("1", "A"), fid("9", "X"), fid("2", "B")});
    TrackedRows w(t);
    w.load(stored(t));
    w.append(fid("3", "N"));
    w.insert(0, fid("0", "F"));
    QCOMPARE(w.save().outcome, SaveOutcome::Saved);
    QCOMPARE(names(stored(t)), QStringList({"F", "A", "X", "B", "N"}));
}

void TstTableSave::nothingToSaveWritesNothing()
{
    TestEnv env;
    const TableShape t = TableShape::fider();
    writeRows(t, startRows());
    const QByteArray before = env.readFile("fider.xml");
    QFile::remove(env.path("fider.bak"));
    TrackedRows w(t);
    w.load(stored(t));
    w.rows()[0][cName()] = " A ";  // the reader trims: no change
    const SaveResult r = w.save();
    QCOMPARE(r.outcome, SaveOutcome::NothingToSave);
    QCOMPARE(env.readFile("fider.xml"), before);
    QVERIFY(!QFile::exists(env.path("fider.bak")));
    QVERIFY(reportSaved(r));
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
}

void TstTableSave::confirmNoCancels()
{
    TestEnv env;
    const TableShape t = TableShape::fider();
    writeRows(t, startRows());
    TrackedRows w(t);
    w.load(stored(t));
    w.rows()[0][cEnerp()] = "1";
    env.ui.answers = {true};
    SaveOptions o;
    o.confirm = true;
    const SaveResult r = w.save(o);
    QCOMPARE(r.outcome, SaveOutcome::Cancelled);
    QCOMPARE(env.ui.texts("ask"), QStringList{"Сохранить изменения?"});
    QCOMPARE(stored(t)[0][cEnerp()], QString("100"));
    QVERIFY(w.changed());  // the edit is still there
    QVERIFY(!reportSaved(r));
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstTableSave::incompleteReadRefused()
{
    TestEnv env;
    const TableShape t = TableShape::fider();
    writeRows(t, startRows());
    TrackedRows w(t);
    w.load(stored(t));
    w.rows()[0][cEnerp()] = "1";
    QByteArray broken = env.readFile("fider.xml");
    broken.chop(30);  // cut inside the last rows
    env.writeFile("fider.xml", broken);
    const SaveResult r = w.save();
    QCOMPARE(r.outcome, SaveOutcome::Refused);
    QCOMPARE(env.readFile("fider.xml"), broken);
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(env.ui.has("notice", "Команда не выполнена, ничего не записано:\nФайл "
                                     + env.path("fider.xml") + " прочитан не полностью: "));
    QVERIFY(!reportSaved(r));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QVERIFY(w.changed());
}

void TstTableSave::missingFileRefused()
{
    TestEnv env;
    const TableShape t = TableShape::fider();
    writeRows(t, startRows());
    TrackedRows w(t);
    w.load(stored(t));
    w.rows()[0][cEnerp()] = "1";
    QFile::remove(env.path("fider.xml"));
    QCOMPARE(w.save().outcome, SaveOutcome::Refused);
    QVERIFY(!QFile::exists(env.path("fider.xml")));

    // a table that did not exist when the window read it is created
    TrackedRows fresh(TableShape::fider04());
    fresh.load(TableRows());
    QStringList line;
    for (int i = 0; i < attrFid04.size(); ++i)
        line << "1";
    fresh.append(line);
    QCOMPARE(fresh.save().outcome, SaveOutcome::Saved);
    QCOMPARE(stored(TableShape::fider04()).size(), 1);
}

void TstTableSave::failedWriteChangesNothing()
{
    TestEnv env;
    const TableShape t = TableShape::fider();
    writeRows(t, startRows());
    const QByteArray before = env.readFile("fider.xml");
    TrackedRows w(t);
    w.load(stored(t));
    w.rows()[0][cName()] = QString(4000, QChar('x'));
    SaveResult r;
    {
        FileSizeLimit limit(before.size() + 100);
        r = w.save();
    }
    QCOMPARE(r.outcome, SaveOutcome::Failed);
    QCOMPARE(env.readFile("fider.xml"), before);
    QVERIFY(!reportSaved(r));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QVERIFY(w.changed());  // the edit is kept for another try
    QCOMPARE(w.rows()[0][cName()], QString(4000, QChar('x')));

    // an empty result is refused by the writer: the file stays
    TrackedRows all(t);
    all.load(stored(t));
    while (!all.rows().isEmpty())
        all.remove(0);
    QCOMPARE(all.save().outcome, SaveOutcome::Failed);
    QCOMPARE(env.readFile("fider.xml"), before);
}

void TstTableSave::calculationPolicyKeepsFile()
{
    // a calculation writes back only its cells; the file wins without a
    // question where it changed them meanwhile
    TestEnv env;
    const TableShape t = TableShape::fider();
    writeRows(t, startRows());
    RowEdits e;
    e.snapshot = stored(t);
    e.current = e.snapshot;
    e.origin = {0, 1, 2, 3};
    e.current[0][cEner04()] = "1.000";
    e.current[1][cEner04()] = "2.000";
    TableRows file = stored(t);
    file[1][cEner04()] = "99";       // a window saved B's energy meanwhile
    file[0][cName()] = "A renamed";  // and A's name
    writeRows(t, file);
    SaveOptions o;
    o.conflicts = SaveOptions::KeepFile;
    const SaveResult r = saveTableRows(t, e, o);
    QCOMPARE(r.outcome, SaveOutcome::Saved);
    QCOMPARE(env.ui.count("ask"), 0);
    QCOMPARE(names(stored(t), cEner04()),
             QStringList({"A renamed:1.000", "B:99", "C:50", "D:50"}));
}

void TstTableSave::oneQuestionInTheWindowsWords()
{
    // two fields changed by another window since this one read them: one
    // box names the fields by their captions, the objects by their names and
    // who wrote the stored values, and says what each answer does
    TestEnv env;
    const TableShape t = TableShape::fider();
    writeRows(t, startRows());
    TrackedRows w(t);
    w.load(stored(t));
    {
        TrackedRows other(t);
        other.load(stored(t));
        other.rows()[0][cEnerp()] = "120";
        other.rows()[2][cTg()] = "0.4";
        SaveOptions o;
        o.writer = "окно «Ввод информации по центрам питания Приозерный РЭС»";
        QCOMPARE(other.save(o).outcome, SaveOutcome::Saved);
    }
    w.rows()[0][cEnerp()] = "130";
    w.rows()[2][cTg()] = "0.5";
    w.rows()[3][cName()] = "D2";
    SaveOptions o;
    o.captions.insert(cEnerp(), "Энергия, отпущенная в фидер, тыс. кВт.ч");
    o.captions.insert(cTg(), "Tg");
    env.ui.answers = {false};
    const SaveResult r = w.save(o);
    QCOMPARE(r.outcome, SaveOutcome::Saved);
    QCOMPARE(r.questions, 1);
    QCOMPARE(env.ui.count("ask"), 1);
    const QString time = QTime::currentTime().toString("hh:mm");
    const QString text = env.ui.texts("ask").first();
    QVERIFY2(text.startsWith("Эти данные изменены после того, как окно их прочитало:\n"
                             "• фидер «A», «Энергия, отпущенная в фидер, тыс. кВт.ч»: в окне "
                             "130, сохранено 120 (записано: окно «Ввод информации по центрам "
                             "питания Приозерный РЭС», "),
             qPrintable(text));
    QVERIFY2(text.contains("\n• фидер «C», «Tg»: в окне 0.5, сохранено 0.4 (записано: окно"),
             qPrintable(text));
    QVERIFY(text.endsWith("«Да» — записать значения этого окна, «Нет» — оставить сохраненные. "
                          "Остальные изменения окна записываются в любом случае."));
    QVERIFY(text.contains(time) || text.contains(QTime::currentTime().addSecs(-60).toString("hh:mm")));
    QCOMPARE(names(stored(t), cEnerp()), QStringList({"A:130", "B:100", "C:100", "D2:100"}));
    QCOMPARE(stored(t)[2][cTg()], QString("0.5"));

    // a value of unknown origin, answered No: the stored value stays
    env.ui.clear();
    TableRows file = stored(t);
    file[1][cEnerp()] = "7";
    writeRows(t, file);
    w.rows()[1][cEnerp()] = "8";
    env.ui.answers = {true};
    QCOMPARE(w.save(o).outcome, SaveOutcome::NothingToSave);
    QVERIFY(env.ui.texts("ask").first().contains(
        "фидер «B», «Энергия, отпущенная в фидер, тыс. кВт.ч»: в окне 8, сохранено 7 "
        "(записано другим окном или программой)"));
    QCOMPARE(stored(t)[1][cEnerp()], QString("7"));
}

void TstTableSave::calculatedValuesAreToldNotAsked()
{
    // the 0.4 kV energy of a feeder whose share method derives it, and the
    // calculated share, are written by every calculation: a save does not
    // ask about them but keeps the calculation's values and says so; where
    // the user's energy is used (given energy) the question is asked
    TestEnv env;
    pk_Nagr = 1.0;
    p_tranz = 0;
    const TableShape t = TableShape::fider();
    const int cRas = attrFid.indexOf("ras_doli");
    TableRows rows = startRows();
    rows[0][cRas] = "3";  // calculated share
    rows[1][cRas] = "1";  // given energy
    writeRows(t, rows);
    TrackedRows w(t);
    w.load(stored(t));
    {
        // the calculation writes its energies and shares back
        RowEdits e;
        e.snapshot = stored(t);
        e.current = e.snapshot;
        e.origin = {0, 1, 2, 3};
        e.current[0][cEner04()] = "722.407";
        e.current[0][cDola04r()] = "87.17";
        e.current[1][cEner04()] = "49.500";
        SaveOptions calc;
        calc.conflicts = SaveOptions::KeepFile;
        calc.writer = "расчет потерь";
        QCOMPARE(saveTableRows(t, e, calc).outcome, SaveOutcome::Saved);
    }
    w.rows()[0][cEner04()] = "684.313";  // typed in the window before the run
    w.rows()[0][cDola04r()] = "81";
    w.rows()[1][cEner04()] = "60";
    SaveOptions o;
    o.captions.insert(cEner04(), "Отпуск 0.4 кВ");
    env.ui.answers = {true};
    QCOMPARE(w.save(o).outcome, SaveOutcome::NothingToSave);
    QCOMPARE(env.ui.count("ask"), 1);
    const QString question = env.ui.texts("ask").first();
    QVERIFY2(question.contains("фидер «B», «Отпуск 0.4 кВ»: в окне 60, сохранено 49.500 "
                               "(записано: расчет потерь, "),
             qPrintable(question));
    QVERIFY(!question.contains("«A»"));
    QCOMPARE(env.ui.count("notice"), 1);
    const QString told = env.ui.texts("notice").first();
    QVERIFY2(told.startsWith("Не записано:\n• фидер «A», «Отпуск 0.4 кВ»: в окне 684.313, "
                             "сохранено 722.407 (записано: расчет потерь, "),
             qPrintable(told));
    QVERIFY(told.contains("Оставлено сохраненное: отпуск в сеть 0,4 кВ рассчитывает программа "
                          "при каждом расчете потерь (способ «Использовать расчетную долю»), "
                          "следующий расчет все равно заменит значение окна"));
    QVERIFY2(told.contains("фидер «A», «dola04r»: в окне 81, сохранено 87.17"), qPrintable(told));
    QCOMPARE(names(stored(t), cEner04()), QStringList({"A:722.407", "B:49.500", "C:50", "D:50"}));
}

void TstTableSave::trackedRowsRebase()
{
    // after a save the window holds the file's rows and a second save with
    // no edit writes nothing
    TestEnv env;
    const TableShape t = TableShape::fider();
    writeRows(t, startRows());
    TrackedRows w(t);
    w.load(stored(t));
    TableRows file = stored(t);
    file[2][cEnerp()] = "333";
    writeRows(t, file);
    w.rows()[0][cEnerp()] = "111";
    w.append(fid("5", "E"));
    QCOMPARE(w.save().outcome, SaveOutcome::Saved);
    QCOMPARE(w.rows()[2][cEnerp()], QString("333"));
    QCOMPARE(w.originOf(4), 4);
    const QByteArray written = env.readFile("fider.xml");
    QCOMPARE(w.save().outcome, SaveOutcome::NothingToSave);
    QCOMPARE(env.readFile("fider.xml"), written);
}

namespace {

using namespace saveSteps;

// Owner rows held in memory: row i of the file is owner row i.
OwnerRows ownerRowsOf(const TableRows &texts)
{
    OwnerRows o;
    o.texts = refsOf(texts);
    for (int j = 0; j < texts.size(); ++j) {
        o.rows << j;
        o.sameAs << -1;
    }
    return o;
}

QStringList namesOf(const RowRefs &rows)
{
    QStringList out;
    for (const QStringList *r : rows)
        out << r->value(cName());
    return out;
}

QVector<int> identityOrigin(int n)
{
    QVector<int> v;
    for (int i = 0; i < n; ++i)
        v << i;
    return v;
}

} // namespace

void TstTableSave::stepNormalisedRows()
{
    // rows as the reader gives them back: those that are so are pointed at,
    // the others copied trimmed and as wide as the table; a known row is taken
    const int width = attrFid.size();
    TableRows rows = startRows();
    rows[1][cName()] = " B ";
    rows[2] = rows[2].mid(0, 5);
    const QStringList other = fid("9", "Z");
    const NormalRows n = normalisedRows(rows, width, {nullptr, nullptr, nullptr, &other});
    QCOMPARE(n.rows.size(), 4);
    QVERIFY(n.rows[0] == &rows[0]);
    QCOMPARE(n.rows[1]->value(cName()), QString("B"));
    QCOMPARE(n.rows[2]->size(), width);
    QCOMPARE(n.rows[2]->mid(0, 5), rows[2]);
    QCOMPARE(n.rows[2]->value(6), QString());
    QVERIFY(n.rows[3] == &other);
    QCOMPARE(n.made.size(), 2);
}

void TstTableSave::stepReadOwnerRows()
{
    // the rows of the snapshot's owners, in file order; a row whose bytes
    // are the snapshot row's has its texts, the others are decoded; when
    // every snapshot row is found so, the other rows are none of the
    // caller's and are left out
    struct ReadCase {
        const char *name;
        std::function<void(TableRows &)> file;  // the file, from the snapshot A B C D
        QVector<int> rows;                      // owner rows: file rows
        QVector<int> sameAs;
        QStringList names;
    };
    auto otherOwner = [](TableRows &f) {
        QStringList r = fid("1", "other");
        r[2] = "2";
        f.insert(2, r);
    };
    const QList<ReadCase> cases{
        {"the file as read", [](TableRows &) {}, {0, 1, 2, 3}, {0, 1, 2, 3}, {"A", "B", "C", "D"}},
        {"a row of another owner between", otherOwner, {0, 1, 3, 4}, {0, 1, 2, 3},
         {"A", "B", "C", "D"}},
        {"a row changed in the file", [](TableRows &f) { f[1][cEnerp()] = "5"; },
         {0, 1, 2, 3}, {0, -1, 2, 3}, {"A", "B", "C", "D"}},
        {"a row of the owners added in the file", [](TableRows &f) { f.insert(1, fid("2", "X")); },
         {0, 2, 3, 4}, {0, 1, 2, 3}, {"A", "B", "C", "D"}},
        {"a row added, another changed", [](TableRows &f) {
             f.insert(1, fid("2", "X"));
             f[3][cEnerp()] = "5";
         },
         {0, 1, 2, 3, 4}, {0, -1, 1, -1, 3}, {"A", "X", "B", "C", "D"}},
        {"the file's rows in another order", [](TableRows &f) { std::swap(f[0], f[3]); },
         {0, 1, 2, 3}, {3, 1, 2, 0}, {"D", "B", "C", "A"}},
        {"a row gone from the file", [](TableRows &f) { f.remove(1); }, {0, 1, 2}, {0, 2, 3},
         {"A", "C", "D"}},
        {"rows written by another program", [](TableRows &) {}, {0, 1, 2, 3}, {-1, -1, -1, -1},
         {"A", "B", "C", "D"}},
    };
    for (const ReadCase &c : cases) {
        TestEnv env;
        const TableShape t = TableShape::fider();
        TableRows file = startRows();
        c.file(file);
        writeRows(t, file);
        if (QString(c.name).contains("another program")) {
            QByteArray bytes = env.readFile("fider.xml");
            bytes.replace("\"/>", "\" />");
            env.writeFile("fider.xml", bytes);
        }
        const TableFile f = TableFile::read(t);
        const TableRows snap = startRows();
        const OwnerRows o = readOwnerRows(f, t, snap);
        QVERIFY2(o.rows == c.rows, c.name);
        QVERIFY2(o.sameAs == c.sameAs, c.name);
        QVERIFY2(namesOf(o.texts) == c.names,
                 qPrintable(QString(c.name) + ": " + namesOf(o.texts).join(" ")));
        // what the reader gives for those rows, whichever way they were had
        const TableRows all = stored(t);
        for (int j = 0; j < o.rows.size(); ++j) {
            QVERIFY2(*o.texts[j] == all[o.rows[j]], c.name);
            if (o.sameAs[j] >= 0)
                QVERIFY2(o.texts[j] == &snap[o.sameAs[j]], c.name);  // not copied
        }
    }
}

void TstTableSave::stepReadOwnerRowsTellsTheWindow()
{
    // a district's sections in the snapshot, their owners looked up in a
    // file that holds a few of them: the window is told while the snapshot
    // is gone through
    TestEnv env;
    const TableShape t = TableShape::uchFid();
    auto sec = [](int feeder, int n) {
        QStringList v;
        for (int i = 0; i < attrUchFid.size(); ++i)
            v << "0";
        v[0] = v[1] = v[2] = "1";
        v[3] = QString::number(feeder);
        v[4] = "L" + QString::number(n);
        v[attrUchFid.indexOf("key")] = QString::number(n);
        return v;
    };
    TableRows snap;
    for (int i = 0; i < 60000; ++i)
        snap << sec(i / 10 + 1, i % 10 + 1);
    writeRows(t, snap.mid(0, 5));
    const TableFile f = TableFile::read(t);
    OwnerRows o;
    {
        WaitScope wait("Сохранение");
        o = readOwnerRows(f, t, snap);
    }
    QCOMPARE(o.rows, (QVector<int>{0, 1, 2, 3, 4}));
    QCOMPARE(o.sameAs, (QVector<int>{0, 1, 2, 3, 4}));
    QVERIFY2(env.ui.waitSteps >= 60000 / 0x4000, qPrintable(QString::number(env.ui.waitSteps)));
}

void TstTableSave::stepMatchRows()
{
    // snapshot rows to owner rows: equal texts in order, else one identity
    // on each side
    struct MatchCase {
        const char *name;
        TableRows snap, owner;
        QVector<int> snapToOwner;
        QStringList idsInFile;  // identities asked about that the owner rows hold
    };
    QStringList b2 = fid("2", "B");
    b2[cEnerp()] = "9";
    QStringList twinB = fid("2", "B2");
    const QList<MatchCase> cases{
        {"the same rows", startRows(), startRows(), {0, 1, 2, 3}, {}},
        {"reordered", startRows(), {fid("4", "D"), fid("1", "A"), fid("3", "C"), fid("2", "B")},
         {1, 3, 2, 0}, {}},
        {"equal rows pair in order", {fid("1", "A"), fid("1", "A"), fid("2", "B")},
         {fid("2", "B"), fid("1", "A"), fid("1", "A")}, {1, 2, 0}, {}},
        {"a row changed in the file: by its identity", startRows(),
         {fid("1", "A"), b2, fid("3", "C"), fid("4", "D")}, {0, 1, 2, 3}, {"1,1,1,2"}},
        {"an identity held twice by the file: not found", startRows(),
         {fid("1", "A"), b2, twinB, fid("3", "C"), fid("4", "D")}, {0, -1, 3, 4}, {"1,1,1,2"}},
        {"an identity held twice by the snapshot: not found",
         {fid("1", "A"), fid("2", "B"), fid("2", "Bx")}, {fid("1", "A"), b2}, {0, -1, -1},
         {"1,1,1,2"}},
        {"a row gone", startRows(), {fid("1", "A"), fid("3", "C"), fid("4", "D")},
         {0, -1, 1, 2}, {}},
    };
    const TableShape t = TableShape::fider();
    for (const MatchCase &c : cases) {
        const RowRefs snap = refsOf(c.snap);
        const RowMatch m = matchRows(t, snap, ownerRowsOf(c.owner));
        QVERIFY2(m.snapToOwner == c.snapToOwner, c.name);
        for (int i = 0; i < snap.size(); ++i)
            if (m.snapToOwner[i] >= 0)
                QVERIFY2(m.ownerToSnap[m.snapToOwner[i]] == i, c.name);
        QStringList ids;
        for (auto it = m.ownerById.cbegin(); it != m.ownerById.cend(); ++it)
            ids << QString(it.key()).replace(QChar(0x1f), ',');
        QVERIFY2(ids == c.idsInFile, qPrintable(QString(c.name) + ": " + ids.join(" ")));
    }
    // the snapshot rows as the file holds them in order: each its own match,
    // without a look at the texts
    const TableRows rows = startRows();
    OwnerRows same = ownerRowsOf(rows);
    same.sameAs = identityOrigin(4);
    QCOMPARE(matchRows(t, refsOf(rows), same).snapToOwner, identityOrigin(4));
}

void TstTableSave::stepMergeRows()
{
    // three ways: the snapshot A B C D, the file (owner rows), the window
    struct MergeCase {
        const char *name;
        std::function<void(TableRows &)> file;
        std::function<void(TableRows &, QVector<int> &)> window;
        QVector<RowState> state;
        QStringList merged;  // owner rows after the merge, "name:enerp:ener04", "-" deleted
        QStringList asked;   // Cell:column / Rewrite / Delete
        int told;
    };
    const TableShape t = TableShape::fider();
    const RowState M = RowState::Matched, N = RowState::New, G = RowState::Gone;
    const QString ener04 = QString::number(cEner04());
    const QList<MergeCase> cases{
        {"nothing changed", [](TableRows &) {}, [](TableRows &, QVector<int> &) {},
         {M, M, M, M}, {"A:100:50", "B:100:50", "C:100:50", "D:100:50"}, {}, 0},
        {"cells changed on either side", [](TableRows &f) { f[1][cEnerp()] = "7"; },
         [](TableRows &w, QVector<int> &) {
             w[0][cEnerp()] = "1";
             w[1][cEner04()] = "2";
         },
         {M, M, M, M}, {"A:1:50", "B:7:2", "C:100:50", "D:100:50"}, {}, 0},
        {"one cell changed on both sides", [](TableRows &f) { f[2][cEner04()] = "8"; },
         [](TableRows &w, QVector<int> &) { w[2][cEner04()] = "9"; }, {M, M, M, M},
         {"A:100:50", "B:100:50", "C:100:8", "D:100:50"}, {"Cell:" + ener04}, 0},
        {"the same new value on both sides", [](TableRows &f) { f[2][cEner04()] = "8"; },
         [](TableRows &w, QVector<int> &) { w[2][cEner04()] = "8"; }, {M, M, M, M},
         {"A:100:50", "B:100:50", "C:100:8", "D:100:50"}, {}, 0},
        {"a cell the calculation writes: told",
         [](TableRows &f) { f[0][cDola04r()] = "81"; },
         [](TableRows &w, QVector<int> &) { w[0][cDola04r()] = "82"; }, {M, M, M, M},
         {"A:100:50", "B:100:50", "C:100:50", "D:100:50"}, {}, 1},
        {"a changed row its object gone: told", [](TableRows &f) { f.remove(3); },
         [](TableRows &w, QVector<int> &) { w[3][cEnerp()] = "3"; }, {M, M, M, G},
         {"A:100:50", "B:100:50", "C:100:50"}, {}, 1},
        {"a changed row the file changed too", [](TableRows &f) { f[3][cName()] = "D2"; },
         [](TableRows &w, QVector<int> &) { w[3][cName()] = "D3"; }, {M, M, M, M},
         {"A:100:50", "B:100:50", "C:100:50", "D2:100:50"}, {"Cell:" + QString::number(cName())},
         0},
        {"an unchanged row gone from the file", [](TableRows &f) { f.remove(0); },
         [](TableRows &, QVector<int> &) {}, {G, M, M, M},
         {"B:100:50", "C:100:50", "D:100:50"}, {}, 0},
        {"deleted here", [](TableRows &) {},
         [](TableRows &w, QVector<int> &o) {
             w.remove(1);
             o.remove(1);
         },
         {M, M, M}, {"A:100:50", "-", "C:100:50", "D:100:50"}, {}, 0},
        {"deleted here, changed in the file", [](TableRows &f) { f[1][cEnerp()] = "4"; },
         [](TableRows &w, QVector<int> &o) {
             w.remove(1);
             o.remove(1);
         },
         {M, M, M}, {"A:100:50", "B:4:50", "C:100:50", "D:100:50"}, {"Delete"}, 0},
        {"a row added and a second claim on one row", [](TableRows &) {},
         [](TableRows &w, QVector<int> &o) {
             w.append(fid("5", "E"));
             o.append(-1);
             w.append(w[0]);
             o.append(0);
         },
         {M, M, M, M, N, N}, {"A:100:50", "B:100:50", "C:100:50", "D:100:50"}, {}, 0},
    };
    pk_Nagr = 1.0;
    for (const MergeCase &c : cases) {
        TableRows file = startRows();
        c.file(file);
        TableRows cur = startRows();
        QVector<int> origin = identityOrigin(4);
        c.window(cur, origin);
        const TableRows start = startRows();
        const RowRefs snap = refsOf(start);
        const RowRefs current = refsOf(cur);
        const OwnerRows owner = ownerRowsOf(file);
        const RowMatch match = matchRows(t, snap, owner);
        const RowMerge m = mergeRows(t, snap, current, origin, owner, match, SaveOptions());
        QVERIFY2(m.state == c.state, c.name);
        QStringList merged;
        for (int j = 0; j < owner.texts.size(); ++j) {
            const QStringList &r = m.merged(owner, j);
            merged << (m.deleted[j] ? QString("-")
                                    : r[cName()] + ":" + r[cEnerp()] + ":" + r[cEner04()]);
        }
        QVERIFY2(merged == c.merged, qPrintable(QString(c.name) + ": " + merged.join(" ")));
        QStringList asked;
        for (const Conflict &x : m.asked)
            asked << (x.kind == Conflict::Cell ? "Cell:" + QString::number(x.column)
                                               : x.kind == Conflict::Rewrite ? "Rewrite" : "Delete");
        QVERIFY2(asked == c.asked, qPrintable(QString(c.name) + ": " + asked.join(" ")));
        QVERIFY2(m.told.size() == c.told, c.name);
        for (int k = 0; k < current.size(); ++k)
            QVERIFY2((m.state[k] == M) == (m.ownerRow[k] >= 0), c.name);
    }
}

void TstTableSave::stepAskConflicts()
{
    // one question for every conflict, "Да" takes the window's side of each;
    // told items in a notice; a calculation's write-back asks and tells nothing
    TestEnv env;
    const TableShape t = TableShape::fider();
    const TableRows start = startRows();
    const RowRefs snap = refsOf(start);
    TableRows file = startRows();
    file[0][cEnerp()] = "7";            // both changed this cell
    file[2][cName()] = "C2";            // changed in the file, deleted here
    file.remove(3);                      // gone from the file, changed here
    TableRows cur = startRows();
    cur[0][cEnerp()] = "8";
    cur[3][cEnerp()] = "9";
    cur.remove(2);
    const QVector<int> origin{0, 1, 3};
    file.append(fid("4", "D9"));          // D's object is there, twice: no match
    file.append(fid("4", "D8"));
    const OwnerRows owner = ownerRowsOf(file);
    const RowRefs current = refsOf(cur);
    RowMerge m = mergeRows(t, snap, current, origin, owner, matchRows(t, snap, owner), SaveOptions());
    QCOMPARE(m.asked.size(), 3);

    SaveOptions keep;
    keep.conflicts = SaveOptions::KeepFile;
    int questions = 0;
    QVERIFY(!askConflicts(m, keep, &questions));
    QCOMPARE(questions, 0);
    QCOMPARE(env.ui.events.size(), 0);

    env.ui.answers = {false};
    QVERIFY(askConflicts(m, SaveOptions(), &questions));
    QCOMPARE(questions, 1);
    const QString text = env.ui.texts("ask").value(0);
    QVERIFY2(text.contains("фидер «A», «enerp»: в окне 8, сохранено 7"), qPrintable(text));
    QVERIFY2(text.contains("фидер «D»: не найден среди сохраненных строк"), qPrintable(text));
    QVERIFY2(text.contains("фидер «C2»: удален в этом окне, но изменен после чтения: «name» C2"),
             qPrintable(text));
    takeWindowSide(m, current);
    QCOMPARE(m.merged(owner, 0)[cEnerp()], QString("8"));
    QCOMPARE(m.state[2], RowState::New);  // D written again
    QVERIFY(m.deleted[2]);                 // C2 deleted
    env.ui.answers = {true};
    QVERIFY(!askConflicts(m, SaveOptions(), &questions));
    QCOMPARE(questions, 2);
}

void TstTableSave::stepLayOutRows()
{
    // rows of other owners stay where they are; a new row follows the
    // window's row before it; with the caller's order the window's rows are
    // one block where its first row stood
    struct LayoutCase {
        const char *name;
        bool callerOrder;
        std::function<void(TableRows &, QVector<int> &)> window;
        QStringList expected;  // names, "=" marks a file row copied as it stands
    };
    const QList<LayoutCase> cases{
        {"unchanged", false, [](TableRows &, QVector<int> &) {},
         {"=A", "=x", "=B", "=C", "=y", "=D"}},
        {"a changed row is written anew", false,
         [](TableRows &w, QVector<int> &) { w[1][cEnerp()] = "1"; },
         {"=A", "=x", "B", "=C", "=y", "=D"}},
        {"new rows after the row before them, first ones before the next", false,
         [](TableRows &w, QVector<int> &o) {
             w.insert(2, fid("7", "N"));
             o.insert(2, -1);
             w.insert(0, fid("8", "F"));
             o.insert(0, -1);
         },
         {"F", "=A", "=x", "=B", "N", "=C", "=y", "=D"}},
        {"deleted rows leave", false,
         [](TableRows &w, QVector<int> &o) {
             w.remove(0);
             o.remove(0);
         },
         {"=x", "=B", "=C", "=y", "=D"}},
        {"the caller's order: one block at its first row", true,
         [](TableRows &w, QVector<int> &o) {
             std::swap(w[0], w[3]);
             std::swap(o[0], o[3]);
         },
         {"=D", "=B", "=C", "=A", "=x", "=y"}},
    };
    const TableShape t = TableShape::fider();
    // the file: the window's A B C D with rows x and y of another centre
    auto other = [](const QString &name) {
        QStringList r = fid("9", name);
        r[2] = "2";
        return r;
    };
    const TableRows fileRows{fid("1", "A"), other("x"), fid("2", "B"), fid("3", "C"), other("y"),
                             fid("4", "D")};
    for (const LayoutCase &c : cases) {
        const TableRows start = startRows();
        OwnerRows owner;
        owner.rows = {0, 2, 3, 5};
        owner.texts = refsOf(start);
        owner.sameAs = {-1, -1, -1, -1};
        TableRows cur = startRows();
        QVector<int> origin = identityOrigin(4);
        c.window(cur, origin);
        const RowRefs snap = owner.texts;
        const RowRefs current = refsOf(cur);
        const RowMerge m = mergeRows(t, snap, current, origin, owner, matchRows(t, snap, owner),
                                     SaveOptions());
        const QVector<DocumentRow> rows =
            layOutRows(fileRows.size(), owner, m, current, c.callerOrder);
        QStringList got;
        for (const DocumentRow &r : rows)
            got << (r.row ? (*r.row)[cName()] : "=" + fileRows[r.source][cName()]);
        QVERIFY2(got == c.expected, qPrintable(QString(c.name) + ": " + got.join(" ")));
        QCOMPARE(sameAsFile(rows, fileRows.size(), owner), QString(c.name) == "unchanged");
    }
}

void TstTableSave::largeTableOnThreads()
{
    // a table large enough to be looked at by several threads: the window's
    // and another window's edits all land, as worked out row by row here
    TestEnv env;
    const TableShape t = TableShape::fider();
    const int n = 150000;
    TableRows start;
    start.reserve(n);
    for (int i = 0; i < n; ++i)
        start << fid(QString::number(i + 1), "F" + QString::number(i));
    writeRows(t, start);
    TrackedRows w(t);
    w.load(stored(t));
    QCOMPARE(w.rows().size(), n);

    // another window: a cell changed, a row deleted, a row inserted
    TableRows file = start;
    file[100][cEnerp()] = "7";
    file[20000][cEner04()] = "6";  // the window changes this row's other cell
    file.removeAt(40000);
    file.insert(90000, fid("900001", "X"));
    writeRows(t, file);

    // this window: cells changed, a row deleted, rows added
    w.rows()[10][cEnerp()] = "1";
    w.rows()[20000][cEnerp()] = "2";
    w.rows()[140000][cName()] = "G";
    w.remove(70000);
    w.insert(120000, fid("900002", "Y"));
    w.append(fid("900003", "Z"));
    SaveResult r;
    {
        // every pass over the rows keeps the waiting window told
        WaitScope wait("Сохранение");
        r = w.save();
    }
    // a dozen passes, each told every 16k rows (and more while threads work)
    QVERIFY2(env.ui.waitSteps >= 12 * (n / 0x4000), qPrintable(QString::number(env.ui.waitSteps)));
    QCOMPARE(r.outcome, SaveOutcome::Saved);
    QCOMPARE(r.questions, 0);

    TableRows expected = file;
    auto at = [&](const QString &name) {
        for (int i = 0; i < expected.size(); ++i)
            if (expected[i][cName()] == name)
                return i;
        return -1;
    };
    expected[at("F10")][cEnerp()] = "1";
    expected[at("F20000")][cEnerp()] = "2";
    expected[at("F140000")][cName()] = "G";
    expected.removeAt(at("F70000"));
    // a new row follows the window's row before it
    expected.insert(at("F120000") + 1, fid("900002", "Y"));
    expected.append(fid("900003", "Z"));
    const TableRows now = stored(t);
    QCOMPARE(now.size(), expected.size());
    for (int i = 0; i < now.size(); ++i)
        if (now[i] != expected[i])
            QFAIL(qPrintable(QString("row %1: %2, expected %3")
                                 .arg(i)
                                 .arg(now[i][cName()], expected[i][cName()])));
    // the window holds its rows as the file does, without the other window's
    TableRows mine = now;
    mine.removeAt(at("X"));
    QCOMPARE(w.rows().size(), mine.size());
    for (int i = 0; i < mine.size(); ++i)
        if (w.rows()[i] != mine[i])
            QFAIL(qPrintable(QString("window row %1: %2, the file %3")
                                 .arg(i)
                                 .arg(w.rows()[i].join(','), mine[i].join(','))));
}

QTEST_GUILESS_MAIN(TstTableSave)
#include "tst_tablesave.moc"
