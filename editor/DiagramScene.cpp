#include "DiagramScene.h"

#include "CreateSxem.h"
#include "Globals.h"
#include "ParamDialogs.h"
#include "SchemeMenus.h"
#include "TextParam.h"
#include "Transf2.h"
#include "UiSeam.h"
#include "BusItem.h"

#include <algorithm>

namespace {
// uch_fid columns
enum {
    F_NAME = 4, F_NAME1 = 5, F_NYZLN = 6, F_NYZLK = 7, F_TIP_EL = 8, F_KOD_EL = 9, F_DL = 10,
    F_TIP_NAGR = 11, F_KEY = 21
};
}

SectionTable feederSectionTable()
{
    SectionTable t;
    t.shape = TableShape::uchFid();
    t.colName = F_NAME;
    t.colStart = F_NYZLN;
    t.colEnd = F_NYZLK;
    t.colKey = F_KEY;
    return t;
}

DiagramScene::DiagramScene(const SchemeObject &object, QObject *parent)
    : SchemeScene(object, feederSectionTable(), parent)
{
    const double tw[8] = {15, 20, 30, 35, 40, 50, 60, 70};
    const double th[8] = {30, 40, 60, 70, 80, 100, 120, 140};
    std::copy(tw, tw + 8, m_TrWidth);
    std::copy(th, th + 8, m_TrHeight);
    m_pParamUCH = new CparamUCH;
    connect(m_pParamUCH, &CparamUCH::signalOKParamButton, this, &SchemeScene::slot_ParamUCH);
    m_pParamTR2 = new CparamTR2;
    connect(m_pParamTR2, &CparamTR2::signalOKParamButton, this, &SchemeScene::slot_ParamUCH);
}

DiagramScene::~DiagramScene()
{
    delete m_pParamUCH;
    delete m_pParamTR2;
}

void DiagramScene::makeTemplates()
{
    // the sections table's new rows: every column "0" but the keys, the
    // names, the kind and the length (kbal "0": the company's); the brand
    // stays empty until the user chooses one in the dialog
    const QStringList &k = m_Object.keys;
    QStringList line, tr;
    for (int i = 0; i < attrUchFid.size(); ++i) {
        line << "0";
        tr << "0";
    }
    for (int i = 0; i < 4; ++i)
        line[i] = tr[i] = k.value(i);
    for (int c : {F_NAME1, F_NYZLN, F_NYZLK, F_KOD_EL, F_KEY})
        line[c] = tr[c] = QString();
    line[F_NAME] = "Новая линия";
    line[F_TIP_EL] = "1";
    line[F_DL] = "1.";
    tr[F_NAME] = "Новый тр-р";
    tr[F_TIP_EL] = "2";
    tr[F_TIP_NAGR] = "3";
    m_NewLineRow = line;
    m_NewTrRow = tr;
}

QString DiagramScene::schemeFile() const
{
    return Lorva_PATH + "sxemafid.xml";
}

SchemeScene::StoredScheme DiagramScene::readStoredScheme() const
{
    SchemeKeysScope scope(m_Object);
    ReadSxem stored;
    StoredScheme s;
    s.record.m_Key = m_Object.keys;
    s.record.m_Nodes = stored.m_Nodes;
    s.record.m_Lines = stored.m_Lines;
    s.record.m_Transfs = stored.m_Transfs;
    s.bg = stored.m_BgColor;
    s.status = stored.m_Status;
    return s;
}

SchemeScene::StoredScheme DiagramScene::autoLayout() const
{
    // the rows the scene holds: read once when the editor opened
    if (m_Rows.isEmpty())
        ShowWarning("Предупреждение", "Для фидера не заведены участки");
    StoredScheme s;
    s.record = layoutFeederRows(m_Rows, m_Object.keys);
    s.bg = "RGB(232,252,232)";
    return s;
}

SxemaFid DiagramScene::layoutRows(const TableRows &rows) const
{
    return layoutFeederRows(rows, m_Object.keys);
}

