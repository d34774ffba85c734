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
    QVERIFY(env.ui.has("notice", "Таблица не записана"));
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

QTEST_GUILESS_MAIN(TstTableSave)
#include "tst_tablesave.moc"
