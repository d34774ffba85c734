// Both scheme editors as a user works with them: what a parameter dialog
// shows is what it stores, the scheme and the section rows saved together,
// bend points on a moved line, the scene growing with its items, readable
// automatic layouts, titles and the windows within the screen.
#include "BusItem.h"
#include "CGraph_DMS.h"
#include "CeditLine04.h"
#include "EditorFixture.h"
#include "FileUtil.h"
#include "ParamDialogs.h"
#include "TextParam.h"
#include "Transf2.h"
#include "VLKL_Item.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QKeyEvent>
#include <QtTest>

#include <memory>

namespace {

QStringList rowOfKey(const TableRows &rows, int keyCol, const QString &key)
{
    for (const QStringList &r : rows)
        if (r.value(keyCol) == key)
            return r;
    return {};
}

// Feeder 1 (sections 1, 2, 7 and transformer 9) and 0.4 kV line 1 (sections
// 1, 2), no stored schemes.
struct Model {
    TestEnv env;
    Model()
    {
        ef::writeCatalogues();
        ef::writeSmallFeeder(true);
        TableRows lines;
        lines << ef::uch04("1", "Ввод", "0", "1", "АС-35", "ас-35", "40", "1");
        lines << ef::uch04("1", "Ответвление", "1", "2", "", "", "25", "2");
        ef::writeLineRows(lines);
    }
};

std::unique_ptr<SchemeEditorWindow> openEditor(bool line04)
{
    if (line04)
        return std::unique_ptr<SchemeEditorWindow>(new CeditLine04(ef::line04()));
    return std::unique_ptr<SchemeEditorWindow>(new CGraph_DMS(ef::feeder()));
}

BusItem *nodeOf(SchemeScene *s, const QString &key)
{
    return ef::objectItem<BusItem>(s, SchemeKind::Node, key);
}

void pressKey(QGraphicsScene *scene, int key)
{
    QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(scene, &ev);
}

} // namespace

class TestSchemeEdits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<QGraphicsItem *>("QGraphicsItem*"); }
    void cleanup();
    void brandShownIsStored_data();
    void brandShownIsStored();
    void failedRowWriteKeepsScheme_data();
    void failedRowWriteKeepsScheme();
    void saveNamesElementsWithoutBrand_data();
    void saveNamesElementsWithoutBrand();
    void bendPointsOnMovedLine();
    void sceneGrowsWithItems();
    void layoutLabelsApart();
    void titlesTipsAndScreen();
    void updateNamesAddedNodes_data();
    void updateNamesAddedNodes();
};

void TestSchemeEdits::cleanup()
{
    ef::deleteEditorWindows();
}

void TestSchemeEdits::brandShownIsStored_data()
{
    QTest::addColumn<bool>("line04");
    QTest::addColumn<QString>("what");      // "new line", "new transformer" or a section key
    QTest::addColumn<int>("brandCol");
    QTest::addColumn<QString>("shown");     // what the brand box shows
    QTest::addColumn<QString>("stored");    // the brand in the table after OK and save
    // new sections: an empty brand shows empty and stays empty
    QTest::newRow("feeder, new line") << false << "new line" << 9 << "" << "";
    QTest::newRow("feeder, new transformer") << false << "new transformer" << 9 << "" << "";
    QTest::newRow("0.4 kV, new line, phase") << true << "new line" << 8 << "" << "";
    QTest::newRow("0.4 kV, new line, neutral") << true << "new line" << 9 << "" << "";
    // stored brands: shown as stored; a 0.4 kV brand matched ignoring case is
    // stored in the catalogue's spelling once confirmed
    QTest::newRow("feeder, catalogue brand") << false << "2" << 9 << "АС-35" << "АС-35";
    QTest::newRow("feeder, transformer brand") << false << "9" << 9 << "ТМ-250/10" << "ТМ-250/10";
    QTest::newRow("0.4 kV, phase") << true << "1" << 8 << "АС-35" << "АС-35";
    QTest::newRow("0.4 kV, neutral in other case") << true << "1" << 9 << "АС-35" << "АС-35";
    QTest::newRow("0.4 kV, empty brands") << true << "2" << 8 << "" << "";
}

