#pragma once
// Section tables (uch_fid, uch_04) laid out by a pattern of owners, for the
// tests of readers that take only one object's rows: each letter of the
// pattern is one row, 'm' a row of the object, the other letters rows of
// other objects whose keys differ from its keys in one place or look alike.
#include "Globals.h"
#include "TableXml.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

namespace owned {

// Keys of the owner of a letter: feeders (four keys) or 0.4 kV lines (five).
//   m the object (all ones)   a the next object (last key 2)
//   b last key "11"           c the key before the last 2
//   d the second key 2        e another enterprise (first key 2)
inline QStringList ownerKeys(QChar letter, bool line04)
{
    const int n = line04 ? 5 : 4;
    QStringList k;
    for (int i = 0; i < n; ++i)
        k << "1";
    switch (letter.toLatin1()) {
    case 'a': k[n - 1] = "2"; break;
    case 'b': k[n - 1] = "11"; break;
    case 'c': k[n - 2] = "2"; break;
    case 'd': k[1] = "2"; break;
    case 'e': k[0] = "2"; break;
    default: break;
    }
    return k;
}

// The rows of a pattern: the k-th row of an owner is its section k from node
// k - 1 to node k, key k; every third row of a feeder is a transformer at
// node k - 1. Other owners' rows carry other names, brands and lengths.
inline TableRows sectionRows(const QString &pattern, bool line04)
{
    const QStringList &attrs = line04 ? attrUch04 : attrUchFid;
    QHash<QChar, int> count;
    TableRows rows;
    for (const QChar c : pattern) {
        const int k = ++count[c];
        const QStringList keys = ownerKeys(c, line04);
        QStringList r;
        for (int i = 0; i < attrs.size(); ++i)
            r << (i < keys.size() ? keys[i] : QString());
        const QString name = (c == 'm' ? "Участок " : QString("Чужой ") + c + " ") + QString::number(k);
        const QString from = QString::number(k - 1), to = QString::number(k);
        if (line04) {
            r[5] = name;
            r[6] = from;
            r[7] = to;
            r[8] = r[9] = c == 'm' ? "A-50" : "A-25";
            r[10] = QString::number(c == 'm' ? 40 * k : 75);
            r[11] = "0";
            r[12] = r[13] = r[14] = c == 'm' ? QString::number(k) : "3";
            r[15] = "0";
            r[16] = QString::number(k);
        } else {
            r[4] = name;
            r[6] = from;
            r[8] = k % 3 == 0 ? "2" : "1";
            if (k % 3 != 0) {
                r[7] = to;
                r[9] = c == 'm' ? "АС-50" : "АС-35";
                r[10] = QString::number(c == 'm' ? 0.5 * k : 2.5, 'f', 3);
            } else {
                r[9] = "ТМ-250/10";
            }
            r[15] = "0";
            r[17] = "0";
            r[21] = QString::number(k);
        }
        rows << r;
    }
    return rows;
}

// Rows whose leading columns are keys, in table order.
inline TableRows ownedBy(const TableRows &rows, const QStringList &keys)
{
    TableRows out;
    for (const QStringList &r : rows)
        if (r.mid(0, keys.size()) == keys)
            out << r;
    return out;
}

inline QString tableBase(bool line04)
{
    return line04 ? "uch_04" : "uch_fid";
}

// Writes the section table (in the working directory) as the program does.
inline bool writeSections(const TableRows &rows, bool line04)
{
    if (line04)
        return saveShablonXML("uch_04", attrUch04, "UCH_04", "net10_uch_04", rows, true);
    return saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", rows, true);
}

// The table as the whole-table reader reads it.
inline TableRows readSections(bool line04, TableRead *status = nullptr)
{
    if (line04)
        return ReadShablonXML("uch_04", attrUch04, "UCH_04", status);
    return ReadShablonXML("uch_fid", attrUchFid, "UCH_FID", status);
}

// Cuts a table file inside its row'th row element (0 the first): the rows
// before it read, the file reads as damaged.
inline bool cutInsideRow(const QString &path, int row)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = f.readAll();
    f.close();
    int at = data.indexOf("<UCH_");
    for (int i = 0; i < row && at >= 0; ++i)
        at = data.indexOf("<UCH_", at + 1);
    if (at < 0)
        return false;
    data.truncate(at + 12);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

} // namespace owned
