/*
 * Runs the window where one object's network scheme is drawn, edited and saved. The window holds
 * the view, toolbar and pop-up menus; the scene holds the rows and the drawing, and most slots
 * pass the command on to it. setUp() hands over the scene and menus, so it has to run before any
 * slot. Unsaved work is the scene's changed rows, its changed drawing, or a background differing
 * from m_SavedBk. Saving first asks about brands missing from the reference books, then writes the
 * scheme and its changed rows together. Rows written by another window come back through
 * TableEvents and are reread.
 */
#include "SchemeEditor.h"

#include "BusItem.h"
#include "CNavigate.h"
#include "Globals.h"
#include "SchemeMenus.h"
#include "TableEvents.h"
#include "TableXml.h"
#include "TextParam.h"
#include "Transf2.h"
#include "UiSeam.h"
#include "VLKL_Item.h"
#include "WindowFit.h"
#include "ViewOnly.h"

#include <QCloseEvent>
#include <QSet>
#include <QColorDialog>
#include <QSet>
#include <QTransform>

// The window is not usable yet after this: the scene and both menus arrive with setUp(), and
// hasUnsavedChanges() and the slots use the scene without testing for null.
SchemeEditorWindow::SchemeEditorWindow(const SchemeObject &object)
    : QWidget(nullptr), m_Object(object)
{
    setupUi(this);
    viewOnlyWhileReadOnly(this);
}

SchemeEditorWindow::~SchemeEditorWindow()
{
    // the menus are parentless pop-ups of this window
    delete m_pNodeMenuWidget;
    delete m_pBranchMenuWidget;
    // A QGraphicsView does not own its scene, so the window deletes it. This runs before QWidget's
    // destructor removes the child view; the scene detaches itself from its views as it goes.
    delete m_pSchemeScene;
}

// Takes ownership of the scene and both menus: the destructor deletes them. To be called once, as
// a second call would connect every button twice.
void SchemeEditorWindow::setUp(SchemeScene *scene, QWidget *nodeMenu, QWidget *branchMenu)
{
    m_pSchemeScene = scene;
    m_pNodeMenuWidget = nodeMenu;
    m_pBranchMenuWidget = branchMenu;
    m_pView->setScene(scene);

    connect(toFrontButton, &QToolButton::clicked, this, &SchemeEditorWindow::bringToFront);
    connect(sendBackButton, &QToolButton::clicked, this, &SchemeEditorWindow::sendToBack);
    connect(DeleteButton, &QToolButton::clicked, this, &SchemeEditorWindow::deleteItem);
    connect(m_pFindButton, &QToolButton::clicked, this, &SchemeEditorWindow::FindButtonTriggered);
    connect(NavigateButton, &QToolButton::clicked, this, &SchemeEditorWindow::slot_NavigateButton);
    connect(Scale_minus, &QToolButton::clicked, this, &SchemeEditorWindow::slot_Scale_minus);
    connect(Scale_plus, &QToolButton::clicked, this, &SchemeEditorWindow::slot_Scale_plus);
    connect(SaveXmLButton, &QToolButton::clicked, this, &SchemeEditorWindow::slot_SaveGraph);
    connect(CreateSxemButton, &QToolButton::clicked, this, &SchemeEditorWindow::slot_CreateSxem);
    connect(UpdateButton, &QToolButton::clicked, this, &SchemeEditorWindow::slot_Update);
    connect(ViewParam, &QCheckBox::clicked, this, &SchemeEditorWindow::slot_ParamShow);

    if (m_Object.names.size() >= 3)
        setWindowTitle(m_Object.names[2]);
    // The binding reaches this window through callbacks: whether it has unsaved work, rereading
    // the rows, saving, and the highest node or branch number in the drawing. They capture this,
    // so they must not be called after the window is gone.
    m_Binding.setObject(m_Object.keys);
    m_Binding.unsaved = [this] { return hasUnsavedChanges(); };
    m_Binding.reread = [this] { m_pSchemeScene->reloadRows(); };
    m_Binding.save = [this] { return SaveGraphToXML(); };
    m_Binding.topNumber = [this](NumberKind kind, const QStringList &owner) -> qint64 {
        // Only numbers inside this very object can be answered here. For another owner, or for
        // object numbers, the answer is 0.
        if (owner != m_Object.keys || kind == NumberKind::Object)
            return 0;
        return kind == NumberKind::Node ? m_pSchemeScene->topNode() : m_pSchemeScene->topBranch();
    };
    SaveXmLButton->setEnabled(true);
    m_pSchemeScene->LoadModel();

    sceneScaleCombo->addItems({"25%", "50%", "100%", "200%", "400%"});
    // 100% is chosen before the signal is connected, so sceneScaleChanged() does not run during
    // set-up. That is why m_ScaleIndex is set to the same entry, 2, by hand further down.
    sceneScaleCombo->setCurrentIndex(2);
    connect(sceneScaleCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { sceneScaleChanged(sceneScaleCombo->itemText(index)); });
    connect(bkGroundButton, &QToolButton::clicked, this,
            &SchemeEditorWindow::bkGroundButtonTriggered);
    // Navigation is offered for drawings wider than 1549 scene units. The handler below only ever
    // switches the button on: a drawing that shrinks again keeps it.
    NavigateButton->setEnabled(m_pSchemeScene->m_SceneWidth > 1549);
    // a drawing that edits made wide enough has the navigation too
    connect(m_pSchemeScene, &SchemeScene::viewRectChanged, this, [this](const QRectF &r) {
        if (r.width() > 1549)
            NavigateButton->setEnabled(true);
    });

    // rows of this object written by another window (the sections table)
    connect(TableEvents::instance(), &TableEvents::rowsWritten, this,
            [this](const QString &base, const QStringList &owner, const QObject *writer) {
                // The scene's own save is left out by the writer test, otherwise each save here
                // would be taken for a foreign one. Table and owner must both match, since the
                // signal is sent for other objects too.
                if (writer != m_pSchemeScene && base == m_pSchemeScene->table().shape.base
                    && owner == m_Object.keys)
                    rowsSavedElsewhere();
            });

    move(2, 10);
    // the form's size within the screen, so the whole toolbar can be reached
    fitWindowToScreen(this, QSize(1750, 850));
    m_ScaleIndex = 2;
    ViewParam->setChecked(true);
    m_pView->setBackgroundBrush(QBrush(m_pSchemeScene->m_BkColor, Qt::SolidPattern));
    // Read back from the brush just set, so a freshly opened window does not count its background
    // as changed.
    m_SavedBk = rgbText(m_pView->backgroundBrush().color());
}

