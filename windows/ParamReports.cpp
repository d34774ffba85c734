/*
 * Builds the HTML lines of the network parameter reports and, for an enterprise or a district,
 * writes the page behind a waiting window. A report reads its centres and feeders from the tables,
 * asks the engine for the statistics of each centre through centreStats, and turns the returned
 * rows into table lines. The enterprise and district reports also add centre totals into ParSums
 * and pool the transformer and line rows of their centres through GroupParRows; the centre and
 * feeder reports print the engine's own rows. The engine reads the enterprise and district from
 * the globals NPES and NRES, so these must be set before paramStats runs.
 */
#include "ParamReports.h"

#include "CLevelDlg.h"
#include "CalcSession.h"
#include "Globals.h"
#include "HtmlReport.h"
#include "LossRows.h"
#include "ParamU.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"

#include <QCoreApplication>
#include <QHash>
#include <QMap>

#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

namespace {

// Second line of the row labels. It pairs with the cells, where the value for the whole network
// stands above the "<br>" and the balance value below it.
const QString kBal = QStringLiteral("<br>В т.ч. на балансе ЭСО");
const QString kPlain = QStringLiteral("<td align='center'>");
const QString kBold =
    QStringLiteral("<td align='center'><span style=\" font-weight:600; \">");
const QString kEnd = QStringLiteral("</span></p>");
const QString kBodyStyle = QStringLiteral(
    "<body style = 'font-size:11pt; font-weight:400; font-style:normal; "
    "text-decoration:none; background-color: #FFFFFF'>");
// Length of every sum row, whatever the length of the engine's rows: missing elements count as
// zero, and elements from index 18 on are left out.
const int kSumSize = 18;

// The engine's summary lists under either of their names.
template <typename T, typename = void>
struct HasFidParams : std::false_type {};
// This specialisation is chosen only when the expression m_FidParams compiles for T; otherwise
// substitution fails quietly and the false_type above stays in force.
template <typename T>
struct HasFidParams<T, std::void_t<decltype(std::declval<T &>().m_FidParams)>>
    : std::true_type {};

// The branch not taken is discarded only because p depends on T. In a plain function both member
// names would have to exist and the code would not compile.
template <typename T>
ParRows summariesOf(const T &p)
{
    if constexpr (HasFidParams<T>::value)
        return p.m_FidParams;
    else
        return p.m_FidAll;
}
// Tests m_FidParams as well, so both summary lists always come from the same pair of names.
template <typename T>
ParRows summariesBalOf(const T &p)
{
    if constexpr (HasFidParams<T>::value)
        return p.m_FidParamsBal;
    else
        return p.m_FidBal;
}

// Lets rows shorter than the caller's loop, even empty ones, read as zeros. The balance rows rely
// on this: value(n) gives an empty row when there is none.
double at(const ParRow &row, int i)
{
    return i >= 0 && i < row.size() ? row[i] : 0.0;
}

// 'g' 6 or 'f' 3; an exact zero is a blank; a sum beyond the bound of
// results is shown as none.
QString gCell(double v)
{
    // The comparison is made on the unrounded value, so only an exact zero becomes a blank;
    // 0.00001 still prints as a number.
    if (v == 0)
        return QStringLiteral(" ");
    return isUsableResult(v) ? QString::number(v, 'g', 6) : kNoResult;
}
QString fCell(double v)
{
    return v == 0 ? QStringLiteral(" ") : resultText(v, 3);
}

// sum must already hold kSumSize elements, since it is written by index; v may be shorter or
// empty.
void addInto(ParRow &sum, const ParRow &v)
{
    for (int i = 0; i < kSumSize; ++i)
        sum[i] += at(v, i);
}

QString fix(double v, int decimals)
{
    // Unlike fCell, this has no blank for zero. The transformer and line tables use it for their
    // numbers.
    return resultText(v, decimals);
}

// A feeder's key, which goes to the engine, and its name, which labels the row. The order of the
// list ties the two to the engine's summary rows.
struct Feeder {
    QString nfid, name;
};

// Feeders of each centre "npes,nres,nzp" of the owner (enterprise or
// district keys) with v_fid exactly "0", table order.
QHash<QString, QVector<Feeder>> readFeeders(const QStringList &owner)
{
    const TableRows fid = ReadOwnerRows(
        "fider", {"npes", "nres", "nzp", "nfid", "name", "v_fid"}, "FIDER", owner);
    QHash<QString, QVector<Feeder>> out;
    // The text must be "0" itself: a feeder whose cell is empty or reads "0.0" is left out.
    for (const QStringList &r : fid)
        if (r[5] == QLatin1String("0"))
            out[r[0] + "," + r[1] + "," + r[2]].append({r[3], r[4]});
    return out;
}

// Class sums of the first table: 0 below 7 kV, 1 from 7 to 15, 2 above 15.
struct ParSums {
    // The sums get their full length here because addInto does not resize them.
    ParRow all = ParRow(kSumSize, 0.0), bal = ParRow(kSumSize, 0.0);
    ParRow cls[3] = {ParRow(kSumSize, 0.0), ParRow(kSumSize, 0.0), ParRow(kSumSize, 0.0)};
    ParRow clsBal[3] = {ParRow(kSumSize, 0.0), ParRow(kSumSize, 0.0), ParRow(kSumSize, 0.0)};

