#pragma once
// Object list of a scheme scene: one record per node, line section and
// transformer item. The scenes derive from SchemeObjects next to
// QGraphicsScene; node items find the items linked to them through it.
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

class QGraphicsItem;
class QGraphicsScene;

// Graphics item type numbers of the editor items.
namespace SchemeItemType {
enum {
    Transf = 65536 + 1,   // Transf2
    Bus = 65536 + 4,      // BusItem
    Line = 65536 + 5,     // VLKL_Item
    Label = 65536 + 6     // TextParam
};
}

// Kinds of the object list and of the labels.
namespace SchemeKind {
enum { Node = 0, Transformer = 2, Section = 4 };
}

struct SORTED_OBJECT_INF {
    QString name;                    // section name, empty for nodes
    int kind = 0;                    // 0 node, 2 transformer, 4 line section
    int index = -1;                  // row of the scheme record, -1 when added in the editor
    QString key;                     // node number or section key
    QGraphicsItem *item = nullptr;   // owned by the scene
};

class SchemeObjects
{
public:
    virtual ~SchemeObjects();

    // Appends a record (argument order as the scenes call it).
    void OBJECT_INF(const QString &name, int kind, const QString &key, int index, QGraphicsItem *item);
    // Frees every record.
    void clearObjects();
    // Removes (and frees) every record that holds item (and a label from
    // the labels looked up).
    void forgetItem(QGraphicsItem *item);
    // The same for many items at once, in one pass over the records.
    void forgetItems(const QSet<QGraphicsItem *> &items);
    // The first line section or transformer record of a key, or null.
    const SORTED_OBJECT_INF *branchOf(const QString &key) const;
    // The first node record of a key, or null.
    const SORTED_OBJECT_INF *nodeOf(const QString &key) const;

    // The label of a node, line section or transformer (the one the scene
    // made last for it), or null; a label leaves the list when it is deleted.
    QGraphicsItem *objectLabel(int kind, const QString &key) const
    {
        return m_LabelItems.value(labelId(kind, key), nullptr);
    }
    void setObjectLabel(int kind, const QString &key, QGraphicsItem *label)
    {
        m_LabelItems.insert(labelId(kind, key), label);
    }
    void forgetObjectLabel(int kind, const QString &key, const QGraphicsItem *label);
    // Forgets every label at once (before the scene drops all its items).
    void forgetObjectLabels() { m_LabelItems.clear(); }
    QGraphicsItem *nodeLabel(const QString &key) const { return objectLabel(0, key); }
    // The labels of the objects, in no order (a label leaves when deleted).
    QList<QGraphicsItem *> objectLabels() const { return m_LabelItems.values(); }

    QVector<SORTED_OBJECT_INF *> m_Objects;
    // A build is adding its items, the nodes before their transformers:
    // each transformer draws its own lead as it comes.
    bool m_AddingBuilt = false;

private:
    // a label's object: its kind and key (no text made per look-up)
    static QPair<int, QString> labelId(int kind, const QString &key) { return qMakePair(kind, key); }
    QHash<QPair<int, QString>, QGraphicsItem *> m_LabelItems;
    void indexRecord(SORTED_OBJECT_INF *rec);
    QHash<QString, SORTED_OBJECT_INF *> m_BranchByKey;
    QHash<QString, SORTED_OBJECT_INF *> m_NodeByKey;
};

// The object list of the scene an item belongs to, or null.
SchemeObjects *schemeObjectsOf(QGraphicsScene *scene);
