// 0.4 kV line scheme editor: scene, section dialog, window, and the way
// from the sections table of a line to its editor.
#include "BusItem.h"
#include "CDlgTblUch04.h"
#include "CeditLine04.h"
#include "EditorFixture.h"
#include "ParamDialogs.h"
#include "SchemeMenus.h"
#include "TextParam.h"
#include "VLKL_Item.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

QStringList rowOf(const TableRows &rows, const QString &nlin, const QString &key)
{
    for (const QStringList &r : rows)
        if (r.value(4) == nlin && r.value(16) == key)
            return r;
    return {};
}

// Line 1 of feeder 1: sections 0-1, 1-2, 1-3 (keys 1, 2, 5); line 2: one section.
void writeLines()
{
    TableRows rows;
    rows << ef::uch04("2", "Другая линия", "0", "1", "А-50", "А-35", "100", "1");
    rows << ef::uch04("1", "Магистраль", "0", "1", "А-50", "а-35", "140", "1");
    rows << ef::uch04("1", "Отпайка", "1", "2", "А-35", "А-35", "45.5", "2");
    rows << ef::uch04("1", "Ввод", "1", "3", "АпвПу-1х16", "", "12000", "5");
    ef::writeLineRows(rows);
    saveShablonXML("kat_lin", {"name"}, "Wire", "net10_kat_lin", {{"А-35"}, {"А-50"}, {"АС-35"}});
}

void storeLine1()
{
    ef::storeLineScheme("1",
                        {{"10.4", "98", "5", "5.5", "0", "0", "0", "0"},
                         {"130", "98", "5", "5", "1", "110", "78", "1"},
                         {"250", "98", "5", "5", "2", "230", "78", "0"},
                         {"250", "218", "5", "5", "3", "0", "0", "2"}},
                        {{"12,99 132,99", "1", "40", "80", "0"},
                         {"132,99 252,99", "2", "170", "80", "0"},
                         {"132,99 200,150 252,219", "5", "190", "140", "0"}});
}

struct Lines {
    TestEnv env;
    Lines()
    {
        writeLines();
        storeLine1();
        env.ui.clear();
    }
};

} // namespace

class TestEditLine04 : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void scene();
    void savedNumbers();
    void lineMovedWithKey();
    void rowsOntoFreshTable();
    void sectionDialog();
    void windowCommands();
    void sectionsTableOpensItsEditor();
    void demoLine();
};

void TestEditLine04::cleanup()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<CeditLine04 *>(w) || qobject_cast<CDlgTblUch04 *>(w))
            windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
    setLine04SchemeEditorFactory({});
}

