#pragma once
// Converter of imported graph tables (uzl.xml nodes, coord.xml coordinates,
// vtv.xml branches) into the scheme file sxema_base.xml of bus bars, line
// paths and transformer symbols, with the log create_graph.txt.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class LoadGraph
{
public:
    // Runs ReadNet, CalcGraph and SaveModel(Lorva_PATH + "sxema_base.xml");
    // the argument is not used. When an input table is missing or damaged,
    // only ReadNet runs: the scheme and the log stay as they were.
    explicit LoadGraph(const QString &unused = QString());

    // The input tables that are missing or damaged ("**** Отсутствует файл
    // -<path>", "**** Файл прочитан не полностью -<path>").
    const QStringList &readProblems() const { return m_ReadProblems; }
    // The scheme file was written (the one before is sxema_base.bak).
    bool written() const { return m_Written; }

    // Reads the three tables and classifies the branches.
    void ReadNet();
    // Places the transformers, computes the line paths and node sizes and
    // writes the log. Does nothing when the log cannot be created.
    void CalcGraph();
    // Writes the scheme file atomically, the file before kept as <name>.bak;
    // false (and a warning) when it cannot be written.
    bool SaveModel(const QString &path);

    struct Node {
        int number = 0;
        QString name;
        double Unom = 0;
        int type = 0;            // 1 bus bar, -1 star point of a three-winding transformer
        double X = 0, Y = 0;     // X 0: no position
        double length = 0;
        double thickness = 4;
        int trCount = 0;         // adjacency entries whose branch has TR1 > 0
        int placed = 0;          // transformer symbols placed under the node
    };
    struct Branch {
        QString id, name;
        int NB = 0, NE = 0;
        double TR1 = 0;
        int from = -1, to = -1;  // node indexes, -1 when not a node
        double U = 0;
        int kind = 0;            // 0 line, 1 two-winding, 3/4/5 HV/MV/LV of three-winding
        QString geometry;
    };

    QVector<Node> m_Nodes;
    QVector<Branch> m_Branches;
    // adjacency, compressed rows: entries m_AdjStart[k] .. m_AdjStart[k+1]
    QVector<int> m_AdjStart, m_AdjBranch, m_AdjFar;

    // Voltage class 0..10 of a voltage (compared at single precision).
    static int voltageClass(double u);

    static const double m_UClassBounds[10];
    static const double m_BusLength[10];
    static const double m_BusThickness[10];
    static const double m_Tr2Width[10];
    static const double m_Tr2Height[10];
    static const double m_Tr3Width[10];
    static const double m_Tr3Height[10];

private:
    void log(const QString &prefix, const QString &text);
    bool flushLog();
    void placeTransformers();
    void linePaths();
    void nodeSizes();
    void coordinateCheck();

    QStringList m_ReadProblems;  // log lines about the input files
    QByteArray m_Log;
    bool m_LogOpen = false;
    bool m_Written = false;
};
