// Feeder model: section rows, branches and loads of one feeder.
#include "CalcRadial.h"

#include <algorithm>
#include <utility>

namespace {
struct UchCols {
    int npes, nres, nzp, nfid, name, nyzln, nyzlk, tip_el, kod_el, dl, tip_nagr, nagr, tg_tp,
        tip_graf, kbal, uchet_top, podkt, podkn, ind_tg, ind_graf, key;
    UchCols()
    {
        const QStringList &a = attrUchFid;
        npes = a.indexOf("npes");
        nres = a.indexOf("nres");
        nzp = a.indexOf("nzp");
        nfid = a.indexOf("nfid");
        name = a.indexOf("name");
        nyzln = a.indexOf("nyzln");
        nyzlk = a.indexOf("nyzlk");
        tip_el = a.indexOf("tip_el");
        kod_el = a.indexOf("kod_el");
        dl = a.indexOf("dl");
        tip_nagr = a.indexOf("tip_nagr");
        nagr = a.indexOf("nagr");
        tg_tp = a.indexOf("tg_tp");
        tip_graf = a.indexOf("tip_graf");
        kbal = a.indexOf("kbal");
        uchet_top = a.indexOf("uchet_top");
        podkt = a.indexOf("podkt");
        podkn = a.indexOf("podkn");
        ind_tg = a.indexOf("ind_tg");
        ind_graf = a.indexOf("ind_graf");
        key = a.indexOf("key");
    }
};

const UchCols &uchCols()
{
    static const UchCols c;
    return c;
}

// a reference into the row (no copy of the text), an empty text when the row is short
inline const QString &at(const QStringList &row, int j)
{
    static const QString empty;
    return j >= 0 && j < row.size() ? row.at(j) : empty;
}

inline quint64 pairKey(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    return (quint64(quint32(a)) << 32) | quint64(quint32(b));
}
}  // namespace

void CalcRadial::SetSectionRows(const TableRows &uchRows)
{
    const UchCols &c = uchCols();
    m_UchRows = uchRows;
    m_UchByFid.clear();
    for (int r = 0; r < m_UchRows.size(); ++r) {
        const QStringList &row = m_UchRows.at(r);  // no detach: the rows may be shared
        if (at(row, c.npes) == m_Npes && at(row, c.nres) == m_Nres && at(row, c.nzp) == m_Nzp)
            m_UchByFid[at(row, c.nfid)].append(r);
    }
}

QStringList CalcRadial::GraphColumns()
{
    QStringList cols{"nom"};
    for (int h = 1; h <= 24; ++h)
        cols << "t" + QString::number(h);
    return cols;
}

void CalcRadial::SetGraphRows(const TableRows &grafRows)
{
    m_GrafRows = grafRows;
    m_GrafByNom.clear();
    m_GrafByNumber.clear();
    m_GrafValues.clear();
    m_GrafValues.reserve(m_GrafRows.size());
    m_GrafSums.fill(0.0, m_GrafRows.size());
    for (int r = 0; r < m_GrafRows.size(); ++r) {
        const QStringList &row = m_GrafRows[r];
        const QString nom = at(row, 0);
        if (!m_GrafByNom.contains(nom))
            m_GrafByNom.insert(nom, r);
        const int number = calc::integer(nom);
        if (!m_GrafByNumber.contains(number))
            m_GrafByNumber.insert(number, r);
        QVector<double> values(24);
        for (int h = 0; h < 24; ++h) {
            values[h] = calc::num(at(row, h + 1));
            m_GrafSums[r] += values[h];
        }
        m_GrafValues.append(values);
    }
}