    void add(double unom, const ParRow &a, const ParRow &b)
    {
        // Both limits belong to the middle class: 6 gives 0, then 7, 10 and 15 give 1, and 20 or
        // 35 give 2.
        const int c = unom < 7 ? 0 : (unom > 15 ? 2 : 1);
        addInto(all, a);
        addInto(bal, b);
        addInto(cls[c], a);
        addInto(clsBal[c], b);
    }
};

// A class gets a row only when its summed element 0 is above zero, while the grand total is
// written even if no centre was added. This also closes the table, so feeder, centre and district
// rows must be in lines before the call.
void classAndTotalRows(QStringList &lines, const ParSums &s, const QString &totalName)
{
    const char *labels[3] = {"Всего по 6 кВ", "Всего по 10 кВ", "Всего по 20 кВ"};
    for (int c = 0; c < 3; ++c)
        if (s.cls[c][0] > 0)
            ParRowHtml(lines, s.cls[c], s.clsBal[c], "#DDCC99", QString::fromUtf8(labels[c]) + kBal,
                       kPlain);
    ParRowHtml(lines, s.all, s.bal, "#CCEEDD", "Всего по " + HtmlEsc(totalName) + kBal, kBold);
    lines << "</table>\n";
}

// Statistics of one centre with the keys of its enterprise and district.
ParamStats centreStats(const QString &npes, const QString &nres, const QString &nzp,
                       const QStringList &fids)
{
    // The scope has to exist before the three assignments, as it puts the earlier keys back. It
    // ends after the return value is built, so paramStats still sees the keys set here.
    CurrentObjectScope scope;
    NPES = npes;
    NRES = nres;
    NZP = nzp;
    return paramStats(nzp, fids);
}

// Leaves out the last row, which is the centre's own total; with it the pooled sums would count
// everything twice. An empty list adds nothing, as 0 + 1 < 0 is false.
void appendPooled(ParRows &pool, const ParRows &rows)
{
    for (int i = 0; i + 1 < rows.size(); ++i)
        pool.append(rows[i]);
}

// The lengths 9 and 15 match what the tables print: a key plus four pairs (1 to 4 with 5 to 8),
// and a key plus seven pairs (1 to 7 with 8 to 14).
QStringList pooledTables(const ParRows &trans, const ParRows &lines, const QString &totalLabel)
{
    QStringList out;
    out << transTableLines(
        GroupParRows(trans, 9, ParMean::RatedPower), totalLabel, false,
        "<caption><h2 align = 'left'>Количество и мощность трансформаторов с разбивкой по "
        "типовым мощностям</h2></caption>",
        "#EEEEEE");
    out << lineTableLines(GroupParRows(lines, 15, ParMean::CrossSection), totalLabel, false,
                          "<caption><h2>Длины участков линий с разбивкой по сечениям, "
                          "км</h2></caption>");
    return out;
}

} // namespace

