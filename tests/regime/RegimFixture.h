#pragma once
// A small calculated feeder with a stored scheme, for the regime display tests.
#include "FeederCase.h"

namespace rf {

// Feeder 1 of centre 1,1,1 (10 kV); node numbers do not follow table order.
//   0 -5  line AC-70 2 km        key 5
//   5 -2  line AC-70 1.5 km      key 5002, no name
//   5 -11 transformer ТМ-400     key 5011
//   2 -12 transformer ТМ-630     key 2012, on the consumer's balance
//   2 -20 line, switched off     key 2020
inline void writeFeeder(fc::Case &k)
{
    k.lin << QStringList{"AC-70", "70", "0", "0.42", "0.4", "2.7", "1", "265"};
    k.trBrand("ТМ-400", 400, 3.4, 11, 1.05, 8);
    k.trBrand("ТМ-630", 630, 1.9, 7, 1.3, 12);
    k.feeder("1", 600);
    k.section(fx::line(0, 5, "AC-70", 2));
    k.section(fx::line(5, 2, "AC-70", 1.5, {{"name", ""}}));
    k.section(fx::trans(5, 11, "ТМ-400", {{"nagr", "200"}}));
    k.section(fx::trans(2, 12, "ТМ-630", {{"nagr", "300"}, {"kbal", "1"}}));
    k.section(fx::line(2, 20, "AC-70", 0.5, {{"podkt", "1"}}));
    k.write();
    UNOM = 10;
}

// The stored scheme: six known nodes and node 99, lines 5, 5002 (a doubled
// blank and a three-number piece in its points), 2020 and 777 (unknown key),
// a line of one vertex, transformers 5011 (turned 90) and 2012.
inline QByteArray schemeXml(const QString &bg = "rgb(10,20,30)", const QString &nfid = "1")
{
    QString x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fider_sxemes>\n"
                "<FidID npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"" + nfid + "\" background-color=\"" + bg + "\">\n";
    auto node = [&](const char *xx, const char *y, const char *w, const char *key,
                    const char *hide = "0") {
        x += QString("<Node x=\"%1\" y=\"%2\" w=\"%3\" h=\"6\" key=\"%4\" xkt=\"11.7\" ykt=\"-20\" hide=\"%5\"/>\n")
                 .arg(xx, y, w, key, hide);
    };
    node("100", "100", "40", "0");
    node("300", "100", "40", "5");
    node("500", "100", "40", "2");
    node("300", "300", "20", "11");
    node("900", "300", "25", "12");
    node("500", "700.5", "20", "20", "1");
    node("700", "100", "20", "99");
    auto line = [&](const char *points, const char *key, const char *hide = "0") {
        x += QString("<Line points=\"%1\" key=\"%2\" xkt=\"150.9\" ykt=\"90\" hide=\"%3\"/>\n")
                 .arg(points, key, hide);
    };
    line("120,103 320,103", "5");
    line("320,103  400,103 10,20,30 520,103", "5002");
    line("520,106 520,700", "2020");
    line("700,100 750,100", "777");
    line("1,1", "5", "0");
    auto tr = [&](const char *xx, const char *key, const char *rot) {
        x += QString("<Transf x=\"%1\" y=\"200\" w=\"20\" h=\"40\" key=\"%2\" rotate=\"%3\" xkt=\"330\" ykt=\"210\" hide=\"0\"/>\n")
                 .arg(xx, key, rot);
    };
    tr("300", "5011", "90");
    tr("900", "2012", "0");
    x += "</FidID>\n</fider_sxemes>\n";
    return x.toUtf8();
}

}  // namespace rf
