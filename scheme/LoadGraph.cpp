/*
 * Builds a picture of the network from the uzl, coord and vtv tables and writes it as XML.
 * Constructing a LoadGraph runs everything: reading, layout, then saving, with the layout left out
 * of reach when a table was not read whole. The steps share the node and branch lists, joined by
 * list index, where -1 means no such node and X equal to 0 means no position yet. Each layout step
 * relies on the one before it, because transformers move nodes and lengthen buses before lines are
 * drawn and sizes are filled in. Findings gather in a log text that is written out whole.
 */
#include "LoadGraph.h"

#include "CommandReads.h"
#include "FileUtil.h"
#include "Globals.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "XmlGuard.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamWriter>

#include <cmath>

// Exclusive upper limits of the voltage classes; the class found here indexes all the size tables
// below. 110 kV falls under the limit 130, so class 6: bus length 42, thickness 7, two-winding
// transformer 18 by 36. All tables must keep the same length.
const double LoadGraph::m_UClassBounds[10] = {1, 4, 8, 12, 25, 50, 130, 250, 400, 2000};
const double LoadGraph::m_BusLength[10] = {8, 12, 14, 16, 24, 36, 42, 48, 54, 69};
const double LoadGraph::m_BusThickness[10] = {4, 5, 5, 5, 5, 6, 7, 8, 9, 10};
const double LoadGraph::m_Tr2Width[10] = {0, 10, 10, 12, 14, 16, 18, 20, 25, 30};
const double LoadGraph::m_Tr2Height[10] = {0, 20, 20, 24, 28, 32, 36, 40, 50, 60};
// Zero for classes 0 to 3, so a three-winding transformer starting at a bus below 12 kV gets no
// extent.
const double LoadGraph::m_Tr3Width[10] = {0, 0, 0, 0, 28, 32, 36, 40, 50, 60};
const double LoadGraph::m_Tr3Height[10] = {0, 0, 0, 0, 28, 32, 36, 40, 50, 60};

