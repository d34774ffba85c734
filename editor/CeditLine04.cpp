#include "CeditLine04.h"

#include "SchemeMenus.h"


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
}

void CeditLine04::slot_NodeExec(int code)
{
    m_pMenuNode04->hide();
    if (code == 0)
        m_pScene->AddLine();
}

bool CeditLine04::writeScheme(const SxemaFid &record)
{
    SxemaLin rec;
    rec.m_Key = record.m_Key;
    rec.m_Nodes = record.m_Nodes;
    rec.m_Lines = record.m_Lines;
    return saveSxema04(rec, false);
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
