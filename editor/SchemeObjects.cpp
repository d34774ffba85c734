#include "SchemeObjects.h"

#include "TextParam.h"

#include <QGraphicsScene>

SchemeObjects::~SchemeObjects()
{
    clearObjects();
}

void SchemeObjects::OBJECT_INF(const QString &name, int kind, const QString &key, int index,
                               QGraphicsItem *item)
{
    auto *rec = new SORTED_OBJECT_INF;
    rec->name = name;
    rec->kind = kind;
    rec->index = index;
    rec->key = key;
    rec->item = item;
    m_Objects.append(rec);
    indexBranch(rec);
}

void SchemeObjects::indexBranch(SORTED_OBJECT_INF *rec)
{
    if ((rec->kind == SchemeKind::Section || rec->kind == SchemeKind::Transformer)
        && !m_BranchByKey.contains(rec->key))
        m_BranchByKey.insert(rec->key, rec);
}

const SORTED_OBJECT_INF *SchemeObjects::branchOf(const QString &key) const
{
    return m_BranchByKey.value(key, nullptr);
}

void SchemeObjects::clearObjects()
{
    qDeleteAll(m_Objects);
    m_Objects.clear();
    m_BranchByKey.clear();
}

void SchemeObjects::forgetItem(QGraphicsItem *item)
{
    // a label taken out of the scene is no object's label any more
    if (auto *label = qgraphicsitem_cast<TextParam *>(item))
        forgetObjectLabel(label->m_Kind, label->m_OwnerKey, label);
    bool forgot = false;
    for (int i = m_Objects.size() - 1; i >= 0; --i) {
        if (m_Objects[i]->item == item) {
            delete m_Objects[i];
            m_Objects.remove(i);
            forgot = true;
        }
    }
    if (!forgot)
        return;
    m_BranchByKey.clear();
    for (SORTED_OBJECT_INF *rec : qAsConst(m_Objects))
        indexBranch(rec);
}

void SchemeObjects::forgetObjectLabel(int kind, const QString &key, const QGraphicsItem *label)
{
    const auto found = m_LabelItems.find(labelId(kind, key));
    if (found != m_LabelItems.end() && *found == label)
        m_LabelItems.erase(found);
}

SchemeObjects *schemeObjectsOf(QGraphicsScene *scene)
{
    return dynamic_cast<SchemeObjects *>(scene);
}
