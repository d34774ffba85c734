// Regime display window on a small feeder and on a demo feeder.
#include "CNavigate.h"
#include "CRegimShow.h"
#include "CalcRadial.h"
#include "CparamShow.h"
#include "CreateSxem.h"
#include "RegimFixture.h"
#include "RegimItems.h"
#include "RegimRules.h"
#include "RegimScene.h"
#include "ValueLabels.h"

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QScreen>
#include <QComboBox>
#include <QtTest>

#include <algorithm>

#include <cmath>

class TstRegimShow : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void firstView();
    void otherViews();
    void zoomAndLabels();
    void chooser();
    void search();
    void navigation();
    void navigateButtonByWidth_data();
    void navigateButtonByWidth();
    void navigateCentres();
    void everythingInReach();
    void background();
    void errorLog();
    void schemeGoneWhileOpen();
    void withoutScheme();
    void withoutCalculation();
    void demoFeeder();
    void controlsAt1366();
    void underWaitingWindow();
};

namespace {
template <class T> QList<T *> itemsOf(const QGraphicsScene &s)
{
    QList<T *> out;
    for (QGraphicsItem *i : s.items(Qt::AscendingOrder))
        if (i->type() == T::Type)
            out << static_cast<T *>(i);
    return out;
}

// The navigation window opened last.
CNavigate *openedNavigation()
{
    CNavigate *nav = nullptr;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *n = qobject_cast<CNavigate *>(t))
            nav = n;
    return nav;
}

QList<TextMS *> labels(const QGraphicsScene &s)
{
    QList<TextMS *> out;
    for (QGraphicsItem *i : s.items(Qt::AscendingOrder))
        if (auto *t = dynamic_cast<TextMS *>(i))
            out << t;
    return out;
}

QStringList labelTexts(const QGraphicsScene &s, const QColor &colour)
{
    QStringList out;
    for (TextMS *t : labels(s))
        if (t->m_TextColor == colour)
            out << t->m_TextLines.join('|');
    out.sort();
    return out;
}

TextMS *labelAt(const QGraphicsScene &s, QPointF pos)
{
    for (TextMS *t : labels(s))
        if (t->pos() == pos)
            return t;
    return nullptr;
}

struct Small {
    fc::Case k;
    Small()
    {
        rf::writeFeeder(k);
        k.env.writeFile("sxemafid.xml", rf::schemeXml());
        NFID = "1";
        pNameRas = QStringList{"Приозерный РЭС", "ПС Южная", "Ф-1"};
    }
};
}  // namespace

void TstRegimShow::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<CNavigate *>(w) || qobject_cast<QColorDialog *>(w))
            delete w;
}

