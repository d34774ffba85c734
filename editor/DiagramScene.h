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

    // New transformer at the node m_pMenuNode; false when the node's bar
    // had no room for it and it stands apart, beside the node.
    bool AddTP();
    void ParamUCH(int kind, QPoint screenPos) override;

    double m_TrWidth[8];
    double m_TrHeight[8];
    QStringList m_NewTrRow;
    CparamUCH *m_pParamUCH = nullptr;
    CparamTR2 *m_pParamTR2 = nullptr;

protected:
    // Where a new transformer of this size stands at a node: in the row of
    // the node's transformers below its bar, one step of 50 apart (a gap
    // first, then to the right, then to the left, the bar growing to reach
    // it), else turned upside down above the bar; the first place where the
    // symbol and the bar's growth meet no other node's bar or transformers,
    // no line and no label, else the place that meets least; where every
    // place at the bar meets another node's bar or a transformer, the
    // nearest free place beside the node, the bar as it is.
    struct TransformerPlace {
        QPointF pos;
        bool turned = false;   // above the bar, turned by 180 degrees
        QRectF bar;            // the node's bar (scene) reaching its terminal
        bool apart = false;    // no room at the bar: beside the node, the bar as it is
    };
    TransformerPlace transformerPlace(BusItem *node, const QSizeF &size) const;
    StoredScheme readStoredScheme() const override;
    StoredScheme autoLayout() const override;
    SxemaFid layoutRows(const TableRows &rows, const QSet<QString> *drawn = nullptr) const override;
    bool layoutLineRow(const QStringList &row) const override;
    QString schemeFile() const override;
    SchemeRowStyle rowStyle() const override { return SchemeRowStyle::Feeder; }
    void makeTemplates() override;
    void addExtraItems() override;
    QRectF builtViewRect(const QRectF &items) const override;
};

// The section table of the feeder scene.
SectionTable feederSectionTable();