ParamStats paramStats(const QString &nzp, const QStringList &fids)
{
    ParamU_Fid p(nzp, fids);
    ParamStats s;
    s.fidParams = summariesOf(p);
    s.fidParamsBal = summariesBalOf(p);
    s.transRows = p.m_TransRows;
    s.lineRows = p.m_LineRows;
    return s;
}

// n is the length of the resulting rows and must be at least 2, or 3 for RatedPower, because the
// total reads those elements. An empty input still gives one row, a total of zeros.
ParRows GroupParRows(const ParRows &rows, int n, ParMean kind)
{
    // Classes by the whole part of the value, cut on the double: a catalogue
    // value beyond the int range keeps a class of its own, shown as it is;
    // values that are no number pool in one class after the others.
    QMap<double, ParRow> pooled;
    ParRow noNumber;
    // The first row of a class is taken whole and cut or padded to n elements. Later rows add from
    // element 1 on, so the key is not summed: 35 and 35.5 share a class shown as 35 if that row
    // came first.
    auto pool = [n](ParRow &into, const ParRow &r) {
        if (into.isEmpty()) {
            into = ParRow(n, 0.0);
            for (int i = 0; i < n; ++i)
                into[i] = at(r, i);
        } else {
            for (int i = 1; i < n; ++i)
                into[i] += at(r, i);
        }
    };
    for (const ParRow &r : rows) {
        const double v = at(r, 0);
        // NaN must not become a map key: it compares false with everything, which breaks the
        // ordering QMap depends on. For other values pooled[...] creates an empty row on first
        // use, and pool recognises it by isEmpty().
        pool(std::isnan(v) ? noNumber : pooled[std::trunc(v)], r);
    }
    ParRows out = pooled.values().toVector();
    if (!noNumber.isEmpty())
        out.append(noNumber);
    ParRow total(n, 0.0);
    // Sum of key times count over the classes, for the mean cross-section. It uses the key shown
    // for the class, not the keys of the single rows.
    double weighted = 0;
    for (const ParRow &r : qAsConst(out)) {
        for (int i = 1; i < n; ++i)
            total[i] += r[i];
        weighted += r[0] * r[1];
    }
    // The total row has no key, so element 0 holds a mean. For RatedPower it is element 2 over
    // element 1: 550 kVA in 4 units gives 137.5. For CrossSection it is weighted by count: 3
    // sections of 35 and 1 of 70 give 175 / 4 = 43.75. A zero count gives 0 instead of a division
    // by zero.
    if (kind == ParMean::RatedPower)
        total[0] = total[1] != 0 ? total[2] / total[1] : 0.0;
    else
        total[0] = total[1] != 0 ? weighted / total[1] : 0.0;
    out.append(total);
    return out;
}

// The label goes in as ready HTML, so callers escape model names before adding kBal.
void ParRowHtml(QStringList &lines, const ParRow &a, const ParRow &b, const QString &colour,
                const QString &label, const QString &cellOpening)
{
    lines << "<tr BGCOLOR='" + colour + "'>";
    lines << cellOpening + label + kEnd;
    for (int i = 0; i <= 3; ++i)
        lines << cellOpening + gCell(at(a, i)) + "<br>" + gCell(at(b, i)) + kEnd;
    // Element 4 is skipped here; only the supply-centre report prints it. The loop ends at 14,
    // while that report goes on to 15.
    for (int i = 5; i <= 14; ++i)
        lines << cellOpening + fCell(at(a, i)) + "<br>" + fCell(at(b, i)) + kEnd;
    lines << "</tr>\n";
}