void TstRegimShow::firstView()
{
    Small f;
    CRegimShow w;
    QVERIFY(w.isBuilt());
    // named by the feeder and its centre; the centre alone, or the form's
    // title, when the names stop short
    QCOMPARE(w.windowTitle(), QString("Ф-1 — ПС Южная"));
    for (const QStringList &names : {QStringList{"Приозерный РЭС", "ПС Южная"}, QStringList{"Приозерный РЭС"}}) {
        pNameRas = names;
        CRegimShow shorter;
        QCOMPARE(shorter.windowTitle(),
                 names.size() > 1 ? QString("ПС Южная") : QString("Отображение режимных и схемных параметров"));
    }
    QVERIFY(!w.parent());
    // the whole window (frame and title bar with it) opens on the screen
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(screen.contains(QRect(w.pos(), w.size() + QSize(8, 40))));
    QCOMPARE(w.ui.m_pVidCombo->count(), 4);
    QCOMPARE(w.ui.m_pVidCombo->itemText(2), QString("Потери энергии"));
    QCOMPARE(w.ui.m_pVidVLKLCombo->itemText(2), QString("Потери активной мощности, %"));
    QCOMPARE(w.ui.sceneScaleCombo->currentText(), QString("100%"));
    QCOMPARE(w.m_ScaleIndex, 2);
    QCOMPARE(w.ui.m_pView->backgroundBrush().color(), QColor(10, 20, 30));
    QVERIFY(!w.ui.NavigateButton->isEnabled());  // 1015 wide
    QVERIFY(!w.m_pParamShow->isVisible());
    const RegimScene &s = *w.m_pScene;

    // node bars coloured by their voltage; labels U= for the known, shown ones
    QStringList expectBus;
    for (BussItem *b : itemsOf<BussItem>(s)) {
        if (b->m_Index < 0) {
            QCOMPARE(b->m_Color, regim::white());
            continue;
        }
        const double u = s.m_MaxU[b->m_Index];
        QCOMPARE(b->m_Color, regim::nodeColor(10, u));
        QCOMPARE(b->brush().color(), b->m_Color);
        if (b->m_HideLabel == 0)
            expectBus << "U=" + QString::number(u, 'f', 2);
    }
    expectBus.sort();
    QCOMPARE(labelTexts(s, regim::cyan()), expectBus);
    QCOMPARE(expectBus.size(), 5);  // node 20 hides its label, node 99 is unknown
    // the supply node sits at the centre's voltage: in the norm
    BussItem *head = nullptr;
    for (BussItem *b : itemsOf<BussItem>(s))
        if (b->m_ItemKey == "0")
            head = b;
    QVERIFY(head);
    QCOMPARE(head->m_Color, regim::green());

    // line sections by loading; the switched-off one is white and dashed
    for (VLKLs_Item *l : itemsOf<VLKLs_Item>(s)) {
        if (l->m_ItemKey == "2020") {
            QCOMPARE(l->m_Color, regim::white());
            QCOMPARE(l->m_State, 1);
        } else if (l->m_ItemKey == "777") {
            QCOMPARE(l->m_Color, regim::white());
            QCOMPARE(l->m_State, 0);
        } else {
            QCOMPARE(l->m_Color, regim::lineColor(0, 0, s.m_MaxKz[l->m_Index], 0, 0));
            QVERIFY(l->m_Color != regim::white());
        }
    }
    // line labels: P and J of the maximum regime at the stored place
    TextMS *head5 = labelAt(s, QPointF(150, 90));
    QVERIFY(head5);
    QCOMPARE(head5->m_TextColor, regim::orange());
    const QStringList lineTexts = labelTexts(s, regim::orange());
    QCOMPARE(lineTexts.size(), 3);  // 5, 5002, 2020 (777 has no section)
    QVERIFY(lineTexts.contains("P=" + QString::number(qAbs(s.m_MaxP[0]), 'f', 2) + " Q="
                               + QString::number(qAbs(s.m_MaxQ[0]), 'f', 1)));
    QVERIFY(lineTexts.contains("P=0.00 Q=0.0"));  // switched off
    // transformer labels and colours
    const QStringList trTexts = labelTexts(s, regim::lightGreen());
    QCOMPARE(trTexts.size(), 2);
    for (Transf2s *t : itemsOf<Transf2s>(s)) {
        QCOMPARE(t->m_ColorHV, regim::trColor(0, s.m_MaxKz[t->m_Index], 0, 0, 0));
        QCOMPARE(t->m_ColorLV, t->m_ColorHV);
    }
    QCOMPARE(f.k.env.ui.count("notice"), 0);
}

void TstRegimShow::otherViews()
{
    Small f;
    CRegimShow w;
    const RegimScene &s = *w.m_pScene;
    // scheme parameters: captions and brands, kbal pink, rating-less pens
    w.ui.m_pVidCombo->setCurrentIndex(3);
    QCOMPARE(w.m_ViewMode, 3);
    QVERIFY(labelTexts(s, regim::orange()).contains("уч 0-5|AC-70 2 км"));
    QVERIFY(labelTexts(s, regim::lightGreen()).contains("уч 2-12|ТМ-630"));
    QStringList bus = labelTexts(s, regim::cyan());
    QCOMPARE(bus, (QStringList{"Узел 0", "Узел 11", "Узел 12", "Узел 2", "Узел 5"}));
    for (Transf2s *t : itemsOf<Transf2s>(s))
        if (t->m_ItemKey == "2012")
            QCOMPARE(t->m_ColorHV, regim::pink());
    for (VLKLs_Item *l : itemsOf<VLKLs_Item>(s)) {
        QCOMPARE(l->m_PenWidth, l->m_Index < 0 ? 0.5 : 0.0);
        QCOMPARE(l->m_Color, QColor(255, 178, 102));  // class colour stays
    }
    for (BussItem *b : itemsOf<BussItem>(s))
        QCOMPARE(b->m_Color, QColor(255, 178, 102));
    // mean regime: node voltages of the mean set
    w.ui.m_pVidCombo->setCurrentIndex(1);
    for (BussItem *b : itemsOf<BussItem>(s))
        if (b->m_Index >= 0)
            QCOMPARE(b->m_Color, regim::nodeColor(10, s.m_AvgU[b->m_Index]));
    // energy view with voltage drop colouring; transformers by their drop
    w.ui.m_pVidCombo->setCurrentIndex(2);
    w.ui.m_pVidVLKLCombo->setCurrentIndex(1);
    QCOMPARE(w.m_LineMode, 1);
    for (VLKLs_Item *l : itemsOf<VLKLs_Item>(s))
        if (l->m_Index >= 0)
            QCOMPARE(l->m_Color, regim::lineColor(1, s.m_Podkt[l->m_Index], 0,
                                                  s.m_AvgdU[l->m_Index], 0));
    QVERIFY(labelTexts(s, regim::orange()).first().startsWith("W="));
    // losses view: transformers without a rating are dark grey
    w.ui.m_pVidVLKLCombo->setCurrentIndex(2);
    for (Transf2s *t : itemsOf<Transf2s>(s))
        QCOMPARE(t->m_ColorLV, regim::darkGrey());
}

