#pragma once
// Small hand-made models for the engine tests.
#include "CalcRadial.h"
#include "TableXml.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace fx {

// A row of attrs with the given values, "" elsewhere.
inline QStringList row(const QStringList &attrs, const QMap<QString, QString> &values)
{
    QStringList r;
    for (const QString &a : attrs)
        r << values.value(a);
    return r;
}

// A connected section of feeder 1 of centre 1,1,1.
inline QStringList sec(int start, int end, const QString &kind, const QString &brand,
                       QMap<QString, QString> more = {})
{
    QMap<QString, QString> v{{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"nfid", "1"},
                             {"nyzln", QString::number(start)}, {"nyzlk", QString::number(end)},
                             {"tip_el", kind}, {"kod_el", brand}, {"podkt", "0"},
                             {"podkn", "0"}, {"kbal", "0"}, {"ind_tg", "0"}, {"tip_nagr", "1"},
                             {"dl", "1"}};
    v["name"] = "уч " + QString::number(start) + "-" + QString::number(end);
    v["key"] = QString::number(start * 1000 + end);
    for (auto it = more.begin(); it != more.end(); ++it)
        v[it.key()] = it.value();
    return row(attrUchFid, v);
}

inline QStringList line(int start, int end, const QString &brand, double km,
                        QMap<QString, QString> more = {})
{
    more["dl"] = QString::number(km);
    return sec(start, end, "1", brand, more);
}

inline QStringList trans(int start, int end, const QString &brand,
                         QMap<QString, QString> more = {})
{
    return sec(start, end, "2", brand, more);
}

// Reference books used by most tests:
//  AC-70  overhead aluminium 70 mm2, R 0.42, X 0.4, B 2.7
//  AC-35  overhead aluminium 35 mm2, R 0.8,  X 0.4 (B default 2.6)
//  AAB-95 cable 95 mm2, R 0.33, X 0.08, B 80
//  L05    overhead, R 0.5, X 0.2 (for parallel lines)
//  ТМ-400 10 kV 400 kVA, R 3.4, X 11, Px 1.05, Qx 8, u_nn 0.4
//  ТМ-630 10 kV 630 kVA, R 1.9, X 7, Px 1.3, Qx 12
//  ТР-0   transit outlet: S 0, R 0
//  ТМ6    6 kV transformer of 250 kVA
inline void writeCatalogues()
{
    TableRows lin{
        {"AC-70", "70", "0", "0.42", "0.4", "2.7", "1", "265"},
        {"AC-35", "35", "0", "0.8", "0.4", "0", "1", "175"},
        {"AAB-95", "95", "1", "0.33", "0.08", "80", "1", "240"},
        {"L05", "50", "0", "0.5", "0.2", "2.6", "1", "210"},
    };
    saveShablonXML("kat_lin", attrL, "Wire", "net10_WireInfo", lin);
    TableRows tr{
        {"ТМ-400", "400", "3.4", "11", "1.05", "8", "10", "0.4", "", ""},
        {"ТМ-630", "630", "1.9", "7", "1.3", "12", "10", "0.4", "", ""},
        {"ТР-0", "0", "0", "0", "0", "0", "10", "0.4", "", ""},
        {"ТМ6", "250", "5", "15", "0.8", "6", "6", "0.4", "", ""},
    };
    saveShablonXML("kat_tr", attrTR, "Trans", "net10_TransInfo", tr);
}

inline void writeCentre(const QString &unom = "10", const QString &umin = "10",
                        const QString &umax = "10.5", const QString &tg = "0.4")
{
    TableRows zp{row(attrZP, {{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"name", "ПС Южная"},
                              {"unom", unom}, {"umin", umin}, {"umax", umax}, {"tg_zp", tg},
                              {"k_zapol", "0.6"}, {"k_for", "1.1"}, {"tip_ras", "1"},
                              {"nom_graf", "2"}})};
    saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", zp);
}

// Writes the sections as uch_fid.xml and hands the table, read back the way a
// method reads it, to the calculation object; catalogues are opened.
inline void loadSections(CalcRadial &c, const TableRows &rows)
{
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", rows, true);
    c.OpenCatalogues();
    c.SetSectionRows(ReadShablonXML("uch_fid", attrUchFid, "UCH_FID"));
}

// Builds the model of feeder nfid with 30 days, mean load p and fill factor kz.
inline void build(CalcRadial &c, double p = 1.0, double kz = 0.5, double days = 30,
                  const QString &nfid = "1")
{
    c.m_FidTg = 0.5;
    c.CollectSections(nfid);
    c.m_FidDays = days;
    c.m_FidP = p;
    c.m_FidW = p * days * 24;
    c.m_FidKz = kz;
    c.BuildBranches();
}

}  // namespace fx
