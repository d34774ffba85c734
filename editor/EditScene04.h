#pragma once
// Scene of the 0.4 kV line scheme editor: the line's uch_04 rows, its stored
// scheme or automatic layout, nodes, line sections and labels.
#include "SchemeScene.h"

class CparamUCH04;

class EditScene04 : public SchemeScene
{
    Q_OBJECT
public:
    // object: the 0.4 kV line (five keys, the feeder's UNOM); parent: the
    // editor window.
    EditScene04(const SchemeObject &object, QObject *parent);
    ~EditScene04() override;

    void ParamUCH(int kind, QPoint screenPos) override;

    CparamUCH04 *m_pParamUCH = nullptr;

protected:
    StoredScheme readStoredScheme() const override;
    StoredScheme autoLayout() const override;
    SxemaFid layoutRows(const TableRows &rows, const QSet<QString> *drawn = nullptr) const override;
    QString schemeFile() const override;
    SchemeRowStyle rowStyle() const override { return SchemeRowStyle::Line04; }
    void makeTemplates() override;
    // the laid-out 0.4 kV nodes are marks of 5 x 5
    QSizeF newNodeSize() const override { return QSizeF(5, 5); }
};

// The section table of the 0.4 kV scene.
SectionTable line04SectionTable();