void TestSchemeEdits::brandShownIsStored()
{
    QFETCH(bool, line04);
    QFETCH(QString, what);
    QFETCH(int, brandCol);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    Model m;
    auto w = openEditor(line04);
    SchemeScene *s = w->scene();
    const int keyCol = s->table().colKey;
    QString key = what;
    int kind = SchemeKind::Section;
    s->m_pMenuNode = nodeOf(s, "1");
    if (what == "new line") {
        s->AddLine();
        key = s->m_Rows.last().value(keyCol);
    } else if (what == "new transformer") {
        static_cast<DiagramScene *>(s)->AddTP();
        key = s->m_Rows.last().value(keyCol);
        kind = SchemeKind::Transformer;
    } else if (!line04 && what == "9") {
        kind = SchemeKind::Transformer;
    }
    s->m_MenuKey = key;
    s->ParamUCH(kind, QPoint(100, 100));

    // the dialog open and its brand box
    ParamDialog *dialog = nullptr;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<ParamDialog *>(t))
            if (d->isVisible())
                dialog = d;
    QVERIFY(dialog);
    QComboBox *box = nullptr;
    if (auto *d = qobject_cast<CparamUCH04 *>(dialog))
        box = brandCol == 8 ? d->Markacombo : d->Markacombo_0;
    else if (auto *d = qobject_cast<CparamUCH *>(dialog))
        box = d->Markacombo;
    else if (auto *d = qobject_cast<CparamTR2 *>(dialog))
        box = d->Markacombo;
    QVERIFY(box);
    QCOMPARE(box->currentText(), shown);

    // the name changed, OK, save: the brand stored is the one shown
    QLineEdit *name = dialog->findChild<QLineEdit *>("KommEdit");
    QVERIFY(name);
    name->setText("Изменено");
    dialog->findChild<QPushButton *>("OKButton")->click();
    // what is stored is what is drawn: the label reads the new name at once,
    // and after "Обновить"
    auto labelText = [&] {
        const TextParam *l = ef::labelOf(s, kind, key);
        return l ? l->m_Lines.value(0) : QString();
    };
    QCOMPARE(labelText(), QString("Изменено"));
    s->LoadSxems(2);
    QCOMPARE(labelText(), QString("Изменено"));
    m.env.ui.clear();
    // a new element without a brand is named, and saved when the user says so
    const bool added = what.startsWith("new");
    m.env.ui.answers = {false};
    QVERIFY(w->findChild<QToolButton *>("SaveXmLButton"));
    w->findChild<QToolButton *>("SaveXmLButton")->click();
    QCOMPARE(m.env.ui.count("ask"), added ? 1 : 0);
    if (added)
        QVERIFY2(m.env.ui.has("ask", QString(what == "new transformer" ? "трансформатор" : "участок")
                                         + " «Изменено» 1-"),
                 qPrintable(m.env.ui.texts("ask").join("|")));
    QVERIFY(m.env.ui.has("notice", "Данные сохранены"));
    const TableRows rows = line04 ? ef::lineRows() : ef::feederRows();
    QStringList row;
    for (const QStringList &r : rows)
        if (r.value(keyCol) == key && r.value(3) == "1" && (!line04 || r.value(4) == "1"))
            row = r;
    QCOMPARE(row.value(line04 ? 5 : 4), QString("Изменено"));
    QCOMPARE(row.value(brandCol), stored);
    // and shown the same when the dialog is opened again
    s->ParamUCH(kind, QPoint(100, 100));
    QCOMPARE(box->currentText(), stored);
}

void TestSchemeEdits::updateNamesAddedNodes_data()
{
    QTest::addColumn<bool>("line04");
    QTest::newRow("feeder") << false;
    QTest::newRow("0.4 kV line") << true;
}

void TestSchemeEdits::updateNamesAddedNodes()
{
    // the nodes "Добавить линию" made are named after "Обновить" as the
    // editor opened again names them, never "параметр"
    QFETCH(bool, line04);
    Model m;
    QStringList added;
    {
        auto w = openEditor(line04);
        SchemeScene *s = w->scene();
        for (int i = 0; i < 3; ++i) {
            s->m_pMenuNode = nodeOf(s, "1");
            s->AddLine();
            added << s->m_Rows.last().value(s->table().colEnd);
        }
        s->LoadSxems(2);
        for (const QString &n : qAsConst(added)) {
            const TextParam *label = ef::labelOf(s, SchemeKind::Node, n);
            QVERIFY2(label, qPrintable(n));
            QCOMPARE(label->m_Lines, QStringList{"Узел " + n});
        }
        m.env.ui.answers = {false};
        w->findChild<QToolButton *>("SaveXmLButton")->click();
        QVERIFY(m.env.ui.has("notice", "Данные сохранены"));
    }
    auto w = openEditor(line04);
    for (const QString &n : qAsConst(added))
        QCOMPARE(ef::labelOf(w->scene(), SchemeKind::Node, n)->m_Lines, QStringList{"Узел " + n});
}