void TestEditLine04::scene()
{
    Lines f;
    CeditLine04 w(ef::line04());
    EditScene04 *s = w.m_pScene;
    QCOMPARE(f.env.ui.events.size(), 0);
    // a 0.4 kV line of a 10 kV feeder is drawn in the feeder's class
    QCOMPARE(s->m_KU, 3);
    BusItem *n0 = ef::objectItem<BusItem>(s, SchemeKind::Node, "0");
    QCOMPARE(n0->pos(), QPointF(10.4, 98));
    QCOMPARE(n0->rect(), QRectF(0, 0, 5, 5.5));
    QCOMPARE(n0->m_Height, 5);
    QCOMPARE(ef::objectItem<BusItem>(s, SchemeKind::Node, "1")->m_Links,
             (QVector<QString>{"1", "2", "5"}));
    VLKL_Item *l5 = ef::objectItem<VLKL_Item>(s, SchemeKind::Section, "5");
    QCOMPARE(l5->m_PenWidth, 2.2);
    QCOMPARE(l5->m_Color, QColor(102, 0, 204));
    QCOMPARE(ef::labelOf(s, SchemeKind::Section, "5")->m_Lines, QStringList{"Ввод"});
    QVERIFY(!ef::labelOf(s, SchemeKind::Node, "3"));
    // new rows of this line: numbers after its own, the template of a section
    QCOMPARE(s->guidNode(), QString("4"));
    QCOMPARE(s->guidBranch(), QString("6"));
    s->m_pMenuNode = n0;
    s->AddLine();
    s->AddLine();
    QCOMPARE(s->m_Rows.size(), 5);
    const QStringList row = s->m_Rows[3];
    QCOMPARE(row.mid(0, 8), (QStringList{"1", "1", "1", "1", "1", "Новая линия", "0", "4"}));
    // no load until the user gives one, switched on
    QCOMPARE(row.mid(10, 7), (QStringList{"30", "0", "0", "0", "0", "0", "6"}));
    QCOMPARE(s->m_Rows[4][7], QString("5"));
    QCOMPARE(s->m_Rows[4][16], QString("7"));
    BusItem *n5 = ef::objectItem<BusItem>(s, SchemeKind::Node, "5");
    // the first new node took the place below: the second goes up
    QCOMPARE(ef::objectItem<BusItem>(s, SchemeKind::Node, "4")->pos(), QPointF(205.4, 248));
    QCOMPARE(n5->pos(), QPointF(205.4, -52));
    // a new node is a mark of the laid-out ones' size, its line ends on it
    // and its label stands beside it
    QCOMPARE(n5->rect(), QRectF(0, 0, 5, 5));
    QCOMPARE(QPoint(n5->m_Width, n5->m_Height), QPoint(5, 5));
    const QVector<QPointF> ends = ef::objectItem<VLKL_Item>(s, SchemeKind::Section, "7")->points();
    QVERIFY(n5->sceneBoundingRect().contains(ends.last()));
    QCOMPARE(ef::labelOf(s, SchemeKind::Node, "5")->pos().x(), 216.0);   // whole units
    // no transformers, no scene rectangle of its own
    QVERIFY(!w.m_pMenuNode04->AddTpButton->isEnabled());
    // at 2 kV or less no nodes; their rows are saved again unchanged
    CeditLine04 low(ef::line04("1", 0));
    QVERIFY(!ef::objectItem<BusItem>(low.m_pScene, SchemeKind::Node, "0"));
    QCOMPARE(low.m_pScene->currentRecord().m_Nodes.size(), 4);
}

void TestEditLine04::savedNumbers()
{
    Lines f;
    const QByteArray before = f.env.readFile("sxema04.xml");
    {
        CeditLine04 w(ef::line04());
        w.SaveXmLButton->click();
        QCOMPARE(f.env.ui.texts("notice"), QStringList{"Данные сохранены"});
    }
    const ReadSxem04 stored = ef::storedLine();
    // x 10.4 written as 10, the height 5.5 as 5.5; the label placed by the
    // scene at (x - 20, y - 20) truncated, written where it stands
    QCOMPARE(stored.m_Nodes[0], (QStringList{"10", "98", "5", "5.5", "0", "-9", "78", "0"}));
    QCOMPARE(stored.m_Nodes.mid(1), (TableRows{{"130", "98", "5", "5", "1", "110", "78", "1"},
                                               {"250", "98", "5", "5", "2", "230", "78", "0"},
                                               {"250", "218", "5", "5", "3", "0", "0", "2"}}));
    QCOMPARE(stored.m_Lines[2], (QStringList{"132,99 200,150 252,219", "5", "190", "140", "0"}));
    // opened and saved again: unchanged
    const QByteArray once = f.env.readFile("sxema04.xml");
    {
        CeditLine04 w(ef::line04());
        w.SaveXmLButton->click();
    }
    QCOMPARE(ef::withoutStamp(f.env.readFile("sxema04.xml")), ef::withoutStamp(once));
    QVERIFY(ef::withoutStamp(before) != ef::withoutStamp(once));
    QVERIFY(!QFile::exists(f.env.path("uch_04.bak")));
}

