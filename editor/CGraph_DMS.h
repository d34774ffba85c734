#pragma once
// Feeder scheme editor window.
#include "DiagramScene.h"
#include "SchemeEditor.h"

class CmenuBranch;
class CmenuNode;

class CGraph_DMS : public SchemeEditorWindow
{
    Q_OBJECT
public:
    // The current feeder (NPES..NFID, UNOM, pNameRas as they are now);
    // parent is not used: the window is top-level.
    explicit CGraph_DMS(QWidget *parent = nullptr);
    // A given feeder.
    explicit CGraph_DMS(const SchemeObject &feeder);

    DiagramScene *m_pScene = nullptr;
    CmenuNode *m_pNodeMenu = nullptr;
    CmenuBranch *m_pBranchMenu = nullptr;

public slots:
    void slot_NodeExec(int code) override;
    void slot_TransMenu(QPointF p, QString key, QGraphicsItem *item);

protected slots:
    void slot_RotateF();

protected:
    bool schemeFileWrite(const SxemaFid &record, FileWrite *out) override;
    bool findsKind(int kind) const override;

private:
    void build();
};

// Opener for the feeder window: the editor of the current feeder, one per
// feeder (a second request shows and raises the open one).
QWidget *createFeederSchemeEditor(QWidget *owner);