// Takes the last row to be the total, whatever it holds, so rows must come with one, from the
// engine or from GroupParRows. The total gets bold cells and the caller's label.
QStringList transTableLines(const ParRows &rows, const QString &totalLabel, bool compact,
                            const QString &caption, const QString &bgcolor)
{
    const QString nl = compact ? "\n" : "";
    const QString end = kEnd + nl;
    QStringList l;
    l << caption << kBodyStyle + nl
      << "<table border='1' bgcolor='" + bgcolor
             + "' align='center' width='100%' cellspacing='0' cellpadding ='2'>" + nl
      << "<tr><th></th><th>Мощность,<br>кВА</th><th>Всего,<br>штук</th><th>Всего,<br>кВА</th>"
      << "<th>Отключено,<br>штук</th><th>Отключено,<br>кВА</th></tr>\n";
    for (int r = 0; r < rows.size(); ++r) {
        const bool last = r == rows.size() - 1;
        const QString cell = last ? kBold : kPlain;
        const ParRow &v = rows[r];
        l << "<tr>";
        l << cell + (last ? totalLabel : "Всего" + kBal) + end;
        l << cell + fix(at(v, 0), 0) + end;
        // Element i is the value for all and i + 4 its balance part: the count in 1 stands above
        // the one in 5, the power in 2 above the one in 6.
        for (int i = 1; i <= 4; ++i)
            l << cell + fix(at(v, i), 0) + "<br>" + fix(at(v, i + 4), 0) + end;
        l << "</tr>\n";
    }
    l << "</table>\n";
    return l;
}

// The same layout as transTableLines, again with the last row as the total, but with seven pairs
// that lie 7 elements apart.
QStringList lineTableLines(const ParRows &rows, const QString &totalLabel, bool compact,
                           const QString &caption)
{
    const QString nl = compact ? "\n" : "";
    const QString end = kEnd + nl;
    QStringList l;
    l << caption << kBodyStyle + nl
      << "<table border='1' bgcolor='#EEFFEE' align='center' width='100%' cellspacing='0' "
         "cellpadding ='2'>"
             + nl
      << "<tr><th></th><th>Сечение,<br>мм2</th><th>Всего<br>участков</th><th>Всего<br>длина, "
         "км</th><th>Участков<br>КЛ</th>"
      << "<th>Длина,<br>КЛ</th><th>Участков<br>ВЛ</th><th>Длина,<br>ВЛ</th><th>В т.ч "
         "со<br>стальными<br>проводами</th></tr>\n";
    // decimals of the pairs (i, i + 7), i = 1 .. 7
    const int decimals[8] = {0, 0, 3, 0, 3, 0, 3, 3};
    for (int r = 0; r < rows.size(); ++r) {
        const bool last = r == rows.size() - 1;
        const QString cell = last ? kBold : kPlain;
        const ParRow &v = rows[r];
        l << "<tr>";
        l << cell + (last ? totalLabel : "Всего" + kBal) + end;
        l << cell + fix(at(v, 0), 0) + end;
        // Both halves of a pair share their decimals: elements 2 and 9 are lengths with three,
        // elements 1 and 8 are counts with none.
        for (int i = 1; i <= 7; ++i)
            l << cell + fix(at(v, i), decimals[i]) + "<br>" + fix(at(v, i + 7), decimals[i]) + end;
        l << "</tr>\n";
    }
    l << "</table>\n";
    return l;
}

