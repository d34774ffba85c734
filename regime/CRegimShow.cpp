/*
 * Shows the calculated regime of one feeder as a coloured picture with value labels, in a window
 * of its own. createRegimeDisplay constructs the window, and the constructor lets the scene
 * calculate through ShowModel before it draws anything. Every later change of view, colouring
 * mode, label parameters or label visibility ends in ViewComboChanged, which empties the scene and
 * makes items, colours and labels anew. The colour rules and the Show...Info methods read the
 * scene's value arrays by the index that a drawn item carries. Zooming goes through the scale
 * combo box, and search and navigation only move the view.
 */
#include "CRegimShow.h"

#include "CNavigate.h"
#include "CparamShow.h"
#include "Globals.h"
#include "RegimItems.h"
#include "RegimRules.h"
#include "RegimScene.h"
#include "SchemeMenus.h"
#include "SchemeRows.h"
#include "UiSeam.h"
#include "ValueLabels.h"
#include "WindowFit.h"

#include <QColorDialog>
#include <QTransform>

#include <algorithm>

namespace {
// Reads past the end, or with the index -1 of an item that has no row, give 0. The scene's arrays
// may therefore differ in length without each caller having to test every one of them.
double at(const QVector<double> &v, int i)
{
    return i >= 0 && i < v.size() ? v[i] : 0.0;
}
int at(const QVector<int> &v, int i)
{
    return i >= 0 && i < v.size() ? v[i] : 0;
}
}  // namespace

// The widget passed in is not used as a parent: the window is top-level, so Qt does not destroy it
// together with that widget, and whoever receives it must delete it.
CRegimShow::CRegimShow(QWidget *) : QWidget(nullptr)
{
    std::copy(regim::kUClassBounds, regim::kUClassBounds + 10, m_UClassBounds);
    for (int r = 0; r < 4; ++r)
        std::copy(regim::kULimits[r], regim::kULimits[r] + 10, m_ULimits[r]);
    ui.setupUi(this);
    // placed where the whole window fits, not where the window manager puts it
    move(2, 10);
    fitWindowToScreen(this);
    // With an empty pNameRas the index is -1, for which value() gives an empty name where
    // operator[] would be out of range.
    m_Binding.setObject({NPES, NRES, NZP, NFID}, pNameRas.value(pNameRas.size() - 1));
    m_Binding.closesWithMainWindow = false;  // it may outlive the main window

    m_pScene = new RegimScene(this);
    ui.m_pView->setScene(m_pScene);
    createActions();
    createToolbars();
    // the feeder and its supply centre (district, centre, feeder as the
    // feeder window names them)
    if (pNameRas.size() > 2 && !pNameRas[2].trimmed().isEmpty())
        setWindowTitle(pNameRas[2].trimmed() + " — " + pNameRas[1].trimmed());
    else if (pNameRas.size() > 1)
        setWindowTitle(pNameRas[1]);

    // Made without a parent so that it is a separate popup; for that reason the destructor has to
    // delete it. It is created before ShowModel, so the pointer is also valid when the constructor
    // returns early.
    m_pParamShow = new CparamShow();
    m_pParamShow->setWindowFlags(Qt::Popup | Qt::WindowTitleHint | Qt::CustomizeWindowHint
                                 | Qt::WindowCloseButtonHint);
    m_pParamShow->hide();
    connect(m_pParamShow, &CparamShow::signalCheckParamButton, this, &CRegimShow::slot_ParamView);

    // A non-zero result leaves m_Built false. A constructor has no result to return and close()
    // does not end the object's life here, so createRegimeDisplay asks isBuilt() and deletes the
    // window.
    if (m_pScene->ShowModel() != 0) {
        // a missing scheme has had its own message; the regime itself was fine
        if (!m_pScene->m_SchemeMissing)
            ShowWarning("Предупреждение",
                        "Ошибка расчета режима сети. Проверьте информацию о фидере");
        close();
        return;
    }
    // Must be set before the ViewComboChanged call below, which returns at once while it is false
    // and would leave the scene undrawn.
    m_Built = true;
    m_ViewMode = 0;
    // Index 2 is "100%", the entry createToolbars selected in the combo box; the two have to agree
    // from the start, because the plus and minus buttons step from this index.
    m_ScaleIndex = 2;
    ui.m_pView->setBackgroundBrush(QBrush(m_pScene->m_BkColor, Qt::SolidPattern));
    ui.NavigateButton->setEnabled(m_pScene->m_SceneWidth >= 1550);
    ViewComboChanged(0);
}