void TstRegimShow::zoomAndLabels()
{
    Small f;
    CRegimShow w;
    const RegimScene &s = *w.m_pScene;
    const int all = labels(s).size();
    QCOMPARE(all, 10);
    w.ui.Scale_plus->click();
    QCOMPARE(w.ui.sceneScaleCombo->currentText(), QString("200%"));
    QCOMPARE(m_iScale, 2.0);
    QCOMPARE(w.ui.m_pView->transform().m11(), 2.0);
    w.ui.Scale_plus->click();
    QVERIFY(!w.ui.Scale_plus->isEnabled());
    w.ui.Scale_plus->click();  // at 400 % nothing happens
    QCOMPARE(m_iScale, 4.0);
    QCOMPARE(w.m_ScaleIndex, 4);
    w.ui.sceneScaleCombo->setCurrentIndex(2);
    QCOMPARE(m_iScale, 1.0);
    w.ui.Scale_minus->click();
    QCOMPARE(w.ui.sceneScaleCombo->currentText(), QString("50%"));
    QCOMPARE(m_iScale, 0.5);
    QVERIFY(w.ui.Scale_minus->isEnabled() && w.ui.Scale_plus->isEnabled());
    QCOMPARE(labels(s).size(), 0);
    QCOMPARE(w.ui.m_pView->transform().m22(), 0.5);
    w.ui.Scale_minus->click();
    QCOMPARE(w.ui.sceneScaleCombo->currentText(), QString("25%"));
    QVERIFY(!w.ui.Scale_minus->isEnabled());
    QCOMPARE(labels(s).size(), 0);
    w.ui.sceneScaleCombo->setCurrentIndex(2);
    // line and transformer labels back, node labels not
    QCOMPARE(labels(s).size(), 5);
    QCOMPARE(labelTexts(s, regim::cyan()).size(), 0);
    emit w.m_pParamShow->signalCheckParamButton({"PTK"});
    QCOMPARE(labels(s).size(), all);
}

void TstRegimShow::chooser()
{
    Small f;
    CRegimShow w;
    w.show();
    w.ui.m_pViewButton->click();
    QVERIFY(w.m_pParamShow->isVisible());
    QVERIFY((w.m_pParamShow->pos() - QPoint(500, 200)).manhattanLength() <= 4);
    w.m_pParamShow->ui.checkLin_P->setChecked(true);
    w.m_pParamShow->ui.check_DP->setChecked(true);
    w.m_pParamShow->ui.checkLin_I->setChecked(true);
    w.m_pParamShow->ui.checkLin_dU->setChecked(true);
    w.m_pParamShow->ui.CheckParamButton->click();
    QVERIFY(!w.m_pParamShow->isVisible());
    QCOMPARE(w.m_ShowParams, (QStringList{"PTK", "DP", "ITK", "DU"}));
    const RegimScene &s = *w.m_pScene;
    // four lines, 20 units above the stored place
    TextMS *l = labelAt(s, QPointF(150, 70));
    QVERIFY(l);
    QCOMPARE(l->m_TextLines.size(), 4);
    QVERIFY(l->m_TextLines[3].startsWith("Потеря U="));
    // transformer: five lines at its stored place
    TextMS *t = labelAt(s, QPointF(330, 210));
    QVERIFY(t);
    QCOMPARE(t->m_TextColor, regim::lightGreen());
    QCOMPARE(t->m_TextLines.size(), 5);
    QVERIFY(t->m_TextLines[3].startsWith("dPxx="));
    // nothing chosen: empty section labels, node labels still there
    w.m_pParamShow->ui.checkLin_P->setChecked(false);
    w.m_pParamShow->ui.check_DP->setChecked(false);
    w.m_pParamShow->ui.checkLin_I->setChecked(false);
    w.m_pParamShow->ui.checkLin_dU->setChecked(false);
    w.m_pParamShow->ui.CheckParamButton->click();
    QVERIFY(labelAt(s, QPointF(150, 90)));
    QVERIFY(labelAt(s, QPointF(150, 90))->m_TextLines.isEmpty());
    QCOMPARE(labelTexts(s, regim::cyan()).size(), 5);
}

