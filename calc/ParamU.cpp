/*
 * Counts the transformers and lines of the listed feeders of one supply centre, all in one
 * constructor. The section rows come from the active session or from an owner read, narrowed to
 * the centre, and are grouped by feeder. Each row then adds to the summaries of its feeder and to
 * a class row kept in a map by size. Once the feeders are done, the class rows, their totals and
 * the feeder totals go into the public tables.
 */
#include "ParamU.h"

#include "CalcSession.h"
#include "Globals.h"
#include "Katalog.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"

#include <QHash>
#include <QMap>

#include <cmath>

namespace {
// A column absent from the attribute list has index -1; it reads as empty text here, as does a
// cell past the end of a short row.
inline QString at(const QStringList &row, int j)
{
    return j >= 0 && j < row.size() ? row[j] : QString();
}

// Class row of the key, created with n zeros when missing.
QVector<double> &classRow(QMap<int, QVector<double>> &rows, double value, int n)
{
    // The bound comes first, as converting a double outside the range of int is undefined. Sizes
    // of 2.5 and 2.9 share key 2, and column 0 of that row then shows whichever was met last.
    const int key = int(qBound(-2.0e9, value, 2.0e9));  // truncated towards zero
    auto it = rows.find(key);
    if (it == rows.end())
        it = rows.insert(key, QVector<double>(n, 0.0));
    return it.value();
}
// A catalogue or table value for the statistics: one that is no usable
// number (extreme data such as 1e308) counts as 0, like a text that is none.
double stat(double v)
{
    return calc::usable(v) ? v : 0.0;
}
}  // namespace