CRegimShow::~CRegimShow()
{
    delete m_pParamShow;
}

void CRegimShow::createActions()
{
    connect(ui.Scale_minus, &QToolButton::clicked, this, &CRegimShow::slot_Scale_minus);
    connect(ui.Scale_plus, &QToolButton::clicked, this, &CRegimShow::slot_Scale_plus);
    connect(ui.UrLogButton, &QToolButton::clicked, this, &CRegimShow::slot_showUR);
    connect(ui.m_pFindButton, &QToolButton::clicked, this, &CRegimShow::FindButtonClicked);
    connect(ui.m_pViewButton, &QToolButton::clicked, this, &CRegimShow::ViewButtonTriggered);
    connect(ui.NavigateButton, &QToolButton::clicked, this, &CRegimShow::slot_NavigateButton);
    connect(ui.bkGroundButton, &QToolButton::clicked, this, &CRegimShow::bkGroundButtonTriggered);
}

void CRegimShow::createToolbars()
{
    ui.m_pVidCombo->addItems({tr("Максимальный режим"), tr("Средний режим"), tr("Потери энергии"),
                              tr("Схемные параметры")});
    ui.m_pVidVLKLCombo->addItems({tr("Загрузка ветвей, %"), tr("Падение напряжения, %"),
                                  tr("Потери активной мощности, %")});
    ui.sceneScaleCombo->addItems({"25%", "50%", "100%", "200%", "400%"});
    // The starting entries are chosen before the signals are connected, so filling the boxes
    // starts no redraw and no rescaling while the scene has no model yet.
    ui.m_pVidCombo->setCurrentIndex(0);
    ui.m_pVidVLKLCombo->setCurrentIndex(0);
    ui.sceneScaleCombo->setCurrentIndex(2);
    connect(ui.m_pVidCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CRegimShow::ViewComboChanged);
    connect(ui.m_pVidVLKLCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CRegimShow::LineViewComboChanged);
    // The entry's text is passed on, not its index, because sceneScaleChanged takes the factor
    // from the number before the percent sign.
    connect(ui.sceneScaleCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { sceneScaleChanged(ui.sceneScaleCombo->itemText(index)); });
}

// ---- colour rules ----------------------------------------------------------

QColor CRegimShow::LimitU(int node) const
{
    // White stands for a bar without a calculated voltage: no node index (negative), or one beyond
    // the voltages.
    if (node < 0 || node >= m_pScene->m_ShowU.size())
        return regim::white();
    return regim::nodeColor(at(m_pScene->m_NodeUnom, node), m_pScene->m_ShowU[node]);
}

QColor CRegimShow::LineKz(int section) const
{
    // Only the load array decides whether the section has a result. The other values go through
    // at(), so one that is missing counts as 0 in the colour rule and does not turn the line
    // white.
    if (section < 0 || section >= m_pScene->m_ShowKz.size())
        return regim::white();
    const RegimScene &s = *m_pScene;
    return regim::lineColor(m_LineMode, at(s.m_Podkt, section), s.m_ShowKz[section],
                            at(s.m_ShowdU, section), at(s.m_ShowdP, section));
}

QColor CRegimShow::TrKz(int section) const
{
    if (section < 0 || section >= m_pScene->m_ShowKz.size())
        return regim::white();
    const RegimScene &s = *m_pScene;
    return regim::trColor(m_LineMode, s.m_ShowKz[section], at(s.m_ShowdU, section),
                          at(s.m_ShowdP, section), at(s.m_Rating, section));
}

// ---- redraw ----------------------------------------------------------------