// Writes a row for each feeder, then one for its centre, centre by centre. When progress returns
// false the lines gathered so far are dropped and an empty list is returned.
QStringList resParamLines(const QString &npes, const QString &nres, const QString &resName,
                          const ParProgress &progress, bool *ok)
{
    if (ok)
        *ok = true;
    const TableRows zentr =
        ReadOwnerRows("zentr", {"npes", "nres", "nzp", "unom", "name"}, "ZP", {npes, nres});
    const QHash<QString, QVector<Feeder>> feeders = readFeeders({npes, nres});

    // The matching centres are collected first so that progress can be given their count.
    QVector<int> centres;
    for (int i = 0; i < zentr.size(); ++i)
        if (zentr[i][0] == npes && zentr[i][1] == nres)
            centres.append(i);

    ParSums sums;
    QStringList rowLines;
    ParRows poolTrans, poolLines;
    CalcSession session;  // the section table and catalogues read once
    int k = 0;
    for (int i : centres) {
        const QStringList &zp = zentr[i];
        const QString nzp = zp[2], name = zp[4];
        const double unom = numberOf(zp[3]);
        // Asked before the centre is calculated, so a stop costs no further engine run. k grows
        // only when a callback is set; nothing else uses it.
        if (progress && !progress(name, ++k, centres.size())) {
            if (ok)
                *ok = false;
            return {};
        }
        const QVector<Feeder> list = feeders.value(npes + "," + nres + "," + nzp);
        QStringList fids;
        for (const Feeder &f : list)
            fids << f.nfid;
        const ParamStats st = centreStats(npes, nres, nzp, fids);
        // A summary needs at least one feeder row and the centre's row after it; with fewer the
        // centre gets no rows and adds nothing to the sums.
        if (st.fidParams.size() >= 2) {
            const int n = st.fidParams.size() - 1;
            // Row f belongs to feeder f because fids was filled in the order of list. The second
            // bound keeps list[f] valid if the engine returns more rows than there are feeders.
            for (int f = 0; f < n && f < list.size(); ++f)
                ParRowHtml(rowLines, st.fidParams[f], st.fidParamsBal.value(f), "#FFFFFF",
                           HtmlEsc(list[f].name) + kBal, kPlain);
            ParRowHtml(rowLines, st.fidParams[n], st.fidParamsBal.value(n), "#DDFFDD",
                       HtmlEsc(name) + kBal, kBold);
            // Only the centre's row goes into the sums, as it already covers its feeders.
            sums.add(unom, st.fidParams[n], st.fidParamsBal.value(n));
        }
        // Done for every centre, even one that got no summary rows above.
        appendPooled(poolTrans, st.transRows);
        appendPooled(poolLines, st.lineRows);
    }

    QStringList lines = TabParHtml(1);
    lines << rowLines;
    classAndTotalRows(lines, sums, resName);
    lines << pooledTables(poolTrans, poolLines, "Всего по ЦП" + kBal);
    return lines;
}

