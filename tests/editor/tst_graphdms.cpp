// Feeder scheme editor window: saving the scheme and the rows, the
// commands of its toolbar, and the way from the feeder window to the
// regime display.
#include "BusItem.h"
#include "CDlgFID.h"
#include "CGraph_DMS.h"
#include "CeditLine04.h"
#include "CNavigate.h"
#include "CRegimShow.h"
#include "EditorFixture.h"
#include "LevelWindowHost.h"
#include "ParamDialogs.h"
#include "RegimScene.h"
#include "SchemeMenus.h"
#include "TableEvents.h"
#include "TextParam.h"
#include "Transf2.h"
#include "VLKL_Item.h"

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

class FakeTree : public QWidget, public LevelWindowHost
{
public:
    void Refresh(bool) override {}
    void levelWindowDestroyed(int, QWidget *) override {}
};

QStringList rowOf(const TableRows &rows, const QString &nfid, const QString &key)
{
    for (const QStringList &r : rows)
        if (r.value(3) == nfid && r.value(21) == key)
            return r;
    return {};
}

// Feeder 1 as the editor writes it (label places explicit), between the
// blocks of feeders 3 and 2.
void storeThreeBlocks()
{
    ef::storeFeederScheme("3", {{"10", "10", "8", "8", "0", "0", "0", "0"}}, {}, {},
                          "RGB(232,252,232)");
    ef::storeFeederScheme("1",
                          {{"20", "116", "25", "8", "0", "0", "96", "0"},
                           {"180.5", "116", "25", "8", "1", "160", "96", "1"},
                           {"340", "116", "25", "8", "2", "5", "6", "3"},
                           {"340", "276.25", "25", "8", "3", "320", "256", "0"}},
                          {{"22,119 182,119", "1", "60", "100", "0"},
                           {"182,119 342,119", "2", "230", "100", "2"},
                           {"182,119 250,200 342,279", "7", "250", "180", "0"}},
                          {{"330", "122", "40", "80", "9", "450", "300", "210", "1"}});
    ef::storeFeederScheme("2", {{"20", "116", "25", "8", "0", "0", "0", "0"}},
                          {{"22,119 182,119", "1", "0", "0", "0"}}, {});
}

struct Small {
    TestEnv env;
    Small()
    {
        ef::writeCatalogues();
        ef::writeSmallFeeder(true);
        storeThreeBlocks();
        env.ui.clear();
    }
};

} // namespace

class TestGraphDMS : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void built();
    void savedUnchanged();
    void labelsDeletedAndHidden();
    void rowsOntoFreshTable();
    void keysFixedAtOpening();
    void objectDeletedMeanwhile();
    void rowsWrittenElsewhere();
    void damagedSchemeFile();
    void rotate();
    void stacking();
    void layoutAnewAndUpdate();
    void closeAsksAboutUnsaved();
    void zoomFindNavigateColour();
    void deleteAndMenus();
    void feederWindowOpensItsEditor();
    void demoToRegime();
};

void TestGraphDMS::cleanup()
{
    // an editor takes its parentless menus and dialogs with it
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<CNavigate *>(w) || qobject_cast<CGraph_DMS *>(w))
            windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
}

void TestGraphDMS::built()
{
    Small f;
    CGraph_DMS w(ef::feeder());
    QCOMPARE(w.windowTitle(), QString("Ф-1"));
    QCOMPARE(w.pos(), QPoint(2, 10));
    // the form's 1750 x 850 within the screen
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(screen.width() < 1750);
    QVERIFY(screen.contains(QRect(w.pos(), w.size() + QSize(6, 30))));
    QCOMPARE(w.sceneScaleCombo->count(), 5);
    QCOMPARE(w.sceneScaleCombo->currentText(), QString("100%"));
    QVERIFY(w.ViewParam->isChecked());
    QVERIFY(!w.NavigateButton->isEnabled());
    QCOMPARE(w.m_pView->backgroundBrush().color(), QColor(232, 232, 232));
    QVERIFY(w.m_pNodeMenu->isHidden());
    QVERIFY(w.m_pNodeMenu->AddTpButton->isEnabled());
    QCOMPARE(f.env.ui.events.size(), 0);
    // labels off and on
    w.ViewParam->click();
    QVERIFY(!ef::labelOf(w.m_pScene, SchemeKind::Node, "3")->isVisible());
    w.ViewParam->click();
    QVERIFY(ef::labelOf(w.m_pScene, SchemeKind::Node, "3")->isVisible());
}