void TstRegimShow::search()
{
    Small f;
    CRegimShow w;
    const RegimScene &s = *w.m_pScene;
    w.ui.m_pFindButton->click();  // empty text: nothing
    QCOMPARE(s.selectedItems().size(), 0);
    w.ui.FindLine->setText("уч 2");
    w.ui.m_pFindButton->click();
    QCOMPARE(s.selectedItems().size(), 1);
    auto *line = static_cast<VLKLs_Item *>(s.selectedItems().first());
    QCOMPARE(line->m_ItemKey, QString("2020"));  // line sections come before transformers
    w.ui.FindLine->setText("уч 5-11");
    w.ui.m_pFindButton->click();
    QCOMPARE(s.selectedItems().size(), 2);  // the earlier one stays selected
    w.ui.FindLine->setText("Нет такого");
    w.ui.m_pFindButton->click();
    QCOMPARE(s.selectedItems().size(), 2);
    QCOMPARE(f.k.env.ui.events.size(), 0);
}

void TstRegimShow::navigation()
{
    Small f;
    CRegimShow w;
    QMetaObject::invokeMethod(&w, "slot_NavigateButton");
    // the picture is kept in memory
    QVERIFY(!QFile::exists(f.k.env.path("scene.png")));
    CNavigate *nav = openedNavigation();
    QVERIFY(nav);
    QVERIFY(nav->isVisible());
    // the recorded extent 1015 x 790 and the labels beyond it (above the
    // origin, below the last node), 400 pixels wide
    const QRectF area = nav->area();
    QCOMPARE(area, w.ui.m_pView->sceneRect());
    QVERIFY(area.contains(QRectF(0, 0, 1015, 790)));
    const int h = int(area.height() * 400 / area.width());
    QCOMPARE(nav->windowTitle(), QString("Окно навигации"));
    QCOMPARE(nav->objectName(), QString("CShowReport"));
    QCOMPARE(nav->label->pixmap(Qt::ReturnByValue).size(), QSize(400, h));
    QSignalSpy spy(nav, &CNavigate::clicked);
    QTest::mouseClick(nav, Qt::LeftButton, {}, QPoint(200, 100));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toPointF(), QPointF(200, 100));
}

namespace {
// The small feeder's scheme with one more node bar at (x, y), w wide.
QByteArray widerScheme(int x, int y, int w)
{
    QByteArray xml = rf::schemeXml();
    xml.replace("</FidID>", QString("<Node x=\"%1\" y=\"%2\" w=\"%3\" h=\"6\" key=\"98\" "
                                    "xkt=\"0\" ykt=\"0\" hide=\"2\"/>\n</FidID>")
                                .arg(x).arg(y).arg(w).toUtf8());
    return xml;
}
}  // namespace

void TstRegimShow::navigateButtonByWidth_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("1549") << 59 << false;  // 1400 + 59 + 90
    QTest::newRow("1550") << 60 << true;
}

void TstRegimShow::navigateButtonByWidth()
{
    QFETCH(int, w);
    QFETCH(bool, enabled);
    Small f;
    f.k.env.writeFile("sxemafid.xml", widerScheme(1400, 100, w));
    CRegimShow win;
    QCOMPARE(win.m_pScene->m_SceneWidth, 1400 + w + 90);
    QCOMPARE(win.ui.NavigateButton->isEnabled(), enabled);
}