void TestEditLine04::lineMovedWithKey()
{
    Lines f;
    CeditLine04 w(ef::line04());
    VLKL_Item *l5 = ef::objectItem<VLKL_Item>(w.m_pScene, SchemeKind::Section, "5");
    l5->setSelected(true);
    QTest::keyClick(w.m_pView, Qt::Key_D);
    QTest::keyClick(w.m_pView, Qt::Key_Z);
    QCOMPARE(l5->pos(), QPointF(10, 10));
    w.SaveXmLButton->click();
    // its label goes with it
    QCOMPARE(ef::storedLine().m_Lines[2],
             (QStringList{"142,109 210,160 262,229", "5", "200", "150", "0"}));
}

void TestEditLine04::rowsOntoFreshTable()
{
    Lines f;
    CeditLine04 w(ef::line04());
    EditScene04 *s = w.m_pScene;
    s->m_MenuKey = "2";
    s->ParamUCH(SchemeKind::Section, QPoint(0, 0));
    s->m_pParamUCH->DlinaSpin->setValue(60);
    s->m_pParamUCH->OKButton->click();
    s->m_pMenuNode = ef::objectItem<BusItem>(s, SchemeKind::Node, "3");
    s->AddLine();
    // meanwhile: line 2 renamed, the phase loads of line 1's section 1 changed
    TableRows disk = ef::lineRows();
    for (QStringList &r : disk) {
        if (r[4] == "2")
            r[5] = "Переименована";
        if (r[4] == "1" && r[16] == "1")
            r[12] = "7";
    }
    ef::writeLineRows(disk);
    f.env.ui.clear();
    f.env.ui.answers = {false};
    w.SaveXmLButton->click();
    // the new section has no brands yet: named, and saved when the user says so
    QCOMPARE(f.env.ui.texts("ask"),
             QStringList{"Элементы схемы без марки из справочника (1):\n"
                         "участок «Новая линия» 3-4: марка провода не задана, марка нулевого "
                         "провода не задана\n\nРасчет потерь не учтет потери в них. Сохранить, "
                         "несмотря на это?"});
    QCOMPARE(f.env.ui.texts("notice"), QStringList{"Данные сохранены"});
    const TableRows after = ef::lineRows();
    QCOMPARE(after.size(), 5);
    QCOMPARE(rowOf(after, "2", "1")[5], QString("Переименована"));
    QCOMPARE(rowOf(after, "1", "1")[12], QString("7"));
    QCOMPARE(rowOf(after, "1", "2")[10], QString("60"));
    QCOMPARE(rowOf(after, "1", "5")[10], QString("12000"));
    QCOMPARE(rowOf(after, "1", "6").mid(5, 3), (QStringList{"Новая линия", "3", "4"}));
}

