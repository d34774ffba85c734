// Pop-up menus of the scheme editors: their form, their codes, and the road
// from a right press on an item to a command carried out on it.
#include "BusItem.h"
#include "CNavigate.h"
#include "SceneView.h"
#include "SchemeMenus.h"
#include "TestEnv.h"
#include "TextParam.h"
#include "VLKL_Item.h"

#include <QFile>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QWindow>
#include <QDir>
#include <QtTest>

namespace {
// Does with the menus what an editor window does: opens them from the
// items' queued signals and carries out their codes.
class MenuHost : public QObject
{
    Q_OBJECT
public:
    // A template, so one host serves both CmenuNode and CmenuNode04: the signal is looked up in
    // the type passed in, while the member keeps the menu only as a plain QWidget.
    template <class NodeMenu>
    explicit MenuHost(NodeMenu *nodeMenu) : m_pNodeMenu(nodeMenu)
    {
        connect(nodeMenu, &NodeMenu::signalNodeMenu, this, &MenuHost::slot_NodeExec);
        connect(&m_BranchMenu, &CmenuBranch::signalBranchMenu, this, &MenuHost::slot_BranchExec);
    }
    // Borrowed, not owned. The tests declare the node menu before the host, so the host goes first
    // at the end of a test and never holds a dangling menu.
    QWidget *m_pNodeMenu;
    CmenuBranch m_BranchMenu;
    QGraphicsItem *m_pMenuNode = nullptr;
    // Set afresh at each line press and used later by slot_BranchExec. The host does not own the
    // line; the scene does.
    VLKL_Item *m_pMenuLine = nullptr;
    QString m_MenuKey;
    QList<int> nodeCodes;
    QList<int> branchCodes;

public slots:
    // Key and item are stored before the menu opens, because the command arrives later through
    // slot_NodeExec, which carries nothing but a code.
    void slot_NodeMenu(QPointF p, QString key, QGraphicsItem *item)
    {
        m_MenuKey = key;
        m_pMenuNode = item;
        popupNodeMenu(m_pNodeMenu, p);
    }
    void slot_BranchMenu(QPointF p, QString key, QGraphicsItem *item)
    {
        m_MenuKey = key;
        // The cast gives null for an item of another type; slot_BranchExec then records the code
        // and changes nothing.
        m_pMenuLine = qgraphicsitem_cast<VLKL_Item *>(item);
        popupBranchMenu(&m_BranchMenu, p);
    }
    void slot_NodeExec(int code)
    {
        m_pNodeMenu->hide();
        nodeCodes << code;
    }
    void slot_BranchExec(int code)
    {
        m_BranchMenu.hide();
        // Recorded before the check on the line, so a test can still see that a code arrived when
        // the command itself is skipped.
        branchCodes << code;
        if (!m_pMenuLine || !m_pMenuLine->isVisible())
            return;
        // Code 0 adds a bend and 1 deletes one; any other code, such as 2 for parameters, is only
        // recorded. No position is passed on, so the line has to work from the place of its own
        // last press.
        if (code == 0)
            m_pMenuLine->InsertNewPoints();
        else if (code == 1)
            m_pMenuLine->DeletePoints();
    }
};

// Where a shown menu was placed: the top-left corner of its window frame.
QPoint placed(QWidget *menu)
{
    // A widget has a window handle only once its native window exists, so call this after the menu
    // has been shown.
    return menu->windowHandle()->frameGeometry().topLeft();
}

// A failed QCOMPARE returns from this helper only. The test is marked as failed, but the calling
// function goes on with its next line.
void checkButton(QPushButton *b, const QString &text, const QString &tip)
{
    QCOMPARE(b->text(), text);
    QCOMPARE(b->toolTip(), tip);
    QCOMPARE(b->font().pointSize(), 10);
}

// Expects a menu that has not been shown yet: it must still be hidden, and its size is the one set
// at construction.
void checkWindow(QWidget *m, const QString &name, const QString &title, QSize size, QSize max,
                 int spacing, double opacity)
{
    QCOMPARE(m->objectName(), name);
    QCOMPARE(m->windowTitle(), title);
    QCOMPARE(m->size(), size);
    QCOMPARE(m->maximumSize(), max);
    QVERIFY(!m->parent());
    QVERIFY(m->isHidden());
    QCOMPARE(m->windowModality(), Qt::WindowModal);
    QCOMPARE(m->windowType(), Qt::Popup);
    // For 0.9 the nearest steps are 229/255 = 0.898 and 230/255 = 0.902, both within the
    // tolerance, so either way of rounding passes.
    QVERIFY(qAbs(m->windowOpacity() - opacity) < 0.005);   // kept in 1/255 steps
    auto *layout = qobject_cast<QVBoxLayout *>(m->layout());
    // Stops here if the layout is missing or of another kind, since the next lines dereference it.
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), spacing);
    QCOMPARE(layout->contentsMargins(), QMargins(3, 3, 3, 3));
}
}

