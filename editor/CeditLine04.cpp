/*
 * Puts one 0.4 kV line into the shared scheme editor window. The constructor makes the scene and
 * two menus, routes the menus' signals to slots and passes all three to setUp. On saving, the
 * shared feeder-shaped record is narrowed to a line record.
 */
#include "CeditLine04.h"

#include "SchemeMenus.h"
#include "TableFile.h"


CeditLine04::CeditLine04(QWidget *)
    : CeditLine04(SchemeObject::currentLine04())
{
}

CeditLine04::CeditLine04(const SchemeObject &line)
    : SchemeEditorWindow(line)
{
    m_pScene = new EditScene04(m_Object, this);
    m_pMenuNode04 = new CmenuNode04;
    m_pMenuBranch04 = new CmenuBranch04;
    connect(m_pMenuNode04, &CmenuNode04::signalNodeMenu, this, &CeditLine04::slot_NodeExec);
    connect(m_pMenuBranch04, &CmenuBranch04::signalBranchMenu, this,
            &CeditLine04::slot_BranchExec);
    setUp(m_pScene, m_pMenuNode04, m_pMenuBranch04);
    setWindowTitle(lineTitle(m_Object));
}

QString CeditLine04::lineTitle(const SchemeObject &line)
{
    // the line's name, with the feeder it belongs to
    QString name;
    // A line is identified by five keys, and its name sits in the column right after them.
    const TableRows rows = ReadOwnerRows("fider04", attrFid04, "FID04", line.keys.mid(0, 5));
    for (const QStringList &r : rows)
        if (r.mid(0, 5) == line.keys.mid(0, 5)) {
            name = r.value(5).trimmed();
            break;
        }
    // With no matching row, or a blank name, the fifth key stands in: key "7" gives "Линия 0,4 кВ
    // № 7".
    if (name.isEmpty())
        name = "Линия 0,4 кВ № " + line.keys.value(4);
    if (line.names.size() >= 3)
        name += " — " + line.names[2];
    return name;
}

void CeditLine04::slot_NodeExec(int code)
{
    m_pMenuNode04->hide();
    // Codes other than 0 just close the menu.
    if (code == 0)
        m_pScene->AddLine();
}

bool CeditLine04::schemeFileWrite(const SxemaFid &record, FileWrite *out)
{
    // The feeder record also has a transformer list; a line record takes only keys, nodes and
    // lines, so nothing else is passed on.
    SxemaLin rec;
    rec.m_Key = record.m_Key;
    rec.m_Nodes = record.m_Nodes;
    rec.m_Lines = record.m_Lines;
    return sxema04FileWrite(rec, out);
}

bool CeditLine04::findsKind(int kind) const
{
    return kind == SchemeKind::Section;
}

QWidget *createLine04SchemeEditor(QWidget *, const QStringList &keys, double unom,
                                  const QStringList &names)
{
    SchemeObject line;
    line.keys = keys;
    line.unom = unom;
    line.names = names;
    return schemeEditorFor<CeditLine04>(line);
}
