#pragma once
// The object tree: enterprises > districts > supply centres > feeders, with
// search, renaming in place, the editing commands and entry into the window
// of the current object's level.
#include "../windows/LevelWindowHost.h"
#include "ui_CTreeLorva10.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QStandardItem;
class QStandardItemModel;

class CTreeLorva10 : public QWidget, public Ui_CTreeLorva10, public LevelWindowHost
{
    Q_OBJECT

public:
    // Builds the window of a level (0 enterprise .. 3 feeder) for the object
    // code; the window is a child of the tree and deletes itself when closed.
    using LevelWindowFactory = std::function<QWidget *(const QString &code, CTreeLorva10 *tree)>;

    explicit CTreeLorva10(QWidget *parent = nullptr);
    ~CTreeLorva10() override;

    // Rebuilds the items from the tables pes, res, zentr and fider. The
    // branches that were expanded stay expanded (by their codes); no item is
    // current afterwards. Returns false.
    bool LoadTree();
    // Makes the first item of this code current (its branch opened and
    // scrolled to); false when there is none.
    bool selectCode(const QString &code);
    // Enables or disables the controls that change the tree or the current
    // keys; they stay disabled while an enterprise or district window is open.
    // The working directory turned read-only: no editing command is offered.
    void showReadOnly() { updateControls(); }
    void Refresh(bool enable) override;
    void levelWindowDestroyed(int level, QWidget *window) override;
    // Sets the current-object keys from the current item's code; true (after a
    // warning) when the code does not fit its level.
    bool modifyTree();

    // "Вход" is available for a level once its window factory is set.
    void setLevelWindowFactory(int level, LevelWindowFactory factory);
    // The factories every tree created afterwards starts with.
    static void setDefaultLevelWindowFactory(int level, LevelWindowFactory factory);
    QWidget *levelWindow(int level) const;

    QStandardItemModel *itemModel() const { return m_pModel; }
    int currentLevel() const { return m_Level; }
    // No enterprise yet: the only command is adding the first one.
    bool isEmptyTree() const;
    QString currentCode() const { return m_Code; }

private slots:
    void TreeView_currentChanged(const QModelIndex &current, const QModelIndex &previous);
    void onItemChanged(QStandardItem *item);
    void slot_Vxod();
    void slot_Find();
    void slot_addObj();
    void slot_addLowObj();
    void slot_copyObj();
    void slot_InsertObj();
    void slot_ChangeObj();
    void slot_delObj();
    void slot_SortObj();

private:
    QPointer<QWidget> &windowOf(int level);
    const QPointer<QWidget> &windowOf(int level) const;
    bool setKeysFromCode(int level, const QString &code);
    QString currentName() const;
    QString itemName(const QModelIndex &index) const;
    QString placeText(int level, bool below) const;
    // The first item of this code, or an invalid index.
    QModelIndex indexOfCode(const QString &code) const;
    // Codes of the children of the item of code (of the enterprises for "").
    QStringList childCodes(const QString &parentCode) const;
    // The code of the current item's parent ("" for an enterprise).
    QString parentCode() const;
    void pasteOrMove(bool move);
    // The copied object can go where the current item is: beside it (same
    // level) or under it (its parent level).
    bool pasteFits() const;
    // What to select to paste the copied object.
    QString pasteHint() const;
    void updateControls();
    // The buttons of the commands that change the model.
    QList<QAbstractButton *> editingButtons() const;

    QPointer<QWidget> m_pDlgPES, m_pDlgRES, m_pDlgZP, m_pDlgFID;
    LevelWindowFactory m_factories[4];
    QStandardItemModel *m_pModel = nullptr;
    int m_Level = 0;
    QString m_Code;
    bool m_hasCurrent = false;  // an item is current (none after a rebuild)
    int m_CopyLevel = 0;
    QStringList m_CopyKeys;
    QString m_CopyName;
    bool m_pasteArmed = false;  // insert and move are available
    QString m_FindText;
    int m_FindPos = 0;
    bool m_enabled = true;      // the last Refresh
    bool m_renaming = false;
    bool m_destroying = false;
    QHash<QAbstractButton *, QString> m_Tips;  // the buttons' own tool tips
    QAbstractItemView::EditTriggers m_EditTriggers;  // renaming in place
};
