#pragma once
// Pop-up menus of the scheme editors: push buttons that send a command code
// to the editor window. Each menu is a parentless pop-up window, built
// hidden; the window connects its signal, places it at the pointer and
// shows it.
#include <QPoint>
#include <QPointF>
#include <QWidget>

#include "ui_CmenuBranch.h"
#include "ui_CmenuNode.h"

// Node menu of the feeder editor: 0 add a line section, 1 add a transformer.
class CmenuNode : public QWidget, public Ui_CmenuNode
{
    Q_OBJECT
public:
    explicit CmenuNode();
signals:
    void signalNodeMenu(int code);
private slots:
    void Slot_AddLine();
    void Slot_AddTP();
};

// Node menu of the 0.4 kV line editor: 0 add a line section; the
// transformer button is shown disabled.
class CmenuNode04 : public QWidget, public Ui_CmenuNode
{
    Q_OBJECT
public:
    explicit CmenuNode04();
signals:
    void signalNodeMenu(int code);
private slots:
    void Slot_AddLine();
};

// Line-section menu: 0 add a bend point, 1 delete a bend point,
// 2 edit the section's parameters.
class CmenuBranch : public QWidget, public Ui_CmenuBranch
{
    Q_OBJECT
public:
    explicit CmenuBranch();
signals:
    void signalBranchMenu(int code);
private slots:
    void AddPoint_OK();
    void DelPoint_OK();
    void Param_OK();
};

class CmenuBranch04 : public QWidget, public Ui_CmenuBranch
{
    Q_OBJECT
public:
    explicit CmenuBranch04();
signals:
    void signalBranchMenu(int code);
private slots:
    void AddPoint_OK();
    void DelPoint_OK();
    void Param_OK();
};

// Screen point of a right press as whole pixels, halves upwards.
QPoint menuScreenPoint(QPointF p);
// Shows a pop-up (menu or dialog) with its top left corner at a screen
// point, moved back inside the screen where it would stand partly outside.
void showPopupAt(QWidget *popup, QPoint topLeft);

// Shows a node menu 20 pixels right of and 40 above the press point.
void popupNodeMenu(QWidget *menu, QPointF screenPos);
// Shows a line-section menu 20 pixels right of and below the press point.
void popupBranchMenu(QWidget *menu, QPointF screenPos);