int CalcRadial::CollectSections(const QString &nfid)
{
    const UchCols &c = uchCols();
    m_nSec = 0;
    m_SecName.clear(); m_SecStart.clear(); m_SecEnd.clear(); m_SecOff.clear();
    m_SecKind.clear(); m_SecBrand.clear(); m_SecLen.clear(); m_SecLoadKind.clear();
    m_SecLoad.clear(); m_SecTg.clear(); m_SecBal.clear(); m_SecOffLV.clear(); m_SecKey.clear();
    m_ConName.clear(); m_ConStart.clear(); m_ConEnd.clear(); m_ConMeter.clear();
    m_ConOffLV.clear(); m_ConOwnTg.clear(); m_ConLoadKind.clear(); m_ConLoad.clear();
    m_ConTg.clear(); m_ConKind.clear(); m_ConLen.clear(); m_ConBrand.clear(); m_ConBal.clear();
    m_ConGraph.clear();
    m_SumTransit = m_SumM1 = m_SumM2 = m_SumS = m_SumQx = 0;

    const QString feederGraph = QString::number(m_FidGraphNo);
    const QVector<int> rows = m_UchByFid.value(nfid);
    for (QStringList *l : {&m_SecName, &m_SecOff, &m_SecKind, &m_SecBrand, &m_SecLen,
                           &m_SecLoadKind, &m_SecLoad, &m_SecTg, &m_SecBal, &m_SecOffLV,
                           &m_SecKey, &m_ConName, &m_ConMeter, &m_ConOffLV, &m_ConOwnTg,
                           &m_ConKind, &m_ConBrand, &m_ConBal})
        l->reserve(rows.size());
    for (int r : rows) {
        const QStringList &row = m_UchRows.at(r);  // no detach: the rows may be shared
        const QString kind = at(row, c.tip_el);
        const QString brand = at(row, c.kod_el);
        const int start = calc::integer(at(row, c.nyzln));
        const int end = calc::integer(at(row, c.nyzlk));
        m_SecName.append(at(row, c.name));
        m_SecStart.append(start);
        m_SecEnd.append(end);
        m_SecOff.append(at(row, c.podkt));
        m_SecKind.append(kind);
        m_SecBrand.append(brand);
        m_SecLen.append(at(row, c.dl));
        m_SecLoadKind.append(at(row, c.tip_nagr));
        m_SecLoad.append(at(row, c.nagr));
        m_SecTg.append(at(row, c.tg_tp));
        // the balance flag as the box shows it: "1" the consumer's, else "0"
        const QString bal = calc::consumerBalance(at(row, c.kbal)) ? QStringLiteral("1")
                                                                    : QStringLiteral("0");
        m_SecBal.append(bal);
        m_SecOffLV.append(at(row, c.podkn));
        m_SecKey.append(at(row, c.key));

        if (at(row, c.podkt) == QLatin1String("0")) {
            m_ConName.append(at(row, c.name));
            m_ConStart.append(start);
            m_ConEnd.append(end);
            m_ConMeter.append(at(row, c.uchet_top));
            m_ConOffLV.append(at(row, c.podkn));
            m_ConOwnTg.append(at(row, c.ind_tg));
            m_ConLoadKind.append(calc::integer(at(row, c.tip_nagr)));
            m_ConLoad.append(calc::num(at(row, c.nagr)));
            m_ConTg.append(calc::num(at(row, c.tg_tp)));
            m_ConKind.append(kind);
            m_ConLen.append(calc::num(at(row, c.dl)));
            m_ConBrand.append(brand);
            m_ConBal.append(bal);
            int graph = 0;
            if (m_GraphVariant) {
                const QString tipGraf = at(row, c.tip_graf);
                const bool own = at(row, c.ind_graf) != QLatin1String("0")
                                 && tipGraf != QLatin1String("0");
                graph = m_GrafByNom.value(own ? tipGraf : feederGraph, 0);
            }
            m_ConGraph.append(graph);
        }
        if (kind == QLatin1String("2")) {
            const int i = m_KatTr ? m_KatTr->Find(brand) : -1;
            m_SumS += i >= 0 ? m_KatTr->S[i] : 1000.0;
        }
        ++m_nSec;
    }
    return m_nSec;
}