namespace {

const char *kLogName = "create_graph.txt";

// Empty, malformed, infinite and NaN text all become 0, which later steps read as "not given" for
// coordinates, lengths and TR1.
double toNum(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// Text with a fraction such as "12.0" does not parse as an integer and gives 0 as well.
int toInt(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

QString f1(double v) { return QString::number(v, 'f', 1); }
QString ff(double v) { return QString::asprintf("%f", v); }

// Size-table entry of a voltage; voltages of 2000 kV and more take the last.
int sizeClass(double u) { return qMin(LoadGraph::voltageClass(u), 9); }

} // namespace

// A voltage equal to a limit belongs to the next class: 4 gives 2, not 1. From 2000 up the result
// is 10, one past the end of the size tables, so index them through sizeClass.
int LoadGraph::voltageClass(double u)
{
    // Compares at single precision, so a value that differs from a limit only beyond float
    // accuracy counts as equal to it.
    const double single = double(float(u));
    for (int i = 0; i < 10; ++i)
        if (m_UClassBounds[i] > single)
            return i;
    return 10;
}

LoadGraph::LoadGraph(const QString &)
{
    ReadNet();
    // a scheme made from part of the tables would replace a whole one: the
    // scheme and its log stay as they are
    if (!m_ReadProblems.isEmpty())
        return;
    CalcGraph();
    m_Written = SaveModel(Lorva_PATH + "sxema_base.xml");
}

// Reads all three tables even after one fails, so that m_ReadProblems names each one that is
// missing or incomplete. The rest of the method still runs on whatever rows came in; the
// constructor decides whether to go on.
void LoadGraph::ReadNet()
{
    m_Nodes.clear();
    m_Branches.clear();
    m_ReadProblems.clear();
    // The attribute order here fixes the column numbers used below: r[0] is the first name in the
    // list, and so on. Change both together.
    const struct {
        const char *base;
        QStringList attrs;
        const char *row;
    } tables[3] = {{"uzl", {"number", "name", "Unom", "type"}, "Node"},
                   {"coord", {"number", "Xk", "Yk", "Bus_H"}, "Coord"},
                   {"vtv", {"id", "name", "NB", "NE", "TR1"}, "Branch"}};
    TableRows rows[3];
    for (int t = 0; t < 3; ++t) {
        const QString path = Lorva_PATH + tables[t].base + ".xml";
        const TableFile file = TableFile::read(tables[t].base, tables[t].attrs, tables[t].row);
        reportTableRead(file, tables[t].base);
        rows[t] = file.rows();
        if (file.status() == TableRead::Missing)
            m_ReadProblems << "**** Отсутствует файл -" + path;
        else if (file.status() == TableRead::Incomplete)
            m_ReadProblems << "**** "
                                  + fileReadText(path,
                                                 file.unread() ? FileReadEnd::Unread : FileReadEnd::Cut,
                                                 file.error());
    }
    const TableRows &uzl = rows[0], &coord = rows[1], &vtv = rows[2];

    // last coordinate row of every number
    QHash<int, int> coordOf;
    for (int i = 0; i < coord.size(); ++i)
        coordOf.insert(toInt(coord[i][0]), i);
    QHash<int, int> nodeOf;  // first node of every number
    m_Nodes.reserve(uzl.size());
    for (const QStringList &r : uzl) {
        Node n;
        n.number = toInt(r[0]);
        n.name = r[1];
        n.Unom = toNum(r[2]);
        n.type = toInt(r[3]);
        // A node without a coordinate row skips the assignments and is treated as unplaced unless
        // a transformer positions it later. A coordinate of 2 in the table becomes 100 in the
        // drawing.
        const int c = coordOf.value(n.number, -1);
        if (c >= 0) {
            n.X = toNum(coord[c][1]) * 50;
            n.Y = toNum(coord[c][2]) * 50;
            n.length = toNum(coord[c][3]) * 5;
        }
        // A repeated number still adds a node to the list, but branches attach only to the first
        // one.
        if (!nodeOf.contains(n.number))
            nodeOf.insert(n.number, m_Nodes.size());
        m_Nodes.append(n);
    }

    m_Branches.reserve(vtv.size());
    for (const QStringList &r : vtv) {
        Branch b;
        b.id = r[0];
        b.name = r[1];
        b.NB = toInt(r[2]);
        b.NE = toInt(r[3]);
        b.TR1 = toNum(r[4]);
        // Ends are kept as list indexes, so m_Nodes must not be reordered or have entries removed
        // after this point.
        b.from = nodeOf.value(b.NB, -1);
        b.to = nodeOf.value(b.NE, -1);
        bool has = false;
        if (b.from >= 0 && m_Nodes[b.from].Unom > 0) {
            b.U = m_Nodes[b.from].Unom;
            has = true;
        }
        // U ends up as the higher voltage of the two ends; for transformers it is saved as u_vn.
        if (b.to >= 0)
            b.U = has ? qMax(b.U, m_Nodes[b.to].Unom) : m_Nodes[b.to].Unom;
        m_Branches.append(b);
    }

    // A type 0 node with a length from the table is treated as a bus. This has to precede the
    // transformer kinds below, which may set the type to -1.
    for (Node &n : m_Nodes)
        if (n.type == 0 && n.length > 0)
            n.type = 1;

    // adjacency: branches starting at the node, then those ending at it
    const int nNodes = m_Nodes.size();
    m_AdjStart.fill(0, nNodes + 1);
    // Counts go one slot ahead so that the running sum turns them into start offsets. With three
    // nodes and branches 0-1 and 0-2 the counts 0,2,1,1 become 0,2,3,4: node 0 owns entries 0 and
    // 1, node 1 entry 2, node 2 entry 3.
    for (const Branch &b : m_Branches) {
        if (b.from >= 0)
            ++m_AdjStart[b.from + 1];
        if (b.to >= 0)
            ++m_AdjStart[b.to + 1];
    }
    for (int k = 0; k < nNodes; ++k)
        m_AdjStart[k + 1] += m_AdjStart[k];
    m_AdjBranch.resize(m_AdjStart[nNodes]);
    m_AdjFar.resize(m_AdjStart[nNodes]);
    // A copy serves as the write position per node, leaving m_AdjStart intact as the range limits.
    QVector<int> pos = m_AdjStart;
    for (int i = 0; i < m_Branches.size(); ++i)
        if (m_Branches[i].from >= 0) {
            const int e = pos[m_Branches[i].from]++;
            m_AdjBranch[e] = i;
            m_AdjFar[e] = m_Branches[i].to;
        }
    // Kept as a second pass so that outgoing branches come first at each node; the choice between
    // kinds 4 and 5 at equal voltages depends on that order. The far end may be -1.
    for (int i = 0; i < m_Branches.size(); ++i)
        if (m_Branches[i].to >= 0) {
            const int e = pos[m_Branches[i].to]++;
            m_AdjBranch[e] = i;
            m_AdjFar[e] = m_Branches[i].from;
        }
    for (int k = 0; k < nNodes; ++k)
        for (int e = m_AdjStart[k]; e < m_AdjStart[k + 1]; ++e)
            if (m_Branches[m_AdjBranch[e]].TR1 > 0)
                ++m_Nodes[k].trCount;

    // transformer kinds
    auto farUnom = [&](int e) { return m_AdjFar[e] >= 0 ? m_Nodes[m_AdjFar[e]].Unom : 0.0; };
    // Kind 1 is a two-winding transformer; kind 3 is the branch that enters the star point of a
    // three-winding one, recognised by a ratio near 1. Kinds 4 and 5 mark the other two windings,
    // which placeTransformers does not draw separately.
    for (Branch &b : m_Branches) {
        // Skips windings already marked from their star point. A winding met before its star
        // branch has kind 1 by then and is overwritten with 4 or 5 below.
        if (b.TR1 == 0 || b.kind >= 1)
            continue;
        b.kind = 1;
        if (!(b.TR1 > 0.8 && b.TR1 < 1.2))
            continue;
        b.kind = 3;
        if (b.to < 0)
            continue;
        Node &star = m_Nodes[b.to];
        // Type -1 hides the star point: nodeSizes and SaveModel pass over it.
        if (star.trCount == 3)
            star.type = -1;
        const int first = m_AdjStart[b.to];
        if (m_AdjStart[b.to + 1] - first < 3)
            continue;
        // Only the first three entries are compared. For a star with outgoing branches to 110 and
        // 10 and an incoming one from 220, v is 110, 10, 220: entry 2 is the highest, entry 0 gets
        // kind 4 and entry 1 kind 5. Without a single highest voltage no kind is changed.
        const double v[3] = {farUnom(first), farUnom(first + 1), farUnom(first + 2)};
        for (int g = 0; g < 3; ++g) {
            const int a = (g + 1) % 3, c = (g + 2) % 3;
            if (!(v[g] > v[a] && v[g] > v[c]))
                continue;
            // of the two others (in adjacency order) the higher becomes 4;
            // with equal voltages the first met becomes 5
            const int p = qMin(a, c), q = qMax(a, c);
            const int higher = v[p] > v[q] ? p : q;
            const int lower = higher == p ? q : p;
            m_Branches[m_AdjBranch[first + higher]].kind = 4;
            m_Branches[m_AdjBranch[first + lower]].kind = 5;
            break;
        }
    }
}

void LoadGraph::log(const QString &prefix, const QString &text)
{
    m_Log += (prefix + text).toUtf8();
}

// Writes the whole text gathered so far, so it can be called again after more lines were added
// without losing the earlier ones.
bool LoadGraph::flushLog()
{
    const QString path = Lorva_PATH + kLogName;
    if (!writeFileAtomic(path, m_Log)) {
        ShowWarning("Предупреждение", writeFailureText(path));
        return false;
    }
    return true;
}

// The order matters: lines need the positions transformers give to nodes, default lengths apply
// only to nodes whose length is still 0, and the check comes last so that nodes placed here count
// as having coordinates.
void LoadGraph::CalcGraph()
{
    m_Log.clear();
    m_LogOpen = false;
    // the log is written anew at the end; without it nothing is computed
    const QFileInfo logFile(Lorva_PATH + kLogName);
    if ((logFile.exists() && !logFile.isFile()) || !folderWriteProblem(Lorva_PATH).isEmpty())
        return;
    // SaveModel looks at this flag before it adds to the log, so it stays false when the layout is
    // skipped.
    m_LogOpen = true;
    for (const QString &line : m_ReadProblems)
        log("\n ", line);
    placeTransformers();
    linePaths();
    nodeSizes();
    coordinateCheck();
    flushLog();
}

// Hangs each transformer under its start node and moves the nodes at its other ends to fit. Sizes
// follow the voltage of the start node.
void LoadGraph::placeTransformers()
{
    for (Branch &b : m_Branches) {
        if (b.from < 0 || b.to < 0) {
            const QString ns = b.from >= 0 ? m_Nodes[b.from].name : QString();
            const QString ne = b.to >= 0 ? m_Nodes[b.to].name : QString();
            log("\n ", "**** Нарушение границ массива " + ns + " " + ne);
            continue;
        }
        Node &s = m_Nodes[b.from];
        // A start node may get its position from an earlier branch in this same loop, so the
        // branch order decides whether a chain of transformers is placed in one pass.
        if (b.TR1 == 0 || s.X == 0)
            continue;
        Node &e = m_Nodes[b.to];
        const int c = sizeClass(s.Unom);
        if (b.kind == 1) {
            // placed counts the transformers already hung on this bus, giving a step of two
            // widths. At 110 kV the second one starts 36 to the right of the first, and the bus
            // grows by 36 for each.
            const double xT = s.X + 2 * s.placed * m_Tr2Width[c];
            s.length += 2 * m_Tr2Width[c];
            log("\n ", "**** tr2 BusWidth = " + ff(s.length) + ":  " + s.name);
            const double yTop = s.Y + m_BusThickness[c];
            e.X = (m_Tr2Width[c] - m_BusLength[c]) * 0.5 + xT - 1;
            e.Y = yTop + m_Tr2Height[c];
            // The top edge is s.Y plus half the bus thickness, which is the lower edge of the bus
            // as saved. Five comma-separated fields mark a two-winding transformer for SaveModel.
            b.geometry = QStringList{f1(xT), f1(yTop - 0.5 * m_BusThickness[c]), f1(m_Tr2Width[c]),
                                     f1(m_Tr2Height[c]), f1(e.Unom)}
                             .join(",");
            log("\n ", "++trans2 " + ff(e.X) + " " + ff(e.Y) + " " + s.name + " " + e.name);
            ++s.placed;
        } else if (b.kind == 3) {
            // Here the step is one and a half widths: 54 at 110 kV, where the width is 36. The
            // star point goes to the middle of the symbol, 18 to the right of xT.
            const double xT = s.X + 1.5 * s.placed * m_Tr3Width[c];
            const double yTop = s.Y + m_BusThickness[c];
            s.length += 1.5 * m_Tr3Width[c];
            log("\n ", "**** tr3 BusWidth = " + ff(s.length) + ":  " + s.name);
            e.X = xT + 0.5 * m_Tr3Width[c];
            e.Y = yTop + 0.42 * m_Tr3Height[c];
            log("\n ", "++trans3 " + ff(e.X) + " " + ff(e.Y) + " " + s.name + " " + e.name);
            ++s.placed;

            // medium- and low-voltage nodes of the star point
            int m = -1, l = -1;
            for (int k = m_AdjStart[b.to]; k < m_AdjStart[b.to + 1]; ++k) {
                const int kind = m_Branches[m_AdjBranch[k]].kind;
                if (kind == 4)
                    m = m_AdjFar[k];
                else if (kind == 5)
                    l = m_AdjFar[k];
            }
            const int cm = m >= 0 ? sizeClass(m_Nodes[m].Unom) : 0;
            const int cl = l >= 0 ? sizeClass(m_Nodes[l].Unom) : 0;
            const double yLow = s.Y + m_Tr3Height[c] + m_BusThickness[c] - 2;
            auto move = [&](int k, double x, const char *tag) {
                if (k < 0)
                    return;
                m_Nodes[k].X = x;
                m_Nodes[k].Y = yLow;
                log("\n ", QString("**** ") + tag + " Coord = " + ff(x) + ", " + ff(yLow) + " "
                               + m_Nodes[k].name);
            };
            // With both voltages below 12 kV the two buses are centred on points left and right of
            // the star, 8.1 away at a 110 kV start. Otherwise, with both at 4 kV or more, the
            // medium one goes to the right edge and the low one to the left. A missing node has
            // class 0 and is skipped by move.
            if (cm <= 3 && cl <= 3) {
                move(m, e.X - 0.225 * m_Tr3Width[c] - 0.5 * m_BusLength[cm], "tr3r4");
                move(l, e.X + 0.225 * m_Tr3Width[c] - 0.5 * m_BusLength[cl], "tr3r5");
            } else if (cm >= 2 && cl >= 2) {
                move(m, e.X + 0.5 * m_Tr3Width[c] - 3, "tr3_4");
                move(l, e.X - 0.45 * m_Tr3Width[c] - 0.5 * m_BusLength[cl], "tr3_5");
            }
            // Six fields, low voltage before medium; SaveModel tells the two transformer forms
            // apart by this count and reads the voltages by position.
            b.geometry = QStringList{f1(xT), f1(yTop - 0.5 * m_BusThickness[c]), f1(m_Tr3Width[c]),
                                     f1(m_Tr3Height[c]), f1(l >= 0 ? m_Nodes[l].Unom : 0.0),
                                     f1(m >= 0 ? m_Nodes[m].Unom : 0.0)}
                             .join(",");
        }
    }
}

// Draws a straight segment between the two nodes for each branch with TR1 equal to 0. The space
// separates points and the comma separates x from y.
void LoadGraph::linePaths()
{
    for (Branch &b : m_Branches) {
        if (b.TR1 != 0 || b.from < 0 || b.to < 0)
            continue;
        const Node &s = m_Nodes[b.from], &e = m_Nodes[b.to];
        if (s.X == 0 || e.X == 0)
            continue;
        b.geometry = f1(s.X) + "," + f1(s.Y) + " " + f1(e.X) + "," + f1(e.Y);
        log("\n ", "path= " + b.geometry + " : " + b.name);
    }
}

// Gives drawn nodes of 5 kV and up their thickness and, where none is set, a length. A 10 kV node
// of type 0 with at most one transformer becomes a 5 by 5 square, while a bus gets 16 by 5.
void LoadGraph::nodeSizes()
{
    for (Node &n : m_Nodes) {
        if (n.X == 0 || n.type == -1 || n.Unom < 5)
            continue;
        // Must come before the length is chosen, since a node joining several transformers is to
        // be sized as a bus.
        if (n.type <= 0 && n.trCount > 1)
            n.type = 1;
        const int c = sizeClass(n.Unom);
        n.thickness = m_BusThickness[c];
        if (n.length == 0)
            n.length = n.type <= 0 ? m_BusThickness[c] : m_BusLength[c];
    }
}

// Only reports to the log; branches with a missing position stay in the list and simply have no
// line drawn.
void LoadGraph::coordinateCheck()
{
    for (const Branch &b : m_Branches) {
        if (b.from < 0 || b.to < 0)
            continue;
        const Node &s = m_Nodes[b.from], &e = m_Nodes[b.to];
        if (s.Unom < 5)
            continue;
        const QString ids = QString::number(b.NB) + " " + QString::number(b.NE);
        if (s.X == 0 && e.X == 0)
            log("\n\t", "**** Нет координат для " + ids + " " + b.name);
        else if (s.X == 0)
            log("\n\t", "**** Есть координата 2 для " + ids + " uzel=" + e.name + " vetv=" + b.name);
        else if (e.X == 0)
            log("\n\t", "**** Есть координата 1 для " + ids + " uzel=" + e.name + " vetv=" + b.name);
    }
}

// Builds the document in memory first, so the file on disk is touched only after the XML is
// complete. Returns false after warning the user if either step fails.
bool LoadGraph::SaveModel(const QString &path)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement("sxemes");
    xml.writeAttribute("name", xmlSafeText(path));
    xml.writeAttribute("created", nowStamp());
    xml.writeAttribute("modeling_authority", "BRUSO-14");
    xml.writeAttribute("background-color", QString());
    // These totals count all nodes and branches read, transformers included, so they can exceed
    // the number of elements written below.
    xml.writeAttribute("nodes", QString::number(m_Nodes.size()));
    xml.writeAttribute("lines", QString::number(m_Branches.size()));
    xml.writeAttribute("textes", "0");
    auto label = [&]() {
        xml.writeAttribute("xkt", "0.");
        xml.writeAttribute("ykt", "0.");
        xml.writeAttribute("hide", "0");
    };
    for (const Node &n : m_Nodes) {
        if (n.X == 0 || n.type == -1)
            continue;
        xml.writeStartElement("busExt");
        xml.writeAttribute("x", f1(n.X));
        xml.writeAttribute("y", f1(n.Y - 0.5 * n.thickness));
        xml.writeAttribute("w", f1(n.length));
        xml.writeAttribute("h", f1(n.thickness));
        xml.writeAttribute("unom", f1(n.Unom));
        xml.writeAttribute("type", QString::number(n.type));
        xml.writeAttribute("keyLink", QString::number(n.number));
        xml.writeAttribute("name", xmlSafeText(n.name));
        label();
        xml.writeEndElement();
    }
    for (const Branch &b : m_Branches) {
        if (b.TR1 != 0 || b.geometry.isEmpty())
            continue;
        xml.writeStartElement("electric-line");
        xml.writeAttribute("points", xmlSafeText(b.geometry));
        xml.writeAttribute("unom", f1(b.U));
        xml.writeAttribute("keyLink", xmlSafeText(b.id));
        xml.writeAttribute("name", xmlSafeText(b.name));
        label();
        xml.writeEndElement();
    }
    for (const Branch &b : m_Branches) {
        if (b.TR1 == 0)
            continue;
        // An empty geometry splits into one part, so transformers that were not placed, and
        // windings of kinds 4 and 5, drop out here.
        const QStringList parts = b.geometry.split(',');
        if (parts.size() <= 4)
            continue;
        xml.writeStartElement(parts.size() == 5 ? "transformer" : "transformer_3");
        xml.writeAttribute("x", xmlSafeText(parts[0]));
        xml.writeAttribute("y", xmlSafeText(parts[1]));
        xml.writeAttribute("w", xmlSafeText(parts[2]));
        xml.writeAttribute("h", xmlSafeText(parts[3]));
        xml.writeAttribute("u_vn", f1(b.U));
        if (parts.size() == 6)
            xml.writeAttribute("u_sn", f1(double(float(parts[5].toDouble()))));
        xml.writeAttribute("u_nn", f1(double(float(parts[4].toDouble()))));
        xml.writeAttribute("keyLink", xmlSafeText(b.id));
        xml.writeAttribute("name", xmlSafeText(b.name));
        label();
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // the scheme before is kept as the backup
    QString bak = path;
    // Replaces the suffix, so sxema_base.xml is backed up as sxema_base.bak.
    if (bak.endsWith(".xml"))
        bak.chop(4);
    bak += ".bak";
    // An XML error stops the write from being tried, which is why the message below asks for
    // lastWriteError only when there was none.
    if (xml.hasError() || !writeFileAtomic(path, data, bak)) {
        ShowWarning("Предупреждение",
                    writeFailureText(path, xml.hasError() ? QString("записанный документ не читается")
                                                          : lastWriteError()));
        if (m_LogOpen) {
            log("\n ", "**** Невозможно создать файл " + path);
            flushLog();
        }
        return false;
    }
    return true;
}