void TstRegimShow::navigateCentres()
{
    Small f;
    f.k.env.writeFile("sxemafid.xml", widerScheme(2800, 1410, 110));  // 3000 x 1500
    CRegimShow w;
    w.resize(800, 600);
    w.show();
    QCOMPARE(w.m_pScene->m_SceneWidth, 3000);
    QCOMPARE(w.m_pScene->m_SceneHeight, 1500);
    w.ui.NavigateButton->click();
    CNavigate *nav = openedNavigation();
    QVERIFY(nav);
    // 3000 x 1500 and the node labels above the origin: 400 x 204
    const QRectF area = nav->area();
    QVERIFY(area.contains(QRectF(0, 0, 3000, 1500)));
    QCOMPARE(nav->label->pixmap(Qt::ReturnByValue).size(),
             QSize(400, int(area.height() * 400 / area.width())));
    emit nav->clicked(QPointF(200, 100));
    const QPointF centre =
        w.ui.m_pView->mapToScene(w.ui.m_pView->viewport()->rect().center());
    const QPointF want = area.topLeft() + QPointF(200, 100) * area.width() / 400;
    QVERIFY2(qAbs(centre.x() - want.x()) <= 2 && qAbs(centre.y() - want.y()) <= 2,
             qPrintable(QString("%1 %2").arg(centre.x()).arg(centre.y())));
}

void TstRegimShow::everythingInReach()
{
    // a node and its line added left of and above the origin in the editor,
    // a section label stored below the recorded extent: the scroll range and
    // the navigation picture hold every item and every value label, in every
    // view
    Small f;
    QByteArray xml = rf::schemeXml();
    xml.replace("</FidID>",
                "<Node x=\"-300\" y=\"-200\" w=\"40\" h=\"6\" key=\"11\" xkt=\"-330\" "
                "ykt=\"-230\" hide=\"0\"/>\n"
                "<Line points=\"122,103 -280,-197\" key=\"5002\" xkt=\"-250\" ykt=\"-150\" "
                "hide=\"0\"/>\n"
                "<Line points=\"520,700 520,780\" key=\"2020\" xkt=\"530\" ykt=\"785\" "
                "hide=\"0\"/>\n</FidID>");
    f.k.env.writeFile("sxemafid.xml", xml);
    CRegimShow w;
    QVERIFY(w.isBuilt());
    w.resize(900, 600);
    w.show();
    for (int view : {0, 3, 1}) {
        w.ui.m_pVidCombo->setCurrentIndex(view);
        QApplication::processEvents();  // painted: every label measured as drawn
        const QRectF range = w.ui.m_pView->sceneRect();
        QVERIFY(range.contains(QRectF(0, 0, 1015, 790)));
        int labelsOut = 0;
        for (QGraphicsItem *i : w.m_pScene->items())
            if (!range.contains(i->sceneBoundingRect())) {
                qWarning() << "outside" << i->type() << i->sceneBoundingRect() << range;
                ++labelsOut;
            }
        QCOMPARE(labelsOut, 0);
        QVERIFY(range.top() < -230 && range.left() < -330);
    }
    w.ui.NavigateButton->setEnabled(true);
    w.ui.NavigateButton->click();
    CNavigate *nav = openedNavigation();
    QVERIFY(nav);
    QCOMPARE(nav->area(), w.ui.m_pView->sceneRect());
    // a press on the picture's top-left corner centres the view on the
    // node that was out of reach
    emit nav->clicked(QPointF(0, 0) + (QPointF(-300, -200) - nav->area().topLeft()) * 400
                                          / nav->area().width());
    const QPoint node = w.ui.m_pView->mapFromScene(QPointF(-300, -200));
    QVERIFY(w.ui.m_pView->viewport()->rect().contains(node));
}

void TstRegimShow::background()
{
    Small f;
    CRegimShow w;
    w.ui.bkGroundButton->click();
    QColorDialog *dialog = nullptr;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QColorDialog *>(t))
            dialog = d;
    QVERIFY(dialog);
    dialog->setCurrentColor(QColor(1, 2, 3));
    QCOMPARE(w.ui.m_pView->backgroundBrush().color(), QColor(1, 2, 3));
    w.ui.m_pVidCombo->setCurrentIndex(1);  // a redraw keeps it
    dialog->setCurrentColor(QColor(4, 5, 6));
    QCOMPARE(w.ui.m_pView->backgroundBrush().color(), QColor(4, 5, 6));
    QCOMPARE(w.m_pScene->m_BkColor, QColor(10, 20, 30));
}