void TestGraphDMS::savedUnchanged()
{
    Small f;
    const QByteArray before = f.env.readFile("sxemafid.xml");
    CGraph_DMS w(ef::feeder());
    w.SaveXmLButton->click();
    // the same text, other feeders' blocks in their places
    QCOMPARE(ef::withoutStamp(f.env.readFile("sxemafid.xml")), ef::withoutStamp(before));
    QCOMPARE(f.env.readFile("sxemafid.bak"), before);
    QCOMPARE(f.env.ui.texts("notice"), QStringList{"Данные сохранены"});
    // no row changed: the section table is not written
    QVERIFY(!QFile::exists(f.env.path("uch_fid.bak")));
}

void TestGraphDMS::labelsDeletedAndHidden()
{
    Small f;
    {
        CGraph_DMS w(ef::feeder());
        // node 3's label deleted; labels switched off in the view
        ef::labelOf(w.m_pScene, SchemeKind::Node, "3")->setSelected(true);
        w.DeleteButton->click();
        w.ViewParam->click();
        w.SaveXmLButton->click();
        // the node whose label was deleted moves alone
        BusItem *n3 = ef::objectItem<BusItem>(w.m_pScene, SchemeKind::Node, "3");
        QVERIFY(!w.m_pScene->nodeLabel("3"));
        n3->setSelected(true);
        w.m_pScene->moveSelectedItemsByKey(10, 0);
        QCOMPARE(n3->pos(), QPointF(350, 276.25));
    }
    const ReadSxem stored = ef::storedFeeder();
    QCOMPARE(stored.m_Nodes[3], (QStringList{"340", "276.25", "25", "8", "3", "0", "0", "2"}));
    // switched off in the view only: kept
    QCOMPARE(stored.m_Nodes[0], (QStringList{"20", "116", "25", "8", "0", "0", "96", "0"}));
    CGraph_DMS again(ef::feeder());
    QVERIFY(!ef::labelOf(again.m_pScene, SchemeKind::Node, "3"));
    QVERIFY(ef::labelOf(again.m_pScene, SchemeKind::Node, "0"));
}

void TestGraphDMS::rowsOntoFreshTable()
{
    Small f;
    CGraph_DMS w(ef::feeder());
    DiagramScene *s = w.m_pScene;
    // the section 7 renamed in its dialog, a line added at node 1
    s->m_MenuKey = "7";
    s->ParamUCH(SchemeKind::Section, QPoint(0, 0));
    s->m_pParamUCH->KommEdit->setText("Магистраль-2");
    s->m_pParamUCH->OKButton->click();
    s->m_pMenuNode = ef::objectItem<BusItem>(s, SchemeKind::Node, "1");
    s->AddLine();
    // meanwhile on disk: feeder 2 renamed its row, feeder 1's section 2 got
    // another length
    TableRows disk = ef::feederRows();
    for (QStringList &r : disk) {
        if (r[3] == "2" && r[21] == "1")
            r[4] = "Изменено";
        if (r[3] == "1" && r[21] == "2")
            r[10] = "0.900";
    }
    ef::writeFeederRows(disk);
    f.env.ui.clear();
    f.env.ui.answers = {false};
    w.SaveXmLButton->click();
    // the new line has no brand yet: named, and saved when the user says so
    QCOMPARE(f.env.ui.count("ask"), 1);
    QVERIFY(f.env.ui.has("ask", "участок «Новая линия» 1-9: марка не задана"));
    QCOMPARE(f.env.ui.texts("notice"), QStringList{"Данные сохранены"});
    const TableRows after = ef::feederRows();
    QCOMPARE(after.size(), 7);
    QCOMPARE(rowOf(after, "2", "1")[4], QString("Изменено"));
    QCOMPARE(rowOf(after, "1", "2")[10], QString("0.900"));
    QCOMPARE(rowOf(after, "1", "7")[4], QString("Магистраль-2"));
    QCOMPARE(rowOf(after, "1", "7")[10], QString("150"));   // the length it could not show
    const QStringList added = rowOf(after, "1", "10");
    QCOMPARE(added.mid(4, 5), (QStringList{"Новая линия", "", "1", "9", "1"}));
    QVERIFY(!s->m_Changed);
    // saved once more without changes: the table stays as it is
    const QByteArray table = f.env.readFile("uch_fid.xml");
    w.SaveXmLButton->click();
    QCOMPARE(f.env.readFile("uch_fid.xml"), table);
}

