/*
 * Shows a view over an empty 400 by 300 scene and turns press, drag and the like into mouse
 * events. A test adds items to scene, converts points with px() and sends events there; the
 * handlers have run when a call returns.
 */
#pragma once
// Offscreen scene and view for the editor item tests: the scene keeps an
// object list, the view maps scene points to viewport pixels and mouse
// events are sent to the viewport as the window system would.
#include "SchemeObjects.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QTest>

class ObjScene : public QGraphicsScene, public SchemeObjects
{
public:
    // Without a fixed rectangle the scene would grow with its items and shift the view's mapping.
    ObjScene() { setSceneRect(0, 0, 400, 300); }
};

class SceneView
{
public:
    explicit SceneView(double zoom = 1.0)
    {
        view.setScene(&scene);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With no frame or scroll bars, scene point (0, 0) falls on pixel (0, 0); at zoom 2, (10,
        // 20) falls on (20, 40).
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(int(400 * zoom), int(300 * zoom));
        view.scale(zoom, zoom);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("view not exposed");
    }

    // Rounds to whole pixels: at zoom 2, x = 10.3 gives pixel 21, which at() maps to 10.5.
    QPoint px(const QPointF &scenePoint) const { return view.mapFromScene(scenePoint); }
    QPointF at(const QPoint &p) const { return view.mapToScene(p); }

    void send(QEvent::Type type, const QPoint &p, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent ev(type, p, view.viewport()->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &ev);
    }
    void hover(const QPoint &p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void press(const QPoint &p, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonPress, p, b, b); }
    void drag(const QPoint &p, Qt::MouseButtons held = Qt::LeftButton) { send(QEvent::MouseMove, p, Qt::NoButton, held); }
    void release(const QPoint &p, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonRelease, p, b, Qt::NoButton); }
    void doubleClick(const QPoint &p)
    {
        press(p);
        release(p);
        send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        release(p);
    }

    // Declared before view, so the view is destroyed first, while its scene still exists.
    ObjScene scene;
    QGraphicsView view;
};