void CRegimShow::ViewComboChanged(int view)
{
    if (!m_Built)
        return;
    m_ViewMode = view;
    // Clearing deletes the items, earlier labels included, so no item pointer from before this
    // line may be used after it. AddGraph_ and ChangeVal(view) must both run before the loop
    // below, which takes its items from the first and its colours and label texts from the scene's
    // arrays.
    m_pScene->clear();
    m_pScene->AddGraph_();
    m_pScene->ChangeVal(view);
    const RegimScene &s = *m_pScene;
    // This list is a copy taken before any label exists. The labels added to the scene during the
    // loop are therefore not visited by it.
    const QList<QGraphicsItem *> items = m_pScene->items(Qt::AscendingOrder);
    // the value labels made (of transformers, of nodes, of line sections)
    // and the items they name
    QVector<TextMS *> made[3];
    // Runs parallel to made: owners[k][i] is the item that made[k][i] names. Both are joined in
    // the same order of kinds at the end, so a label must be appended together with its item.
    QVector<QGraphicsItem *> owners[3];
    QVector<QGraphicsItem *> drawn;   // the bars, transformers and lines the labels are placed among
    // The lambda keep captures this by reference and casts it by kind alone. It must point to the
    // current item before keep is called, and the kind must fit the item's type: 0 for Transf2s, 1
    // for BussItem, 2 for VLKLs_Item.
    QGraphicsItem *item = nullptr;
    auto keep = [&](int kind, TextMS *label) {
        if (!label)
            return;
        // a label without a stored place (a scheme saved by the layout
        // alone) stands by its item, as the editors draw it, not at the
        // origin
        const QPointF stored = kind == 0 ? QPointF(static_cast<Transf2s *>(item)->m_LabelX,
                                                   static_cast<Transf2s *>(item)->m_LabelY)
                               : kind == 1 ? QPointF(static_cast<BussItem *>(item)->m_LabelX,
                                                     static_cast<BussItem *>(item)->m_LabelY)
                                           : QPointF(static_cast<VLKLs_Item *>(item)->m_LabelX,
                                                     static_cast<VLKLs_Item *>(item)->m_LabelY);
        // a line's points in the scene
        QVector<QPointF> pts;
        if (kind == 2) {
            const QPainterPath path = static_cast<VLKLs_Item *>(item)->path();
            for (int i = 0; i < path.elementCount(); ++i)
                pts << item->mapToScene(QPointF(path.elementAt(i).x, path.elementAt(i).y));
        }
        // isNull() holds only when both coordinates are 0, so a label stored at (0, 35) keeps its
        // place, while one stored at exactly (0, 0) counts as having none.
        if (stored.isNull()) {
            const QRectF r = item->sceneBoundingRect();
            if (kind == 0) {
                // Just under the item and a little to its left: a rectangle with left edge 100 and
                // bottom edge 60 puts the label at (80, 61).
                label->setPos(r.left() - 20, r.bottom() + 1);
            } else if (kind == 1) {
                label->setPos(item->pos() - QPointF(20, 20));
            } else {
                // An empty path gives the point (0, 0) here instead of an access out of range;
                // lineLabelAnchor can then replace it through the pointer.
                QPointF anchor = pts.value(0);
                lineLabelAnchor(pts, &anchor);
                // The label's present position is added so that the lift ShowLineInfo put into it
                // is not lost. With an anchor of (200, 100) and a label at (0, -12) the result is
                // (165, 73).
                label->setPos(label->pos() + anchor + QPointF(-35, -15));
            }
        }
        // a line section's rectangle says little of where it runs: its
        // runs, for the lead of a label left far from it
        if (kind == 2) {
            QVector<QLineF> runs;
            // Four points give three runs; a path of one point or none gives an empty list, as i +
            // 1 never falls below the size.
            for (int i = 0; i + 1 < pts.size(); ++i)
                runs << QLineF(pts[i], pts[i + 1]);
            label->setOwnerRuns(runs);
        }
        made[kind].append(label);
        owners[kind].append(item);
    };
    for (QGraphicsItem *each : items) {
        item = each;
        // The type decides the static_cast in each branch, and items of other types are left as
        // AddGraph_ made them. Views 0 to 2 show calculated results and colour by them; view 3
        // shows the scheme's own parameters and keeps the drawn colours except for marked items.
        switch (item->type()) {
        case BussItem::Type: {
            auto *b = static_cast<BussItem *>(item);
            drawn.append(b);
            // ShowBusInfo receives only the node index and takes the label's place from these two
            // members, so they have to be set before it is called for this bar.
            m_BusLabelX = b->m_LabelX;
            m_BusLabelY = b->m_LabelY;
            if (view <= 2) {
                b->m_Color = LimitU(b->m_Index);
                b->setBrush(QBrush(b->m_Color, Qt::SolidPattern));
                if (b->m_HideLabel == 0)
                    keep(1, ShowBusInfo(b->m_Index));
            } else if (b->m_Index >= 0 && b->m_HideLabel == 0) {
                keep(1, ShowBusInfo(b->m_Index));
            }
            b->update();
            break;
        }
        case VLKLs_Item::Type: {
            auto *l = static_cast<VLKLs_Item *>(item);
            drawn.append(l);
            if (view <= 2) {
                // A line without a section (negative index) comes out white here, and its m_State
                // stays as it was drawn.
                l->m_Color = LineKz(l->m_Index);
                if (l->m_Index >= 0)
                    l->m_State = at(s.m_Podkt, l->m_Index);
            } else if (l->m_Index < 0) {
                l->m_PenWidth = 0.5;
            } else {
                // The width follows the rating: 150 gives a pen of 3. Lines without a section have
                // no rating to read and get the fixed width above.
                l->m_PenWidth = 0.02 * at(s.m_Rating, l->m_Index);
                if (at(s.m_Mark, l->m_Index) == 1)
                    l->m_Color = regim::yellow();
                // Tested after m_Mark on purpose of order: a section with both flags ends up pink,
                // not yellow. With neither flag it keeps the colour it was drawn in.
                if (at(s.m_Kbal, l->m_Index) == 1)
                    l->m_Color = regim::pink();
            }
            if (l->m_HideLabel == 0)
                keep(2, ShowLineInfo(l->m_Index));
            l->update();
            break;
        }
        case Transf2s::Type: {
            auto *t = static_cast<Transf2s *>(item);
            drawn.append(t);
            if (view <= 2) {
                t->m_ColorLV = TrKz(t->m_Index);
                t->m_ColorHV = t->m_ColorLV;
                if (t->m_HideLabel == 0)
                    keep(0, ShowTRInfo(t->m_Index));
            } else if (t->m_HideLabel == 0) {
                if (t->m_Kbal == 1)
                    t->m_ColorHV = t->m_ColorLV = regim::pink();
                keep(0, ShowTRInfo(t->m_Index));
            }
            t->update(QRectF(0, 0, t->m_Width, t->m_Height));
            break;
        }
        default:
            break;
        }
    }
    // no value label over another, nor over a bar or a transformer: the
    // transformers' keep their places first, then the nodes', then the line
    // sections'
    keepLabelsApart(made[0] + made[1] + made[2], owners[0] + owners[1] + owners[2], drawn);
    // the value labels stay within the scroll range and the navigation picture
    m_pScene->coverItems();
    m_pScene->update(m_pScene->sceneRect());
}