ParamU_Fid::ParamU_Fid(QString nzp, QStringList fids)
{
    const QStringList &a = attrUchFid;
    const int cNpes = a.indexOf("npes"), cNres = a.indexOf("nres"), cNzp = a.indexOf("nzp"),
              cNfid = a.indexOf("nfid"), cStart = a.indexOf("nyzln"),
              cKind = a.indexOf("tip_el"), cBrand = a.indexOf("kod_el"), cLen = a.indexOf("dl"),
              cBal = a.indexOf("kbal"), cOff = a.indexOf("podkt");

    // The centre's sections by feeder, table order; a run over many centres
    // shares one read of the table.
    const QString npes = NPES, nres = NRES;
    TableRows uch;
    QVector<int> centreRows;
    if (CalcSession *session = CalcSession::active()) {
        uch = session->Rows("uch_fid", attrUchFid, "UCH_FID");
        centreRows = session->CentreRows("uch_fid", attrUchFid, "UCH_FID", npes, nres, nzp);
    } else {
        uch = ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", {npes, nres, nzp});
        for (int r = 0; r < uch.size(); ++r) {
            const QStringList &row = uch.at(r);
            if (at(row, cNpes) == npes && at(row, cNres) == nres && at(row, cNzp) == nzp)
                centreRows.append(r);
        }
    }
    if (uch.isEmpty())
        ShowWarning("Предупреждение", "Для фидера не заведены участки");
    QHash<QString, QVector<int>> byFid;
    for (int r : qAsConst(centreRows))
        byFid[at(uch.at(r), cNfid)].append(r);

    const LoadKatalogLines katLin;
    const LoadKatalogTrans katTr(0);

    QMap<int, QVector<double>> lines, trans;
    for (const QString &fid : qAsConst(fids)) {
        QVector<double> all(19, 0.0), bal(19, 0.0);
        const QVector<int> rows = byFid.value(fid);
        for (int r : rows) {
            const QStringList &row = uch.at(r);
            const bool onBal = !calc::consumerBalance(at(row, cBal));
            const QString off = at(row, cOff);
            const QString brand = at(row, cBrand);
            if (at(row, cKind) == QLatin1String("2")) {
                const int i = katTr.Find(brand);
                // A transformer whose brand is not found counts as 10000 with zero Px and Qx; one
                // found with an unusable rating becomes 0 and is left out of the counts below.
                const double s = i >= 0 ? stat(katTr.S[i]) : 10000.0;
                const double px = i >= 0 ? stat(katTr.Px[i]) : 0.0;
                const double qx = i >= 0 ? stat(katTr.Qx[i]) : 0.0;
                // Slot 15 differs between the two rows: Px goes to all and Qx to bal, whatever the
                // balance of the transformer.
                if (off == QLatin1String("0")) {
                    all[15] += px;
                    bal[15] += qx;
                }
                // Px and Qx are already added, but without a rating there is no class to count it
                // in.
                if (s == 0)
                    continue;
                QVector<double> &cls = classRow(trans, s, 9);
                cls[0] = s;
                all[0] += 1;
                all[2] += s;
                cls[1] += 1;
                cls[2] += s;
                if (off == QLatin1String("1")) {
                    all[1] += 1;
                    all[3] += s;
                    cls[3] += 1;
                    cls[4] += s;
                }
                if (onBal) {
                    bal[0] += 1;
                    bal[2] += s;
                    cls[5] += 1;
                    cls[6] += s;
                    if (off == QLatin1String("1")) {
                        bal[1] += 1;
                        bal[3] += s;
                        cls[7] += 1;
                        cls[8] += s;
                    }
                }
            } else {
                // A brand missing from the book counts as an overhead
                // aluminium wire of 240 mm2.
                const int i = katLin.Find(brand);
                const double f = i >= 0 ? stat(katLin.S[i]) : 240.0;
                const bool cable = i >= 0 && katLin.KL[i] == 1;
                const bool steel = i >= 0 && katLin.Material[i] >= 3;
                const double len = stat(calc::num(at(row, cLen)));
                // With several sections starting at node 0, the last in table order sets the head
                // cross-section, even one of zero length.
                if (calc::integer(at(row, cStart)) == 0)
                    all[4] = f;
                // The class row is made before the length is tested, so a cross-section met just
                // with zero lengths still gets a line, with counts of 0.
                QVector<double> &cls = classRow(lines, f, 15);
                cls[0] = f;
                if (len <= 0)
                    continue;
                // Both 40 and 80 fall in the middle band. An overhead wire of 35 goes to slot 8, a
                // cable of 95 to 9 + 2 * 2 = 13.
                const int byF = f < 40 ? 0 : (f <= 80 ? 1 : 2);
                all[5] += len;
                cls[1] += 1;
                cls[2] += len;
                if (cable) {
                    all[17] += 1;
                    all[7] += len;
                    cls[3] += 1;
                    cls[4] += len;
                    all[9 + 2 * byF] += len;
                } else {
                    all[16] += 1;
                    all[6] += len;
                    cls[5] += 1;
                    cls[6] += len;
                    // Steel stays out of the cross-section bands, so slots 8, 10, 12 and 14
                    // together make up the overhead length in slot 6.
                    if (steel) {
                        cls[7] += len;
                        all[14] += len;
                    } else {
                        all[8 + 2 * byF] += len;
                    }
                }
                if (onBal) {
                    bal[5] += len;
                    cls[8] += 1;
                    cls[9] += len;
                    if (cable) {
                        bal[7] += len;
                        cls[10] += 1;
                        cls[11] += len;
                        bal[9 + 2 * byF] += len;
                    } else {
                        bal[6] += len;
                        cls[12] += 1;
                        cls[13] += len;
                        if (steel) {
                            cls[14] += len;
                            bal[14] += len;
                        } else {
                            bal[8 + 2 * byF] += len;
                        }
                    }
                }
            }
        }
        bal[4] = all[7] > 0 ? (all[6] > 0 ? 2 : 1) : 0;
        m_FidAll.append(all);
        m_FidBal.append(bal);
        m_All = all;
        m_Bal = bal;
    }

    // Class rows in ascending order of their keys, then the totals
    QVector<double> trTotal(9, 0.0);
    for (const QVector<double> &r : qAsConst(trans)) {
        m_TransRows.append(r);
        for (int j = 1; j < 9; ++j)
            trTotal[j] += r[j];
    }
    // Column 2 already sums the ratings, so two of 100 and one of 400 give 600 / 3 = 200.
    trTotal[0] = trTotal[1] > 0 ? trTotal[2] / trTotal[1] : 0.0;
    m_TransRows.append(trTotal);

    QVector<double> lnTotal(15, 0.0);
    double weighted = 0;
    for (const QVector<double> &r : qAsConst(lines)) {
        m_LineRows.append(r);
        for (int j = 1; j < 15; ++j)
            lnTotal[j] += r[j];
        // Weighted by section count, not by length: three sections of 50 and one of 70 give 220 /
        // 4 = 55.
        weighted += r[1] * r[0];
    }
    lnTotal[0] = lnTotal[1] > 0 ? weighted / lnTotal[1] : 0.0;
    m_LineRows.append(lnTotal);

    QVector<double> allTotal(18, 0.0), balTotal(18, 0.0);
    // Slots 0 to 17 are summed; the totals are appended after the loop, since it runs over the
    // same lists.
    for (int f = 0; f < m_FidAll.size(); ++f) {
        for (int j = 0; j < 18; ++j) {
            allTotal[j] += m_FidAll[f][j];
            balTotal[j] += m_FidBal[f][j];
        }
    }
    m_FidAll.append(allTotal);
    m_FidBal.append(balTotal);
    m_All = allTotal;
    m_Bal = balTotal;
}
