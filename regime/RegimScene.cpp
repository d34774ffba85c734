/*
 * Shows one feeder's regime as a picture: it numbers the sections and nodes of the model, runs the
 * calculation, stores the results by those numbers and draws the stored scheme. ShowModel keeps
 * the order these steps need, since the results are sized by the model and drawn items look up
 * their section or node in it. m_KeyIndex and m_NodeIndex join the three sources by turning a
 * section key or node number into an index into the parallel lists. Results are kept as maximum,
 * mean and energy sets, and ChangeVal copies one of them into the m_Show lists.
 */
#include "RegimScene.h"

#include "CalcRadial.h"
#include "Globals.h"
#include "RegimItems.h"
#include "SchemeRows.h"
#include "SxemaFile.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "WorkDirLock.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// Text with a fraction fails here and gives 0, so "12.5" becomes 0 while cutOf makes it 12.
int intOf(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

double numOf(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// A number cut towards zero to an integer (not a number: 0).
int cutOf(const QString &text)
{
    const double v = numOf(text);
    // Converting a double outside the range of int is undefined, so such values give 0, as do the
    // two end values themselves.
    if (v >= 2147483647.0 || v <= -2147483648.0)
        return 0;
    return int(v);
}

// Short rows read as empty text; i must not be negative, as only the upper end is checked.
QString at(const QStringList &row, int i)
{
    return i < row.size() ? row[i] : QString();
}

double entry(const QVector<double> &v, int i)
{
    return i >= 0 && i < v.size() ? v[i] : 0.0;
}
}  // namespace

RegimScene::RegimScene(QObject *parent) : QGraphicsScene(parent)
{
    fillSchemeColors(m_Colors);
}

RegimScene::~RegimScene() = default;

int RegimScene::ShowModel()
{
    ReadModelRegim();
    if (ReadRegim_() == 1)
        return 1;
    return AddGraph_() == 1 ? 1 : 0;
}

// The lists grow by appending while starts and ends cover this call alone, so a second call on the
// same scene would break the match between section indexes and lists.
void RegimScene::ReadModelRegim()
{
    m_FeederRows = ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", {NPES, NRES, NZP, NFID});
    m_FeederRowsRead = true;
    const TableRows &rows = m_FeederRows;
    const int cNpes = attrUchFid.indexOf("npes"), cNres = attrUchFid.indexOf("nres"),
              cNzp = attrUchFid.indexOf("nzp"), cNfid = attrUchFid.indexOf("nfid"),
              cName = attrUchFid.indexOf("name"), cStart = attrUchFid.indexOf("nyzln"),
              cEnd = attrUchFid.indexOf("nyzlk"), cTip = attrUchFid.indexOf("tip_el"),
              cKod = attrUchFid.indexOf("kod_el"), cDl = attrUchFid.indexOf("dl"),
              cKbal = attrUchFid.indexOf("kbal"), cPodkt = attrUchFid.indexOf("podkt"),
              cPodkn = attrUchFid.indexOf("podkn"), cKey = attrUchFid.indexOf("key");

    QVector<int> starts, ends;
    for (const QStringList &row : rows) {
        if (at(row, cNpes) != NPES || at(row, cNres) != NRES || at(row, cNzp) != NZP
            || at(row, cNfid) != NFID)
            continue;
        // The section's index is its position before the appends; each list filled in this loop
        // must gain exactly one entry per accepted row to stay parallel.
        const int s = m_Keys.size();
        starts << intOf(at(row, cStart));
        ends << intOf(at(row, cEnd));
        QString label = at(row, cName);
        if (label.isEmpty())
            label = "Участок " + at(row, cStart) + "-" + at(row, cEnd);
        m_SectionLabels << label;
        m_Kbal << intOf(at(row, cKbal));
        m_Podkt << intOf(at(row, cPodkt));
        m_Podkn << intOf(at(row, cPodkn));
        m_Keys << at(row, cKey);
        // With a repeated key the last section wins, and the earlier one gets neither results nor
        // a drawn item.
        m_KeyIndex[at(row, cKey)] = s;
        if (at(row, cTip) == "2")
            m_SchemeText << at(row, cKod);
        else
            m_SchemeText << at(row, cKod) + " " + at(row, cDl) + " км";
    }

    // A node's index is its rank among the distinct numbers: sections 7-3 and 3-12 give 3, 7, 12
    // the indexes 0, 1, 2. Keys are rewritten from the integer, so a stored "007" is filed as "7".
    QVector<int> numbers = starts + ends;
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (int j = 0; j < numbers.size(); ++j) {
        m_NodeLabels << "Узел " + QString::number(numbers[j]);
        m_NodeIndex[QString::number(numbers[j])] = j;
    }

    // Adjacency in compressed rows: per node first the sections starting
    // there, then those ending there, each in section order.
    const int nNodes = numbers.size();
    const int nSec = starts.size();
    QVector<QVector<int>> outSec(nNodes), inSec(nNodes);
    for (int s = 0; s < nSec; ++s) {
        outSec[m_NodeIndex.value(QString::number(starts[s]))] << s;
        inSec[m_NodeIndex.value(QString::number(ends[s]))] << s;
    }
    m_NodeSecFirst.fill(0, nNodes);
    m_NodeSecCount.fill(0, nNodes);
    // Each section is entered once per end, hence twice nSec. Sections 1-2 and 2-3 give neighbours
    // 1, 2, 0, 1 and sections 0, 1, 0, 1, with node firsts 0, 1, 3 and counts 1, 2, 1.
    m_AdjNode.fill(-1, 2 * nSec);
    m_AdjSec.fill(-1, 2 * nSec);
    int next = 0;
    for (int n = 0; n < nNodes; ++n) {
        m_NodeSecFirst[n] = next;
        for (int s : outSec[n]) {
            m_AdjNode[next] = m_NodeIndex.value(QString::number(ends[s]));
            m_AdjSec[next++] = s;
        }
        for (int s : inSec[n]) {
            m_AdjNode[next] = m_NodeIndex.value(QString::number(starts[s]));
            m_AdjSec[next++] = s;
        }
        m_NodeSecCount[n] = next - m_NodeSecFirst[n];
    }

    m_NodeUnom.fill(UNOM, nNodes);
    m_SectionLabelTurn.fill(0, nSec);
    m_SectionLabelX.fill(0, nSec);
    m_SectionLabelY.fill(0, nSec);
}

int RegimScene::ReadRegim_()
{
    std::unique_ptr<CalcRadial> calc(new CalcRadial);
    // the feeder's rows read once, for the picture and the calculation
    if (m_FeederRowsRead)
        calc->GiveFeederSections(m_FeederRows);
    // a copy that may only read its folder shows the regime and keeps the
    // feeder's cells as stored
    calc->m_WriteModel = !workingDirectoryReadOnly();
    calc->CalcUR(NFID, 2, 0, 0, 0);
    return TakeResults(*calc);
}

int RegimScene::TakeResults(const CalcRadial &c)
{
    // Leaves before anything is cleared, so results taken earlier survive a calculation that gave
    // no nodes.
    if (c.m_NodeNames.isEmpty())
        return 1;
    const int nNodes = m_NodeLabels.size();
    const int nSec = m_Keys.size();
    // Nodes the calculation does not mention stay at 0, which nodeColor paints white.
    m_ShowU.fill(0, nNodes);
    m_MaxU.fill(0, nNodes);
    m_AvgU.fill(0, nNodes);
    for (const QString &text : c.m_NodeNames) {
        const auto it = m_NodeIndex.constFind(text);
        if (it == m_NodeIndex.constEnd())
            continue;
        bool ok = false;
        const int number = text.toInt(&ok);
        // Voltages are ordered by m_NodeNumbers, not by m_NodeNames, so the position has to be
        // looked up through the number.
        const int pos = ok ? c.m_NodeNumbers.indexOf(number) : -1;
        if (pos < 0)
            continue;
        m_MaxU[*it] = entry(c.m_Umax, pos);
        m_AvgU[*it] = entry(c.m_Uavg, pos);
    }

    m_Mark.fill(0, nSec);
    for (QVector<double> *v :
         {&m_ShowP, &m_ShowQ, &m_ShowI, &m_ShowdP, &m_ShowdQ, &m_ShowdPxx, &m_ShowdQxx, &m_ShowdU,
          &m_Rating, &m_ShowKz, &m_MaxP, &m_MaxQ, &m_MaxdP, &m_MaxdQ, &m_MaxdPxx, &m_MaxdQxx,
          &m_MaxI, &m_MaxKz, &m_MaxdU, &m_EnWp, &m_EnWq, &m_EndWp, &m_EndWq, &m_EndWpxx,
          &m_EndWqxx, &m_AvgP, &m_AvgQ, &m_AvgdP, &m_AvgdQ, &m_AvgKz, &m_AvgdU, &m_AvgI})
        v->fill(0.0, nSec);

    // j counts in the calculation's order and s in the scene's; keys join them, and keys unknown
    // to the model are skipped.
    for (int j = 0; j < c.m_UchKeys.size(); ++j) {
        const auto it = m_KeyIndex.constFind(c.m_UchKeys[j]);
        if (it == m_KeyIndex.constEnd())
            continue;
        const int s = *it;
        m_MaxP[s] = entry(c.m_Pmax, j);
        m_MaxQ[s] = entry(c.m_Qmax, j);
        m_MaxdP[s] = entry(c.m_dPmax, j);
        m_MaxdQ[s] = entry(c.m_dQmax, j);
        m_MaxdPxx[s] = entry(c.m_dPxx, j);
        m_MaxdQxx[s] = entry(c.m_dQxx, j);
        m_MaxI[s] = entry(c.m_Imax, j);
        m_MaxKz[s] = entry(c.m_Kzmax, j);
        m_MaxdU[s] = entry(c.m_dUmax, j);
        // Only the mean powers are multiplied by 1000, so 0.25 is kept as 250; the mean losses
        // below are taken as they come.
        m_AvgP[s] = entry(c.m_Pavg, j) * 1000;
        m_AvgQ[s] = entry(c.m_Qavg, j) * 1000;
        m_AvgdP[s] = entry(c.m_dPavg, j);
        m_AvgdQ[s] = entry(c.m_dQavg, j);
        m_AvgKz[s] = entry(c.m_Kzavg, j);
        m_AvgdU[s] = entry(c.m_dUavg, j);
        m_AvgI[s] = entry(c.m_Iavg, j);
        // energies in thousand kWh (kvarh), the unit the legend names
        m_EnWp[s] = entry(c.m_Wp, j) / 1000;
        m_EnWq[s] = entry(c.m_Wq, j) / 1000;
        m_EndWp[s] = entry(c.m_dWp, j) / 1000;
        m_EndWq[s] = entry(c.m_dWq, j) / 1000;
        m_EndWpxx[s] = entry(c.m_dWpxx, j) / 1000;
        m_EndWqxx[s] = entry(c.m_dWqxx, j) / 1000;
    }
    ChangeVal(0);
    return 0;
}

// Kinds 0 and 1 break out to share the no-load losses set at the end, while energy has its own and
// returns early. The energy set is shown with the mean voltage, current, loading and voltage drop.
void RegimScene::ChangeVal(int kind)
{
    switch (kind) {
    case 0:
        m_ShowP = m_MaxP;
        m_ShowQ = m_MaxQ;
        m_ShowdP = m_MaxdP;
        m_ShowdQ = m_MaxdQ;
        m_ShowU = m_MaxU;
        m_ShowI = m_MaxI;
        m_ShowKz = m_MaxKz;
        m_ShowdU = m_MaxdU;
        break;
    case 1:
        m_ShowP = m_AvgP;
        m_ShowQ = m_AvgQ;
        m_ShowdP = m_AvgdP;
        m_ShowdQ = m_AvgdQ;
        m_ShowU = m_AvgU;
        m_ShowI = m_AvgI;
        m_ShowKz = m_AvgKz;
        m_ShowdU = m_AvgdU;
        break;
    case 2:
        m_ShowP = m_EnWp;
        m_ShowQ = m_EnWq;
        m_ShowdP = m_EndWp;
        m_ShowdQ = m_EndWq;
        m_ShowdPxx = m_EndWpxx;
        m_ShowdQxx = m_EndWqxx;
        m_ShowU = m_AvgU;
        m_ShowI = m_AvgI;
        m_ShowKz = m_AvgKz;
        m_ShowdU = m_AvgdU;
        return;
    default:
        return;
    }
    m_ShowdPxx = m_MaxdPxx;
    m_ShowdQxx = m_MaxdQxx;
}

int RegimScene::voltageClass() const
{
    // Rounding to float lets a nominal a hair under a bound count as that bound: 3.99999999
    // becomes 4 and lands in class 2 instead of 1.
    const double u = double(float(UNOM));
    for (int i = 0; i < 10; ++i)
        if (m_UClassBounds[i] > u)
            return i;
    return 10;
}

// Items are only added here, so a caller that rebuilds the picture has to remove the old ones
// first.
int RegimScene::AddGraph_()
{
    const ReadSxem stored;
    m_BkText = stored.m_BgColor;
    m_BkColor = getColorFromRgbString(m_BkText);
    // The search lists point into the picture: emptied before anything else,
    // so that a failed rebuild leaves none pointing at deleted items.
    m_FindItems.clear();
    m_FindNames.clear();
    m_FindKinds.clear();
    // An empty node list counts as no scheme, even if lines or transformers are stored.
    m_SchemeMissing = stored.m_Nodes.isEmpty();
    if (m_SchemeMissing) {
        ShowWarning("Предупреждение",
                    "В архиве схем нет сохраненной схемы. Создайте схему в редакторе схем");
        return 1;
    }

    const int c = voltageClass();
    // Classes 0 to 10 use colours 1 to 11, while m_LineWidth has ten entries and class 10 shares
    // the last. At 110 kV the class is 6, so colour 7 and width 2.
    const QColor classColor = m_Colors[c + 1];
    const double lineWidth = m_LineWidth[std::min(c, 9)];

    for (const QStringList &row : stored.m_Nodes) {
        const int x = cutOf(at(row, sx::NX)), y = cutOf(at(row, sx::NY));
        const int w = cutOf(at(row, sx::NW)), h = cutOf(at(row, sx::NH));
        const QString key = at(row, sx::NKey);
        // The key is tried as stored, then as a plain integer, so "007" still finds node 7. An
        // index of -1 marks an item without a node in the model, which is drawn all the same.
        int index = m_NodeIndex.value(key, -1);
        if (index < 0) {
            bool ok = false;
            const int number = key.trimmed().toInt(&ok);
            if (ok)
                index = m_NodeIndex.value(QString::number(number), -1);
        }
        auto *item = new BussItem();
        item->setBrush(QBrush(classColor, Qt::SolidPattern));
        item->setPen(QPen(QBrush(m_Colors[0]), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        item->setRect(0, 0, w, h);
        item->setPos(x, y);
        item->m_Kind = 1;
        item->m_Width = w;
        item->m_Height = h;
        item->m_Index = index;
        item->m_Color = classColor;
        item->m_ItemKey = key;
        item->m_LabelX = cutOf(at(row, sx::NXkt));
        item->m_LabelY = cutOf(at(row, sx::NYkt));
        item->m_HideLabel = intOf(at(row, sx::NHide));
        addItem(item);
        // Tests the left edge, not the right: a bar at 790 with width 50 leaves 800 as it is, and
        // coverItems makes up for it.
        if (x > m_SceneWidth)
            m_SceneWidth = x + w + 90;
        if (y > m_SceneHeight)
            m_SceneHeight = y + 90;
    }

    for (const QStringList &row : stored.m_Lines) {
        QVector<QPointF> points;
        // Points are stored as "x,y" pairs parted by spaces; a piece without exactly two parts is
        // dropped, while a coordinate that is no number becomes 0.
        for (const QString &piece : at(row, sx::LPoints).split(' ')) {
            const QStringList xy = piece.split(',');
            if (xy.size() != 2)
                continue;
            bool okx = false, oky = false;
            const float px = xy[0].toFloat(&okx), py = xy[1].toFloat(&oky);
            points << QPointF(okx && std::isfinite(px) ? px : 0.f,
                              oky && std::isfinite(py) ? py : 0.f);
        }
        if (points.size() < 2)
            continue;
        QPainterPath path(points[0]);
        for (int i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        const int xkt = cutOf(at(row, sx::LXkt)), ykt = cutOf(at(row, sx::LYkt));
        const QString key = at(row, sx::LKey);
        const int s = m_KeyIndex.value(key, -1);
        auto *item = new VLKLs_Item();
        // Lines unknown to the model are drawn but not entered for the search. The three search
        // lists must grow together, as one position stands for the same item in each.
        if (s >= 0) {
            m_SectionLabelX[s] = xkt;
            m_SectionLabelY[s] = ykt;
            m_SectionLabelTurn[s] = 0;
            m_FindNames << m_SectionLabels[s];
            m_FindKinds << 4;
            m_FindItems << item;
        }
        item->setPath(path);
        item->m_Color = classColor;
        item->m_PenWidth = lineWidth;
        item->m_ItemKey = key;
        item->m_State = 0;
        item->m_LabelX = xkt;
        item->m_LabelY = ykt;
        item->m_Index = s;
        item->m_HideLabel = intOf(at(row, sx::LHide));
        addItem(item);
    }

    for (const QStringList &row : stored.m_Transfs) {
        const int x = cutOf(at(row, sx::TX)), y = cutOf(at(row, sx::TY));
        const int w = intOf(at(row, sx::TW)), h = intOf(at(row, sx::TH));
        const int rotate = intOf(at(row, sx::TRotate));
        const int xkt = cutOf(at(row, sx::TXkt)), ykt = cutOf(at(row, sx::TYkt));
        const QString key = at(row, sx::TKey);
        const int s = m_KeyIndex.value(key, -1);
        const int kbal = s >= 0 ? m_Kbal[s] : 0;
        auto *item = new Transf2s();
        if (s >= 0) {
            m_SectionLabelX[s] = xkt;
            m_SectionLabelY[s] = ykt;
            m_FindNames << m_SectionLabels[s];
            m_FindKinds << 2;
            m_FindItems << item;
        }
        item->setPos(x, y);
        item->m_ColorHV = classColor;
        item->m_Width = w;
        item->m_Height = h;
        item->m_ColorLV = m_Colors[0];
        item->m_ItemKey = key;
        item->m_Index = s;
        item->m_Kbal = kbal;
        // Has to follow the two colour assignments above, as it overrides both.
        if (kbal == 1)
            item->m_ColorHV = item->m_ColorLV = m_Colors[12];
        // Rotation turns about the middle; with the default origin the symbol would swing about
        // its top left corner.
        item->setTransformOriginPoint(w * 0.5, h * 0.5);
        item->setRotation(rotate);
        item->setZValue(1100);
        item->m_LabelX = xkt;
        item->m_LabelY = ykt;
        item->m_HideLabel = intOf(at(row, sx::THide));
        addItem(item);
    }

    // Comes last because it measures the items already in the scene.
    coverItems();
    return 0;
}

void RegimScene::coverItems()
{
    QRectF r(0, 0, m_SceneWidth, m_SceneHeight);
    const QRectF items = itemsBoundingRect();
    if (!items.isNull()) {
        // A side moves only where items pass it: items starting at -30 put the left edge at -40,
        // while items starting at 5 leave it at 0.
        if (items.left() < r.left())
            r.setLeft(items.left() - 10);
        if (items.top() < r.top())
            r.setTop(items.top() - 10);
        if (items.right() > r.right())
            r.setRight(items.right() + 10);
        if (items.bottom() > r.bottom())
            r.setBottom(items.bottom() + 10);
    }
    m_Covered = m_Covered.isNull() ? r : m_Covered.united(r);
    if (sceneRect() != m_Covered)
        setSceneRect(m_Covered);
}

// This and the two mouse handlers only hand the event to QGraphicsScene, which passes it on to the
// items; an override that dropped the base call would cut the items off from it.
void RegimScene::keyPressEvent(QKeyEvent *event)
{
    QGraphicsScene::keyPressEvent(event);
}

void RegimScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mousePressEvent(event);
}

void RegimScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mouseReleaseEvent(event);
}