void TstRegimShow::errorLog()
{
    Small f;
    CRegimShow w;
    w.ui.UrLogButton->click();
    QCOMPARE(f.k.env.ui.count("viewer"), 1);
    QCOMPARE(f.k.env.ui.events[0].text, QString("Ошибки при расчете потерь.log"));
    QCOMPARE(f.k.env.ui.events[0].title, QString());
}

void TstRegimShow::schemeGoneWhileOpen()
{
    Small f;
    CRegimShow w;
    QVERIFY(QFile::remove(f.k.env.path("sxemafid.xml")));
    w.ui.m_pVidCombo->setCurrentIndex(1);  // the rebuild finds no scheme
    QCOMPARE(f.k.env.ui.texts("notice"),
             QStringList{"В архиве схем нет сохраненной схемы. Создайте схему в редакторе схем"});
    QCOMPARE(w.m_pScene->items().size(), 0);
    QVERIFY(w.m_pScene->m_FindItems.isEmpty());
    w.ui.FindLine->setText("уч");
    w.ui.m_pFindButton->click();  // nothing left to find, nothing touched
    QCOMPARE(w.m_pScene->selectedItems().size(), 0);
}

void TstRegimShow::withoutScheme()
{
    fc::Case k;
    rf::writeFeeder(k);
    NFID = "1";
    QWidget *w = createRegimeDisplay(nullptr);
    QVERIFY(!w);
    // one message, the true one: the regime itself calculated fine
    QCOMPARE(k.env.ui.texts("notice"),
             QStringList{"В архиве схем нет сохраненной схемы. Создайте схему в редакторе схем"});
    for (QWidget *t : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<CRegimShow *>(t));
}

void TstRegimShow::withoutCalculation()
{
    fc::Case k;
    rf::writeFeeder(k);
    k.env.writeFile("sxemafid.xml", rf::schemeXml("rgb(1,2,3)", "4"));
    NFID = "4";  // stored scheme, but no sections to calculate
    CRegimShow w;
    QVERIFY(!w.isBuilt());
    QVERIFY(!w.isVisible());
    // the engine's own notice of a centre without this feeder, then the window's
    QCOMPARE(k.env.ui.texts("notice"),
             (QStringList{"Для ЦП ПС Тест не заведены фидера",
                          "Ошибка расчета режима сети. Проверьте информацию о фидере"}));
    // the controls of a window that was not built change nothing
    w.ui.m_pVidCombo->setCurrentIndex(2);
    w.ui.sceneScaleCombo->setCurrentIndex(0);
    QMetaObject::invokeMethod(&w, "slot_NavigateButton");
    QCOMPARE(w.m_pScene->items().size(), 0);
    QVERIFY(!createRegimeDisplay(nullptr));
}

