// Saves of model rows that must not undo one another: the district data
// entry, the sections and lines tables, the feeder, supply-centre and
// estimate windows and the calculation write-back, driven offscreen on the
// demo with the real engine; the files are checked afterwards.
#include "CDlgFID.h"
#include "CDlgRES.h"
#include "CDlgTKZ.h"
#include "CDlgTblFid04.h"
#include "CDlgTblUchFID.h"
#include "CDlgVvodRES.h"
#include "DistrictRowsModel.h"
#include "CDlgZP.h"
#include "CDlgZPtime.h"
#include "LevelWindowHost.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "TypedNumbers.h"
#include "ZpEngine.h"

#include <QComboBox>
#include "DemoMonth.h"

#include <QFile>
#include <QPointer>
#include <QTableWidget>
#include <QtTest>

using demo::FakeTree;
using demo::setJanuary2025;

namespace {

void enter(const QString &keys)
{
    enterObject(keys.split(','));
}

TableRows table(const QString &base, const QStringList &attrs, const QString &elem)
{
    TableRead st = TableRead::Missing;
    const TableRows rows = ReadShablonXML(base, attrs, elem, &st);
    return st == TableRead::Complete ? rows : TableRows();
}

QStringList rowOf(const TableRows &rows, const QString &keys)
{
    const int n = keys.count(',') + 1;
    for (const QStringList &r : rows)
        if (QStringList(r.mid(0, n)).join(",") == keys)
            return r;
    return {};
}

QString fider(const QString &keys, const char *attr)
{
    return rowOf(table("fider", attrFid, "FIDER"), keys).value(attrFid.indexOf(attr));
}

QString zentr(const QString &keys, const char *attr)
{
    return rowOf(table("zentr", attrZP, "ZP"), keys).value(attrZP.indexOf(attr));
}

int sectionCount(const QString &keys)
{
    int n = 0;
    for (const QStringList &r : table("uch_fid", attrUchFid, "UCH_FID"))
        n += QStringList(r.mid(0, 4)).join(",") == keys;
    return n;
}

// Sets cells of a stored table row, as another program would.
void setCells(const QString &base, const QStringList &attrs, const QString &elem,
              const QString &root, const QString &keys,
              const QList<QPair<QString, QString>> &cells)
{
    TableRows rows = table(base, attrs, elem);
    const int n = keys.count(',') + 1;
    for (QStringList &r : rows)
        if (QStringList(r.mid(0, n)).join(",") == keys)
            for (const auto &c : cells)
                r[attrs.indexOf(c.first)] = c.second;
    QVERIFY(saveShablonXML(base, attrs, elem, root, rows));
}

int column(const QStringList &attrs, const char *name)
{
    return attrs.indexOf(name);
}

// Row of a data-entry table whose key cells are keys.
// Held row of the data entry's table whose leading keys are keys.
int entryRow(const DistrictRowsModel *t, const QString &keys)
{
    const int n = keys.count(',') + 1;
    for (int r = 0; r < t->rows().size(); ++r)
        if (QStringList(t->rows()[r].mid(0, n)).join(",") == keys)
            return r;
    return -1;
}

// The district run of the district window, to its end.
void runDistrict(const QString &npes, const QString &nres)
{
    FakeTree tree;
    enter(npes + "," + nres);
    CDlgRES *res = new CDlgRES(QString(), &tree, &tree);
    res->CalcRES->click();
    delete res;
}

} // namespace

class TestSaveScenarios : public QObject
{
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup()
    {
        setZpCalculator({});
        setWindowEngine({});
    }
    void dataEntryKeepsSectionsSavedElsewhere();
    void dataEntryKeepsRunResults();
    void feederSaveDuringDistrictRun();
    void feederWindowAfterCentreCalculation();
    void transformerBrandsAtFractionalVoltage();
    void untouchedValuesBeyondControls();
    void storedDecimalsShownWholeAndKept();
    void estimateStartsWithStoredCurrent();
    void deletingLineWithSections();
    void dateRangeRunWritesNothing();
    void feederWindowClosesItsTablesFirst();
};