void TestGraphDMS::keysFixedAtOpening()
{
    Small f;
    NPES = NRES = NZP = "1";
    NFID = "1";
    UNOM = 10;
    CGraph_DMS w;   // takes the current feeder
    QCOMPARE(w.object().keys, (QStringList{"1", "1", "1", "1"}));
    // the tree moves on to feeder 2 of another voltage
    NFID = "2";
    UNOM = 6;
    DiagramScene *s = w.m_pScene;
    s->m_pMenuNode = ef::objectItem<BusItem>(s, SchemeKind::Node, "3");
    s->AddLine();
    s->m_MenuKey = "9";
    s->ParamUCH(SchemeKind::Transformer, QPoint(0, 0));
    QCOMPARE(s->m_pParamTR2->m_Brands, QStringList{"ТМ-250/10"});   // 10 kV band
    s->m_pParamTR2->hide();
    f.env.ui.answers = {false};  // the new line without a brand: save it
    w.SaveXmLButton->click();
    QCOMPARE(NFID, QString("2"));
    QCOMPARE(UNOM, 6.0);
    QCOMPARE(ef::storedFeeder("1").m_Nodes.size(), 5);
    QCOMPARE(ef::storedFeeder("2").m_Nodes.size(), 1);   // untouched
    QCOMPARE(rowOf(ef::feederRows(), "1", "10")[7], QString("9"));
    QVERIFY(rowOf(ef::feederRows(), "2", "10").isEmpty());
}

// A feeder or a 0.4 kV line deleted in another window while its editor was
// open: a save writes neither its scheme nor section rows back.
void TestGraphDMS::objectDeletedMeanwhile()
{
    Small f;
    ef::writeLineRows({ef::uch04("1", "Магистраль", "0", "1", "А-50", "А-35", "140", "1")});
    std::unique_ptr<SchemeEditorWindow> editors[] = {
        std::make_unique<CGraph_DMS>(ef::feeder()), std::make_unique<CeditLine04>(ef::line04())};
    for (auto &w : editors) {
        SchemeScene *s = w->scene();
        s->m_pMenuNode = ef::objectItem<BusItem>(s, SchemeKind::Node, "1");
        s->AddLine();
    }
    // both deleted elsewhere: their own rows gone (sections left to the test)
    const auto without = [](const QString &base, const QStringList &attrs, const QString &elem,
                            const QString &root, int keyCount) {
        TableRows kept;
        for (const QStringList &r : ReadShablonXML(base, attrs, elem))
            if (r.value(keyCount - 1) != "1")
                kept << r;
        QVERIFY(saveShablonXML(base, attrs, elem, root, kept, true));
    };
    without("fider", attrFid, "FIDER", "net10_fider", 4);
    without("fider04", attrFid04, "FID04", "net10_Fid04", 5);
    const QStringList files{"sxemafid.xml", "sxema04.xml", "uch_fid.xml", "uch_04.xml"};
    QList<QByteArray> before;
    for (const QString &name : files)
        before << f.env.readFile(name);
    f.env.ui.clear();
    for (auto &w : editors)
        w->SaveXmLButton->click();
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(f.env.readFile(files[i]), before[i]);
    const QStringList notices = f.env.ui.texts("notice");
    QCOMPARE(notices.size(), 2);
    QVERIFY2(notices[0].startsWith("Фидер «Ф-1» (1,1,1,1) не найден в модели: его удалили или "
                                   "перенесли в другое место. Изменения окна «Ф-1» не "
                                   "сохранены, они остаются в окне."),
             qPrintable(notices[0]));
    QVERIFY2(notices[1].startsWith("Линия 0,4 кВ «") && notices[1].contains(" (1,1,1,1,1) не "
                                                                             "найдена в модели: "
                                                                             "ее удалили"),
             qPrintable(notices[1]));
    QVERIFY(!f.env.ui.has("notice", "Данные сохранены"));
    for (auto &w : editors)
        QVERIFY(w->hasUnsavedChanges());
}