void TestEditLine04::sectionDialog()
{
    TestEnv env;
    writeLines();
    CparamUCH04 d;
    // the same limit as the sections table's length column: about 10 km
    QCOMPARE(d.DlinaSpin->maximum(), 9999);
    QSignalSpy spy(&d, &CparamUCH04::signalOKParamButton);
    const TableRows rows = ef::lineRows();
    // 12000 m and an unknown brand: shown, kept; an empty neutral brand stays empty
    const QStringList entry = rowOf(rows, "1", "5");
    d.SetUCH(entry);
    QCOMPARE(d.DlinaSpin->text(), QString("12000"));  // beyond the field: as stored
    QCOMPARE(d.Markacombo->currentText(), QString("АпвПу-1х16"));
    QCOMPARE(d.Markacombo->count(), 4);
    QCOMPARE(d.Markacombo_0->count(), 3);
    d.OKButton->click();
    QCOMPARE(spy[0][0].toStringList(), entry);
    // 45.5 m: shown as stored, kept unless the length is changed
    const QStringList branch = rowOf(rows, "1", "2");
    d.SetUCH(branch);
    QCOMPARE(d.DlinaSpin->text(), QString("45.5"));
    d.checkOtkl->setChecked(true);
    d.OKButton->click();
    QStringList expected = branch;
    expected[15] = "1";
    QCOMPARE(spy[1][0].toStringList(), expected);
    d.SetUCH(branch);
    d.DlinaSpin->setValue(45);
    d.OKButton->click();
    QCOMPARE(spy[2][0].toStringList()[10], QString("45"));
    // a brand differing in letter case is found; chosen, it is written as the
    // catalogue spells it
    const QStringList trunk = rowOf(rows, "1", "1");
    for (int i = 0; i < 3; ++i)
        d.SetUCH(trunk);
    QCOMPARE(d.Markacombo_0->count(), 3);
    QCOMPARE(d.Markacombo_0->currentText(), QString("А-35"));
    d.OKButton->click();
    // confirmed: stored as shown, in the catalogue's spelling
    QCOMPARE(spy[3][0].toStringList()[9], QString("А-35"));
    d.SetUCH(trunk);
    emit d.Markacombo_0->activated(0);   // the user picks the entry shown
    d.Markacombo->setCurrentIndex(2);
    d.OKButton->click();
    QCOMPARE(spy[4][0].toStringList().mid(8, 2), (QStringList{"АС-35", "А-35"}));

    // no catalogue: empty boxes, no brand written
    TestEnv bare;
    CparamUCH04 none;
    QVERIFY(bare.ui.has("notice", "kat_lin"));
    QSignalSpy spy2(&none, &CparamUCH04::signalOKParamButton);
    QStringList noBrand = branch;
    noBrand[8] = noBrand[9] = "";
    none.SetUCH(noBrand);
    QCOMPARE(none.Markacombo->count(), 0);
    none.OKButton->click();
    QCOMPARE(spy2[0][0].toStringList(), noBrand);
}

void TestEditLine04::windowCommands()
{
    Lines f;
    CeditLine04 w(ef::line04());
    QCOMPARE(w.windowTitle(), QString("Линия 1 — Ф-1"));
    QVERIFY(!w.NavigateButton->isEnabled());
    EditScene04 *s = w.m_pScene;
    // the rotate button does nothing; the line menu's code 3 neither
    BusItem *n1 = ef::objectItem<BusItem>(s, SchemeKind::Node, "1");
    n1->setSelected(true);
    w.RotateButton->click();
    QCOMPARE(n1->rect(), QRectF(0, 0, 5, 5));
    w.slot_BranchExec(3);
    QVERIFY(!s->m_Changed);
    // the section menu opens the dialog 20 right of and below the press
    VLKL_Item *l2 = ef::objectItem<VLKL_Item>(s, SchemeKind::Section, "2");
    emit l2->BranchMenu(QPointF(100.4, 200.5), "2", l2);
    QCoreApplication::processEvents();
    QVERIFY(w.m_pMenuBranch04->isVisible());
    w.m_pMenuBranch04->ParamButton->click();
    QVERIFY(!w.m_pMenuBranch04->isVisible());
    QVERIFY(s->m_pParamUCH->isVisible());
    QCOMPARE(s->m_pParamUCH->KommEdit->text(), QString("Отпайка"));
    s->m_pParamUCH->hide();
    // find: sections only
    w.FindLine->setText("Узел");
    w.m_pFindButton->click();
    QVERIFY(s->selectedItems().size() == 1);
    w.FindLine->setText("Отп");
    w.m_pFindButton->click();
    QVERIFY(l2->isSelected());
    // a deleted line: gone from the scheme, its row stays
    s->clearSelection();
    l2->setSelected(true);
    w.DeleteButton->click();
    w.SaveXmLButton->click();
    QCOMPARE(ef::storedLine().m_Lines.size(), 2);
    QCOMPARE(ef::lineRows().size(), 4);
}