// 1. A section added and saved in the sections table survives a later save
// of the district data entry opened before it.
void TestSaveScenarios::dataEntryKeepsSectionsSavedElsewhere()
{
    TestEnv env;
    env.copyDemo();
    setJanuary2025();
    enter("1,1");
    QPointer<CDlgVvodRES> entry = new CDlgVvodRES(nullptr);
    const int before = sectionCount("1,1,1,1");

    enter("1,1,1,1");
    UNOM = 10;
    {
        CDlgTblUchFID sections(nullptr);
        sections.slot_addRow();
        env.ui.answers = {false};  // Сохранить изменения? Yes
        sections.slot_saveVtv();
        QVERIFY(env.ui.has("notice", "Данные сохранены"));
    }
    QCOMPARE(sectionCount("1,1,1,1"), before + 1);

    // one transformer energy typed in the data entry, then saved
    DistrictRowsModel *tr = entry->modelTR();
    int row = -1;
    for (int r = 0; r < tr->rows().size() && row < 0; ++r)
        if (tr->text(r, column(attrUchFid, "tip_el")) == "2"
            && tr->text(r, column(attrUchFid, "tip_nagr")) == "1")
            row = r;
    QVERIFY(row >= 0);
    const QString keys = QStringList{tr->text(row, 0), tr->text(row, 1), tr->text(row, 2),
                                     tr->text(row, 3)}
                             .join(",");
    const QString key = tr->text(row, column(attrUchFid, "key"));
    QVERIFY(tr->setText(row, column(attrUchFid, "nagr"), "123.456"));
    env.ui.clear();
    env.ui.answers = {false};
    entry->slot_saveVtv();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(sectionCount("1,1,1,1"), before + 1);  // the added section is still there
    bool found = false;
    for (const QStringList &r : table("uch_fid", attrUchFid, "UCH_FID"))
        if (QStringList(r.mid(0, 4)).join(",") == keys && r[column(attrUchFid, "key")] == key) {
            QCOMPARE(r[column(attrUchFid, "nagr")], QString("123.456"));
            found = true;
        }
    QVERIFY(found);
    delete entry;
}

// 1. A district run's ener04/dola04r and another window's centre row stay
// when the data entry opened before them saves another feeder and centre.
void TestSaveScenarios::dataEntryKeepsRunResults()
{
    TestEnv env;
    env.copyDemo();
    setJanuary2025();
    enter("1,1");
    QPointer<CDlgVvodRES> entry = new CDlgVvodRES(nullptr);
    const QString e04Demo = fider("1,1,2,1", "ener04");

    runDistrict("1", "1");
    const QString e04Run = fider("1,1,2,1", "ener04");
    const QString shareRun = fider("1,1,2,1", "dola04r");
    QVERIFY(e04Run != e04Demo);  // the run wrote its result

    // another window changes centre 2's maximum voltage meanwhile
    setCells("zentr", attrZP, "ZP", "net10_ZP", "1,1,2", {{"umax", "6.35"}});

    // the data entry edits feeder 1,1,1,2 and centre 1
    DistrictRowsModel *f = entry->modelFid();
    const int fr = entryRow(f, "1,1,1,2");
    QVERIFY(fr >= 0);
    QVERIFY(f->setText(fr, column(attrFid, "enerp"), "1700.5"));
    DistrictRowsModel *z = entry->modelZP();
    const int zr = entryRow(z, "1,1,1");
    QVERIFY(z->setText(zr, column(attrZP, "tg_zp"), "0.44"));
    env.ui.clear();
    env.ui.answers = {false};
    entry->slot_saveVtv();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(env.ui.count("ask"), 1);  // no conflict to ask about

    QCOMPARE(fider("1,1,1,2", "enerp"), QString("1700.5"));
    QCOMPARE(fider("1,1,2,1", "ener04"), e04Run);
    QCOMPARE(fider("1,1,2,1", "dola04r"), shareRun);
    QCOMPARE(zentr("1,1,1", "tg_zp"), QString("0.44"));
    QCOMPARE(zentr("1,1,2", "umax"), QString("6.35"));
    // the data entry now shows what the file holds
    QCOMPARE(f->text(entryRow(f, "1,1,2,1"), column(attrFid, "ener04")), e04Run);
    QVERIFY(!entry->hasUnsavedChanges());
    delete entry;
}

