// A section drawn in a scheme editor and the same section typed in its
// sections table give the same losses: the rows the editors add carry what
// the tables' new rows carry.
#include "BusItem.h"
#include "CDlgTblUch04.h"
#include "CDlgTblUchFID.h"
#include "CGraph_DMS.h"
#include "CalcLin04.h"
#include "CalcRadial.h"
#include "CeditLine04.h"
#include "EditorFixture.h"
#include "ParamDialogs.h"
#include "SchemeMenus.h"
#include "Transf2.h"
#include "VLKL_Item.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// The demo's feeder ф.10-01 and its 0.4 kV line 1, January.
void demoGlobals()
{
    NPES = NRES = NZP = NFID = NLIN = "1";
    UNOM = 10;
    pT_RES = pT_sr = 20;
    TmRas = 31;
    pMec = "1";
    pk_Nagr = 1;
    pr_Bal = p_tranz = p_Iz = 0;
    pNameRas = QStringList{"Приозерный РЭС", "ПС 110/10 кВ Приозерная", "ф.10-01"};
}

// A right click on an item of an editor's view, as the window system sends it;
// the menus open through queued connections.
void rightClick(QGraphicsView *view, const QPointF &scenePoint)
{
    view->ensureVisible(QRectF(scenePoint, QSizeF(1, 1)), 100, 100);
    const QPoint p = view->mapFromScene(scenePoint);
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, p);
    QApplication::processEvents();
}

QPointF nodePoint(BusItem *node)
{
    return node->sceneBoundingRect().center();
}

// The middle of a line's longest run.
QPointF linePoint(VLKL_Item *line)
{
    const QVector<QPointF> pts = line->points();
    QLineF best;
    for (int i = 0; i + 1 < pts.size(); ++i)
        if (QLineF(pts[i], pts[i + 1]).length() > best.length())
            best = QLineF(pts[i], pts[i + 1]);
    return best.pointAt(0.5);
}

// In a shown editor: node from → "Добавить линию" → the new line's
// "Изменить параметры линии"; the new section's end node, or "" when a step
// did not open what it should.
QString addSectionThroughMenus(SchemeEditorWindow &w, const QString &from, QAbstractButton *addLine,
                               QAbstractButton *parameters, QWidget *dialog)
{
    if (!QTest::qWaitForWindowExposed(&w))
        return QString();
    SchemeScene *s = w.scene();
    const QString node = s->guidNode();
    const QString key = s->guidBranch();
    rightClick(w.m_pView, nodePoint(ef::objectItem<BusItem>(s, SchemeKind::Node, from)));
    if (!addLine->isVisible())
        return QString();
    addLine->click();
    VLKL_Item *line = ef::objectItem<VLKL_Item>(s, SchemeKind::Section, key);
    if (!line)
        return QString();
    rightClick(w.m_pView, linePoint(line));
    if (!parameters->isVisible())
        return QString();
    parameters->click();
    return dialog->isVisible() ? node : QString();
}

// Feeder editor: node → "Добавить линию" → "Изменить параметры линии"
// (brand, length) → OK; at the new node "Добавить трансформатор" → its
// brand → OK; save. Returns the new section's end node.
QString drawFeederSection(TestEnv &env, const QString &from, const QString &brand, double km,
                          const QString &trBrand)
{
    CGraph_DMS w(ef::feeder());
    w.show();
    DiagramScene *s = w.m_pScene;
    CparamUCH *d = s->m_pParamUCH;
    const QString node = addSectionThroughMenus(w, from, w.m_pNodeMenu->AddLineButton,
                                                w.m_pBranchMenu->ParamButton, d);
    if (node.isEmpty())
        return QString();
    d->Markacombo->setCurrentText(brand);
    d->DlinaSpin->setValue(km);
    d->OKButton->click();
    // a transformer at the new node carries load through the new section
    const QString trKey = s->guidBranch();
    rightClick(w.m_pView, nodePoint(ef::objectItem<BusItem>(s, SchemeKind::Node, node)));
    if (!w.m_pNodeMenu->isVisible())
        return QString();
    w.m_pNodeMenu->AddTpButton->click();
    Transf2 *tr = ef::objectItem<Transf2>(s, SchemeKind::Transformer, trKey);
    if (!tr)
        return QString();
    rightClick(w.m_pView, tr->sceneBoundingRect().center());
    CparamTR2 *t = s->m_pParamTR2;
    if (!t->isVisible())
        return QString();
    t->Markacombo->setCurrentText(trBrand);
    t->OKButton->click();
    env.ui.clear();
    w.SaveXmLButton->click();
    if (env.ui.texts("notice") != QStringList{"Данные сохранены"})
        return QString();
    return node;
}