// Returns nullptr when node labels are switched off (negative state) or the node has no label
// text; keep() ignores such a result. Otherwise the label already belongs to the scene, which
// deletes it at the next clear(), so the caller must not.
TextMS *CRegimShow::ShowBusInfo(int node)
{
    if (node < 0 || m_BusLabelState < 0 || node >= m_pScene->m_NodeLabels.size())
        return nullptr;
    auto *label = new TextMS;
    label->m_TextLines << regim::busLabelText(m_ViewMode, m_pScene->m_NodeLabels[node],
                                              at(m_pScene->m_ShowU, node));
    label->m_TextColor = regim::cyan();
    label->setPos(m_BusLabelX, m_BusLabelY);
    label->updateMetrics();  // its size known before it is drawn
    m_pScene->addItem(label);
    return label;
}

namespace {
// Collects one section's results for the label text; a quantity whose array is too short arrives
// as 0.
regim::SectionValues valuesOf(const RegimScene &s, int i)
{
    regim::SectionValues v;
    v.P = at(s.m_ShowP, i);
    v.Q = at(s.m_ShowQ, i);
    v.I = at(s.m_ShowI, i);
    v.Kz = at(s.m_ShowKz, i);
    v.dP = at(s.m_ShowdP, i);
    v.dQ = at(s.m_ShowdQ, i);
    v.dPxx = at(s.m_ShowdPxx, i);
    v.dQxx = at(s.m_ShowdQxx, i);
    v.dU = at(s.m_ShowdU, i);
    return v;
}
}  // namespace

TextMS *CRegimShow::ShowLineInfo(int section)
{
    const RegimScene &s = *m_pScene;
    // A negative m_LineLabelState switches off the labels of line sections and of transformers
    // alike, as ShowTRInfo tests the same member.
    if (section < 0 || m_LineLabelState < 0 || section >= s.m_SectionLabels.size())
        return nullptr;
    auto *label = new TextMS;
    // Filled only by the result views, whose text may need the label shifted vertically; in the
    // scheme view it stays 0 and the stored height is used unchanged. A stored y of 140 with a
    // lift of -10 gives 130.
    int lift = 0;
    if (m_ViewMode <= 2)
        label->m_TextLines =
            regim::sectionLabelLines(false, m_ViewMode, m_ShowParams, valuesOf(s, section), &lift);
    else
        label->m_TextLines = regim::schemeLabelLines(false, s.m_SectionLabels[section],
                                                     s.m_SchemeText.value(section));
    label->m_TextColor = regim::orange();
    label->setPos(at(s.m_SectionLabelX, section), at(s.m_SectionLabelY, section) + lift);
    if (at(s.m_SectionLabelTurn, section) > 0)
        label->setRotation(90);
    // the section it names ("L" and its key)
    label->setData(0, "L" + s.m_Keys.value(section));
    label->updateMetrics();  // its size known before it is drawn
    m_pScene->addItem(label);
    return label;
}

