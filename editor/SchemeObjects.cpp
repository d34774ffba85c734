#include "SchemeObjects.h"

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
}

void SchemeObjects::clearObjects()
{
    qDeleteAll(m_Objects);
    m_Objects.clear();
}

void SchemeObjects::forgetItem(QGraphicsItem *item)
{
    for (int i = m_Objects.size() - 1; i >= 0; --i) {
        if (m_Objects[i]->item == item) {
            delete m_Objects[i];
            m_Objects.remove(i);
        }
    }
}

SchemeObjects *schemeObjectsOf(QGraphicsScene *scene)
{
    return dynamic_cast<SchemeObjects *>(scene);
}