// Qt Test runs the private slots as tests in the order declared; branchCodes_data is not a test
// itself but supplies the rows for branchCodes.
class TestSchemeMenus : public QObject
{
    Q_OBJECT

private slots:
    void nodeMenuForm();
    void nodeMenu04Form();
    void branchMenuForm();
    void nodeCodes();
    void branchCodes_data();
    void branchCodes();
    void clickOutsideCloses();
    void screenPointRounding();
    void nodeRightPressOpensMenu();
    void node04MenuFromView();
    void bendPointsFromMenu();
    void navigationPicture();
};

void TestSchemeMenus::nodeMenuForm()
{
    // Created ahead of the widgets, so it is destroyed after them.
    TestEnv env;
    CmenuNode m;
    checkWindow(&m, "CmenuNode", "Меню узлов", QSize(187, 60), QSize(220, 150), 2, 1.0);
    QCOMPARE(m.verticalLayout->indexOf(m.AddLineButton), 0);
    QCOMPARE(m.verticalLayout->indexOf(m.AddTpButton), 1);
    checkButton(m.AddLineButton, "Добавить линию", "Добавить к узлу участок линии");
    checkButton(m.AddTpButton, "Добавить трансформатор", "Добавить к узлу двухобмоточный трансформатор");
    QVERIFY(m.AddLineButton->isEnabled());
    QVERIFY(m.AddTpButton->isEnabled());
}

void TestSchemeMenus::nodeMenu04Form()
{
    TestEnv env;
    CmenuNode04 m;
    // The same object name and title as CmenuNode are expected here; the two forms differ in the
    // disabled transformer button.
    checkWindow(&m, "CmenuNode", "Меню узлов", QSize(187, 60), QSize(220, 150), 2, 1.0);
    checkButton(m.AddTpButton, "Добавить трансформатор", "Добавить к узлу двухобмоточный трансформатор");
    QVERIFY(m.AddLineButton->isEnabled());
    QVERIFY(!m.AddTpButton->isEnabled());
    // A child counts as visible only when its window is shown, so the menu must be open before the
    // button is checked.
    m.show();
    QVERIFY(m.AddTpButton->isVisible());
    QSignalSpy codes(&m, &CmenuNode04::signalNodeMenu);
    // A disabled button emits no click, so the spy must stay empty; the next click shows that the
    // menu still answers.
    QTest::mouseClick(m.AddTpButton, Qt::LeftButton);
    QCOMPARE(codes.count(), 0);
    QTest::mouseClick(m.AddLineButton, Qt::LeftButton);
    QCOMPARE(codes.count(), 1);
    QCOMPARE(codes.at(0).at(0).toInt(), 0);
}

void TestSchemeMenus::branchMenuForm()
{
    TestEnv env;
    CmenuBranch m;
    checkWindow(&m, "CmenuBranch", "Меню линий", QSize(200, 90), QSize(200, 150), 3, 0.9);
    QCOMPARE(m.verticalLayout->indexOf(m.DelButton), 0);
    QCOMPARE(m.verticalLayout->indexOf(m.AddButton), 1);
    QCOMPARE(m.verticalLayout->indexOf(m.ParamButton), 2);
    checkButton(m.DelButton, "Удалить точку перегиба", "Удалить точку перегиба вблизи указанной точки");
    checkButton(m.AddButton, "Добавить точку перегиба", "Добавить точку перегиба в указанной точке");
    checkButton(m.ParamButton, "Изменить параметры линии", "Редактирование параметров участка линии");
    CmenuBranch04 m04;
    checkWindow(&m04, "CmenuBranch", "Меню линий", QSize(200, 90), QSize(200, 150), 3, 0.9);
    // Unlike the 04 node menu, the 04 branch menu leaves its buttons enabled.
    QVERIFY(m04.DelButton->isEnabled() && m04.AddButton->isEnabled() && m04.ParamButton->isEnabled());
}