// 2. A feeder-window save made while a district run lets events through is
// kept when the run writes back its results.
void TestSaveScenarios::feederSaveDuringDistrictRun()
{
    // the run alone, for its figures
    TableRows plain;
    {
        TestEnv env;
        env.copyDemo();
        setJanuary2025();
        runDistrict("1", "1");
        plain = table("fider", attrFid, "FIDER");
    }
    TestEnv env;
    env.copyDemo();
    setJanuary2025();
    FakeTree tree;
    enter("1,1,1,1");
    QPointer<CDlgFID> fid = new CDlgFID(QString(), &tree, &tree);
    const ZpCalculator engine = zpCalculator();
    int calls = 0;
    setZpCalculator([&](int report) {
        ZpCalcResult r = engine(report);
        if (calls++ == 0) {
            // the user renames the feeder and saves, inside the run
            CurrentObjectScope scope;
            fid->NazvFID->setText("ф.10-01 новое имя");
            env.ui.answers = {false};
            fid->SaveButton->click();
        }
        return r;
    });
    runDistrict("1", "1");
    QVERIFY(calls > 1);
    const TableRows after = table("fider", attrFid, "FIDER");
    QCOMPARE(after.size(), plain.size());
    for (int i = 0; i < after.size(); ++i) {
        QStringList expected = plain[i];
        if (QStringList(expected.mid(0, 4)).join(",") == "1,1,1,1")
            expected[column(attrFid, "name")] = "ф.10-01 новое имя";
        QCOMPARE(after[i], expected);
    }
    delete fid;
}

// 3. With the feeder window open, a supply-centre calculation writes
// ener04/dola04r; a save with no edits keeps them and the window shows them.
void TestSaveScenarios::feederWindowAfterCentreCalculation()
{
    TestEnv env;
    env.copyDemo();
    setJanuary2025();
    FakeTree tree;
    enter("1,1,1,1");
    QPointer<CDlgFID> fid = new CDlgFID(QString(), &tree, &tree);
    const QString shown = fid->DolaRas->text();

    enter("1,1,1");
    QPointer<CDlgZP> zp = new CDlgZP(QString(), &tree, &tree);
    zp->CalcZP->click();
    const QString e04 = fider("1,1,1,1", "ener04");
    const QString share = fider("1,1,1,1", "dola04r");
    QVERIFY(share != shown);

    env.ui.clear();
    env.ui.answers = {false};
    fid->SaveButton->click();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(fider("1,1,1,1", "ener04"), e04);
    QCOMPARE(fider("1,1,1,1", "dola04r"), share);
    QCOMPARE(fid->DolaRas->text(), share);
    QCOMPARE(fid->Wotp04->value(), e04.toDouble());

    // shown again without a save when the window becomes active
    setCells("fider", attrFid, "FIDER", "net10_fider", "1,1,1,1",
             {{"ener04", "700.000"}, {"dola04r", "80.00"}});
    fid->refreshFromFile();
    QCOMPARE(fid->DolaRas->text(), QString("80.00"));
    QCOMPARE(fid->Wotp04->value(), 700.0);
    delete zp;
    delete fid;
}

