#pragma once
// Scene of the regime display: the feeder model read from uch_fid, the
// results of its one-feeder calculation as three value sets, and the picture
// built from the stored scheme.
#include <QColor>
#include <QGraphicsScene>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

class CalcRadial;

class RegimScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit RegimScene(QObject *parent = nullptr);
    ~RegimScene() override;

    // Model, calculation and first picture; 0 on success, 1 on failure.
    int ShowModel();
    // Reads the sections of the current feeder (once per scene).
    void ReadModelRegim();
    // Runs the calculation and keeps its results; 1 when it gave no nodes.
    int ReadRegim_();
    // Takes the results of a calculation that has run (ReadRegim_ uses it).
    int TakeResults(const CalcRadial &calc);
    // Copies a stored value set into the shown one: 0 maximum, 1 mean,
    // 2 energy; other kinds change nothing.
    void ChangeVal(int kind);

    // Voltage class of the feeder (UNOM at single precision).
    int voltageClass() const;
    // The scene rectangle holds the recorded extent (0, 0, m_SceneWidth,
    // m_SceneHeight) and every item drawn, with a margin where the items
    // reach beyond it (an editor may have put them to the left of or above
    // the origin); it never shrinks, so a rebuild leaves the view in place.
    void coverItems();

    QColor m_Colors[13];
    double m_UClassBounds[10] = {1, 4, 8, 12, 25, 50, 130, 250, 400, 2000};
    QColor m_BkColor;
    double m_LineWidth[10] = {1, 1, 1, 1, 1, 1.5, 2, 3, 4, 5};

    QVector<int> m_NodeSecCount, m_NodeSecFirst, m_AdjNode;
    QVector<double> m_NodeUnom, m_ShowU;
    QVector<QString> m_NodeLabels;
    QVector<int> m_AdjSec;
    QVector<int> m_SectionLabelTurn, m_SectionLabelX, m_SectionLabelY;
    QVector<int> m_Podkt, m_Podkn, m_Kbal, m_Mark;
    QVector<double> m_ShowP, m_ShowQ, m_ShowI, m_ShowdP, m_ShowdQ, m_ShowdPxx, m_ShowdQxx;
    QVector<double> m_ShowdU, m_Rating, m_ShowKz;
    QVector<double> m_MaxP, m_MaxQ, m_MaxdP, m_MaxdQ, m_MaxdPxx, m_MaxdQxx, m_MaxI, m_MaxKz;
    QVector<double> m_MaxU, m_MaxdU;
    QVector<double> m_EnWp, m_EnWq, m_EndWp, m_EndWq, m_EndWpxx, m_EndWqxx;
    QVector<double> m_AvgP, m_AvgQ, m_AvgdP, m_AvgdQ, m_AvgKz, m_AvgdU, m_AvgI;
    QVector<double> m_AvgU;
    QVector<QString> m_SectionLabels, m_SchemeText, m_Keys;
    int m_SceneWidth = 800;
    int m_SceneHeight = 600;
    QMap<QString, int> m_NodeIndex;
    QMap<QString, int> m_KeyIndex;
    QVector<QGraphicsItem *> m_FindItems;
    QStringList m_FindNames;
    QVector<int> m_FindKinds;
    QString m_BkText = "RGB(232,232,232)";
    // Set by AddGraph_ when no scheme of the feeder is stored (it has told
    // the user so); the window then adds no message of its own.
    bool m_SchemeMissing = false;
    // the scene rectangle reached so far (coverItems)
    QRectF m_Covered;

signals:
    void itemSelected(QGraphicsItem *item);

public slots:
    // Adds the items of the stored scheme; 1 when none is stored.
    int AddGraph_();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    // the feeder's section rows as ReadModelRegim read them, for the
    // calculation (which then reads no section table of its own)
    QVector<QStringList> m_FeederRows;
    bool m_FeederRowsRead = false;
};