void TestGraphDMS::rowsWrittenElsewhere()
{
    Small f;
    CGraph_DMS w(ef::feeder());
    DiagramScene *s = w.m_pScene;
    QSignalSpy written(TableEvents::instance(), &TableEvents::rowsWritten);
    // the sections table of the feeder wrote a new name: read again
    TableRows disk = ef::feederRows();
    for (QStringList &r : disk)
        if (r[3] == "1" && r[21] == "2")
            r[4] = "Из таблицы";
    ef::writeFeederRows(disk);
    QObject table;
    TableEvents::announce("uch_fid", {"1", "1", "1", "2"}, &table);   // another feeder
    QCOMPARE(rowOf(s->m_Rows, "1", "2")[4], QString("Отпайка"));
    TableEvents::announce("uch_fid", {"1", "1", "1", "1"}, &table);
    QCOMPARE(rowOf(s->m_Rows, "1", "2")[4], QString("Из таблицы"));
    QCOMPARE(f.env.ui.count("notice"), 0);
    // with row changes of its own the editor keeps them and says so
    s->m_pMenuNode = ef::objectItem<BusItem>(s, SchemeKind::Node, "3");
    s->AddLine();
    TableEvents::announce("uch_fid", {"1", "1", "1", "1"}, &table);
    QVERIFY(f.env.ui.has("notice", "сохранены в другом окне"));
    QCOMPARE(s->m_Rows.size(), 5);
    // the editor's own save is announced to the others
    written.clear();
    f.env.ui.answers = {false};  // the new line without a brand: save it
    w.SaveXmLButton->click();
    QCOMPARE(written.size(), 1);
    QCOMPARE(written[0][1].toStringList(), (QStringList{"1", "1", "1", "1"}));
    QCOMPARE(rowOf(ef::feederRows(), "1", "2")[4], QString("Из таблицы"));
}