void TestSchemeMenus::nodeCodes()
{
    TestEnv env;
    CmenuNode m;
    // No host is connected here, so nothing in the test hides the menu between the two clicks.
    m.show();
    QSignalSpy codes(&m, &CmenuNode::signalNodeMenu);
    QTest::mouseClick(m.AddLineButton, Qt::LeftButton);
    QTest::mouseClick(m.AddTpButton, Qt::LeftButton);
    QCOMPARE(codes.count(), 2);
    QCOMPARE(codes.at(0).at(0).toInt(), 0);
    QCOMPARE(codes.at(1).at(0).toInt(), 1);
}

void TestSchemeMenus::branchCodes_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("code");
    // Button is the position from the top, code is what the signal carries. They are not the same:
    // delete stands first but sends 1, add stands second but sends 0.
    QTest::newRow("Удалить точку перегиба") << 0 << 1;
    QTest::newRow("Добавить точку перегиба") << 1 << 0;
    QTest::newRow("Изменить параметры линии") << 2 << 2;
}

void TestSchemeMenus::branchCodes()
{
    QFETCH(int, button);
    QFETCH(int, code);
    TestEnv env;
    CmenuBranch m;
    CmenuBranch04 m04;
    m.show();
    m04.show();
    QSignalSpy codes(&m, &CmenuBranch::signalBranchMenu);
    QSignalSpy codes04(&m04, &CmenuBranch04::signalBranchMenu);
    // The order must match the button column of the data rows: 0 delete, 1 add, 2 parameters.
    const QList<QPushButton *> b{m.DelButton, m.AddButton, m.ParamButton};
    const QList<QPushButton *> b04{m04.DelButton, m04.AddButton, m04.ParamButton};
    QTest::mouseClick(b[button], Qt::LeftButton);
    QTest::mouseClick(b04[button], Qt::LeftButton);
    QCOMPARE(codes.count(), 1);
    QCOMPARE(codes.at(0).at(0).toInt(), code);
    QCOMPARE(codes04.count(), 1);
    QCOMPARE(codes04.at(0).at(0).toInt(), code);
}

void TestSchemeMenus::clickOutsideCloses()
{
    TestEnv env;
    CmenuBranch m;
    QSignalSpy codes(&m, &CmenuBranch::signalBranchMenu);
    popupBranchMenu(&m, QPointF(300, 200));
    QVERIFY(m.isVisible());
    // An open popup also receives presses outside its own rectangle and closes on them. The menu
    // stands at (320, 220), so this press falls at (290, 190) on the screen.
    QTest::mouseClick(&m, Qt::LeftButton, Qt::NoModifier, QPoint(-30, -30));
    QVERIFY(!m.isVisible());
    QCOMPARE(codes.count(), 0);
}

void TestSchemeMenus::screenPointRounding()
{
    QCOMPARE(menuScreenPoint(QPointF(10.5, 20.49)), QPoint(11, 20));
    // Halves round upwards, also below zero: -2.5 becomes -2, not -3, while -0.6 goes to the
    // nearest whole number, -1.
    QCOMPARE(menuScreenPoint(QPointF(-2.5, -0.6)), QPoint(-2, -1));
    TestEnv env;
    CmenuNode n;
    popupNodeMenu(&n, QPointF(100.5, 300.2));
    // The point is rounded first, to (101, 300), and then shifted by 20 right and 40 up.
    QCOMPARE(placed(&n), QPoint(121, 260));
    CmenuBranch b;
    popupBranchMenu(&b, QPointF(100.4, 300.5));
    // Rounded to (100, 301), then shifted by 20 right and 20 down; the branch menu opens below the
    // point, the node menu above it.
    QCOMPARE(placed(&b), QPoint(120, 321));
}