void TestSchemeEdits::saveNamesElementsWithoutBrand_data()
{
    QTest::addColumn<bool>("line04");
    QTest::addColumn<QString>("named");  // the elements the question names
    QTest::newRow("feeder")
        << false
        << "трансформатор «ТП-1» 2-8: марки «ТМ-400/6» нет в справочнике трансформаторов для "
           "10 кВ\n"
           "участок «Новая линия» 1-9: марка не задана\n"
           "трансформатор «Новый тр-р» 1-10: марка не задана";
    QTest::newRow("0.4 kV")
        << true
        << "участок «Ввод» 0-1: марки нулевого провода «НЕТ» нет в справочнике\n"
           "участок «Новая линия» 1-3: марка провода не задана, марка нулевого провода не "
           "задана";
}

void TestSchemeEdits::saveNamesElementsWithoutBrand()
{
    // elements the calculation finds no brand for are named before the save,
    // which goes on only when the user says so
    QFETCH(bool, line04);
    QFETCH(QString, named);
    Model m;
    auto w = openEditor(line04);
    SchemeScene *s = w->scene();
    // a brand the books lack for the row (the neutral wire of a 0.4 kV
    // section, a 6 kV type on a 10 kV feeder), as its dialog hands it back
    QStringList row = s->m_Rows[s->rowOfKey(line04 ? "1" : "9")];
    row[9] = line04 ? "НЕТ" : "ТМ-400/6";
    s->slot_ParamUCH(row);
    s->m_pMenuNode = nodeOf(s, "1");
    s->AddLine();
    if (!line04)
        static_cast<DiagramScene *>(s)->AddTP();
    const QString table = line04 ? "uch_04.xml" : "uch_fid.xml";
    const QByteArray before = m.env.readFile(table);
    QToolButton *save = w->findChild<QToolButton *>("SaveXmLButton");
    // a transformer without a brand of the book is taken as one of 1000 kVA
    // and takes its share of the load: the question says so
    const QString effect =
        line04 ? "Расчет потерь не учтет потери в них. "
               : "Расчет потерь не учтет потери в участках без марки. Трансформатор без марки "
                 "из справочника расчет примет мощностью 1000 кВА по умолчанию: он возьмет "
                 "долю нагрузки фидера как трансформатор этой мощности, потери в нем не будут "
                 "рассчитаны, а цифры фидера на всех страницах будут оценкой. ";
    const QString question = "Элементы схемы без марки из справочника ("
                             + QString::number(named.count('\n') + 1) + "):\n" + named
                             + "\n\n" + effect + "Сохранить, несмотря на это?";
    m.env.ui.clear();
    m.env.ui.answers = {true};  // No: nothing written, the edits stay
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(m.env.ui.texts("ask"), QStringList{question});
    QVERIFY(!m.env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(m.env.readFile(table), before);
    QVERIFY(!QFile::exists(m.env.path(line04 ? "sxema04.xml" : "sxemafid.xml")));
    QVERIFY(w->hasUnsavedChanges());
    m.env.ui.clear();
    m.env.ui.answers = {false};  // Yes: saved as they are
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(m.env.ui.texts("ask"), QStringList{question});
    QVERIFY(m.env.ui.has("notice", "Данные сохранены"));
    const TableRows rows = line04 ? ef::lineRows() : ef::feederRows();
    QCOMPARE(rowOfKey(rows, s->table().colKey, line04 ? "3" : "10").value(line04 ? 8 : 9),
             QString());
    QVERIFY(!w->hasUnsavedChanges());
    // nothing new since: the next save asks nothing
    m.env.ui.clear();
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(m.env.ui.count("ask"), 0);
}

void TestSchemeEdits::failedRowWriteKeepsScheme_data()
{
    QTest::addColumn<bool>("line04");
    QTest::addColumn<QString>("how");
    for (bool line04 : {false, true}) {
        const char *e = line04 ? "0.4 kV" : "feeder";
        QTest::newRow(qPrintable(QString("%1, damaged table").arg(e))) << line04 << "damaged";
        QTest::newRow(qPrintable(QString("%1, write error").arg(e))) << line04 << "write";
        QTest::newRow(qPrintable(QString("%1, switch error").arg(e))) << line04 << "rename";
    }
}

void TestSchemeEdits::failedRowWriteKeepsScheme()
{
    // a new line drawn; the save of its row fails: the scheme is not written
    // either, and the reopened editor draws nothing without its row
    QFETCH(bool, line04);
    QFETCH(QString, how);
    Model m;
    const QString table = line04 ? "uch_04.xml" : "uch_fid.xml";
    const QString scheme = line04 ? "sxema04.xml" : "sxemafid.xml";
    QString newKey;
    {
        auto w = openEditor(line04);
        w->findChild<QToolButton *>("SaveXmLButton")->click();   // a stored scheme
        SchemeScene *s = w->scene();
        s->m_pMenuNode = nodeOf(s, "1");
        s->AddLine();
        newKey = s->m_Rows.last().value(s->table().colKey);
        const QByteArray tableBefore = m.env.readFile(table);
        const QByteArray schemeBefore = m.env.readFile(scheme);
        QByteArray damaged = tableBefore;
        if (how == "damaged") {
            damaged.chop(30);
            m.env.writeFile(table, damaged);
        } else {
            const QString step = how;
            setFileFaultHook([step](const char *at, const QString &path) {
                return !(step == at && (path.endsWith("uch_fid.xml") || path.endsWith("uch_04.xml")
                                        || path.contains("lorva-new")));
            });
        }
        m.env.ui.clear();
        m.env.ui.answers = {false};  // the new line without a brand: save it
        w->findChild<QToolButton *>("SaveXmLButton")->click();
        setFileFaultHook(nullptr);
        QVERIFY(!m.env.ui.has("notice", "Данные сохранены"));
        QVERIFY(m.env.ui.count("notice") >= 1);
        if (how != "rename") {
            QCOMPARE(m.env.readFile(scheme), schemeBefore);
            QCOMPARE(m.env.readFile(table), how == "damaged" ? damaged : tableBefore);
        }
        // an unfinished switch is completed at the next start: old or new together
        recoverFolder(m.env.path());
        const bool newScheme = m.env.readFile(scheme) != schemeBefore;
        const bool newRow = !rowOfKey(line04 ? ef::lineRows() : ef::feederRows(),
                                      line04 ? 16 : 21, newKey).isEmpty();
        QCOMPARE(newScheme, newRow);
        if (how == "damaged")
            m.env.writeFile(table, tableBefore);
    }
    m.env.ui.clear();
    auto again = openEditor(line04);
    SchemeScene *s = again->scene();
    for (QGraphicsItem *i : s->items())
        if (auto *t = qgraphicsitem_cast<TextParam *>(i))
            QVERIFY2(t->m_Lines.value(0) != "параметр", "a line drawn without its row");
}

void TestSchemeEdits::bendPointsOnMovedLine()
{
    Model m;
    for (bool line04 : {false, true}) {
        auto w = openEditor(line04);
        SchemeScene *s = w->scene();
        VLKL_Item *line = ef::objectItem<VLKL_Item>(s, SchemeKind::Section, "2");
        QVERIFY(line);
        // moved as a whole (W key), then a bend point added where clicked
        s->clearSelection();
        line->setSelected(true);
        for (int i = 0; i < 4; ++i)
            pressKey(s, Qt::Key_W);
        QCOMPARE(line->pos(), QPointF(0, -40));
        const QVector<QPointF> before = line->points();
        const QPointF mid = line->mapToScene((before[0] + before[1]) / 2);
        line->m_MenuPos = mid;
        s->m_pMenuLine = line;
        s->AddBranchPoints();
        QCOMPARE(line->points().size(), before.size() + 1);
        QCOMPARE(line->mapToScene(line->points()[1]), mid);
        // and removed again from the same place
        s->DelBranchPoints();
        QCOMPARE(line->points(), before);
    }
}

void TestSchemeEdits::sceneGrowsWithItems()
{
    Model m;
    for (bool line04 : {false, true}) {
        auto w = openEditor(line04);
        SchemeScene *s = w->scene();
        // lines added at the lowest node, again and again
        for (int i = 0; i < 8; ++i) {
            BusItem *lowest = nullptr;
            for (const SORTED_OBJECT_INF *o : s->m_Objects)
                if (auto *b = qgraphicsitem_cast<BusItem *>(o->item))
                    if (!lowest || b->pos().y() > lowest->pos().y())
                        lowest = b;
            s->m_pMenuNode = lowest;
            s->AddLine();
        }
        // a node taken far to the left and down with the keys
        BusItem *n1 = nodeOf(s, "1");
        s->clearSelection();
        n1->setSelected(true);
        for (int i = 0; i < 80; ++i)
            pressKey(s, Qt::Key_A);
        for (int i = 0; i < 30; ++i)
            pressKey(s, Qt::Key_Z);
        const QRectF range = w->m_pView->sceneRect();
        QCOMPARE(range, s->viewRect());
        for (QGraphicsItem *i : s->items())
            QVERIFY(range.contains(i->sceneBoundingRect()));
    }
}

void TestSchemeEdits::layoutLabelsApart()
{
    // the automatic layouts of the demo: no two nodes, transformers or labels
    // on one spot, and the labels of a 0.4 kV line not run together
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("fider.xml")))
        QSKIP("no demo working directory");
    auto check = [](SchemeScene *s, const QString &name, bool noOverlap) {
        QHash<QString, QString> spots;
        QVector<QPair<QRectF, QString>> labels;
        for (QGraphicsItem *i : s->items()) {
            QString what;
            if (auto *b = qgraphicsitem_cast<BusItem *>(i))
                what = "node " + b->m_NodeKey;
            else if (auto *t = qgraphicsitem_cast<Transf2 *>(i))
                what = "transformer " + t->m_SectionKey;
            else if (auto *t = qgraphicsitem_cast<TextParam *>(i)) {
                what = "label " + t->m_Lines.value(0);
                labels << qMakePair(t->sceneBoundingRect(), what);
            }
            if (what.isEmpty())
                continue;
            const QString spot = QString("%1:%2,%3").arg(i->type()).arg(i->pos().x()).arg(i->pos().y());
            QVERIFY2(!spots.contains(spot),
                     qPrintable(name + ": " + what + " on " + spots.value(spot)));
            spots.insert(spot, what);
        }
        if (!noOverlap)
            return;
        for (int a = 0; a < labels.size(); ++a)
            for (int b = a + 1; b < labels.size(); ++b)
                QVERIFY2(!labels[a].first.intersects(labels[b].first),
                         qPrintable(name + ": " + labels[a].second + " over " + labels[b].second));
    };
    const TableRows fiders = ReadShablonXML("fider", attrFid, "FIDER");
    for (const QStringList &f : fiders) {
        SchemeObject o;
        o.keys = f.mid(0, 4);
        o.unom = 10;
        DiagramScene s(o, nullptr);
        s.LoadModel();
        check(&s, f.value(4), true);
    }
    const TableRows lines = ReadShablonXML("fider04", attrFid04, "FID04");
    for (const QStringList &l : lines) {
        SchemeObject o;
        o.keys = l.mid(0, 5);
        o.unom = 10;
        EditScene04 s(o, nullptr);
        s.LoadModel();
        check(&s, l.value(5), true);
    }
}

void TestSchemeEdits::titlesTipsAndScreen()
{
    Model m;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto feeder = openEditor(false);
    QCOMPARE(feeder->windowTitle(), QString("Ф-1"));
    QVERIFY(screen.contains(QRect(feeder->pos(), feeder->size() + QSize(8, 40))));
    auto line = openEditor(true);
    QCOMPARE(line->windowTitle(), QString("Линия 1 — Ф-1"));
    QVERIFY(screen.contains(QRect(line->pos(), line->size() + QSize(8, 40))));
    // every label of the dialogs says what it is about
    CparamUCH d1;
    CparamTR2 d2;
    CparamUCH04 d3;
    for (QWidget *d : std::initializer_list<QWidget *>{&d1, &d2, &d3})
        for (QLabel *l : d->findChildren<QLabel *>())
            QVERIFY2(!l->toolTip().contains("Энергия"), qPrintable(l->text()));
    QCOMPARE(d1.label_3->toolTip(), QString("Длина участка линии, км"));
    feeder->hide();
    line->hide();
}

QTEST_MAIN(TestSchemeEdits)
#include "tst_schemeedits.moc"