// Goes through the districts in table order and their centres within them, with one row per centre
// and a subtotal per district. Feeder rows are not shown here, though the feeders still go to the
// engine.
QStringList pesParamLines(const QString &npes, const QString &pesName,
                          const ParProgress &progress, bool *ok)
{
    if (ok)
        *ok = true;
    const TableRows res = ReadOwnerRows("res", attrRES, "RES", {npes});
    const TableRows zentr =
        ReadOwnerRows("zentr", {"npes", "nres", "nzp", "unom", "name"}, "ZP", {npes});
    const QHash<QString, QVector<Feeder>> feeders = readFeeders({npes});

    // Indexes into zentr by "npes,nres", so that each district finds its centres without another
    // pass over the table.
    QHash<QString, QVector<int>> zpOfRes;
    for (int i = 0; i < zentr.size(); ++i)
        zpOfRes[zentr[i][0] + "," + zentr[i][1]].append(i);
    // Counts only centres of districts the main loop will visit, so k ends exactly at total.
    int total = 0;
    for (const QStringList &r : res)
        if (r[0] == npes)
            total += zpOfRes.value(npes + "," + r[1]).size();

    // A district's sums with the index in centreRows of the row they follow.
    struct Subtotal {
        ParRow a, b;
        QString label;
        int after;
    };
    ParSums sums;
    QVector<QStringList> centreRows;  // page lines of each centre row
    QVector<Subtotal> subtotals;
    ParRows poolTrans, poolLines;
    CalcSession session;
    int k = 0;
    for (const QStringList &r : res) {
        if (r[0] != npes)
            continue;
        const QString nres = r[1];
        // Fresh for each district, while sums runs on over the whole enterprise.
        ParRow resAll(kSumSize, 0.0), resBal(kSumSize, 0.0);
        for (int i : zpOfRes.value(npes + "," + nres)) {
            const QStringList &zp = zentr[i];
            const QString nzp = zp[2], name = zp[4];
            const double unom = numberOf(zp[3]);
            if (progress && !progress(name, ++k, total)) {
                if (ok)
                    *ok = false;
                return {};
            }
            QStringList fids;
            for (const Feeder &f : feeders.value(npes + "," + nres + "," + nzp))
                fids << f.nfid;
            const ParamStats st = centreStats(npes, nres, nzp, fids);
            if (st.fidParams.size() >= 2) {
                const int n = st.fidParams.size() - 1;
                QStringList row;
                ParRowHtml(row, st.fidParams[n], st.fidParamsBal.value(n), "#FFFFFF",
                           HtmlEsc(name) + kBal, kPlain);
                centreRows.append(row);
                sums.add(unom, st.fidParams[n], st.fidParamsBal.value(n));
                addInto(resAll, st.fidParams[n]);
                addInto(resBal, st.fidParamsBal.value(n));
            }
            appendPooled(poolTrans, st.transRows);
            appendPooled(poolLines, st.lineRows);
        }
        // Taken after the district's centres are done: districts with 3 and 2 centre rows get 2
        // and 4, the indexes of their last rows.
        subtotals.append({resAll, resBal, HtmlEsc(r[2]) + kBal, centreRows.size() - 1});
    }

    QStringList lines = TabParHtml(1);
    // Merges the two lists: after each centre row come the subtotals tied to its index, in
    // district order.
    for (int i = 0; i < centreRows.size(); ++i) {
        lines << centreRows[i];
        for (const Subtotal &s : qAsConst(subtotals))
            if (s.after == i)
                ParRowHtml(lines, s.a, s.b, "#DDFFDD", s.label, kBold);
    }
    classAndTotalRows(lines, sums, pesName);
    lines << pooledTables(poolTrans, poolLines, "Всего по ЦП" + kBal);
    return lines;
}

// Lists the feeders of one centre with all their elements, then the centre's total. There is no
// pooling: the engine's rows for one centre already end with a total.
QStringList zpParamLines(const QString &npes, const QString &nres, const QString &nzp,
                         const QString &zpName)
{
    const TableRows fid = ReadOwnerRows(
        "fider", {"npes", "nres", "nzp", "nfid", "name", "v_fid"}, "FIDER", {npes, nres, nzp});
    QStringList fids, names;
    // fids and names grow together, so names.value(r) below is the name of summary row r.
    for (const QStringList &r : fid)
        if (r[0] == npes && r[1] == nres && r[2] == nzp && r[5] == QLatin1String("0")) {
            fids << r[3];
            names << r[4];
        }
    const ParamStats st = centreStats(npes, nres, nzp, fids);

    QStringList l = TabParHtml(0);
    const int n = st.fidParams.size();
    for (int r = 0; r < n; ++r) {
        const bool last = r == n - 1;
        const QString cell = last ? kBold : kPlain;
        const QString end = kEnd + "\n";
        const ParRow &a = st.fidParams[r];
        // value() gives an empty row if the balance list is shorter, and its cells then read as
        // zeros.
        const ParRow b = st.fidParamsBal.value(r);
        l << "<tr BGCOLOR = '#FFFFFF'>";
        const QString label = last ? "Всего по " + HtmlEsc(zpName) : HtmlEsc(names.value(r));
        l << cell + label + kBal + end;
        for (int i = 0; i <= 3; ++i)
            l << cell + gCell(at(a, i)) + "<br>" + gCell(at(b, i)) + end;
        // Element 4 is not a pair of like values: the upper half is a number from a, the lower a
        // line type coded in b, where 1 gives КЛ, 2 gives КВЛ and anything else ВЛ. The total row
        // has no type.
        QString type;
        if (!last) {
            const double t = at(b, 4);
            type = t == 1 ? "КЛ" : (t == 2 ? "КВЛ" : "ВЛ");
        }
        l << cell + (isUsableResult(at(a, 4)) ? QString::number(at(a, 4), 'g', 6) : kNoResult)
                 + "<br>" + type + end;
        for (int i = 5; i <= 15; ++i)
            l << cell + fCell(at(a, i)) + "<br>" + fCell(at(b, i)) + end;
        l << "</tr>\n";
    }
    l << "</table>\n";
    const QString total = "Всего по ЦП" + kBal;
    l << transTableLines(st.transRows, total, true,
                         "<caption><h2 align = 'left'>Количество и мощность трансформаторов по "
                         "мощностям</h2></caption>\n",
                         "#EEEEEE");
    l << lineTableLines(st.lineRows, total, true,
                        "<caption><h2>Длины участков линий по классам напряжения и сечениям, "
                        "км</h2></caption>\n");
    return l;
}