// The feeder's sections table: "Добавить" and "Добавить трансформатор",
// the rows' cells typed, saved.
void typeFeederSection(TestEnv &env, const QString &from, const QString &to, const QString &brand,
                       const QString &km, const QString &trBrand)
{
    using C = CDlgTblUchFID;
    C dlg(nullptr);
    dlg.show();
    dlg.AddButton->click();
    const int r = dlg.tableWgt->currentRow();
    dlg.tableWgt->item(r, C::colNyzln)->setText(from);
    dlg.tableWgt->item(r, C::colNyzlk)->setText(to);
    dlg.tableWgt->item(r, C::colKodEl)->setText(brand);
    dlg.tableWgt->item(r, C::colDl)->setText(km);
    dlg.AddTrans->click();
    const int t = dlg.tableWgt->currentRow();
    dlg.tableWgt->item(t, C::colNyzln)->setText(to);
    dlg.tableWgt->item(t, C::colKodEl)->setText(trBrand);
    env.ui.clear();
    env.ui.answers = {false};
    dlg.SaveButton->click();
}

// 0.4 kV line editor: node → "Добавить линию" → "Изменить параметры линии"
// (brands, metres) → OK → save.
QString drawLineSection(TestEnv &env, const QString &from, const QString &brand, int metres)
{
    CeditLine04 w(ef::line04());
    w.show();
    CparamUCH04 *d = w.m_pScene->m_pParamUCH;
    const QString node = addSectionThroughMenus(w, from, w.m_pMenuNode04->AddLineButton,
                                                w.m_pMenuBranch04->ParamButton, d);
    if (node.isEmpty())
        return QString();
    d->Markacombo->setCurrentText(brand);
    d->Markacombo_0->setCurrentText(brand);
    d->DlinaSpin->setValue(metres);
    d->OKButton->click();
    env.ui.clear();
    w.SaveXmLButton->click();
    if (env.ui.texts("notice") != QStringList{"Данные сохранены"})
        return QString();
    return node;
}

void typeLineSection(TestEnv &env, const QString &from, const QString &to, const QString &brand,
                     const QString &metres)
{
    using C = CDlgTblUch04;
    C dlg(nullptr, {"1", "1", "1", "1", "1"});
    dlg.show();
    dlg.AddButton->click();
    const int r = dlg.tableWgt->currentRow();
    dlg.tableWgt->item(r, C::colNyzln)->setText(from);
    dlg.tableWgt->item(r, C::colNyzlk)->setText(to);
    dlg.tableWgt->item(r, C::colKodEl)->setText(brand);
    dlg.tableWgt->item(r, C::colKodEl0)->setText(brand);
    dlg.tableWgt->item(r, C::colDl)->setText(metres);
    env.ui.clear();
    env.ui.answers = {false};
    dlg.SaveButton->click();
}

// The losses of every feeder of the demo's centre by the mean-load method.
QVector<LossVector> feederLosses()
{
    demoGlobals();
    CalcRadial c;
    c.CalcUR("", 0, 0, 0, 0);
    return c.m_FidResults;
}

struct LineLosses {
    double dP = 0, W = 0;
    QMap<int, QVector<double>> nodes;   // node: voltages and loads of the phases
    bool calculated = false;
};

LineLosses lineLosses()
{
    demoGlobals();
    CalcLin04 c("1", 0, 4000);
    LineLosses out;
    out.dP = c.m_SumdP;
    out.W = c.m_SumW;
    out.calculated = c.m_Calculated;
    for (int k = 0; k < c.m_NodeNo.size(); ++k)
        out.nodes.insert(c.m_NodeNo[k], {c.m_UA.value(k), c.m_UB.value(k), c.m_UC.value(k),
                                         c.m_PA.value(k), c.m_PB.value(k), c.m_PC.value(k)});
    return out;
}

} // namespace

class TestEditorEntry : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void feederSectionDrawnAsTyped();
    void lineSectionDrawnAsTyped();
};