void TestSchemeMenus::nodeRightPressOpensMenu()
{
    TestEnv env;
    SceneView sv;
    CmenuNode nodeMenu;
    MenuHost host(&nodeMenu);
    auto *node = new BusItem;
    node->setRect(0, 0, 40, 6);
    node->m_NodeKey = "5";
    node->setPos(100, 100);
    // The scene takes ownership, so the node is not deleted by hand.
    sv.scene.addItem(node);
    connect(node, &BusItem::NodeMenu, &host, &MenuHost::slot_NodeMenu, Qt::QueuedConnection);

    // The node covers (100, 100) to (140, 106) in the scene, so this point lies inside it at half
    // its height.
    const QPoint a = sv.px(QPointF(110, 103));
    sv.hover(a);
    sv.press(a, Qt::RightButton);
    QVERIFY(!nodeMenu.isVisible());   // queued: after the item's own handling
    sv.release(a, Qt::RightButton);
    // Delivers the queued signal; without this call slot_NodeMenu would not have run yet.
    QCoreApplication::processEvents();
    QVERIFY(nodeMenu.isVisible());
    const QPoint g = sv.view.viewport()->mapToGlobal(a);
    QCOMPARE(placed(&nodeMenu), QPoint(g.x() + 20, g.y() - 40));
    QCOMPARE(host.m_MenuKey, QString("5"));
    // Both sides must have one type for QCOMPARE, and the cast yields the address of the
    // QGraphicsItem part that the signal passed.
    QCOMPARE(host.m_pMenuNode, static_cast<QGraphicsItem *>(node));
    QTest::mouseClick(nodeMenu.AddTpButton, Qt::LeftButton);
    QVERIFY(!nodeMenu.isVisible());
    QCOMPARE(host.nodeCodes, QList<int>{1});
    // A right press and release must not drag the node.
    QCOMPARE(node->pos(), QPointF(100, 100));
}

void TestSchemeMenus::node04MenuFromView()
{
    TestEnv env;
    SceneView sv;
    CmenuNode04 nodeMenu;
    MenuHost host(&nodeMenu);
    auto *node = new BusItem;
    node->setRect(0, 0, 40, 6);
    node->m_NodeKey = "2";
    node->setPos(60, 60);
    sv.scene.addItem(node);
    connect(node, &BusItem::NodeMenu, &host, &MenuHost::slot_NodeMenu, Qt::QueuedConnection);
    const QPoint a = sv.px(QPointF(70, 63));
    sv.hover(a);
    sv.press(a, Qt::RightButton);
    sv.release(a, Qt::RightButton);
    QCoreApplication::processEvents();
    QVERIFY(nodeMenu.isVisible());
    QVERIFY(nodeMenu.AddTpButton->isVisible());
    QVERIFY(!nodeMenu.AddTpButton->isEnabled());
    // The click on the disabled button sends no code to the host, so the host does not hide the
    // menu and the line button can be clicked next.
    QTest::mouseClick(nodeMenu.AddTpButton, Qt::LeftButton);
    QVERIFY(host.nodeCodes.isEmpty());
    QTest::mouseClick(nodeMenu.AddLineButton, Qt::LeftButton);
    QCOMPARE(host.nodeCodes, QList<int>{0});
}

void TestSchemeMenus::bendPointsFromMenu()
{
    TestEnv env;
    SceneView sv;
    CmenuNode nodeMenu;
    MenuHost host(&nodeMenu);
    auto *line = new VLKL_Item;
    line->setPoints({{20, 120}, {180, 120}});
    line->m_SectionKey = "9";
    sv.scene.addItem(line);
    connect(line, &VLKL_Item::BranchMenu, &host, &MenuHost::slot_BranchMenu, Qt::QueuedConnection);

    // Returns the view pixel of the press, from which the expected menu position is worked out.
    auto rightClick = [&](QPointF at) {
        const QPoint a = sv.px(at);
        sv.hover(a);
        sv.press(a, Qt::RightButton);
        sv.release(a, Qt::RightButton);
        QCoreApplication::processEvents();
        return a;
    };
    const QPoint a = rightClick(QPointF(100, 120));
    QVERIFY(host.m_BranchMenu.isVisible());
    const QPoint g = sv.view.viewport()->mapToGlobal(a);
    QCOMPARE(placed(&host.m_BranchMenu), QPoint(g.x() + 20, g.y() + 20));
    QCOMPARE(host.m_MenuKey, QString("9"));
    QTest::mouseClick(host.m_BranchMenu.AddButton, Qt::LeftButton);
    QVERIFY(!host.m_BranchMenu.isVisible());
    // The new bend lies at the press, between the two ends, so the order of points along the line
    // is kept.
    QCOMPARE(line->points(), (QVector<QPointF>{{20, 120}, {100, 120}, {180, 120}}));

    // Pressed 4 units away from the bend at 100: deleting needs only a nearby point, not an exact
    // hit.
    rightClick(QPointF(104, 120));
    QTest::mouseClick(host.m_BranchMenu.DelButton, Qt::LeftButton);
    QCOMPARE(line->points(), (QVector<QPointF>{{20, 120}, {180, 120}}));

    rightClick(QPointF(60, 120));
    QTest::mouseClick(host.m_BranchMenu.ParamButton, Qt::LeftButton);
    // One code for each command so far: add, delete, parameters. The last one leaves the points
    // alone.
    QCOMPARE(host.branchCodes, (QList<int>{0, 1, 2}));
    QCOMPARE(line->points().size(), 2);

    // a hidden line is left alone
    rightClick(QPointF(60, 120));
    // Hidden while the menu is open. The host still gets the code, but its visibility check
    // returns before InsertNewPoints.
    line->hide();
    QTest::mouseClick(host.m_BranchMenu.AddButton, Qt::LeftButton);
    QCOMPARE(line->points().size(), 2);
}

