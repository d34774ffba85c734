/*
 * Writes a small, fixed set of model tables as XML, few enough rows for a report's figures to be
 * worked out by hand. write() saves the catalogues of wires and transformers, then the network
 * from the enterprise down to the sections, whose rows uch() fills in. Rows refer to each other by
 * their leading key columns and by brand names, so a key or brand changed in one table has to be
 * changed in the others too.
 */
#pragma once
// A tiny network for the parameter reports and the supply-centre and feeder
// windows: two districts, three supply centres, five feeders.
#include "Globals.h"
#include "TableXml.h"

#include <QDir>
#include <QStringList>

namespace parammodel {

// One feeder section in attrUchFid order.
inline QStringList uch(const QString &keys, int start, int end, const QString &kind,
                       const QString &brand, const QString &len, const QString &bal,
                       const QString &off)
{
    // keys must hold at least four comma-separated parts, since k[0] to k[3] are taken unchecked.
    // The last column is made from the ends: 1 to 3 gives 1 * 100 + 3 = 103. It tells a feeder's
    // sections apart while node numbers stay below 100, but repeats between feeders.
    const QStringList k = keys.split(',');
    return {k[0], k[1], k[2], k[3], "уч", "", QString::number(start), QString::number(end),
            kind, brand, len, "1", "10", "0.4", "1", bal, "0", off, "0", "0", "0",
            QString::number(start * 100 + end)};
}

// Returns true if all the tables were saved. &= does not short-circuit, so after a failed save the
// remaining tables are still written.
inline bool write()
{
    QDir(Lorva_PATH).mkpath("html");
    bool ok = true;
    ok &= saveShablonXML("kat_lin", attrL, "Wire", "net10_WireInfo",
                         {{"AC-35", "35", "0", "0.85", "0.4", "", "1", ""},
                          {"AC-70", "70", "0", "0.42", "0.38", "", "1", ""},
                          {"ААБ-120", "120", "1", "0.26", "0.08", "", "2", ""},
                          {"ПС-25", "25", "0", "6.0", "0.4", "", "3", ""}});
    ok &= saveShablonXML("kat_tr", attrTR, "Trans", "net10_TransInfo",
                         {{"ТМ-250", "250", "0", "0", "0.74", "4.5", "10", "0.4", "", ""},
                          {"ТМ-400", "400", "0", "0", "0.95", "6.8", "10", "0.4", "", ""}});
    // Angle brackets are markup in XML and HTML, so this name has to be escaped to come through
    // whole.
    ok &= saveShablonXML("pes", attrPES, "PES", "net10_PES", {{"1", "ПЭС <Юг>"}});
    ok &= saveShablonXML("res", attrRES, "RES", "net10_RES",
                         {{"1", "1", "Район А", "dnA", "1", "-5.5"},
                          {"1", "2", "Район Б", "dnB", "0", "4"}});
    // Centre number 1 occurs in both districts, so it takes all three keys to identify a centre.
    // The third row ends in a value that is not a number.
    ok &= saveShablonXML(
        "zentr", attrZP, "ZP", "net10_ZP",
        {{"1", "1", "1", "ЦП-1", "ПС-1", "1320.5", "0.42", "10", "10.56", "10.2", "0.62",
          "1.08", "0.35", "1", "1", "9800"},
         {"1", "1", "2", "ЦП-2", "ПС-2", "455.6", "0.38", "6", "6.3", "6.1", "0.66", "1.12",
          "0.4", "2", "1", "7600"},
         {"1", "2", "1", "ЦП-3", "ПС-3", "10", "0.4", "35", "20", "20", "0.5", "1.1", "0.4",
          "3", "7", "abc"}});
    // attrFid: npes nres nzp nfid name dnfid podkl enerp ener04 ras_doli tg_fid k_zapol
    //          k_min dola04 dola04r nom_graf sost v_fid ind_tg ind_graf ener_gol k_for
    ok &= saveShablonXML(
        "fider", attrFid, "FIDER", "net10_fider",
        {{"1", "1", "1", "1", "Ф1", "д1", "0", "500.000", "300.000", "2", "0.5", "0.6", "0.5",
          "80", "61.5", "0", "0", "0", "0", "0", "0", "1"},
         {"1", "1", "1", "2", "Ф2", "д2", "400", "200.000", "100.000", "5", "2.5", "0.6", "0.5",
          "80", "", "3", "1", "0", "true", "1", "1", "1.25"},
         {"1", "1", "1", "3", "Ф3", "д3", "0", "1", "1", "1", "0.5", "0.6", "0.5", "80", "",
          "0", "0", "1", "0", "0", "0", "1"},
         {"1", "1", "2", "1", "Ф4", "д4", "0", "1", "1", "1", "0.5", "0.6", "0.5", "80", "",
          "0", "0", "0", "0", "0", "0", "1"},
         {"1", "2", "1", "1", "Ф5", "д5", "0", "1", "1", "1", "0.5", "0.6", "0.5", "80", "",
          "0", "0", "", "0", "0", "0", "1"}});
    // The first feeder forks at node 1 into 1-2-4 and 1-3-5, both ending in a transformer (kind
    // 2); its lines (kind 1) add up to 2.0 + 1.5 + 0.5 = 4.0. Section 3-5 alone has off set. The
    // last feeder is a single line without a transformer.
    ok &= saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid",
                         {uch("1,1,1,1", 0, 1, "1", "AC-70", "2.0", "0", "0"),
                          uch("1,1,1,1", 1, 2, "1", "AC-35", "1.5", "1", "0"),
                          uch("1,1,1,1", 1, 3, "1", "ААБ-120", "0.5", "0", "0"),
                          uch("1,1,1,1", 2, 4, "2", "ТМ-250", "0", "0", "0"),
                          uch("1,1,1,1", 3, 5, "2", "ТМ-400", "0", "1", "1"),
                          uch("1,1,1,2", 0, 1, "1", "ПС-25", "3.0", "0", "0"),
                          uch("1,1,1,2", 1, 2, "2", "ТМ-250", "0", "1", "0"),
                          uch("1,1,1,3", 0, 1, "1", "AC-70", "10", "0", "0"),
                          uch("1,1,1,3", 1, 2, "2", "ТМ-400", "0", "0", "0"),
                          uch("1,1,2,1", 0, 1, "1", "AC-70", "1.0", "0", "0"),
                          uch("1,1,2,1", 1, 2, "2", "ТМ-400", "0", "0", "0"),
                          uch("1,2,1,1", 0, 1, "1", "AC-35", "4", "0", "0")});
    return ok;
}

} // namespace parammodel