void TstRegimShow::demoFeeder()
{
    TestEnv env;
    env.copyDemo();
    NPES = NRES = NZP = "1";
    NFID = "1";
    UNOM = 10;
    pT_RES = pT_sr = 20;
    TmRas = 31;
    pk_Nagr = 1;
    NamePeriod = "Январь 2026";
    pNameRas = QStringList{"Приозерный РЭС", "ПС 110/10 кВ Приозерная", "ф.10-01"};
    {
        CreateSxem layout(1);
        SxemaFid rec = layout;
        rec.m_Key = QStringList{NPES, NRES, NZP, NFID, layout.m_BgColor};
        QVERIFY(saveSxemaXML(rec));
    }
    env.ui.clear();
    std::unique_ptr<QWidget> w(createRegimeDisplay(nullptr));
    QVERIFY(w);
    auto *show = qobject_cast<CRegimShow *>(w.get());
    QVERIFY(show);
    QCOMPARE(env.ui.events.size(), 0);  // no box on the way
    QCOMPARE(show->windowTitle(), QString("ф.10-01 — ПС 110/10 кВ Приозерная"));
    const RegimScene &s = *show->m_pScene;
    QVERIFY(s.m_Keys.size() >= 12);
    QCOMPARE(s.m_BkColor, QColor(232, 252, 232));
    // every stored section is drawn and found
    QCOMPARE(s.m_FindItems.size(), s.m_Keys.size());
    int green = 0;
    for (BussItem *b : itemsOf<BussItem>(s)) {
        QVERIFY(b->m_Index >= 0);
        green += b->m_Color == regim::green();
    }
    QVERIFY(green > 0);
    for (TextMS *t : labels(s))
        for (const QString &line : t->m_TextLines) {
            QVERIFY2(!line.contains("nan", Qt::CaseInsensitive), qPrintable(line));
            QVERIFY2(!line.contains("inf", Qt::CaseInsensitive), qPrintable(line));
        }
    // the layout stored no label places: every value label stands by its
    // item, none over another (the texts as drawn, line by line)
    const QList<TextMS *> all = labels(s);
    QList<Transf2s *> transformers = itemsOf<Transf2s>(s);
    QVERIFY(transformers.size() > 5);
    for (Transf2s *t : transformers) {
        TextMS *mine = nullptr;
        for (TextMS *l : all)
            if (l->data(0).toString() == "T" + t->m_ItemKey)
                mine = l;
        QVERIFY2(mine, qPrintable(t->m_ItemKey));
        const QRectF a = mine->sceneBoundingRect(), b = t->sceneBoundingRect();
        const double dx = qMax(qMax(b.left() - a.right(), 0.0), a.left() - b.right());
        const double dy = qMax(qMax(b.top() - a.bottom(), 0.0), a.top() - b.bottom());
        QVERIFY2(std::hypot(dx, dy) <= 40, qPrintable(mine->m_TextLines.join(' ')));
    }
    for (int i = 0; i < all.size(); ++i)
        for (int j = i + 1; j < all.size(); ++j)
            for (const QRectF &a : valueTextRects(all[i], all[i]->pos()))
                for (const QRectF &b : valueTextRects(all[j], all[j]->pos()))
                    QVERIFY2(!a.adjusted(0.5, 0.5, -0.5, -0.5).intersects(b),
                             qPrintable(all[i]->m_TextLines.join(' ') + " over " + all[j]->m_TextLines.join(' ')));
    // maximum regime: the supply bus stands at the centre's maximum voltage,
    // never below the node it feeds; mean regime as calculated
    const int head = s.m_NodeIndex.value("0", -1), first = s.m_NodeIndex.value("1", -1);
    QVERIFY(head >= 0 && first >= 0);
    QCOMPARE(regim::fixedText(s.m_MaxU[head], 2), QString("10.50"));
    QCOMPARE(regim::fixedText(s.m_MaxU[first], 2), QString("10.49"));
    QCOMPARE(regim::fixedText(s.m_AvgU[head], 2), QString("10.41"));
    QCOMPARE(regim::fixedText(s.m_AvgU[first], 2), QString("10.40"));
    QVERIFY(labelTexts(s, regim::cyan()).contains("U=10.50"));
    QVERIFY(!labelTexts(s, regim::cyan()).contains("U=10.41"));
    show->ui.m_pVidCombo->setCurrentIndex(1);
    QVERIFY(labelTexts(s, regim::cyan()).contains("U=10.41"));
    // energy view in thousand kWh: the head section carries about the
    // feeder's 828.700 thousand kWh, its losses under one thousand
    const int headSec = s.m_AdjSec.value(s.m_NodeSecFirst.value(head), -1);
    QVERIFY(headSec >= 0);
    {
        CalcRadial c;
        c.CalcUR(NFID, 2, 0, 0, 0);
        const int j = c.m_UchKeys.indexOf(s.m_Keys[headSec]);
        QVERIFY(j >= 0);
        QCOMPARE(s.m_EnWp[headSec], c.m_Wp[j] / 1000);
        QCOMPARE(s.m_EndWp[headSec], c.m_dWp[j] / 1000);
    }
    QVERIFY2(qAbs(s.m_EnWp[headSec] - 828.7) < 1, qPrintable(QString::number(s.m_EnWp[headSec])));
    QVERIFY(s.m_EndWp[headSec] > 0.1 && s.m_EndWp[headSec] < 5);
    show->ui.m_pVidCombo->setCurrentIndex(2);
    const QString wLine = "W=" + regim::fixedText(s.m_EnWp[headSec], 3) + " Wр=";
    QVERIFY(wLine.startsWith("W=828."));
    bool headLabel = false;
    for (const QString &t : labelTexts(s, regim::orange()))
        headLabel = headLabel || t.startsWith(wLine);
    QVERIFY2(headLabel, qPrintable(wLine));
    for (int v = 0; v < 4; ++v)
        for (int m = 0; m < 3; ++m) {
            show->ui.m_pVidCombo->setCurrentIndex(v);
            show->ui.m_pVidVLKLCombo->setCurrentIndex(m);
            QVERIFY(!labels(s).isEmpty());
        }
    show->show();
    show->close();
    QCOMPARE(env.ui.events.size(), 0);
}