void TestSchemeMenus::navigationPicture()
{
    TestEnv env;
    // Listed before any picture is made, hidden entries included, to be compared with the same
    // listing at the end.
    const QStringList before = QDir(env.path("")).entryList(QDir::AllEntries | QDir::Hidden);
    QGraphicsScene scene;
    scene.addRect(0, 0, 3200, 1600, QPen(Qt::NoPen), QBrush(Qt::red));
    QGraphicsView view(&scene);
    view.resize(400, 300);
    // 3200 x 1600: a picture 400 x 200; a press at (100, 50) centres the
    // view on (800, 400)
    const QImage picture = ::navigationPicture(&scene, QRectF(0, 0, 3200, 1600));
    // The scale is 400 / 3200 = 0.125, and 1600 * 0.125 = 200.
    QCOMPARE(picture.size(), QSize(400, 200));
    centreFromNavigation(&view, QRectF(0, 0, 3200, 1600), QPointF(100, 50));
    QPointF centre = view.mapToScene(view.viewport()->rect().center());
    // The view scrolls in whole pixels, so the centre may be off by a fraction; less than 2 units
    // is accepted.
    QVERIFY(QLineF(centre, QPointF(800, 400)).length() < 2);
    // an area left of and above the origin: the picture shows it whole and a
    // press maps into it
    scene.addRect(-800, -400, 100, 100, QPen(Qt::NoPen), QBrush(Qt::blue));
    const QRectF area(-800, -400, 4000, 2000);
    // The leading :: is needed because the test method of the same name hides the free function.
    // The scale is now 400 / 4000 = 0.1.
    const QImage wide = ::navigationPicture(&scene, area);
    QCOMPARE(wide.size(), QSize(400, 200));
    // Pixel (5, 5) is scene point (-750, -350), inside the blue square; pixel (200, 100) below is
    // (1200, 600), inside the red one.
    QCOMPARE(wide.pixelColor(5, 5), QColor(Qt::blue));
    QCOMPARE(wide.pixelColor(200, 100), QColor(Qt::red));
    // 160 / 0.1 - 800 = 800 and 80 / 0.1 - 400 = 400, the same centre as before, now reached
    // through an offset area.
    centreFromNavigation(&view, area, QPointF(160, 80));
    centre = view.mapToScene(view.viewport()->rect().center());
    QVERIFY(QLineF(centre, QPointF(800, 400)).length() < 2);
    // a drawing too tall for a picture gives none
    QVERIFY(::navigationPicture(&scene, QRectF(0, 0, 10, 1000000)).isNull());
    // An empty area has no width to scale by and must also give a null image.
    QVERIFY(::navigationPicture(&scene, QRectF()).isNull());
    // the picture is kept in memory: the working directory is untouched
    QCOMPARE(QDir(env.path("")).entryList(QDir::AllEntries | QDir::Hidden), before);
    // a label's text in a picture where it would be less than 2 pixels tall
    // leaves no mark (no glyph could be read there); at a readable size it
    // is drawn
    QGraphicsScene labels;
    auto *label = new TextParam;
    label->m_Lines = QStringList{"ТП-213 Магистраль"};
    label->m_TextColor = Qt::black;
    label->updateMetrics();
    labels.addItem(label);
    // Counts pixels with a grey value under 200 of 255, so the softened edges of glyphs count as
    // well as full black.
    auto darkPixels = [](const QImage &image) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 200;
        return dark;
    };
    // An area 200 wide is drawn at twice its size, which makes the text readable.
    QVERIFY(darkPixels(::navigationPicture(&labels, QRectF(-10, -10, 200, 100))) > 20);
    const double tall = label->m_LineHeight;
    QCOMPARE(darkPixels(::navigationPicture(&labels, QRectF(-10, -10, 400 * tall / 1.9, 100))), 0);
}

// Supplies main with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestSchemeMenus)
#include "tst_schememenus.moc"
