/*
 * Adapts the shared scheme scene to a 0.4 kV line: it names the table's columns, prepares the row
 * for new sections, and supplies the scheme either from the stored file or laid out from the rows.
 * Both ways return the same feeder-shaped record, with its transformer list left untouched.
 * Section parameters are edited in a dialog the scene owns.
 */
#include "EditScene04.h"

#include "CreateSxem.h"
#include "Globals.h"
#include "ParamDialogs.h"
#include "SchemeMenus.h"
#include "UiSeam.h"

namespace {
// uch_04 columns
enum {
    L_NAME = 5, L_NYZLN = 6, L_NYZLK = 7, L_DL = 10, L_TIP_NAGR = 11, L_WA = 12, L_WB = 13,
    L_WC = 14, L_OTKL = 15, L_KEY = 16
};
}

SectionTable line04SectionTable()
{
    SectionTable t;
    t.shape = TableShape::uch04();
    t.colName = L_NAME;
    t.colStart = L_NYZLN;
    t.colEnd = L_NYZLK;
    t.colKey = L_KEY;
    return t;
}

EditScene04::EditScene04(const SchemeObject &object, QObject *parent)
    : SchemeScene(object, line04SectionTable(), parent)
{
    m_LineLabelBelow = true;
    m_pParamUCH = new CparamUCH04;
    connect(m_pParamUCH, &CparamUCH04::signalOKParamButton, this, &SchemeScene::slot_ParamUCH);
}

EditScene04::~EditScene04()
{
    // The dialog was created without a parent, so it is deleted here.
    delete m_pParamUCH;
}

void EditScene04::makeTemplates()
{
    QStringList row;
    // One entry per table column, which keeps the indexed assignments below in range. The first
    // five are the line's keys; the section's ends and its own key stay empty in the template.
    for (int i = 0; i < attrUch04.size(); ++i)
        row << (i < 5 ? m_Object.keys.value(i) : QString());
    row[L_NAME] = "Новая линия";
    row[L_DL] = "30";
    // no load until the user gives one, as the sections table's new rows
    row[L_TIP_NAGR] = "0";
    row[L_WA] = row[L_WB] = row[L_WC] = "0";
    row[L_OTKL] = "0";
    m_NewLineRow = row;
}

QString EditScene04::schemeFile() const
{
    return Lorva_PATH + "sxema04.xml";
}

SchemeScene::StoredScheme EditScene04::readStoredScheme() const
{
    // ReadSxem04 is given no keys, so the scope for this line must be set up before it and last
    // while it reads.
    SchemeKeysScope scope(m_Object);
    ReadSxem04 stored;
    StoredScheme s;
    s.record.m_Key = m_Object.keys;
    s.record.m_Nodes = stored.m_Nodes;
    s.record.m_Lines = stored.m_Lines;
    s.bg = stored.m_BgColor;
    s.status = stored.m_Status;
    return s;
}

SchemeScene::StoredScheme EditScene04::autoLayout() const
{
    // the rows the scene holds: read once when the editor opened
    if (m_Rows.isEmpty())
        ShowWarning("Предупреждение", "Для линии не заведены участки");
    StoredScheme s;
    s.record = layoutRows(m_Rows);
    s.bg = "RGB(232,252,232)";
    return s;
}

SxemaFid EditScene04::layoutRows(const TableRows &rows, const QSet<QString> *drawn) const
{
    // The line layout returns its own record type; it is copied over because the shared scene
    // works with SxemaFid.
    const SxemaLin made = layoutLineRows(rows, m_Object.keys, nullptr, drawn);
    SxemaFid out;
    out.m_Key = made.m_Key;
    out.m_Nodes = made.m_Nodes;
    out.m_Lines = made.m_Lines;
    return out;
}

void EditScene04::ParamUCH(int kind, QPoint screenPos)
{
    const int i = rowOfKey(m_MenuKey);
    // A key with no row gives a negative index, which must not reach m_Rows; kinds other than a
    // section have no dialog here.
    if (i < 0 || kind != SchemeKind::Section)
        return;
    m_pParamUCH->SetUCH(m_Rows[i]);
    showPopupAt(m_pParamUCH, screenPos);
}