bool SchemeEditorWindow::hasUnsavedChanges() const
{
    // The background is compared as text with the last saved one, so picking another colour and
    // then returning to the first leaves nothing to save.
    return m_pSchemeScene->m_Changed || m_pSchemeScene->drawingChanged()
           || rgbText(m_pView->backgroundBrush().color()) != m_SavedBk;
}

void SchemeEditorWindow::closeEvent(QCloseEvent *event)
{
    // A refusal keeps the window open with everything in it.
    if (!mayCloseWithChildren(this)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // The window has no parent to delete it, so it deletes itself; deferred to the event loop
    // because the close event is still being handled here.
    deleteLater();
}

// ---- pop-up menus ----------------------------------------------------------

void SchemeEditorWindow::slot_NodeMenu(QPointF p, QString key, QGraphicsItem *item)
{
    // the item may have gone while the signal was queued
    if (!item || item->scene() != m_pSchemeScene)
        return;
    // Key and item are left in the scene for the menu's commands, so they are set before the menu
    // appears. deleteItem() clears the item pointer when that node is deleted.
    m_pSchemeScene->m_MenuNodeKey = key;
    m_pSchemeScene->m_pMenuNode = item;
    popupNodeMenu(m_pNodeMenuWidget, p);
}

void SchemeEditorWindow::slot_BranchMenu(QPointF p, QString key, QGraphicsItem *item)
{
    if (!item || item->scene() != m_pSchemeScene)
        return;
    // slot_BranchExec() calls the scene's commands without naming an element; the one the menu was
    // opened on is remembered here.
    m_pSchemeScene->m_pMenuLine = item;
    m_pSchemeScene->m_MenuKey = key;
    // Kept for slot_BranchExec(), which opens the parameters beside the place where the menu
    // stood.
    m_MenuScreenPos = p;
    popupBranchMenu(m_pBranchMenuWidget, p);
}

// Carries out the command chosen in the branch menu: 0 adds bend points, 1 removes them, 2 opens
// the parameters 20 pixels right of and below the menu's position. Another code just hides the
// menu.
void SchemeEditorWindow::slot_BranchExec(int code)
{
    m_pBranchMenuWidget->hide();
    switch (code) {
    case 0: m_pSchemeScene->AddBranchPoints(); break;
    case 1: m_pSchemeScene->DelBranchPoints(); break;
    case 2: m_pSchemeScene->ParamUCH(SchemeKind::Section, menuScreenPoint(m_MenuScreenPos) + QPoint(20, 20)); break;
    default: break;
    }
}

// ---- drawing commands ------------------------------------------------------

namespace {
// What the status line says after a deletion: the sections (line sections,
// transformers) taken off the drawing keep their rows, which the
// calculation still counts.
QString deletedText(const QStringList &lines, const QStringList &transformers, const QString &table)
{
    // A single section is called by name, several are counted by kind: two lines and one
    // transformer give "участков — 2, трансформаторов — 1". The caller makes sure at least one
    // list has an entry.
    if (lines.size() + transformers.size() == 1) {
        const bool line = lines.size() == 1;
        return QString("%1 «%2» удален со схемы; его строка осталась в %3 и учитывается в расчете. "
                       "Чтобы исключить %4 из расчета, удалите строку там")
            .arg(line ? "Участок" : "Трансформатор", line ? lines[0] : transformers[0], table,
                 line ? "участок" : "трансформатор");
    }
    QStringList what;
    if (!lines.isEmpty())
        what << QString("участков — %1").arg(lines.size());
    if (!transformers.isEmpty())
        what << QString("трансформаторов — %1").arg(transformers.size());
    return QString("Удалено со схемы: %1; их строки остались в %2 и учитываются в расчете. "
                   "Чтобы исключить их из расчета, удалите строки там")
        .arg(what.join(", "), table);
}

// What the status line says of nodes deleted while elements drawn at them
// stay: those now end in nothing (and would be saved so).
QString deletedNodesText(const QStringList &nodes, int left)
{
    // Needs at least one node, which the caller checks. One node is named, several are only
    // counted, and the pronouns further down follow the same choice.
    const QString which = nodes.size() == 1 ? "Узел " + nodes[0] + " удален со схемы"
                                            : QString("Удалено со схемы узлов — %1").arg(nodes.size());
    if (left == 0)
        return which;
    return QString("%1; элементы при %2 (%3) остались на схеме и заканчиваются без узла. "
                   "«Обновить» нарисует %4 снова, или удалите и эти элементы")
        .arg(which, nodes.size() == 1 ? "нем" : "них")
        .arg(left)
        .arg(nodes.size() == 1 ? "узел" : "узлы");
}
}  // namespace

// Works in passes: gather everything that goes, count what stays at the deleted nodes, make the
// scene forget the items, and only then delete them. The counting reads the items and the scene's
// records, so it cannot move below forgetItems(). Only the drawing changes here; the table rows
// stay, and the status line says so.
void SchemeEditorWindow::deleteItem()
{
    SchemeScene *s = m_pSchemeScene;
    const QList<QGraphicsItem *> selected = s->selectedItems();
    if (selected.isEmpty())
        return;
    // an element goes with its label; its handles are its child items
    QSet<QGraphicsItem *> gone;
    QStringList lines, transformers;   // the sections whose rows stay
    for (QGraphicsItem *item : selected) {
        // A set, because a label may be selected together with its element and would otherwise be
        // deleted twice.
        gone.insert(item);
        int kind = -1;
        QString key;
        if (auto *n = qgraphicsitem_cast<BusItem *>(item)) {
            kind = SchemeKind::Node;
            key = n->m_NodeKey;
        } else if (auto *l = qgraphicsitem_cast<VLKL_Item *>(item)) {
            kind = SchemeKind::Section;
            key = l->m_SectionKey;
        } else if (auto *t = qgraphicsitem_cast<Transf2 *>(item)) {
            kind = SchemeKind::Transformer;
            key = t->m_SectionKey;
        } else {
            // Something else that was selected, such as a label alone, goes without its element
            // and is not mentioned in the status line.
            continue;
        }
        if (QGraphicsItem *label = s->objectLabel(kind, key))
            gone.insert(label);
        // Nodes are reported separately below, and a section without a row leaves nothing in the
        // table to warn about.
        const int row = s->rowOfKey(key);
        if (kind == SchemeKind::Node || row < 0)
            continue;
        QString name = s->m_Rows[row].value(s->table().colName).trimmed();
        // A section with a blank name is reported by its key, so the message still tells which one
        // it was.
        if (name.isEmpty())
            name = key;
        (kind == SchemeKind::Section ? lines : transformers) << name;
    }
    // the elements drawn at the nodes deleted that stay
    QStringList nodes;
    int left = 0;
    for (QGraphicsItem *item : selected)
        if (auto *n = qgraphicsitem_cast<BusItem *>(item)) {
            nodes << n->m_NodeKey;
            // Links whose element is not drawn in this scene, or is being deleted too, do not
            // count. A node with three drawn links, one of them also selected, adds 2.
            for (const QString &key : qAsConst(n->m_Links))
                if (const SORTED_OBJECT_INF *o = s->branchOf(key))
                    if (o->item && o->item->scene() == s && !gone.contains(o->item))
                        ++left;
        }
    // The scene's records point at these items, so they are dropped before the items are deleted.
    s->forgetItems(gone);
    // The menu pointers are kept apart from those records and would otherwise point at deleted
    // items.
    if (gone.contains(s->m_pMenuNode))
        s->m_pMenuNode = nullptr;
    if (gone.contains(s->m_pMenuLine))
        s->m_pMenuLine = nullptr;
    for (QGraphicsItem *item : qAsConst(gone)) {
        // painted over where it stood: what the view kept of its last
        // painting may be from before a scroll
        s->update(item->sceneBoundingRect());
        s->removeItem(item);
        delete item;
    }
    QStringList said;
    if (!nodes.isEmpty())
        said << deletedNodesText(nodes, left);
    // The number of key parts tells the tables apart: more than four belongs to a 0.4 kV line,
    // fewer to a feeder.
    if (!lines.isEmpty() || !transformers.isEmpty())
        said << deletedText(lines, transformers,
                            m_Object.keys.size() > 4 ? "таблице участков линии 0,4 кВ"
                                                     : "таблице участков фидера");
    // Without this, the message of an earlier deletion would seem to describe this one.
    if (said.isEmpty())
        statusLine->clearMessage();
    else
        statusLine->showMessage(said.join(". "));
}

void SchemeEditorWindow::bringToFront()
{
    restack(true);
}

void SchemeEditorWindow::sendToBack()
{
    restack(false);
}

// Moves only the first selected item, past the items it collides with. Starting from 0, z steps
// 0.1 beyond each neighbour that is level with it or further out: with neighbours at 0 and 0.3,
// front gives 0.1, then 0.4; back gives -0.1 for the same two. With no neighbours the item gets 0.
void SchemeEditorWindow::restack(bool front)
{
    const QList<QGraphicsItem *> selected = m_pSchemeScene->selectedItems();
    if (selected.isEmpty())
        return;
    QGraphicsItem *first = selected.first();
    double z = 0;
    for (QGraphicsItem *item : first->collidingItems()) {
        if (front && item->zValue() >= z)
            z = item->zValue() + 0.1;
        else if (!front && item->zValue() <= z)
            z = item->zValue() - 0.1;
    }
    first->setZValue(z);
}

// Connected to clicked, which setChecked() does not emit, so ticking the box in setUp() does not
// run this.
void SchemeEditorWindow::slot_ParamShow()
{
    const bool on = ViewParam->isChecked();
    for (QGraphicsItem *item : m_pSchemeScene->items())
        if (item->type() == TextParam::Type)
            item->setVisible(on);
}

void SchemeEditorWindow::FindButtonTriggered()
{
    const QString text = FindLine->text();
    if (text.isEmpty())
        return;
    // Takes the first match in the scene's order, so pressing again finds the same element. The
    // text may stand anywhere in the name, and letter case counts. With no match nothing moves.
    for (const SORTED_OBJECT_INF *o : qAsConst(m_pSchemeScene->m_Objects)) {
        if (!o->name.contains(text) || !findsKind(o->kind) || !o->item)
            continue;
        if (o->kind == SchemeKind::Section) {
            auto *line = qgraphicsitem_cast<VLKL_Item *>(o->item);
            if (!line)
                continue;
            // A line's middle is measured along its path, so the view lands on the line even when
            // it bends. The path is in item coordinates and has to be mapped to the scene.
            m_pView->centerOn(line->mapToScene(line->path().pointAtPercent(0.5)));
        } else if (o->kind == SchemeKind::Transformer) {
            if (!qgraphicsitem_cast<Transf2 *>(o->item))
                continue;
            m_pView->centerOn(o->item->pos());
        } else {
            continue;
        }
        o->item->setSelected(true);
        return;
    }
}

// ---- zoom ------------------------------------------------------------------

void SchemeEditorWindow::sceneScaleChanged(QString scale)
{
    // "50%" is cut at the percent sign to "50" and gives 0.5.
    m_iScale = scale.left(scale.indexOf('%')).toDouble() / 100.0;
    slot_Scale_Matrix();
}

void SchemeEditorWindow::slot_Scale_Matrix()
{
    m_ScaleIndex = sceneScaleCombo->currentIndex();
    Scale_minus->setEnabled(m_ScaleIndex != 0);
    // 4 is the last of the five entries filled in by setUp(); slot_Scale_plus() stops at the same
    // number, so a new entry needs both changed.
    Scale_plus->setEnabled(m_ScaleIndex != 4);
    const QTransform old = m_pView->transform();
    // m_iScale is the whole scale, not a step. Without the reset, choosing 200% and then 50% would
    // multiply to 100%.
    m_pView->resetTransform();
    m_pView->translate(old.dx(), old.dy());
    m_pView->scale(m_iScale, m_iScale);
}

void SchemeEditorWindow::slot_Scale_plus()
{
    if (m_ScaleIndex >= 4)
        return;
    ++m_ScaleIndex;
    m_iScale *= 2;
    // Changing the entry runs sceneScaleChanged(), which takes the scale from the entry's text and
    // applies it. The doubling above matches because each entry is twice the one before.
    sceneScaleCombo->setCurrentIndex(m_ScaleIndex);
}

void SchemeEditorWindow::slot_Scale_minus()
{
    if (m_ScaleIndex <= 0)
        return;
    --m_ScaleIndex;
    m_iScale /= 2;
    sceneScaleCombo->setCurrentIndex(m_ScaleIndex);
}

// ---- background and navigation ---------------------------------------------

void SchemeEditorWindow::bkGroundButtonTriggered()
{
    auto *dialog = new QColorDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The background follows the colour while it is being picked, not only after OK. The dialog is
    // shown without waiting, so the editor's code goes on at once.
    connect(dialog, &QColorDialog::currentColorChanged, this,
            &SchemeEditorWindow::slot_colorBkgSelected);
    dialog->show();
}

void SchemeEditorWindow::slot_colorBkgSelected(QColor colorBkg)
{
    if (!colorBkg.isValid())
        return;
    m_pView->setBackgroundBrush(QBrush(colorBkg, Qt::SolidPattern));
    m_BkRgb = rgbText(colorBkg);
}

void SchemeEditorWindow::slot_NavigateButton()
{
    CNavigate *nav = openNavigation(m_pView);
    connect(nav, &CNavigate::clicked, this, &SchemeEditorWindow::slot_Navigate);
}

void SchemeEditorWindow::slot_Navigate(QPointF p)
{
    // the area of the picture pressed on (the scene may have grown since)
    const auto *nav = qobject_cast<const CNavigate *>(sender());
    // sender() is null when this is called directly rather than by a signal; the view's present
    // area is used then.
    centreFromNavigation(m_pView, nav ? nav->area() : navigationArea(m_pView), p);
}

// ---- layout, update, save --------------------------------------------------

void SchemeEditorWindow::slot_CreateSxem()
{
    // MsgBox returns false when the user agrees, here and in the other questions of this window.
    if (!MsgBox("Существующая схема будет заменена новой. Продолжить?", "Предупреждение"))
        m_pSchemeScene->LoadSxems(1);
}

void SchemeEditorWindow::slot_Update()
{
    if (MsgBox("Обновить существующую схему?", "Предупреждение"))
        return;
    // the drawing is kept as it stands: the view keeps showing it where it
    // did, though the rebuilt scene may be smaller than what was shown
    const QTransform shownBy = m_pView->viewportTransform();
    // Taken before LoadSxems(), which rebuilds the scene the view is looking at. The view
    // rectangle is then set before scrolling back, as it bounds how far the view can scroll.
    const QPointF corner = m_pView->mapToScene(QPoint(0, 0));
    m_pSchemeScene->LoadSxems(2);
    m_pSchemeScene->setViewRect(keptInView(m_pSchemeScene->viewRect(), m_pView, shownBy));
    scrollBackTo(m_pView, corner);
}

void SchemeEditorWindow::slot_SaveGraph()
{
    SaveGraphToXML();
}

namespace {
// The names of a reference book: kat_lin, or the kat_tr types that serve a
// network of unom kV as the calculation takes them (strictly within 0.8 ..
// 1.2 of unom; every type when unom is 0).
QSet<QString> bookNames(bool transformers, double unom)
{
    QSet<QString> names;
    const TableRows rows = transformers ? ReadShablonXML("kat_tr", {"name", "unom"}, "Trans")
                                        : ReadShablonXML("kat_lin", {"name"}, "Wire");
    for (const QStringList &r : rows) {
        const double u = sxNumber(r.value(1));
        // For unom 10 a type rated 10.5 is taken, while 8 and 12 fall out because the limits
        // themselves are excluded. Wires are read without a voltage and all pass.
        if (!transformers || unom <= 0 || (u > 0.8 * unom && u < 1.2 * unom))
            names.insert(r.value(0));
    }
    return names;
}
} // namespace

// Returns true when the save may go on: nothing is wrong with the brands this save would write, or
// the user agrees to save them anyway. Brands unchanged since loading are passed over, so an old
// unknown brand does not raise the question at every save.
bool SchemeEditorWindow::brandsAccepted()
{
    const SectionTable &t = m_pSchemeScene->table();
    const QStringList &attrs = t.shape.attrs;
    // Feeder sections and transformers share one table, told apart by tip_el, where "2" is a
    // transformer. Any other table is treated as lines with two brands, phase and neutral.
    const bool feeder = t.shape.base == "uch_fid";
    const int colKind = attrs.indexOf("tip_el");
    // the brands of a row: column, text without one, text around an unknown one
    struct Brand {
        int col;
        QString none, head, tail;
    };
    const QString band = " для " + QString::number(m_Object.unom) + " кВ";
    const QVector<Brand> lineBrands =
        feeder ? QVector<Brand>{{attrs.indexOf("kod_el"), "марка не задана", "марки ",
                                 " нет в справочнике проводов"}}
               : QVector<Brand>{{attrs.indexOf("kod_el"), "марка провода не задана",
                                 "марки провода ", " нет в справочнике"},
                                {attrs.indexOf("kod_el0"), "марка нулевого провода не задана",
                                 "марки нулевого провода ", " нет в справочнике"}};
    const QVector<Brand> typeBrands{{attrs.indexOf("kod_el"), "марка не задана", "марки ",
                                     " нет в справочнике трансформаторов" + band}};
    QSet<QString> wires, types;
    // Each book is read at most once, and only when a row needs it. Flags are used because an
    // empty book would look unread and be read again for each row.
    bool wiresRead = false, typesRead = false;
    QStringList problems;
    bool transformers = false, lines = false;
    const SchemeScene &scene = *m_pSchemeScene;
    for (int i = 0; i < scene.m_Rows.size(); ++i) {
        const QStringList &row = scene.m_Rows[i];
        const bool tr = feeder && row.value(colKind).trimmed() == "2";
        // the rows added here and the brands changed here: what this save writes
        const int from = scene.m_Origin.value(i, -1);
        // A row added here has origin -1 and so no loaded row to compare with: all its brands are
        // checked.
        const QStringList *loaded = from >= 0 && from < scene.m_LoadedRows.size()
                                        ? &scene.m_LoadedRows[from]
                                        : nullptr;
        if (tr && !typesRead) {
            types = bookNames(true, m_Object.unom);
            typesRead = true;
        } else if (!tr && !wiresRead) {
            wires = bookNames(false, 0);
            wiresRead = true;
        }
        const QString what = QString(tr ? "трансформатор «" : "участок «")
                             + row.value(t.colName) + "» " + row.value(t.colStart).trimmed()
                             + "-" + row.value(t.colEnd).trimmed() + ": ";
        QStringList reasons;
        for (const Brand &b : tr ? typeBrands : lineBrands) {
            const QString brand = row.value(b.col);
            if (loaded && loaded->value(b.col) == brand)
                continue;
            // A brand of blanks counts as not set, but the lookup uses the text exactly as stored,
            // so a different letter case or a stray blank makes it unknown.
            if (brand.trimmed().isEmpty())
                reasons << b.none;
            else if (!(tr ? types : wires).contains(brand))
                reasons << b.head + "«" + brand + "»" + b.tail;
        }
        if (!reasons.isEmpty()) {
            problems << what + reasons.join(", ");
            (tr ? transformers : lines) = true;
        }
    }
    if (problems.isEmpty())
        return true;
    // what the calculation makes of them: a transformer counts as one of
    // 1000 kVA and takes its share of the feeder's load; a line has no losses
    QString effect;
    if (lines)
        effect = transformers ? "Расчет потерь не учтет потери в участках без марки. "
                              : "Расчет потерь не учтет потери в них. ";
    if (transformers)
        effect += "Трансформатор без марки из справочника расчет примет мощностью 1000 кВА по "
                  "умолчанию: он возьмет долю нагрузки фидера как трансформатор этой мощности, "
                  "потери в нем не будут рассчитаны, а цифры фидера на всех страницах будут "
                  "оценкой. ";
    // Keeps the box a readable size: with 23 problems, 20 are listed and the last line says 3
    // more.
    const int shown = 20;
    QString list = QStringList(problems.mid(0, shown)).join('\n');
    if (problems.size() > shown)
        list += "\n… и еще " + QString::number(problems.size() - shown);
    return !MsgBox("Элементы схемы без марки из справочника (" + QString::number(problems.size())
                       + "):\n" + list
                       + "\n\n" + effect + "Сохранить, несмотря на это?",
                   "Сохранение");
}

// Returns true only when the scheme, with any changed rows, has been written. The binding uses
// this result as its save, so each early exit, including the user's refusal, must give false.
bool SchemeEditorWindow::SaveGraphToXML()
{
    // a scheme and rows of a deleted object would stay behind without it
    if (!objectInModel())
        return false;
    // rows that give the calculation no parameters are saved only when the
    // user says so
    if (m_pSchemeScene->m_Changed && !brandsAccepted())
        return false;
    m_BkRgb = rgbText(m_pView->backgroundBrush().color());
    SxemaFid record = m_pSchemeScene->currentRecord();
    record.m_Key = m_Object.keys;
    // The background colour travels as one extra part at the end of the key. It is added to the
    // record's copy, so m_Object.keys stays as it was.
    record.m_Key << m_BkRgb;
    // the scheme and the rows it draws are one commit: old or new together
    FileWrite scheme;
    if (!schemeFileWrite(record, &scheme)) {
        // the scheme file may not be written (damaged, unreadable): the rows
        // still are, as rows without an element are laid out again
        if (m_pSchemeScene->m_Changed)
            m_pSchemeScene->SaveModel();
        // False even if the rows were written just above: the drawing itself is still unsaved.
        return false;
    }
    bool ok = false;
    if (m_pSchemeScene->m_Changed) {
        ok = m_pSchemeScene->SaveModel({scheme});
    } else {
        // With no changed rows the scheme file is written by itself, and the row table is not
        // touched.
        ok = writeFileAtomic(scheme.path, scheme.data, scheme.bakPath);
        if (!ok)
            ShowError("Ошибка", writeFailureText(scheme.path));
    }
    if (!ok)
        return false;
    // Reached only after a successful write. Marking the scheme and background as saved earlier
    // would let the window close without asking after a failed save.
    m_pSchemeScene->schemeSaved(record);
    m_SavedBk = m_BkRgb;
    ShowInfo("Информация", "Данные сохранены");
    return true;
}

// Tries to take over the rows another window has written. When reloadRows() refuses, the edits
// made here are kept and the user is told what the next save will write.
void SchemeEditorWindow::rowsSavedElsewhere()
{
    if (!m_pSchemeScene->reloadRows())
        ShowWarning("Предупреждение",
                    "Участки этого объекта сохранены в другом окне. В редакторе схемы есть "
                    "несохраненные изменения участков: при сохранении будут записаны только они");
}