void TestEditLine04::sectionsTableOpensItsEditor()
{
    Lines f;
    QStringList zp;
    for (int i = 0; i < attrZP.size(); ++i)
        zp << QString();
    zp[0] = zp[1] = zp[2] = "1";
    zp[attrZP.indexOf("unom")] = "10";
    saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", {zp});
    NPES = NRES = NZP = NFID = "1";
    NLIN = "1";
    pNameRas = QStringList{"Приозерный РЭС", "ПС Южная", "Ф-1"};
    std::unique_ptr<CDlgTblUch04> table(new CDlgTblUch04(nullptr, {"1", "1", "1", "1", "1"}));
    QVERIFY(!table->SxemaEdit->isEnabled());
    table.reset();
    setLine04SchemeEditorFactory(createLine04SchemeEditor);
    table.reset(new CDlgTblUch04(nullptr, {"1", "1", "1", "1", "1"}));
    QVERIFY(table->SxemaEdit->isEnabled());
    // the tree has moved on to another line of another voltage
    NFID = "7";
    NLIN = "3";
    UNOM = 0.4;
    pNameRas.clear();
    table->SxemaEdit->click();
    auto editors = [] {
        QList<CeditLine04 *> out;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *e = qobject_cast<CeditLine04 *>(t))
                out << e;
        return out;
    };
    QCOMPARE(editors().size(), 1);
    CeditLine04 *e = editors().first();
    QVERIFY(e->isVisible());
    QCOMPARE(e->object().keys, (QStringList{"1", "1", "1", "1", "1"}));
    QCOMPARE(e->object().unom, 10.0);
    QCOMPARE(e->windowTitle(), QString("Линия 1 — Ф-1"));
    QVERIFY(ef::objectItem<BusItem>(e->m_pScene, SchemeKind::Node, "2"));
    e->hide();
    table->SxemaEdit->click();
    QCOMPARE(editors().size(), 1);
    QVERIFY(e->isVisible());
    QCOMPARE(NLIN, QString("3"));
}

void TestEditLine04::demoLine()
{
    TestEnv env;
    env.copyDemo();
    setLine04SchemeEditorFactory(createLine04SchemeEditor);
    NPES = NRES = NZP = NFID = NLIN = "1";
    pNameRas = QStringList{"Приозерный РЭС", "ПС 110/10 кВ Приозерная", "ф.10-01"};
    std::unique_ptr<CDlgTblUch04> table(new CDlgTblUch04(nullptr));
    table->show();
    const int shown = table->tableWgt->rowCount();
    table->SxemaEdit->click();
    CeditLine04 *e = nullptr;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *c = qobject_cast<CeditLine04 *>(t))
            e = c;
    QVERIFY(e);
    QVERIFY(env.ui.has("notice", "нет сохраненной"));
    // a section added at node 1 and the first section's length changed
    EditScene04 *s = e->m_pScene;
    s->m_pMenuNode = ef::objectItem<BusItem>(s, SchemeKind::Node, "1");
    s->AddLine();
    s->m_MenuKey = "1";
    s->ParamUCH(SchemeKind::Section, QPoint(0, 0));
    s->m_pParamUCH->DlinaSpin->setValue(150);
    s->m_pParamUCH->OKButton->click();
    env.ui.clear();
    env.ui.answers = {false};  // the new section without brands: save it
    e->SaveXmLButton->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});
    QVERIFY(ef::storedLine().m_Nodes.size() >= 7);
    // the open sections table shows the saved rows
    QCOMPARE(table->tableWgt->rowCount(), shown + 1);
    QStringList lengths;
    for (int r = 0; r < table->tableWgt->rowCount(); ++r)
        if (table->tableWgt->item(r, CDlgTblUch04::colKey)
            && table->tableWgt->item(r, CDlgTblUch04::colKey)->text() == "1")
            lengths << table->tableWgt->item(r, CDlgTblUch04::colDl)->text();
    QCOMPARE(lengths, QStringList{"150"});
}

QTEST_MAIN(TestEditLine04)
#include "tst_editline04.moc"