void DiagramScene::addExtraItems()
{
    const int ku = qBound(0, m_KU, 7);
    for (int i = 0; i < m_Sxema.m_Transfs.size(); ++i) {
        buildStep("Трансформаторы", i, m_Sxema.m_Transfs.size());
        const QStringList &r = m_Sxema.m_Transfs[i];
        if (i >= SxLimits::Items || !sxTransfSane(r)) {
            keepInsane(m_Undrawn.m_Transfs, r);
            continue;
        }
        const QString key = r.value(sx::TKey);
        const double x = sxCoord(r.value(sx::TX)), y = sxCoord(r.value(sx::TY));
        auto *tr = new Transf2;
        tr->setPos(x, y);
        tr->m_HvColor = classColor();
        tr->m_Width = qMax(sxWhole(r.value(sx::TW)), int(m_TrWidth[ku]));
        tr->m_Height = qMax(sxWhole(r.value(sx::TH)), int(m_TrHeight[ku]));
        tr->m_LvColor = m_Colors[0];
        tr->m_SectionKey = key;
        tr->m_Uhv = m_Object.unom;
        tr->m_Ulv = 0.4;
        tr->setTransformOriginPoint(tr->m_Width / 2.0, tr->m_Height / 2.0);
        // whole quarter turns; any number of them
        tr->m_Rotation = int(qBound(-1e6, sxCoord(r.value(sx::TRotate)), 1e6));
        tr->setRotation(tr->m_Rotation);
        tr->setZValue(1100);
        addItem(tr);
        connectToWindow(tr, QMetaMethod::fromSignal(&Transf2::TransMenu),
                        "slot_TransMenu(QPointF,QString,QGraphicsItem*)");
        const QString name = sectionName(key);
        OBJECT_INF(name, SchemeKind::Transformer, key, i, tr);
        const int hide = sxInt(r.value(sx::THide));
        if (hide < 2) {
            int xkt = sxWhole(r.value(sx::TXkt)), ykt = sxWhole(r.value(sx::TYkt));
            if (sxCoord(r.value(sx::TXkt)) == 0 && sxCoord(r.value(sx::TYkt)) == 0) {
                xkt = int(x - 20);
                ykt = int(y + 80);
            }
            TextParam *text = TextAdd(xkt, ykt, SchemeKind::Transformer, hide, 0, name, key, m_Colors[1]);
            if (sxCoord(r.value(sx::TXkt)) == 0 && sxCoord(r.value(sx::TYkt)) == 0) {
                // below it, further down, or beside it
                const double h = text->boundingRect().height(), w = text->boundingRect().width();
                const QRectF body = tr->sceneBoundingRect();
                placeDefaultLabel(text, {QPointF(xkt, ykt), QPointF(xkt, ykt + h),
                                         QPointF(body.right() + 3, body.bottom() - h),
                                         QPointF(body.right() + 3, body.center().y()),
                                         QPointF(body.left() - w - 3, body.center().y()),
                                         QPointF(xkt, ykt + 2 * h), QPointF(xkt, ykt + 3 * h)});
            }
        } else {
            keepUnlabelled(SchemeKind::Transformer, key, r, sx::TXkt);
        }
    }
}

QRectF DiagramScene::builtSceneRect(const QRectF &items) const
{
    // the recorded extent, grown to every item so that none is out of reach
    return QRectF(0, 0, m_SceneWidth, m_SceneHeight).united(items);
}

void DiagramScene::AddTP()
{
    auto *node = qgraphicsitem_cast<BusItem *>(m_pMenuNode);
    if (!node || node->scene() != this)
        return;
    const double x0 = node->pos().x(), y0 = node->pos().y();
    m_NodePos = node->pos();
    const int ku = qBound(0, m_KU, 7);
    const QString b = guidBranch();

    auto *tr = new Transf2;
    tr->m_HvColor = classColor();
    tr->m_Width = int(m_TrWidth[ku]);
    tr->m_Height = int(m_TrHeight[ku]);
    tr->m_LvColor = m_Colors[3];
    tr->m_SectionKey = b;
    tr->m_Uhv = m_Object.unom;
    tr->m_Rotation = 0;
    // turned about its centre, as it is once the scheme is loaded again
    tr->setTransformOriginPoint(tr->m_Width / 2.0, tr->m_Height / 2.0);
    // beside the transformers already there, one step of the layout apart
    const QPointF at = besideTransformers(QRectF(x0 - 15, y0 + 5, tr->m_Width, tr->m_Height));
    tr->setPos(at);
    addItem(tr);
    connectToWindow(tr, QMetaMethod::fromSignal(&Transf2::TransMenu),
                    "slot_TransMenu(QPointF,QString,QGraphicsItem*)");
    OBJECT_INF("Новый тр-р", SchemeKind::Transformer, b, -1, tr);
    node->addLink(b);
    // a lying bar reaches the new transformer's terminal
    const QRectF bar = node->rect();
    const double terminal = at.x() + tr->m_Width / 2 - 1 - x0;
    if (bar.width() >= bar.height() && terminal + 10 > bar.right())
        node->resizeRight(QPointF(terminal + 10, bar.height() / 2));

    QStringList row = m_NewTrRow;
    row[F_NAME] = "Новый тр-р";
    row[F_NYZLN] = node->m_NodeKey;
    row[F_NYZLK] = guidNode();
    row[F_KEY] = b;
    appendRow(row);
    TextParam *label = TextAdd(int(at.x() + 135), int(at.y() + 75), SchemeKind::Transformer, 0, 0,
                               "Новый тр-р", b, m_Colors[1]);
    clearOfLabels(label, QPointF(0, 1));
    growSceneRect(tr->sceneBoundingRect() | label->sceneBoundingRect() | node->sceneBoundingRect());
}

QPointF DiagramScene::besideTransformers(const QRectF &first) const
{
    QRectF r = first;
    for (int tries = 0; tries < 10000; ++tries) {
        bool taken = false;
        for (QGraphicsItem *i : items(r.adjusted(1, 1, -1, -1), Qt::IntersectsItemBoundingRect))
            if (i->type() == Transf2::Type) {
                taken = true;
                break;
            }
        if (!taken)
            break;
        r.translate(50, 0);
    }
    return r.topLeft();
}

void DiagramScene::ParamUCH(int kind, QPoint screenPos)
{
    const int i = rowOfKey(m_MenuKey);
    if (i < 0)
        return;
    if (kind == SchemeKind::Section) {
        m_pParamUCH->SetUCH(m_Rows[i]);
        showPopupAt(m_pParamUCH, screenPos);
    } else if (kind == SchemeKind::Transformer) {
        m_pParamTR2->SetUCH(m_Rows[i], m_Object.unom);
        showPopupAt(m_pParamTR2, screenPos);
    }
}
