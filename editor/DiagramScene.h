#pragma once
// Scene of the feeder scheme editor: the feeder's uch_fid rows, its stored
// scheme or automatic layout, nodes, line sections, transformers and labels.
#include "SchemeScene.h"

class CparamTR2;
class CparamUCH;

class DiagramScene : public SchemeScene
{
    Q_OBJECT
public:
    // object: the feeder (four keys); parent: the editor window.
    DiagramScene(const SchemeObject &object, QObject *parent);
    ~DiagramScene() override;

    // New transformer at the node m_pMenuNode.
    void AddTP();
    void ParamUCH(int kind, QPoint screenPos) override;

    double m_TrWidth[8];
    double m_TrHeight[8];
    QStringList m_NewTrRow;
    CparamUCH *m_pParamUCH = nullptr;
    CparamTR2 *m_pParamTR2 = nullptr;

protected:
    // The first place from first on, in steps of 50 to the right, that no
    // transformer takes.
    QPointF besideTransformers(const QRectF &first) const;
    StoredScheme readStoredScheme() const override;
    StoredScheme autoLayout() const override;
    SxemaFid layoutRows(const TableRows &rows) const override;
    QString schemeFile() const override;
    SchemeRowStyle rowStyle() const override { return SchemeRowStyle::Feeder; }
    void makeTemplates() override;
    void addExtraItems() override;
    QRectF builtSceneRect(const QRectF &items) const override;
};

// The section table of the feeder scene.
SectionTable feederSectionTable();
