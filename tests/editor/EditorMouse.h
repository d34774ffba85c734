#pragma once
// Mouse events into a scheme editor's view as the window system sends them,
// the pop-up a right click opened, and a point of a line to aim at with
// nothing else drawn beside it. Shared by the editor tests that work the
// real windows.
#include "ParamDialogs.h"
#include "SchemeMenus.h"
#include "SchemeScene.h"
#include "VLKL_Item.h"

#include <QApplication>
#include <QGraphicsView>
#include <QLineF>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPolygonF>

namespace em {

// Mouse events into an editor's view as the window system sends them.
struct Mouse {
    QGraphicsView *view;
    void send(QEvent::Type t, const QPoint &p, Qt::MouseButton b, Qt::MouseButtons held)
    {
        QMouseEvent ev(t, p, view->viewport()->mapToGlobal(p), b, held, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &ev);
    }
    void drag(const QPoint &from, const QPoint &to, int steps = 4)
    {
        send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i)
            send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    void doubleClick(const QPoint &p)
    {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    void rightClick(const QPoint &p)
    {
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
        send(QEvent::MouseButtonRelease, p, Qt::RightButton, Qt::NoButton);
        QApplication::processEvents();
    }
};

// What a right click opened: the node menu, the line menu, a parameter
// dialog, or nothing; and for which item of the scene.
struct Answer {
    enum Kind { None, NodeMenu, LineMenu, Dialog, Other } kind = None;
    QGraphicsItem *item = nullptr;
};

// Closes every pop-up; what was open first, with the scene's record of the
// item it was opened for.
inline Answer closePopups(SchemeScene *s)
{
    Answer a;
    while (QWidget *p = QApplication::activePopupWidget()) {
        if (a.kind == Answer::None) {
            if (qobject_cast<CmenuNode *>(p) || qobject_cast<CmenuNode04 *>(p)) {
                a.kind = Answer::NodeMenu;
                a.item = s->m_pMenuNode;
            } else if (qobject_cast<CmenuBranch *>(p) || qobject_cast<CmenuBranch04 *>(p)) {
                a.kind = Answer::LineMenu;
                a.item = s->m_pMenuLine;
            } else if (qobject_cast<ParamDialog *>(p)) {
                a.kind = Answer::Dialog;
                a.item = nullptr;
                for (const SORTED_OBJECT_INF *o : s->m_Objects)
                    if (o->kind != SchemeKind::Node && o->key == s->m_MenuKey)
                        a.item = o->item;
            } else {
                a.kind = Answer::Other;
            }
        }
        p->hide();
        QApplication::processEvents();
    }
    s->m_pMenuNode = s->m_pMenuLine = nullptr;
    s->m_MenuKey.clear();
    return a;
}

// A point of a line's runs, its normal, and for each side (+1, -1) whether
// nothing else is drawn on that side within reach (scene units); false when
// no point has a free side.
struct Aim {
    QPointF at, normal;
    bool free[2] = {false, false};
};
inline bool aimAt(QGraphicsScene *s, const VLKL_Item *line, double reach, Aim *aim)
{
    const QVector<QPointF> pts = line->points();
    for (double t : {0.5, 0.35, 0.65, 0.2, 0.8}) {
        for (int i = 0; i + 1 < pts.size(); ++i) {
            const QLineF run(line->mapToScene(pts[i]), line->mapToScene(pts[i + 1]));
            if (run.length() < 2 * reach)
                continue;
            const QPointF p = run.pointAt(t);
            const QPointF along = QPointF(run.dx(), run.dy()) / run.length();
            const QPointF normal(-along.y(), along.x());
            Aim a{p, normal};
            for (int side = 0; side < 2; ++side) {
                const QPointF out = normal * (side ? -reach : reach);
                QPainterPath area;
                area.addPolygon(QPolygonF({p - along * reach, p + along * reach, p + along * reach + out,
                                           p - along * reach + out}));
                a.free[side] = true;
                for (QGraphicsItem *o : s->items(area, Qt::IntersectsItemShape))
                    if (o != line && o->parentItem() != line && o->isVisible())
                        a.free[side] = false;
            }
            if (a.free[0] || a.free[1]) {
                *aim = a;
                return true;
            }
        }
    }
    return false;
}

// The offscreen platform says at every pop-up that it grabs nothing: those
// lines are left out of a test's output (installed once).
inline void quietPopups()
{
    static QtMessageHandler previous = nullptr;
    if (previous)
        return;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (!text.startsWith("This plugin does not support"))
            previous(type, context, text);
    });
}

} // namespace em
