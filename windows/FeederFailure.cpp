/*
 * Estimates the mean load of a feeder from its energy and days, and lists the connected sections
 * that this load would push above their rating. The load is divided among the transformers, fitted
 * to the feeder's energy and summed back towards node 0 to get the flow in each line. The result
 * then goes into the HTML lines for a feeder without results, where the load part appears only for
 * a positive mean load. The estimate reads the globals pk_Nagr and TmRas, so they must hold the
 * run's values at the call.
 */
#include "FeederFailure.h"

#include "Globals.h"
#include "HtmlReport.h"
#include "LossRows.h"
#include "TableFile.h"
#include "TableXml.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace {

QString at(const QStringList &row, const QString &column, const QStringList &attrs)
{
    // An unknown column gives index -1, and value() then returns an empty string, as it does for a
    // row that is too short.
    return row.value(attrs.indexOf(column));
}

// Indexes rows by their first field; of rows with the same field the first one is kept.
QHash<QString, QStringList> byName(const TableRows &rows)
{
    QHash<QString, QStringList> h;
    for (const QStringList &r : rows)
        if (!h.contains(r.value(0)))
            h.insert(r.value(0), r);
    return h;
}

// a value no usable result (extreme data) shows as the other pages show it
QString number(double v, int decimals)
{
    return resultText(v, decimals);
}

} // namespace

FeederLoadCheck checkFeederLoads(const QStringList &keys)
{
    // keys must hold exactly four parts, since the row's first four fields are compared with the
    // whole list; the first three identify the centre.
    FeederLoadCheck check;
    QStringList feeder, centre;
    for (const QStringList &r : ReadOwnerRows("fider", attrFid, "FIDER", keys))
        if (r.mid(0, 4) == keys)
            feeder = r;
    for (const QStringList &r : ReadOwnerRows("zentr", attrZP, "ZP", keys.mid(0, 3)))
        if (r.mid(0, 3) == keys.mid(0, 3))
            centre = r;
    if (feeder.isEmpty() || centre.isEmpty())
        return check;
    check.energy = numberOf(at(feeder, "enerp", attrFid)) * pk_Nagr;
    check.days = TmRas - numberOf(at(feeder, "podkl", attrFid));
    // Written as negated comparisons so that NaN stops here too, before the divisions by days.
    if (!(check.days > 0) || !(check.energy > 0))
        return check;
    // Thousands of kWh are MWh, so 720 over 30 days gives 720 / 30 / 24 = 1 MW.
    check.meanMW = check.energy / check.days / 24;
    // The feeder's own value counts only when its flag is "1"; otherwise the centre's is used. The
    // fill factor below follows the same rule.
    const double feederTg = at(feeder, "ind_tg", attrFid) == "1"
                                ? numberOf(at(feeder, "tg_fid", attrFid))
                                : numberOf(at(centre, "tg_zp", attrZP));
    const double kz = at(feeder, "ind_graf", attrFid) == "1"
                          ? numberOf(at(feeder, "k_zapol", attrFid))
                          : numberOf(at(centre, "k_zapol", attrZP));
    const double unom = numberOf(at(centre, "unom", attrZP));

    const auto lines = byName(ReadShablonXML("kat_lin", attrL, "Wire"));
    const auto trans = byName(ReadShablonXML("kat_tr", attrTR, "Trans"));
    const TableRows all = ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", keys);
    const int cStart = attrUchFid.indexOf("nyzln"), cEnd = attrUchFid.indexOf("nyzlk");
    const int cKind = attrUchFid.indexOf("tip_el"), cBrand = attrUchFid.indexOf("kod_el");
    const int cLoadKind = attrUchFid.indexOf("tip_nagr"), cLoad = attrUchFid.indexOf("nagr");
    const int cTg = attrUchFid.indexOf("tg_tp"), cOwnTg = attrUchFid.indexOf("ind_tg");
    const int cOff = attrUchFid.indexOf("podkt");

    // the connected sections and the load each transformer takes
    struct Section {
        int row;
        QString from, to;
        bool transformer;
        double rating = 0, raw = 0, tg = 0;
    };
    QVector<Section> sections;
    double ratedSum = 0;
    for (int i = 0; i < all.size(); ++i) {
        const QStringList &r = all[i];
        if (r.mid(0, 4) != keys || r.value(cOff) != "0")
            continue;
        // Every kind other than "1" is handled as a transformer, an empty one included.
        Section s{i, r.value(cStart), r.value(cEnd), r.value(cKind) != "1"};
        if (s.transformer) {
            const QStringList t = trans.value(r.value(cBrand));
            s.rating = numberOf(t.value(1));
            // a transit outlet carries no load of the feeder's own
            if (!(s.rating > 0) && !(numberOf(t.value(2)) > 0))
                continue;
            s.tg = r.value(cOwnTg) == "0" ? feederTg : numberOf(r.value(cTg));
            ratedSum += s.rating;
        } else {
            s.rating = numberOf(lines.value(r.value(cBrand)).value(7));
        }
        sections.append(s);
    }
    double rawSum = 0;
    for (Section &s : sections) {
        if (!s.transformer)
            continue;
        // A missing, zero or negative kind falls back to 3, the share by rating.
        int kind = int(numberOf(all[s.row].value(cLoadKind)));
        if (kind < 1)
            kind = 3;
        const double load = numberOf(all[s.row].value(cLoad));
        // Kind 2 multiplies rating, fill factor and load: 400 kVA * 0.5 * 0.8 * 0.001 = 0.16 MW.
        // Kind 3 shares the mean load by rating: 400 and 600 kVA at 1 MW get 0.4 and 0.6. The
        // remaining kinds treat the load as energy over the period and turn it into mean power.
        if (kind == 2)
            s.raw = s.rating * kz * load * 0.001;
        else if (kind == 3)
            s.raw = ratedSum > 0 ? s.rating / ratedSum * check.meanMW : check.meanMW;
        else
            s.raw = load / check.days / 24 * pk_Nagr;
        rawSum += s.raw;
    }
    // the method fits the loads to the feeder's energy
    const double scale = rawSum > 0 ? check.meanMW / rawSum : 0;

    // the feed of every node from node 0: what flows through a section is the
    // load beyond its end
    QHash<QString, QVector<int>> ends;
    // Each section is listed under both of its nodes, because the walk must pass it whichever way
    // round it was entered.
    for (int k = 0; k < sections.size(); ++k) {
        ends[sections[k].from].append(k);
        ends[sections[k].to].append(k);
    }
    QHash<QString, int> feedOf;  // node -> section feeding it
    QVector<QString> order{QStringLiteral("0")};
    QSet<QString> seen{QStringLiteral("0")};
    // Breadth-first walk; order grows while it is read. The first section to reach a node becomes
    // its feed, and the check of seen nodes ends the walk on rings.
    for (int i = 0; i < order.size(); ++i) {
        for (int k : ends.value(order[i])) {
            const QString next = sections[k].from == order[i] ? sections[k].to : sections[k].from;
            if (seen.contains(next))
                continue;
            seen.insert(next);
            feedOf.insert(next, k);
            order.append(next);
        }
    }
    QVector<double> through(sections.size(), 0.0);  // MW
    QHash<QString, double> below;                   // MW beyond a node
    for (int i = order.size() - 1; i > 0; --i) {
        const int k = feedOf.value(order[i]);
        const Section &s = sections[k];
        double flow = below.value(order[i]);
        if (s.transformer)
            flow += s.raw * scale;
        through[k] = flow;
        const QString upstream = s.from == order[i] ? s.to : s.from;
        below[upstream] += flow;
    }

    // Amperes per MW at the feeder's tangent, with the voltage in kV: at 10 kV and tangent 0.5, 1
    // MW gives about 64.5 A. A zero voltage makes this infinite, so it is used below only when
    // unom is positive.
    const double lineFactor = std::sqrt(1 + feederTg * feederTg) / (std::sqrt(3.0) * unom) * 1000;
    for (int k = 0; k < sections.size(); ++k) {
        const Section &s = sections[k];
        if (!feedOf.contains(s.to) && !feedOf.contains(s.from))
            continue;  // not reached from node 0
        SectionLoad l;
        l.name = all[s.row].value(attrUchFid.indexOf("name"));
        l.nodes = s.from + "-" + s.to;
        l.brand = all[s.row].value(cBrand);
        l.transformer = s.transformer;
        l.rating = s.rating;
        // A transformer is compared in kVA, from its own load and tangent: 0.4 MW at 0.5 is about
        // 447 kVA, above a rating of 400. A line is compared in amperes, from the whole flow
        // through it.
        l.load = s.transformer ? s.raw * scale * 1000 * std::sqrt(1 + s.tg * s.tg)
                               : (unom > 0 ? through[k] * lineFactor : 0);
        // A section without a positive rating, such as one whose brand is not in the catalogue,
        // cannot be judged and is not listed.
        if (l.rating > 0 && l.load > l.rating)
            check.overloaded.append(l);
    }
    return check;
}

