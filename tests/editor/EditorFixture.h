#pragma once
// Small feeders, 0.4 kV lines, catalogues and stored schemes for the editor
// scene and window tests.
#include "SchemeEditor.h"
#include "SchemeScene.h"
#include "SxemaFile.h"
#include "TableXml.h"
#include "TestEnv.h"

#include "TextParam.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>

namespace ef {

// A uch_fid row of feeder nfid (npes, nres, nzp all "1").
inline QStringList uchFid(const QString &nfid, const QString &name, const QString &from,
                          const QString &to, const QString &tipEl, const QString &kodEl,
                          const QString &dl, const QString &key)
{
    QStringList r;
    for (int i = 0; i < attrUchFid.size(); ++i)
        r << QString();
    r[0] = r[1] = r[2] = "1";
    r[3] = nfid;
    r[4] = name;
    r[6] = from;
    r[7] = to;
    r[8] = tipEl;
    r[9] = kodEl;
    r[10] = dl;
    r[15] = "0";
    r[17] = "0";
    r[21] = key;
    return r;
}

// A uch_04 row of line nlin of feeder 1.
inline QStringList uch04(const QString &nlin, const QString &name, const QString &from,
                         const QString &to, const QString &kodEl, const QString &kodEl0,
                         const QString &dl, const QString &key)
{
    QStringList r;
    for (int i = 0; i < attrUch04.size(); ++i)
        r << QString();
    r[0] = r[1] = r[2] = r[3] = "1";
    r[4] = nlin;
    r[5] = name;
    r[6] = from;
    r[7] = to;
    r[8] = kodEl;
    r[9] = kodEl0;
    r[10] = dl;
    r[11] = "0";
    r[12] = r[13] = r[14] = "1";
    r[15] = "0";
    r[16] = key;
    return r;
}

inline void writeFeederRows(const TableRows &rows)
{
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", rows, true);
}

// The objects' own rows: feeders 1..3 of centre 1,1,1, lines 1..3 of feeder 1.
inline void writeObjectRows()
{
    TableRows fider, lines;
    for (const QString n : {"1", "2", "3"}) {
        QStringList f;
        for (int i = 0; i < attrFid.size(); ++i)
            f << QString();
        f[0] = f[1] = f[2] = "1";
        f[3] = n;
        f[4] = "Ф-" + n;
        fider << f;
        QStringList l;
        for (int i = 0; i < attrFid04.size(); ++i)
            l << QString();
        l[0] = l[1] = l[2] = l[3] = "1";
        l[4] = n;
        l[5] = "Линия " + n;
        lines << l;
    }
    saveShablonXML("fider", attrFid, "FIDER", "net10_fider", fider, true);
    saveShablonXML("fider04", attrFid04, "FID04", "net10_Fid04", lines, true);
}

inline void writeLineRows(const TableRows &rows)
{
    saveShablonXML("uch_04", attrUch04, "UCH_04", "net10_uch_04", rows, true);
    writeObjectRows();
}

inline TableRows feederRows()
{
    return ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
}

inline TableRows lineRows()
{
    return ReadShablonXML("uch_04", attrUch04, "UCH_04");
}

// Sections 0-1, 1-2, 1-3 (keys 1, 2, 7) of feeder 1, a transformer at node 2
// (key 9) when asked, and two rows of feeder 2 before and after them.
inline void writeSmallFeeder(bool transformer = false)
{
    TableRows rows;
    rows << uchFid("2", "Чужой участок", "0", "1", "1", "АС-50", "2.000", "1");
    rows << uchFid("1", "Головной", "0", "1", "1", "АС-50", "1.200", "1");
    rows << uchFid("1", "Отпайка", "1", "2", "1", "АС-35", "0.850", "2");
    rows << uchFid("1", "Магистраль", "1", "3", "1", "АС-35", "150", "7");
    if (transformer)
        rows << uchFid("1", "ТП-1", "2", "8", "2", "ТМ-250/10", "", "9");
    rows << uchFid("2", "Чужой тр-р", "1", "2", "2", "ТМ-250/10", "", "2");
    writeFeederRows(rows);
    writeObjectRows();
}

inline void writeCatalogues()
{
    saveShablonXML("kat_lin", {"name"}, "Wire", "net10_kat_lin",
                   {{"АС-35"}, {"АС-50"}, {"ААБл-3х150"}});
    saveShablonXML("kat_tr", {"name", "unom"}, "Trans", "net10_kat_tr",
                   {{"ТМ-250/10", "10"}, {"ТМ-400/6", "6.3"}, {"ТМ-100/8", "8"},
                    {"ТМ-630/12", "12"}});
}

inline SchemeObject feeder(const QString &nfid = "1", double unom = 10)
{
    SchemeObject o;
    o.keys = QStringList{"1", "1", "1", nfid};
    o.unom = unom;
    o.names = QStringList{"Приозерный РЭС", "ПС Южная", "Ф-" + nfid};
    return o;
}

inline SchemeObject line04(const QString &nlin = "1", double unom = 10)
{
    SchemeObject o;
    o.keys = QStringList{"1", "1", "1", "1", nlin};
    o.unom = unom;
    o.names = QStringList{"Приозерный РЭС", "ПС Южная", "Ф-1"};
    return o;
}

// Stores a feeder scheme block as the editor would.
inline void storeFeederScheme(const QString &nfid, const TableRows &nodes, const TableRows &lines,
                              const TableRows &transfs, const QString &bg = "rgb(232,232,232)")
{
    SxemaFid rec;
    rec.m_Key = QStringList{"1", "1", "1", nfid, bg};
    rec.m_Nodes = nodes;
    rec.m_Lines = lines;
    rec.m_Transfs = transfs;
    saveSxemaXML(rec, false);
}

inline void storeLineScheme(const QString &nlin, const TableRows &nodes, const TableRows &lines,
                            const QString &bg = "rgb(232,232,232)")
{
    SxemaLin rec;
    rec.m_Key = QStringList{"1", "1", "1", "1", nlin, bg};
    rec.m_Nodes = nodes;
    rec.m_Lines = lines;
    saveSxema04(rec, false);
}

// The stored scheme of feeder nfid / of 0.4 kV line nlin of feeder 1.
inline ReadSxem storedFeeder(const QString &nfid = "1")
{
    SchemeKeysScope keys(feeder(nfid));
    return ReadSxem();
}

inline ReadSxem04 storedLine(const QString &nlin = "1")
{
    SchemeKeysScope keys(line04(nlin));
    return ReadSxem04();
}

// The item of a scene's object record of this kind and key.
template <class T> T *objectItem(const SchemeScene *s, int kind, const QString &key)
{
    for (const SORTED_OBJECT_INF *o : s->m_Objects)
        if (o->kind == kind && o->key == key)
            return qgraphicsitem_cast<T *>(o->item);
    return nullptr;
}

// The label of an object.
inline TextParam *labelOf(const SchemeScene *s, int kind, const QString &key)
{
    for (QGraphicsItem *i : s->items())
        if (auto *t = qgraphicsitem_cast<TextParam *>(i))
            if (t->m_Kind == kind && t->m_OwnerKey == key)
                return t;
    return nullptr;
}

// Deletes every scheme editor window (each takes its parentless menus and
// dialogs with it).
inline void deleteEditorWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<SchemeEditorWindow *>(w))
            windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
}

// A file's text without its time stamp.
inline QString withoutStamp(const QByteArray &text)
{
    return QString::fromUtf8(text).remove(QRegularExpression("created=\"[^\"]*\""));
}

} // namespace ef