void CalcRadial::BuildBranches()
{
    const int n = m_ConStart.size();
    m_nTr = m_nNodes = m_nBr = 0;

    m_BrStart.clear(); m_BrEnd.clear(); m_BrLabel.clear(); m_BrIsTr.clear(); m_BrR.clear();
    m_BrX.clear(); m_BrB.clear(); m_BrRatio.clear(); m_BrS.clear(); m_BrCable.clear();
    m_BrIz.clear(); m_BrCircuits.clear(); m_BrBal.clear(); m_BrUsed.clear();
    m_BrSection.clear();
    m_LdNode.clear(); m_LdP.clear(); m_LdKind.clear(); m_LdTg.clear(); m_LdPx.clear();
    m_LdQx.clear(); m_LdNotOwn.clear(); m_LdMeter.clear(); m_LdGraph.clear();
    m_LdSection.clear();
    m_BrStart.reserve(n); m_BrEnd.reserve(n); m_BrR.reserve(n); m_BrX.reserve(n);

    // node numbers sorted once, then put into the map in ascending order
    QVector<int> numbers;
    numbers.reserve(2 * n);
    for (int k = 0; k < n; ++k)
        numbers << m_ConStart.at(k) << m_ConEnd.at(k);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    m_NodeMap.clear();
    for (int i = 0; i < numbers.size(); ++i)
        m_NodeMap.insert(m_NodeMap.constEnd(), numbers.at(i), i);
    m_nNodes = m_NodeMap.size();

    // Voltage-class factors of line reactance and susceptance
    const double u = m_ZpUnom;
    const double fx = u < 9 ? 0.85 : 1.0;
    const double fbCable = u < 9 ? 0.7 : (u > 12 ? 1.25 : 1.0);

    const bool counted = !m_GraphVariant;
    const double days = m_FidDays;
    QHash<quint64, int> firstBranch;  // node pair -> first branch joining it
    firstBranch.reserve(n);

    for (int k = 0; k < n; ++k) {
        const int s = m_ConStart[k];
        const int e = m_ConEnd[k];
        const QString label = QString::number(s) + " -" + QString::number(e);
        const QString brand = m_ConBrand[k];
        const QString bal = pr_Bal == 1 ? QStringLiteral("0") : m_ConBal[k];
        const quint64 key = pairKey(s, e);

        if (m_ConKind[k] == QLatin1String("2")) {
            const int i = m_KatTr ? m_KatTr->Find(brand) : -1;
            double S = 1000, R = 0, X = 0, px = 0, qx = 0, ratio = m_DefRatio;
            if (i >= 0) {
                S = m_KatTr->S[i];
                R = m_KatTr->R[i];
                X = m_KatTr->X[i];
                px = m_KatTr->Px[i];
                qx = m_KatTr->Qx[i];
                ratio = m_KatTr->Ratio[i];
                m_SumQx += qx;
            } else {
                m_Log.append("*** задана неверная марка " + brand + " в ветви " + label);
                if (counted)
                    ++m_ErrCount;
            }
            const double tg = m_ConOwnTg[k] == QLatin1String("0") ? m_FidTg : m_ConTg[k];
            m_ConTg[k] = tg;
            QString notOwn = pr_Bal == 1 ? QStringLiteral("0") : m_ConBal[k];
            const double nagr = m_ConLoad[k];
            const int kind = m_ConLoadKind[k] < 1 ? 3 : m_ConLoadKind[k];
            const QString meter = kind == 1 ? m_ConMeter[k] : QStringLiteral("0");

            double load = 0;
            if (kind == 2) {
                load = S * m_FidKz * nagr * 0.001;
            } else if (kind == 3) {
                const double p = m_GraphVariant ? (days > 0 ? m_FidW / days / 24 : 0) : m_FidP;
                load = m_SumS > 0 ? S / m_SumS * p : p;
            } else {
                load = days > 0 ? nagr / days / 24 * pk_Nagr : 0;
            }
            if (kind != 3 && S == 0 && R == 0) {
                // transit outlet
                if (p_tranz == 1) {
                    const double c = m_TransitC;
                    if (m_GraphVariant) {
                        const double p = days > 0 ? m_FidW / days / 24 : 0;
                        m_FidW = ((p - load) - (2 * p - load) * c * load) * days * 24;
                    } else {
                        const double p = m_FidP;
                        m_FidP = (p - load) - (2 * p - load) * c * load;
                    }
                    load = 0;
                } else {
                    m_SumTransit += nagr * pk_Nagr;
                    notOwn = QStringLiteral("1");
                }
            }
            if (m_ConOffLV[k] == QLatin1String("1"))
                load = 0;

            m_LdNode.append(e);
            m_LdP.append(load);
            m_LdKind.append(kind);
            m_LdTg.append(tg);
            m_LdPx.append(px);
            m_LdQx.append(qx);
            m_LdNotOwn.append(notOwn);
            m_LdMeter.append(meter);
            m_LdGraph.append(m_ConGraph.value(k, 0));
            m_LdSection.append(k);
            ++m_nTr;

            m_BrStart.append(s);
            m_BrEnd.append(e);
            m_BrLabel.append(label);
            m_BrIsTr.append(true);
            m_BrR.append(R);
            m_BrX.append(X);
            m_BrB.append(0);
            m_BrRatio.append(ratio);
            m_BrS.append(S);
            m_BrCable.append(0);
            m_BrIz.append(0);
            m_BrCircuits.append(1);
            m_BrBal.append(bal);
            m_BrSection.append(k);
        } else {
            const int i = m_KatLin ? m_KatLin->Find(brand) : -1;
            double S = 0, R = 0, X = 0, B = 0, iz = 0;
            int cable = 0;
            if (i >= 0) {
                const double len = m_ConLen[k];
                cable = m_KatLin->KL[i];
                S = m_KatLin->S[i];
                R = len * m_KatLin->R[i] * m_Kt;
                X = len * m_KatLin->X[i] * fx;
                B = len * m_KatLin->B[i] * (cable == 1 ? fbCable : 1.0);
                if (!m_GraphVariant && p_Iz == 1 && cable == 1)
                    iz = len * m_KatLin->IzFor(i, m_ZpUnom);
            } else {
                m_Log.append("*** задана неверная марка " + brand + " в ветви " + label);
                if (counted)
                    ++m_ErrCount;
            }
            const int j = firstBranch.value(key, -1);
            if (j >= 0) {
                // parallel to an earlier branch: merged into it
                const double rs = m_BrR[j] + R;
                m_BrR[j] = rs > 0 ? m_BrR[j] * R / rs : 0.0;
                const double xs = m_BrX[j] + X;
                m_BrX[j] = xs > 0 ? m_BrX[j] * X / xs : 0.0;
                ++m_BrCircuits[j];
                m_BrIz[j] += iz;
                continue;
            }
            m_BrStart.append(s);
            m_BrEnd.append(e);
            m_BrLabel.append(label);
            m_BrIsTr.append(false);
            m_BrR.append(R);
            m_BrX.append(X);
            m_BrB.append(B);
            m_BrRatio.append(0);
            m_BrS.append(S);
            m_BrCable.append(cable);
            m_BrIz.append(iz);
            m_BrCircuits.append(1);
            m_BrBal.append(bal);
            m_BrSection.append(k);
        }
        if (!firstBranch.contains(key))
            firstBranch.insert(key, m_nBr);
        ++m_nBr;
    }

    // a switched-off section makes no branch, but a brand the books lack
    // (renamed or deleted there) is named as well
    for (int k = 0; k < m_nSec; ++k) {
        if (m_SecOff[k] == QLatin1String("0"))
            continue;
        const bool tr = m_SecKind[k] == QLatin1String("2");
        const int i = tr ? (m_KatTr ? m_KatTr->Find(m_SecBrand[k]) : -1)
                         : (m_KatLin ? m_KatLin->Find(m_SecBrand[k]) : -1);
        if (i >= 0)
            continue;
        m_Log.append("*** задана неверная марка " + m_SecBrand[k] + " в отключенном участке "
                     + QString::number(m_SecStart[k]) + " -" + QString::number(m_SecEnd[k]));
        if (counted)
            ++m_ErrCount;
    }
}