QStringList feederFailureLines(const QString &feederName, const QStringList &reasons,
                               const FeederLoadCheck &check)
{
    QStringList lines;
    lines << "<h3>Фидер «" + HtmlEsc(feederName)
                 + "» не рассчитан: результатов расчета нет</h3>\n";
    lines << "<p><b>Причины</b> (все сообщения расчета — в журнале «Ошибки при расчете "
             "потерь.log»):</p>\n";
    for (const QString &r : reasons)
        lines << "<p>" + HtmlEsc(r) + "</p>\n";
    if (check.meanMW > 0) {
        // The mean load is kept in MW and printed in kW. Days use up to six significant digits, so
        // 30 prints without decimals and 29.5 keeps its half.
        lines << "<p>При энергии, отпущенной в фидер, " + number(check.energy, 3)
                     + " тыс. кВт·ч за "
                     + (isUsableResult(check.days) ? QString::number(check.days, 'g', 6) : kNoResult)
                     + " дн. средняя нагрузка фидера " + number(check.meanMW * 1000, 1)
                     + " кВт.</p>\n";
        if (check.overloaded.isEmpty()) {
            lines << "<p>Участков, нагруженных выше допустимого при этой нагрузке, нет.</p>\n";
        } else {
            lines << "<p><b>Участки, нагруженные выше допустимого при этой нагрузке:</b></p>\n";
            lines << pageTableStart() + "<th>Участок</th><th>Узлы</th><th>Марка</th>"
                         "<th>Допустимо</th><th>Средняя нагрузка</th><th>Загрузка, %</th></tr>\n";
            for (const SectionLoad &l : check.overloaded) {
                // Rating and load share one unit in each row, matching how the check computed
                // them.
                const QString unit = l.transformer ? " кВА" : " А";
                lines << "<tr><td>" + HtmlEsc(l.name) + "</td><td align='center'>"
                             + HtmlEsc(l.nodes) + "</td><td align='center'>" + HtmlEsc(l.brand)
                             + "</td><td align='center'>" + number(l.rating, 0) + unit
                             + "</td><td align='center'>" + number(l.load, 1) + unit
                             + "</td><td align='center'>" + number(l.percent(), 0) + "</td></tr>\n";
            }
            lines << "</table>\n";
        }
    }
    lines << "<p>Проверьте марки проводов и трансформаторов участков, энергию, отпущенную в "
             "фидер, и расчетный период, затем повторите расчет.</p>\n";
    return lines;
}