// Works as ShowLineInfo does, but takes no lift and never turns the label, so a transformer's
// label stands exactly at its stored place until ViewComboChanged moves it.
TextMS *CRegimShow::ShowTRInfo(int section)
{
    const RegimScene &s = *m_pScene;
    if (section < 0 || m_LineLabelState < 0 || section >= s.m_SectionLabels.size())
        return nullptr;
    auto *label = new TextMS;
    if (m_ViewMode <= 2)
        label->m_TextLines =
            regim::sectionLabelLines(true, m_ViewMode, m_ShowParams, valuesOf(s, section));
    else
        label->m_TextLines = regim::schemeLabelLines(true, s.m_SectionLabels[section],
                                                     s.m_SchemeText.value(section));
    label->m_TextColor = regim::lightGreen();
    label->setPos(at(s.m_SectionLabelX, section), at(s.m_SectionLabelY, section));
    // the section it names ("T" and its key), for whoever looks for it
    label->setData(0, "T" + s.m_Keys.value(section));
    label->updateMetrics();  // its size known before it is drawn
    m_pScene->addItem(label);
    return label;
}

// ---- controls --------------------------------------------------------------

void CRegimShow::LineViewComboChanged(int mode)
{
    // The mode is read by LineKz and TrKz, which run only during a redraw, so the current view has
    // to be drawn again for it to show.
    m_LineMode = mode;
    ViewComboChanged(m_ViewMode);
}

void CRegimShow::sceneScaleChanged(QString text)
{
    // "50%" gives 0.5 and "400%" gives 4.
    m_iScale = text.left(text.indexOf('%')).toDouble() / 100.0;
    slot_Scale_Matrix();
}

void CRegimShow::slot_Scale_minus()
{
    if (m_ScaleIndex <= 0)
        return;
    --m_ScaleIndex;
    m_iScale /= 2;
    // Moving the combo box is what applies the new scale: its signal runs sceneScaleChanged, which
    // reads the factor from the entry's text again and calls slot_Scale_Matrix. Halving agrees
    // with this only because neighbouring entries differ by a factor of two.
    ui.sceneScaleCombo->setCurrentIndex(m_ScaleIndex);
}

void CRegimShow::slot_Scale_plus()
{
    // 4 is the index of the last entry, "400%". It is written here and in slot_Scale_Matrix, so
    // both must change when createToolbars gets more or fewer entries.
    if (m_ScaleIndex >= 4)
        return;
    ++m_ScaleIndex;
    m_iScale *= 2;
    ui.sceneScaleCombo->setCurrentIndex(m_ScaleIndex);
}

void CRegimShow::slot_Scale_Matrix()
{
    // The index is read back from the combo box, so it is right whether the user chose an entry
    // there or pressed a button.
    m_ScaleIndex = ui.sceneScaleCombo->currentIndex();
    ui.Scale_minus->setEnabled(m_ScaleIndex != 0);
    ui.Scale_plus->setEnabled(m_ScaleIndex != 4);
    // At 25% and 50% the labels are left out. The test for a state not yet negative matters on a
    // second step down: going from 50% to 25% must not overwrite the saved state with -1. It also
    // spares a redraw when nothing changes.
    if (m_ScaleIndex <= 1 && m_LineLabelState >= 0) {
        m_SavedLineLabelState = m_LineLabelState;
        m_LabelsHiddenByZoom = 1;
        m_LineLabelState = -1;
        m_BusLabelState = -1;
        ViewComboChanged(m_ViewMode);
    } else if (m_ScaleIndex >= 2 && m_LabelsHiddenByZoom == 1) {
        m_LabelsHiddenByZoom = 0;
        m_LineLabelState = m_SavedLineLabelState;
        ViewComboChanged(m_ViewMode);
    }
    // m_iScale is an absolute factor, so the old transform is dropped first; otherwise going from
    // 200% to 400% would multiply to 800%. The old offset is put back before scaling, since a
    // translation made after it would itself be scaled.
    const QTransform old = ui.m_pView->transform();
    ui.m_pView->resetTransform();
    ui.m_pView->translate(old.dx(), old.dy());
    ui.m_pView->scale(m_iScale, m_iScale);
}

