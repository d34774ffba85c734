/*
 * Keeps the records of a scene's objects in one owning list, with two hashes that find a record by
 * its key. The hashes and the label list only borrow pointers, so whatever frees records must also
 * bring the hashes up to date. The graphics items themselves are never deleted here.
 */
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
    indexRecord(rec);
}

void SchemeObjects::indexRecord(SORTED_OBJECT_INF *rec)
{
    QHash<QString, SORTED_OBJECT_INF *> &index =
        rec->kind == SchemeKind::Node ? m_NodeByKey : m_BranchByKey;
    // The first record of a key stays in the hash; later ones with the same key are only in the
    // list. Sections and transformers share one hash.
    if ((rec->kind == SchemeKind::Node || rec->kind == SchemeKind::Section
         || rec->kind == SchemeKind::Transformer)
        && !index.contains(rec->key))
        index.insert(rec->key, rec);
}

const SORTED_OBJECT_INF *SchemeObjects::branchOf(const QString &key) const
{
    return m_BranchByKey.value(key, nullptr);
}

const SORTED_OBJECT_INF *SchemeObjects::nodeOf(const QString &key) const
{
    return m_NodeByKey.value(key, nullptr);
}

void SchemeObjects::clearObjects()
{
    // Frees the records only; the label list is left as it is and has its own clearing call.
    qDeleteAll(m_Objects);
    m_Objects.clear();
    m_BranchByKey.clear();
    m_NodeByKey.clear();
}

void SchemeObjects::forgetItem(QGraphicsItem *item)
{
    forgetItems({item});
}

void SchemeObjects::forgetItems(const QSet<QGraphicsItem *> &items)
{
    // a label taken out of the scene is no object's label any more
    for (QGraphicsItem *item : items)
        if (auto *label = qgraphicsitem_cast<TextParam *>(item))
            forgetObjectLabel(label->m_Kind, label->m_OwnerKey, label);
    // Kept records slide down over the freed ones in their old order: removing B from A, B, C
    // leaves A, C and kept is 2.
    int kept = 0;
    for (int i = 0; i < m_Objects.size(); ++i) {
        if (items.contains(m_Objects[i]->item))
            delete m_Objects[i];
        else
            m_Objects[kept++] = m_Objects[i];
    }
    if (kept == m_Objects.size())
        return;
    m_Objects.resize(kept);
    // The hashes may still point to freed records, so they are refilled from the list; a second
    // record of a removed key thereby becomes its first.
    m_BranchByKey.clear();
    m_NodeByKey.clear();
    for (SORTED_OBJECT_INF *rec : qAsConst(m_Objects))
        indexRecord(rec);
}

void SchemeObjects::forgetObjectLabel(int kind, const QString &key, const QGraphicsItem *label)
{
    const auto found = m_LabelItems.find(labelId(kind, key));
    // Erases only if this very label is still registered, so dropping an old label does not lose a
    // newer one set for the same object.
    if (found != m_LabelItems.end() && *found == label)
        m_LabelItems.erase(found);
}

SchemeObjects *schemeObjectsOf(QGraphicsScene *scene)
{
    // A cross cast between two base classes of the scene object; it gives null for a null scene
    // and for one not derived from SchemeObjects.
    return dynamic_cast<SchemeObjects *>(scene);
}