// 4. At a centre voltage of 10.5 kV clicking transformers keeps their brands;
// a brand not in the list is shown as an extra entry and kept.
void TestSaveScenarios::transformerBrandsAtFractionalVoltage()
{
    TestEnv env;
    env.copyDemo();
    setCells("zentr", attrZP, "ZP", "net10_ZP", "1,1,1", {{"unom", "10.5"}});
    TableRows rows = table("uch_fid", attrUchFid, "UCH_FID");
    const int cKod = column(attrUchFid, "kod_el"), cTip = column(attrUchFid, "tip_el");
    QString odd;
    for (QStringList &r : rows)
        if (QStringList(r.mid(0, 4)).join(",") == "1,1,1,1" && r[cTip] == "2" && odd.isEmpty()) {
            r[cKod] = "ТМ-999/10 (старый)";
            odd = r[column(attrUchFid, "key")];
        }
    QVERIFY(saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", rows));
    const QByteArray before = env.readFile("uch_fid.xml");

    enter("1,1,1,1");
    UNOM = 10.5;
    CDlgTblUchFID dlg(nullptr);
    dlg.show();
    int transformers = 0;
    for (int r = 0; r < dlg.tableWgt->rowCount(); ++r) {
        if (dlg.tableWgt->item(r, cTip)->text() != "2")
            continue;
        ++transformers;
        dlg.slot_RowChanged(r, 4);
        const QString brand = dlg.tableWgt->item(r, cKod)->text();
        QCOMPARE(dlg.Markacombo->currentText(), brand);
        QVERIFY(dlg.Markacombo->count() > 1);  // the 10 kV types are offered
    }
    QVERIFY(transformers > 5);
    QVERIFY(!dlg.hasUnsavedChanges());
    env.ui.answers = {false};
    dlg.slot_saveVtv();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(env.readFile("uch_fid.xml"), before);  // nothing changed, nothing written
}

// 5. Saving the supply-centre and feeder windows without edits keeps values
// their controls cannot hold (shown as stored); an edited field is saved alone.
void TestSaveScenarios::untouchedValuesBeyondControls()
{
    TestEnv env;
    env.copyDemo();
    FakeTree tree;
    const QByteArray zentrBefore = env.readFile("zentr.xml");
    enter("1,2,1");
    {
        CDlgZP zp(QString(), &tree, &tree);
        // the demo's bus voltages shown as stored, and taken typed
        QCOMPARE(zp.UmaxZP->text(), QString("10.45"));
        QCOMPARE(zp.UminZP->text(), QString("10.15"));
        env.ui.answers = {false};
        zp.SaveButton->click();
        QVERIFY(env.ui.has("notice", "Данные сохранены"));
        QCOMPARE(env.readFile("zentr.xml"), zentrBefore);
        zp.NazvZP->setText("Заречная");
        env.ui.answers = {false};
        zp.SaveButton->click();
        QCOMPARE(zentr("1,2,1", "name"), QString("Заречная"));
        QCOMPARE(zentr("1,2,1", "umax"), QString("10.45"));
        QCOMPARE(zentr("1,2,1", "umin"), QString("10.15"));
        // an edited voltage is saved as the control gives it
        zp.UminZP->setValue(10.3);
        env.ui.answers = {false};
        zp.SaveButton->click();
        QCOMPARE(zentr("1,2,1", "umin"), QString("10.3"));
        QCOMPARE(zentr("1,2,1", "umax"), QString("10.45"));
    }

    setCells("fider", attrFid, "FIDER", "net10_fider", "1,1,1,2",
             {{"tg_fid", "2.5"}, {"podkl", "400"}, {"sost", "true"}, {"ras_doli", "7"}});
    const QByteArray fiderBefore = env.readFile("fider.xml");
    enter("1,1,1,2");
    {
        CDlgFID fid(QString(), &tree, &tree);
        QCOMPARE(fid.tgFID->text(), QString("2.5"));
        QCOMPARE(fid.OtklFID->text(), QString("400"));
        env.ui.answers = {false};
        fid.SaveButton->click();
        QVERIFY(env.ui.has("notice", "Данные сохранены"));
        QCOMPARE(env.readFile("fider.xml"), fiderBefore);
        fid.DnFID->setText("10-02а");
        env.ui.answers = {false};
        fid.SaveButton->click();
        QCOMPARE(fider("1,1,1,2", "dnfid"), QString("10-02а"));
        QCOMPARE(fider("1,1,1,2", "tg_fid"), QString("2.5"));
        QCOMPARE(fider("1,1,1,2", "podkl"), QString("400"));
        QCOMPARE(fider("1,1,1,2", "sost"), QString("true"));
        QCOMPARE(fider("1,1,1,2", "ras_doli"), QString("7"));
    }
}

// 5a. The demo's bus voltages (10.45, 10.15) are shown and taken typed; a
// value stored with more decimals than its field keeps is shown whole, kept
// by a save of another field, and taken with its decimals when typed. The
// district's temperature and the feeder's fill factor likewise.
void TestSaveScenarios::storedDecimalsShownWholeAndKept()
{
    ProgramLocale locale;
    TestEnv env;
    env.copyDemo();
    FakeTree tree;
    enter("1,2,1");
    {
        CDlgZP zp(QString(), &tree, &tree);
        zp.show();
        QVERIFY(QTest::qWaitForWindowExposed(&zp));
        QCOMPARE(zp.UmaxZP->text(), QString("10.45"));
        enterNumber(zp.UmaxZP, "10.45");
        enterNumber(zp.UminZP, "10,15");
        enterNumber(zp.UnomZP, "10.5");
        QCOMPARE(refusals(env.ui), QStringList());
        env.ui.answers = {false};
        zp.SaveButton->click();
        QCOMPARE(zentr("1,2,1", "umax"), QString("10.45"));
        QCOMPARE(zentr("1,2,1", "umin"), QString("10.15"));
        QCOMPARE(zentr("1,2,1", "unom"), QString("10.5"));
    }
    setCells("zentr", attrZP, "ZP", "net10_ZP", "1,2,1", {{"umax", "10.4537"}, {"k_min", "0.3125"}});
    setCells("res", attrRES, "RES", "net10_RES", "1,2", {{"temp", "-11.25"}});
    setCells("fider", attrFid, "FIDER", "net10_fider", "1,2,1,1", {{"k_zapol", "0.625"}});
    {
        CDlgZP zp(QString(), &tree, &tree);
        zp.show();
        QVERIFY(QTest::qWaitForWindowExposed(&zp));
        QCOMPARE(zp.UmaxZP->text(), QString("10.4537"));
        QCOMPARE(zp.KminZP->text(), QString("0.3125"));
        zp.NazvZP->setText("Заречная");
        env.ui.answers = {false};
        zp.SaveButton->click();
        QCOMPARE(zentr("1,2,1", "name"), QString("Заречная"));
        QCOMPARE(zentr("1,2,1", "umax"), QString("10.4537"));
        QCOMPARE(zentr("1,2,1", "k_min"), QString("0.3125"));
        // typed with the decimals the field shows now
        enterNumber(zp.UmaxZP, "10.4538");
        QCOMPARE(refusals(env.ui), QStringList());
        env.ui.answers = {false};
        zp.SaveButton->click();
        QCOMPARE(zentr("1,2,1", "umax"), QString("10.4538"));
    }
    enter("1,2");
    {
        CDlgRES res(QString(), &tree, &tree);
        QCOMPARE(res.SpinTemp->text(), QString("-11.25"));
        QCOMPARE(pT_RES, -11.25);
        res.DnRES->setText("РЭС-2а");
        env.ui.answers = {false};
        res.SaveButton->click();
        QCOMPARE(rowOf(table("res", attrRES, "RES"), "1,2").value(attrRES.indexOf("temp")),
                 QString("-11.25"));
    }
    enter("1,2,1,1");
    {
        CDlgFID fid(QString(), &tree, &tree);
        QCOMPARE(fid.KzFID->text(), QString("0.625"));
        fid.DnFID->setText("10-11а");
        env.ui.answers = {false};
        fid.SaveButton->click();
        QCOMPARE(fider("1,2,1,1", "dnfid"), QString("10-11а"));
        QCOMPARE(fider("1,2,1,1", "k_zapol"), QString("0.625"));
    }
}

// 6. The estimate dialog starts with the centre's stored current; "Применить"
// without a calculation hands it back unchanged.
void TestSaveScenarios::estimateStartsWithStoredCurrent()
{
    TestEnv env;
    env.copyDemo();
    FakeTree tree;
    const QByteArray before = env.readFile("zentr.xml");
    enter("1,1,1");
    CDlgZP zp(QString(), &tree, &tree);
    QCOMPARE(zp.TkzZP->value(), 9800);
    zp.CalcTKZ->click();
    CDlgTKZ *tkz = zp.findChild<CDlgTKZ *>();
    QVERIFY(tkz);
    QCOMPARE(tkz->spinTKZ->value(), 9800);
    tkz->Exit->click();
    QCOMPARE(zp.TkzZP->value(), 9800);
    env.ui.answers = {false};
    zp.SaveButton->click();
    QCOMPARE(zentr("1,1,1", "TKZ"), QString("9800"));
    QCOMPARE(env.readFile("zentr.xml"), before);

    // a calculated current is handed over and saved
    zp.CalcTKZ->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tkz = zp.findChild<CDlgTKZ *>();
    QVERIFY(tkz);
    env.ui.answers = {false};  // the stored current gives way to the estimate
    tkz->CalcParam->click();
    const int estimate = tkz->spinTKZ->value();
    QVERIFY(estimate != 9800 && estimate > 0);
    tkz->Exit->click();
    env.ui.answers = {false};
    zp.SaveButton->click();
    QCOMPARE(zentr("1,1,1", "TKZ"), QString::number(estimate));
}

// 7. Deleting a 0.4 kV line deletes its sections with it (one question names
// both; No keeps both); a new line never takes the number of stored sections.
void TestSaveScenarios::deletingLineWithSections()
{
    for (const bool deleteLine : {true, false}) {
        TestEnv env;
        env.copyDemo();
        // the sections of feeder 1,1,1,1 belong to its last line
        int maxLine = 0;
        for (const QStringList &r : table("fider04", attrFid04, "FID04"))
            if (QStringList(r.mid(0, 4)).join(",") == "1,1,1,1")
                maxLine = qMax(maxLine, r[4].toInt());
        TableRows uch = table("uch_04", attrUch04, "UCH_04");
        QMap<int, int> lines;
        for (QStringList &r : uch)
            if (QStringList(r.mid(0, 4)).join(",") == "1,1,1,1") {
                r[4] = QString::number(maxLine);
                ++lines[maxLine];
            }
        QVERIFY(!lines.isEmpty());
        QVERIFY(saveShablonXML("uch_04", attrUch04, "UCH_04", "net10_uch_04", uch));
        const int nlin = maxLine;

        enter("1,1,1,1");
        CDlgTblFid04 dlg(nullptr);
        dlg.show();
        int row = -1;
        for (int r = 0; r < dlg.tableWgt->rowCount(); ++r)
            if (dlg.tableWgt->item(r, CDlgTblFid04::colNlin)->text().toInt() == nlin)
                row = r;
        QVERIFY(row >= 0);
        dlg.tableWgt->setCurrentCell(row, CDlgTblFid04::colNazv);
        env.ui.answers = {!deleteLine};  // the line and its sections?
        dlg.slot_delRow();
        QVERIFY(env.ui.has("ask", "и ее участки (" + QString::number(lines.value(nlin)) + ")"));
        dlg.slot_addRow();
        const int added = dlg.tableWgt->item(dlg.tableWgt->rowCount() - 1,
                                             CDlgTblFid04::colNlin)->text().toInt();
        QVERIFY2(added > nlin, qPrintable(QString::number(added)));
        env.ui.answers = {false};
        dlg.slot_saveFid04();
        QVERIFY(env.ui.has("notice", "Данные сохранены"));
        int left = 0;
        for (const QStringList &r : table("uch_04", attrUch04, "UCH_04"))
            left += QStringList(r.mid(0, 4)).join(",") == "1,1,1,1" && r[4].toInt() == nlin;
        QCOMPARE(left, deleteLine ? 0 : lines.value(nlin));
        bool lineLeft = false;
        for (const QStringList &r : table("fider04", attrFid04, "FID04"))
            lineLeft = lineLeft
                       || (QStringList(r.mid(0, 4)).join(",") == "1,1,1,1" && r[4].toInt() == nlin);
        QCOMPARE(lineLeft, !deleteLine);
    }
}

// The run over a date range writes nothing into the model.
void TestSaveScenarios::dateRangeRunWritesNothing()
{
    TestEnv env;
    env.copyDemo();
    setJanuary2025();
    const QByteArray before = env.readFile("fider.xml");
    FakeTree tree;
    enter("1,1,1");
    CDlgZP zp(QString(), &tree, &tree);
    CDlgZPtime range("Приозерная", nullptr);
    range.setCentre(zp.object());
    range.dateTop->setDate(QDate(2025, 1, 1));
    range.dateEnd->setDate(QDate(2025, 12, 1));
    range.CalcZP->click();
    QVERIFY(env.ui.count("viewer") > 0);  // the run took place
    QCOMPARE(env.readFile("fider.xml"), before);
    QVERIFY(!QFile::exists(env.path("fider.bak")));
}

// Closing the feeder window with a changed sections table asks for the
// table first; "Отмена" keeps both open.
void TestSaveScenarios::feederWindowClosesItsTablesFirst()
{
    TestEnv env;
    env.copyDemo();
    FakeTree tree;
    setFeederSectionsFactory([](QWidget *owner) -> QWidget * { return new CDlgTblUchFID(owner); });
    enter("1,1,1,1");
    QPointer<CDlgFID> fid = new CDlgFID(QString(), &tree, &tree);
    fid->show();
    fid->InfoUchFid->click();
    QPointer<CDlgTblUchFID> sections = qobject_cast<CDlgTblUchFID *>(fid->m_pTblUchFID.data());
    QVERIFY(sections);
    sections->slot_addRow();
    const QByteArray before = env.readFile("uch_fid.xml");
    env.ui.clear();
    env.ui.unsavedAnswers = {UnsavedAnswer::Cancel};
    fid->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(fid && sections);
    QCOMPARE(env.ui.count("unsaved"), 1);
    fid->NazvFID->setText("новое");
    env.ui.unsavedAnswers = {UnsavedAnswer::Discard, UnsavedAnswer::Save};
    fid->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!fid && !sections);
    QCOMPARE(env.ui.count("unsaved"), 3);
    QCOMPARE(env.readFile("uch_fid.xml"), before);  // the table's change discarded
    QCOMPARE(fider("1,1,1,1", "name"), QString("новое"));  // the window's saved
    setFeederSectionsFactory({});
}

QTEST_MAIN(TestSaveScenarios)
#include "tst_savescenarios.moc"