void TstRegimShow::controlsAt1366()
{
    // at 1366 x 768 every control of the top row is whole and apart: the
    // search field wide enough to type a name into, no control under another
    Small f;
    CRegimShow w;
    QVERIFY(w.isBuilt());
    w.resize(1366, 768);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
    const QList<QWidget *> controls{w.ui.m_pVidCombo, w.ui.m_pVidVLKLCombo, w.ui.m_pViewButton,
                                    w.ui.UrLogButton, w.ui.NavigateButton, w.ui.FindLine,
                                    w.ui.m_pFindButton, w.ui.Scale_minus, w.ui.Scale_plus,
                                    w.ui.sceneScaleCombo, w.ui.bkGroundButton};
    // the layout done once the shown controls have told it their sizes (a
    // window shown fast may still have a request of it waiting)
    QTRY_VERIFY(std::all_of(controls.begin(), controls.end(),
                            [](QWidget *c) { return c->width() >= c->minimumSizeHint().width(); }));
    const QRect window = w.rect();
    QVector<QRect> at;
    for (QWidget *c : controls) {
        QVERIFY2(c->isVisible(), qPrintable(c->objectName()));
        // the part of it its parents show
        QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
        for (QWidget *p = c->parentWidget(); p && p != &w; p = p->parentWidget())
            r &= QRect(p->mapTo(&w, QPoint(0, 0)), p->size());
        QVERIFY2(window.contains(r), qPrintable(c->objectName()));
        QVERIFY2(r.size() == c->size(), qPrintable(c->objectName() + " cut to "
                                                   + QString::number(r.width()) + " x "
                                                   + QString::number(r.height())));
        QVERIFY2(c->width() >= c->minimumSizeHint().width(),
                 qPrintable(c->objectName() + " " + QString::number(c->width()) + " < "
                            + QString::number(c->minimumSizeHint().width())));
        at << r;
    }
    for (int i = 0; i < at.size(); ++i)
        for (int j = i + 1; j < at.size(); ++j)
            QVERIFY2(!at[i].intersects(at[j]),
                     qPrintable(controls[i]->objectName() + " under " + controls[j]->objectName()));
    // the view boxes show their longest entries whole ("Потери активной
    // мощности, %")
    for (QComboBox *box : {w.ui.m_pVidCombo, w.ui.m_pVidVLKLCombo}) {
        int longest = 0;
        for (int i = 0; i < box->count(); ++i)
            longest = qMax(longest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
        QVERIFY2(box->width() >= box->sizeHint().width() && box->width() > longest + 20,
                 qPrintable(box->objectName() + " " + QString::number(box->width()) + " < "
                            + QString::number(box->sizeHint().width())));
    }
    QVERIFY2(w.ui.FindLine->width() >= 140, qPrintable(QString::number(w.ui.FindLine->width())));
    // the names the search finds fit in it
    QVERIFY(w.ui.FindLine->width() >= w.ui.FindLine->fontMetrics().horizontalAdvance("Магистраль, оп. 12-14"));
}

void TstRegimShow::underWaitingWindow()
{
    // the feeder's rows are found in the whole section table: on a large
    // model that takes a while, so the display is built under a waiting
    // window, which is gone when the display opens
    Small f;
    f.k.env.ui.clear();
    std::unique_ptr<QWidget> w(createRegimeDisplay(nullptr));
    QVERIFY(w);
    QCOMPARE(f.k.env.ui.waitTitles, QStringList{"Схема фидера"});
    QVERIFY(!f.k.env.ui.waitOpen);
    QCOMPARE(f.k.env.ui.events.size(), 0);
}

QTEST_MAIN(TstRegimShow)
#include "tst_regimshow.moc"