void TestGraphDMS::damagedSchemeFile()
{
    Small f;
    QByteArray bad = f.env.readFile("sxemafid.xml");
    bad.truncate(bad.indexOf("<FidID npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"2\""));
    bad += "<Node x=\"1\"";
    f.env.writeFile("sxemafid.xml", bad);
    CGraph_DMS w(ef::feeder());
    QVERIFY(f.env.ui.has("notice", "поврежден"));
    QVERIFY(!f.env.ui.has("notice", "нет сохраненной"));
    QVERIFY(ef::objectItem<BusItem>(w.m_pScene, SchemeKind::Node, "3"));   // the part read
    w.m_pScene->m_pMenuNode = ef::objectItem<BusItem>(w.m_pScene, SchemeKind::Node, "1");
    w.m_pScene->AddLine();
    f.env.ui.clear();
    f.env.ui.answers = {false};  // the new line without a brand: save it
    w.SaveXmLButton->click();
    QVERIFY(f.env.ui.has("notice", "Схема не сохранена: файл схем " + f.env.path("sxemafid.xml")
                                       + " поврежден"));
    QVERIFY(!f.env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(f.env.readFile("sxemafid.xml"), bad);
    QVERIFY(!rowOf(ef::feederRows(), "1", "10").isEmpty());   // the rows are written
}

void TestGraphDMS::rotate()
{
    Small f;
    CGraph_DMS w(ef::feeder());
    BusItem *n1 = ef::objectItem<BusItem>(w.m_pScene, SchemeKind::Node, "1");
    auto *tr = ef::objectItem<Transf2>(w.m_pScene, SchemeKind::Transformer, "9");
    n1->setSelected(true);
    w.RotateButton->click();
    QCOMPARE(f.env.ui.count("ask"), 0);
    QCOMPARE(n1->rect(), QRectF(0, 0, 8, 25));
    tr->setSelected(true);
    f.env.ui.answers = {true};   // No
    w.RotateButton->click();
    QCOMPARE(f.env.ui.texts("ask"), QStringList{"Вы хотите повернуть несколько объектов?"});
    QCOMPARE(n1->rect(), QRectF(0, 0, 8, 25));
    QCOMPARE(tr->m_Rotation, 450);
    n1->setSelected(false);
    for (int i = 0; i < 3; ++i)
        w.RotateButton->click();
    QCOMPARE(tr->m_Rotation, 720);
    QCOMPARE(tr->rotation(), 0.0);
    w.SaveXmLButton->click();
    const ReadSxem stored = ef::storedFeeder();
    QCOMPARE(stored.m_Transfs[0][sx::TRotate], QString("720"));
    QCOMPARE(stored.m_Nodes[1].mid(2, 2), (QStringList{"8", "25"}));
    // a bar turned at the drawing's bottom edge stays within the views' range
    tr->setSelected(false);
    n1->setSelected(true);
    w.RotateButton->click();   // 25 wide, 8 high
    const QRectF range = w.m_pScene->viewRect();
    n1->setPos(n1->pos().x(), range.bottom() - 10);
    QVERIFY(range.contains(n1->sceneBoundingRect()));
    w.RotateButton->click();   // 8 wide, 25 high: 15 below the edge
    QVERIFY(w.m_pScene->viewRect().contains(n1->sceneBoundingRect()));
    QCOMPARE(w.m_pView->sceneRect(), w.m_pScene->viewRect());
}

void TestGraphDMS::stacking()
{
    Small f;
    CGraph_DMS w(ef::feeder());
    BusItem *n2 = ef::objectItem<BusItem>(w.m_pScene, SchemeKind::Node, "2");
    auto *tr = ef::objectItem<Transf2>(w.m_pScene, SchemeKind::Transformer, "9");
    n2->setPos(340, 150);   // over the transformer, turned about its centre
    QVERIFY(n2->collidesWithItem(tr));
    // nothing selected: nothing moves
    w.toFrontButton->click();
    QCOMPARE(n2->zValue(), 5.0);
    // the node above the transformer it touches (z 1100)
    n2->setSelected(true);
    w.toFrontButton->click();
    QCOMPARE(n2->zValue(), 1100.1);
    // the transformer below everything it touches
    n2->setSelected(false);
    tr->setSelected(true);
    w.sendBackButton->click();
    QVERIFY(tr->zValue() <= 0);
    QVERIFY(tr->zValue() < n2->zValue());
}

void TestGraphDMS::layoutAnewAndUpdate()
{
    Small f;
    CGraph_DMS w(ef::feeder());
    DiagramScene *s = w.m_pScene;
    auto node = [s](const QString &key) { return ef::objectItem<BusItem>(s, SchemeKind::Node, key); };
    node("3")->moveBy(100, 0);
    // both questions answered No: nothing changes
    f.env.ui.answers = {true, true};
    w.UpdateButton->click();
    w.CreateSxemButton->click();
    QCOMPARE(f.env.ui.texts("ask"), (QStringList{"Обновить существующую схему?",
                                                 "Существующая схема будет заменена новой. Продолжить?"}));
    QCOMPARE(node("3")->pos(), QPointF(440, 276.25));
    // update: the drawing as it stands
    f.env.ui.answers = {false};
    w.UpdateButton->click();
    QCOMPARE(node("3")->pos(), QPointF(440, 276.25));
    // anew: node 3 a branch of one section above the trunk (row 0), node 2
    // on the trunk (row 1), both in column 2
    f.env.ui.answers = {false};
    w.CreateSxemButton->click();
    QCOMPARE(node("3")->pos(), QPointF(340, 116));
    QCOMPARE(node("2")->pos(), QPointF(340, 276));
    QVERIFY(!s->m_Changed);
}

void TestGraphDMS::closeAsksAboutUnsaved()
{
    Small f;
    const QByteArray stored = f.env.readFile("sxemafid.xml");
    auto open = [] {
        auto *w = qobject_cast<CGraph_DMS *>(createFeederSchemeEditor(nullptr));
        w->show();
        return QPointer<CGraph_DMS>(w);
    };
    auto gone = [](const QPointer<CGraph_DMS> &w) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull();
    };
    NPES = NRES = NZP = NFID = "1";
    UNOM = 10;
    pNameRas = QStringList{"Приозерный РЭС", "ПС Южная", "Ф-1"};
    // opened and closed: no question; the next request makes a new editor
    QPointer<CGraph_DMS> w = open();
    QVERIFY(w->close());
    QVERIFY(gone(w));
    QCOMPARE(f.env.ui.count("unsaved"), 0);
    // a node moved: Cancel keeps the editor, Save writes and closes
    w = open();
    BusItem *n3 = ef::objectItem<BusItem>(w->m_pScene, SchemeKind::Node, "3");
    n3->setSelected(true);
    QTest::keyClick(w->m_pView, Qt::Key_D);
    f.env.ui.unsavedAnswers = {UnsavedAnswer::Cancel, UnsavedAnswer::Save};
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QVERIFY(w->close());
    QVERIFY(gone(w));
    QCOMPARE(f.env.ui.count("unsaved"), 2);
    QCOMPARE(ef::storedFeeder().m_Nodes[3][0], QString("350"));
    // saved, then closed: no question
    w = open();
    w->m_pScene->m_MenuKey = "7";
    w->m_pScene->ParamUCH(SchemeKind::Section, QPoint(0, 0));
    w->m_pScene->m_pParamUCH->KommEdit->setText("Магистраль-2");
    w->m_pScene->m_pParamUCH->OKButton->click();
    w->SaveXmLButton->click();
    QVERIFY(w->close());
    QVERIFY(gone(w));
    QCOMPARE(f.env.ui.count("unsaved"), 2);
    // only the background changed: asked; Discard leaves the files
    const QByteArray before = f.env.readFile("sxemafid.xml");
    w = open();
    w->m_pView->setBackgroundBrush(QColor(255, 0, 0));
    f.env.ui.unsavedAnswers = {UnsavedAnswer::Discard};
    QVERIFY(w->close());
    QVERIFY(gone(w));
    QCOMPARE(f.env.ui.count("unsaved"), 3);
    QCOMPARE(f.env.readFile("sxemafid.xml"), before);
    QVERIFY(before != stored);
}

