/*
 * Builds four menu widgets and places pop-ups on the screen. Each constructor loads its form,
 * turns the widget into a hidden pop-up through one shared step and connects the buttons to slots
 * that only emit a number. The two pop-up functions round the press point, add their offset and
 * leave the showing to one function that keeps the window inside the screen.
 */
#include "SchemeMenus.h"

#include <QGuiApplication>
#include <QScreen>

#include <QtMath>

namespace {
// The parts every menu shares once its form is set up.
void finishMenu(QWidget *menu)
{
    menu->setWindowModality(Qt::WindowModal);
    // A Qt::Popup window closes on a press outside it, so a menu left unused needs no code to
    // dismiss it.
    menu->setWindowFlags(Qt::Popup);
    menu->hide();
}
}

CmenuNode::CmenuNode()
    : QWidget(nullptr)
{
    setupUi(this);
    finishMenu(this);
    connect(AddLineButton, &QPushButton::clicked, this, &CmenuNode::Slot_AddLine);
    connect(AddTpButton, &QPushButton::clicked, this, &CmenuNode::Slot_AddTP);
}

void CmenuNode::Slot_AddLine() { emit signalNodeMenu(0); }
void CmenuNode::Slot_AddTP() { emit signalNodeMenu(1); }

CmenuNode04::CmenuNode04()
    : QWidget(nullptr)
{
    setupUi(this);
    finishMenu(this);
    AddTpButton->setEnabled(false);
    connect(AddLineButton, &QPushButton::clicked, this, &CmenuNode04::Slot_AddLine);
}

void CmenuNode04::Slot_AddLine() { emit signalNodeMenu(0); }

CmenuBranch::CmenuBranch()
    : QWidget(nullptr)
{
    setupUi(this);
    finishMenu(this);
    connect(DelButton, &QPushButton::clicked, this, &CmenuBranch::DelPoint_OK);
    connect(AddButton, &QPushButton::clicked, this, &CmenuBranch::AddPoint_OK);
    connect(ParamButton, &QPushButton::clicked, this, &CmenuBranch::Param_OK);
}

void CmenuBranch::AddPoint_OK() { emit signalBranchMenu(0); }
void CmenuBranch::DelPoint_OK() { emit signalBranchMenu(1); }
void CmenuBranch::Param_OK() { emit signalBranchMenu(2); }

CmenuBranch04::CmenuBranch04()
    : QWidget(nullptr)
{
    setupUi(this);
    finishMenu(this);
    connect(DelButton, &QPushButton::clicked, this, &CmenuBranch04::DelPoint_OK);
    connect(AddButton, &QPushButton::clicked, this, &CmenuBranch04::AddPoint_OK);
    connect(ParamButton, &QPushButton::clicked, this, &CmenuBranch04::Param_OK);
}

void CmenuBranch04::AddPoint_OK() { emit signalBranchMenu(0); }
void CmenuBranch04::DelPoint_OK() { emit signalBranchMenu(1); }
void CmenuBranch04::Param_OK() { emit signalBranchMenu(2); }

QPoint menuScreenPoint(QPointF p)
{
    // Adding a half before the floor rounds negative coordinates, as on a screen left of the main
    // one, the same way: 10.5 gives 11 and -10.5 gives -10.
    return QPoint(int(qFloor(p.x() + 0.5)), int(qFloor(p.y() + 0.5)));
}

void showPopupAt(QWidget *popup, QPoint topLeft)
{
    popup->move(topLeft);
    // Shown before it is measured, because the frame geometry is reliable only once the window
    // exists on the screen.
    popup->show();
    const QScreen *screen = QGuiApplication::screenAt(topLeft);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QRect frame = popup->frameGeometry();
    QPoint shift;
    // With the room ending at 1919 and the frame at 2099 the shift is -180.
    if (frame.right() > room.right())
        shift.rx() = room.right() - frame.right();
    if (frame.bottom() > room.bottom())
        shift.ry() = room.bottom() - frame.bottom();
    // Tested after the right edge and with its shift included, so a pop-up wider than the screen
    // keeps its left edge visible; the top edge is treated likewise.
    if (frame.left() + shift.x() < room.left())
        shift.rx() = room.left() - frame.left();
    if (frame.top() + shift.y() < room.top())
        shift.ry() = room.top() - frame.top();
    if (!shift.isNull())
        popup->move(popup->pos() + shift);
}

void popupNodeMenu(QWidget *menu, QPointF screenPos)
{
    const QPoint p = menuScreenPoint(screenPos);
    showPopupAt(menu, QPoint(p.x() + 20, p.y() - 40));
}

void popupBranchMenu(QWidget *menu, QPointF screenPos)
{
    const QPoint p = menuScreenPoint(screenPos);
    showPopupAt(menu, QPoint(p.x() + 20, p.y() + 20));
}