void TestEditorEntry::cleanup()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<CGraph_DMS *>(w) || qobject_cast<CeditLine04 *>(w)
            || qobject_cast<CDlgTblUchFID *>(w) || qobject_cast<CDlgTblUch04 *>(w))
            windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
}

void TestEditorEntry::feederSectionDrawnAsTyped()
{
    QVector<LossVector> before, drawn, typed;
    TableRows drawnRows, typedRows;
    QString end;
    {
        TestEnv env;
        env.copyDemo();
        demoGlobals();
        before = feederLosses();
        demoGlobals();
        end = drawFeederSection(env, "4", "АС-50", 1.25, "ТМ-100/10");
        QVERIFY(!end.isEmpty());
        drawn = feederLosses();
        drawnRows = ef::feederRows();
    }
    {
        TestEnv env;
        env.copyDemo();
        demoGlobals();
        typeFeederSection(env, "4", end, "АС-50", "1.250", "ТМ-100/10");
        typed = feederLosses();
        typedRows = ef::feederRows();
    }
    // every loss of every feeder, field by field
    QCOMPARE(drawn.size(), typed.size());
    QVERIFY(drawn.size() > 1);
    for (int f = 0; f < drawn.size(); ++f)
        for (int i = 0; i < drawn[f].size(); ++i)
            if (!qFuzzyCompare(1 + drawn[f][i], 1 + typed[f][i]))
                QFAIL(qPrintable(QString("feeder %1 value %2: drawn %3, typed %4")
                                     .arg(f).arg(i).arg(drawn[f][i], 0, 'g', 10)
                                     .arg(typed[f][i], 0, 'g', 10)));
    // the new rows: the same but for what the user gave differently (names),
    // their keys and the transformers' own end nodes
    auto added = [&](const TableRows &rows, const QString &from, const QString &tipEl) {
        for (const QStringList &r : rows)
            if (r.value(3) == "1" && r.value(6) == from && r.value(8) == tipEl
                && (tipEl == "2" || r.value(7) == end))
                return r;
        return QStringList();
    };
    for (const QString tipEl : {"1", "2"}) {
        const QString from = tipEl == "1" ? "4" : end;
        QStringList a = added(drawnRows, from, tipEl), b = added(typedRows, from, tipEl);
        QCOMPARE(a.size(), attrUchFid.size());
        QCOMPARE(b.size(), attrUchFid.size());
        QCOMPARE(a[15], QString("0"));   // kbal: the company's
        for (int c : {4, 7, 21})
            a[c] = b[c] = QString();
        a[10] = QString::number(a[10].toDouble());
        b[10] = QString::number(b[10].toDouble());
        QCOMPARE(a, b);
    }
    // and the new section and transformer count
    QVERIFY(qAbs(drawn[0][5] - before[0][5]) > 1e-3);
}

void TestEditorEntry::lineSectionDrawnAsTyped()
{
    LineLosses before, drawn, typed;
    QString end;
    {
        TestEnv env;
        env.copyDemo();
        before = lineLosses();
        demoGlobals();
        end = drawLineSection(env, "3", "А-50", 80);
        QVERIFY(!end.isEmpty());
        drawn = lineLosses();
    }
    {
        TestEnv env;
        env.copyDemo();
        demoGlobals();
        typeLineSection(env, "3", end, "А-50", "80");
        typed = lineLosses();
    }
    QVERIFY(before.calculated && drawn.calculated && typed.calculated);
    QVERIFY(before.dP > 0);
    QVERIFY(qFuzzyCompare(drawn.dP, typed.dP));
    QVERIFY(qFuzzyCompare(drawn.W, typed.W));
    // a section without load changes no loss of the line
    QVERIFY(qFuzzyCompare(drawn.dP, before.dP));
    for (auto it = before.nodes.constBegin(); it != before.nodes.constEnd(); ++it) {
        QVERIFY(drawn.nodes.contains(it.key()));
        QVERIFY(typed.nodes.contains(it.key()));
        for (int i = 0; i < it.value().size(); ++i) {
            QVERIFY(qFuzzyCompare(1 + drawn.nodes[it.key()][i], 1 + typed.nodes[it.key()][i]));
            QVERIFY(qFuzzyCompare(1 + drawn.nodes[it.key()][i], 1 + it.value()[i]));
        }
    }
}

QTEST_MAIN(TestEditorEntry)
#include "tst_editorentry.moc"