void TestGraphDMS::zoomFindNavigateColour()
{
    Small f;
    m_iScale = 1;
    CGraph_DMS w(ef::feeder());
    w.resize(600, 400);
    w.show();
    // zoom
    w.sceneScaleCombo->setCurrentIndex(1);
    QCOMPARE(m_iScale, 0.5);
    QVERIFY(w.Scale_minus->isEnabled() && w.Scale_plus->isEnabled());
    w.Scale_minus->click();
    QCOMPARE(m_iScale, 0.25);
    QVERIFY(!w.Scale_minus->isEnabled());
    for (int i = 0; i < 4; ++i)
        w.Scale_plus->click();
    QCOMPARE(m_iScale, 4.0);
    QCOMPARE(w.m_pView->transform().m11(), 4.0);
    QVERIFY(!w.Scale_plus->isEnabled());
    // find (at 200 %, where the view can scroll to any point): sections and
    // transformers, the first in the object list
    w.sceneScaleCombo->setCurrentIndex(3);
    w.FindLine->setText("Маг");
    w.m_pFindButton->click();
    VLKL_Item *l7 = ef::objectItem<VLKL_Item>(w.m_pScene, SchemeKind::Section, "7");
    QVERIFY(l7->isSelected());
    const QPointF centre = w.m_pView->mapToScene(w.m_pView->viewport()->rect().center());
    QVERIFY2(QLineF(centre, l7->path().pointAtPercent(0.5)).length() < 3,
             qPrintable(QString("%1 %2").arg(centre.x()).arg(centre.y())));
    w.FindLine->setText("ТП-1");
    w.m_pFindButton->click();
    QVERIFY(ef::objectItem<Transf2>(w.m_pScene, SchemeKind::Transformer, "9")->isSelected());
    w.FindLine->setText("Узел");
    w.m_pScene->clearSelection();
    w.m_pFindButton->click();
    QVERIFY(w.m_pScene->selectedItems().isEmpty());
    // background chosen in the colour dialog, then saved
    w.bkGroundButton->click();
    QColorDialog *dialog = w.findChild<QColorDialog *>();
    QVERIFY(dialog);
    dialog->setCurrentColor(QColor(255, 0, 0));
    QCOMPARE(w.m_pView->backgroundBrush().color(), QColor(255, 0, 0));
    // the navigation picture on the view's background
    QMetaObject::invokeMethod(&w, "slot_NavigateButton");
    CNavigate *nav = nullptr;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *n = qobject_cast<CNavigate *>(t))
            nav = n;
    QVERIFY(nav && nav->testAttribute(Qt::WA_DeleteOnClose));
    // the picture of the whole scene, kept in memory (no file written)
    QCOMPARE(nav->area(), w.m_pView->sceneRect());
    const QImage picture = nav->label->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(picture.width(), 400);
    QCOMPARE(picture.pixelColor(399, picture.height() - 1), QColor(255, 0, 0));
    QVERIFY(!QFile::exists(f.env.path("scene.png")));
    w.SaveXmLButton->click();
    const ReadSxem stored = ef::storedFeeder();
    QCOMPARE(stored.m_BgColor, QString("rgb(255,0,0)"));
}