void CRegimShow::ViewButtonTriggered()
{
    // show() does not wait for an answer: the chosen parameters arrive later in slot_ParamView
    // through signalCheckParamButton.
    m_pParamShow->move(500, 200);
    m_pParamShow->show();
}

void CRegimShow::slot_ParamView(QStringList param)
{
    m_BusLabelState = 0;
    // The list affects only the line and transformer labels of views 0 to 2; the scheme view
    // builds its texts without it.
    m_ShowParams = param;
    m_pParamShow->hide();
    ViewComboChanged(m_ViewMode);
}

void CRegimShow::FindButtonClicked()
{
    const QString text = ui.FindLine->text();
    if (text.isEmpty() || !m_Built)
        return;
    const RegimScene &s = *m_pScene;
    // The three lists are parallel, and the loop stops at the end of the shortest. The first
    // usable match wins, and the comparison is a case-sensitive search for a part of the name.
    for (int i = 0; i < s.m_FindNames.size() && i < s.m_FindItems.size()
                    && i < s.m_FindKinds.size();
         ++i) {
        if (!s.m_FindNames[i].contains(text))
            continue;
        QGraphicsItem *item = s.m_FindItems[i];
        if (!item)
            continue;
        // The kind recorded for the name and the actual type must both fit before the cast. A
        // match that fits neither branch is passed over and the search goes on to the next name.
        if (s.m_FindKinds[i] == 4 && item->type() == VLKLs_Item::Type) {
            const QPainterPath path = static_cast<VLKLs_Item *>(item)->path();
            ui.m_pView->centerOn(path.pointAtPercent(0.5));
        } else if (s.m_FindKinds[i] == 2 && item->type() == Transf2s::Type) {
            ui.m_pView->centerOn(item->pos());
        } else {
            continue;
        }
        item->setSelected(true);
        return;
    }
}

void CRegimShow::slot_NavigateButton()
{
    if (!m_Built)
        return;
    CNavigate *nav = openNavigation(ui.m_pView);
    connect(nav, &CNavigate::clicked, this, &CRegimShow::slot_Navigate);
}

void CRegimShow::slot_Navigate(QPointF pos)
{
    // the area of the picture pressed on
    const auto *nav = qobject_cast<const CNavigate *>(sender());
    // sender() is null when the slot is called directly and not by a signal; the cast then gives
    // nullptr, and the area is worked out from the view instead.
    centreFromNavigation(ui.m_pView, nav ? nav->area() : navigationArea(ui.m_pView), pos);
}

void CRegimShow::bkGroundButtonTriggered()
{
    auto *dialog = new QColorDialog();
    // currentColorChanged comes while the user is still choosing, so each colour tried shows in
    // the window at once.
    connect(dialog, &QColorDialog::currentColorChanged, this, &CRegimShow::slot_colorBkgSelected);
    dialog->show();
}

void CRegimShow::slot_colorBkgSelected(QColor color)
{
    // The brush is set on the view, not on the scene, so it outlasts the clearing and rebuilding
    // of the scene in ViewComboChanged.
    if (color.isValid())
        ui.m_pView->setBackgroundBrush(QBrush(color, Qt::SolidPattern));
}

void CRegimShow::slot_showUR()
{
    OpenViewer("Ошибки при расчете потерь.log", "");
}

// Returns the finished window, which then belongs to the caller, or nullptr when the regime could
// not be shown. In that case the user has already had a message, so the caller needs none of its
// own.
QWidget *createRegimeDisplay(QWidget *owner)
{
    // the feeder's rows are found in the whole section table, which takes
    // a while on a large model: the waiting window keeps moving meanwhile
    WaitScope wait(QString::fromUtf8("Схема фидера"));
    // Announced before the window is constructed, because the calculation runs inside the
    // constructor.
    wait.step(QString::fromUtf8("Расчет режима сети"));
    auto *w = new CRegimShow(owner);
    if (!w->isBuilt()) {
        delete w;
        return nullptr;
    }
    // the index of the picture's items made while the waiting window is up:
    // the first paint of a large feeder's picture would make it
    w->m_pScene->items(QPointF());
    return w;
}