// Only the two equipment tables, without a summary table. The feeder is passed to the engine as
// given, with no test of its v_fid.
QStringList fidParamLines(const QString &npes, const QString &nres, const QString &nzp,
                          const QString &nfid)
{
    const ParamStats st = centreStats(npes, nres, nzp, {nfid});
    const QString total = "Всего по фидеру" + kBal;
    QStringList l;
    l << transTableLines(st.transRows, total, true,
                         "<caption><h2 align = 'left'>Количество и мощность трансформаторов по "
                         "мощностям</h2></caption>\n",
                         "#DEECFC");
    l << lineTableLines(st.lineRows, total, true,
                        "<caption><h2>Длины участков линий по классам напряжения и сечениям, "
                        "км</h2></caption>\n");
    return l;
}

QString resParamTitle(const QString &name)
{
    return "Параметры фидеров: " + name;
}

QString zpParamTitle(const QString &zpName)
{
    return "Параметры фидеров по ЦП " + zpName;
}

QString fidParamTitle(const QString &fidName)
{
    return "Параметры фидера " + fidName;
}

namespace {
// Runs build in this call, so the callers' lambdas may capture their arguments by reference. An
// empty alive means that nothing can stop the report.
void writeWithSplash(const QString &title,
                     const std::function<QStringList(const ParProgress &, bool *)> &build,
                     const std::function<bool()> &alive)
{
    // the waiting window stays until the page is shown
    WaitScope wait(QString::fromUtf8("Параметры фидеров"));
    // events are let through once before the first centre and once per
    // centre: the window that asked (and the names build refers to) may be
    // gone meanwhile
    QCoreApplication::processEvents();
    if (alive && !alive())
        return;
    // The step shows k - 1 centres as done, since centre k is only about to start. alive is asked
    // after the events have run, because it is they that may close the window.
    const ParProgress progress = [&](const QString &name, int k, int total) {
        wait.step(QString::fromUtf8("Расчет ") + name, k - 1, total);
        QCoreApplication::processEvents();
        return !alive || alive();
    };
    bool ok = true;
    const QStringList lines = build(progress, &ok);
    // Both tests come before HtmlBody, so a stopped report writes no page.
    if (!ok || (alive && !alive()))
        return;
    wait.step(QString::fromUtf8("Запись отчета"));
    HtmlBody(title, QString(), lines, 2);
}
} // namespace

void writePesParamReport(const QString &npes, const QString &pesName,
                         const std::function<bool()> &alive)
{
    writeWithSplash(
        resParamTitle(pesName),
        [&](const ParProgress &p, bool *ok) { return pesParamLines(npes, pesName, p, ok); },
        alive);
}

void writeResParamReport(const QString &npes, const QString &nres, const QString &resName,
                         const std::function<bool()> &alive)
{
    writeWithSplash(
        resParamTitle(resName),
        [&](const ParProgress &p, bool *ok) { return resParamLines(npes, nres, resName, p, ok); },
        alive);
}