void TestGraphDMS::deleteAndMenus()
{
    Small f;
    CGraph_DMS w(ef::feeder());
    DiagramScene *s = w.m_pScene;
    BusItem *n1 = ef::objectItem<BusItem>(s, SchemeKind::Node, "1");
    VLKL_Item *l2 = ef::objectItem<VLKL_Item>(s, SchemeKind::Section, "2");
    // the menus as the items ask for them (queued)
    emit n1->NodeMenu(QPointF(300.5, 200.4), "1", n1);
    emit l2->BranchMenu(QPointF(100, 100), "2", l2);
    QCoreApplication::processEvents();
    QCOMPARE(s->m_pMenuNode, static_cast<QGraphicsItem *>(n1));
    QCOMPARE(s->m_pMenuLine, static_cast<QGraphicsItem *>(l2));
    QVERIFY((w.m_pNodeMenu->pos() - QPoint(321, 160)).manhattanLength() <= 4);
    QVERIFY(w.m_pNodeMenu->isVisible());
    // both deleted: records and menu pointers go with them
    n1->setSelected(true);
    l2->setSelected(true);
    const int records = s->m_Objects.size();
    w.DeleteButton->click();
    QCOMPARE(s->m_Objects.size(), records - 2);
    QVERIFY(!s->m_pMenuNode);
    QVERIFY(!s->m_pMenuLine);
    w.slot_NodeExec(0);
    w.slot_NodeExec(1);
    w.slot_BranchExec(0);
    w.slot_BranchExec(2);
    s->m_pParamUCH->hide();
    QVERIFY(!s->m_Changed);
    // a transformer's right press opens its dialog
    auto *tr = ef::objectItem<Transf2>(s, SchemeKind::Transformer, "9");
    emit tr->TransMenu(QPointF(50, 60), "9", tr);
    QCoreApplication::processEvents();
    QVERIFY(s->m_pParamTR2->isVisible());
    QVERIFY((s->m_pParamTR2->pos() - QPoint(70, 40)).manhattanLength() <= 4);
    s->m_pParamTR2->hide();
    // pressed near the screen's lower right corner: menu and dialog stay on it
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    VLKL_Item *l7 = ef::objectItem<VLKL_Item>(s, SchemeKind::Section, "7");
    emit l7->BranchMenu(QPointF(screen.right() - 5, screen.bottom() - 5), "7", l7);
    QCoreApplication::processEvents();
    QVERIFY(screen.contains(w.m_pBranchMenu->frameGeometry()));
    w.m_pBranchMenu->ParamButton->click();
    QVERIFY(s->m_pParamUCH->isVisible());
    QVERIFY(screen.contains(s->m_pParamUCH->frameGeometry()));
    s->m_pParamUCH->hide();
    // deleting changes the drawing only: the rows are not written
    w.SaveXmLButton->click();
    QVERIFY(!QFile::exists(f.env.path("uch_fid.bak")));
    const ReadSxem stored = ef::storedFeeder();
    QCOMPARE(stored.m_Nodes.size(), 3);
    QCOMPARE(stored.m_Lines.size(), 2);
}

