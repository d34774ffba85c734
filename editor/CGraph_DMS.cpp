/*
 * Sets up the scheme editor window for one feeder and carries out its menu and toolbar commands.
 * Both constructors end in build(), which creates the scene and the two menus, connects them and
 * hands them to the base window. Menu slots then act through the scene, which holds the key of the
 * object the menu was opened on, while rotation works on the scene's selection.
 */
#include "CGraph_DMS.h"

#include "BusItem.h"
#include "SchemeMenus.h"
#include "Transf2.h"
#include "UiSeam.h"


// The feeder is read once, here; a later change of the current feeder does not affect this window.
CGraph_DMS::CGraph_DMS(QWidget *)
    : CGraph_DMS(SchemeObject::currentFeeder())
{
}

CGraph_DMS::CGraph_DMS(const SchemeObject &feeder)
    : SchemeEditorWindow(feeder)
{
    build();
}

void CGraph_DMS::build()
{
    m_pScene = new DiagramScene(m_Object, this);
    connect(RotateButton, &QToolButton::clicked, this, &CGraph_DMS::slot_RotateF);
    m_pNodeMenu = new CmenuNode;
    m_pBranchMenu = new CmenuBranch;
    connect(m_pNodeMenu, &CmenuNode::signalNodeMenu, this, &CGraph_DMS::slot_NodeExec);
    connect(m_pBranchMenu, &CmenuBranch::signalBranchMenu, this, &CGraph_DMS::slot_BranchExec);
    setUp(m_pScene, m_pNodeMenu, m_pBranchMenu);
}

void CGraph_DMS::slot_NodeExec(int code)
{
    m_pNodeMenu->hide();
    // AddTP runs only for code 1, and its false result brings up the status message; other codes
    // just hide the menu.
    if (code == 0)
        m_pScene->AddLine();
    else if (code == 1 && !m_pScene->AddTP())
        statusLine->showMessage("У шины узла " + m_pScene->m_MenuNodeKey
                                + " нет свободного места: новый трансформатор поставлен рядом с "
                                  "узлом. Перенесите его на место");
}

void CGraph_DMS::slot_TransMenu(QPointF p, QString key, QGraphicsItem *item)
{
    // Ignores a signal without an item or from an item that is not in this window's scene.
    if (!item || item->scene() != m_pScene)
        return;
    // Stored before ParamUCH runs, since the key is not among its arguments.
    m_pScene->m_MenuKey = key;
    m_MenuScreenPos = p;
    if (item->type() == Transf2::Type)
        m_pScene->ParamUCH(SchemeKind::Transformer, menuScreenPoint(p) + QPoint(20, -20));
}

void CGraph_DMS::slot_RotateF()
{
    const QList<QGraphicsItem *> selected = m_pScene->selectedItems();
    if (selected.isEmpty())
        return;
    // Asked only for several objects; a true result from MsgBox leaves them all unturned.
    if (selected.size() > 1
        && MsgBox("Вы хотите повернуть несколько объектов?", "Подтверждение действия"))
        return;
    for (QGraphicsItem *item : selected) {
        if (auto *tr = qgraphicsitem_cast<Transf2 *>(item)) {
            tr->m_Rotation += 90;
            // m_Rotation keeps growing by 90, and only the angle applied is reduced: 270 + 90 is
            // shown as 0.
            tr->setRotation(tr->m_Rotation % 360);
        } else if (auto *node = qgraphicsitem_cast<BusItem *>(item)) {
            // A bar is turned by swapping its sides, not by an item rotation: 10 x 3 becomes 3 x
            // 10, and its end handle's place moves from the right to the bottom.
            std::swap(node->m_Width, node->m_Height);
            node->setRect(0, 0, node->m_Width, node->m_Height);
            node->update();
        }
    }
    // a turned bar or transformer may reach beyond the drawing
    m_pScene->growViewRect(m_pScene->editedExtent());
}

bool CGraph_DMS::schemeFileWrite(const SxemaFid &record, FileWrite *out)
{
    return sxemaFileWrite(record, out);
}

bool CGraph_DMS::findsKind(int kind) const
{
    return kind == SchemeKind::Section || kind == SchemeKind::Transformer;
}

QWidget *createFeederSchemeEditor(QWidget *)
{
    return schemeEditorFor<CGraph_DMS>(SchemeObject::currentFeeder());
}