void TestGraphDMS::feederWindowOpensItsEditor()
{
    TestEnv env;
    env.copyDemo();
    setFeederSchemeEditorFactory(createFeederSchemeEditor);
    NPES = NRES = NZP = NFID = "1";
    pNameRas.clear();
    FakeTree tree;
    std::unique_ptr<CDlgFID> fid(new CDlgFID("code", &tree));
    QVERIFY(fid->SxemaEdit->isEnabled());
    // the tree moves on before the button is pressed
    NFID = "2";
    UNOM = 6;
    fid->SxemaEdit->click();
    auto editors = [] {
        QList<CGraph_DMS *> out;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *e = qobject_cast<CGraph_DMS *>(t))
                out << e;
        return out;
    };
    QCOMPARE(editors().size(), 1);
    CGraph_DMS *e = editors().first();
    QVERIFY(e->isVisible());
    QCOMPARE(e->object().keys, (QStringList{"1", "1", "1", "1"}));
    QCOMPARE(e->object().unom, 10.0);
    QCOMPARE(e->windowTitle(), fid->m_NameFID);
    QVERIFY(env.ui.has("notice", "нет сохраненной"));
    // a second press shows the same editor
    e->hide();
    fid->SxemaEdit->click();
    QCOMPARE(editors().size(), 1);
    QVERIFY(e->isVisible());
    setFeederSchemeEditorFactory({});
}

void TestGraphDMS::demoToRegime()
{
    TestEnv env;
    env.copyDemo();
    NPES = NRES = NZP = NFID = "1";
    UNOM = 10;
    pT_RES = pT_sr = 20;
    TmRas = 31;
    pk_Nagr = 1;
    NamePeriod = "Январь 2026";
    pNameRas = QStringList{"Приозерный РЭС", "ПС 110/10 кВ Приозерная", "ф.10-01"};
    {
        std::unique_ptr<QWidget> editor(createFeederSchemeEditor(nullptr));
        auto *w = qobject_cast<CGraph_DMS *>(editor.get());
        QVERIFY(w);
        // laid out, a node moved, a section renamed, saved
        BusItem *n1 = ef::objectItem<BusItem>(w->m_pScene, SchemeKind::Node, "1");
        QVERIFY(n1);
        n1->setSelected(true);
        QTest::keyClick(w->m_pView, Qt::Key_Z);
        w->m_pScene->m_MenuKey = "1";
        w->m_pScene->ParamUCH(SchemeKind::Section, QPoint(0, 0));
        w->m_pScene->m_pParamUCH->KommEdit->setText("Головной участок");
        w->m_pScene->m_pParamUCH->OKButton->click();
        env.ui.clear();
        w->SaveXmLButton->click();
        QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});
        ReadSxem stored;
        QVERIFY(stored.m_Nodes.size() > 10);
    }
    env.ui.clear();
    std::unique_ptr<QWidget> display(createRegimeDisplay(nullptr));
    QVERIFY(display);
    QCOMPARE(env.ui.events.size(), 0);
    auto *show = qobject_cast<CRegimShow *>(display.get());
    QVERIFY(show->m_pScene->m_FindItems.size() > 10);
    QVERIFY(show->m_pScene->m_FindNames.contains("Головной участок"));
}

QTEST_MAIN(TestGraphDMS)
#include "tst_graphdms.moc"
