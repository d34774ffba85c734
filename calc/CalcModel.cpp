// Feeder model: section rows, branches and loads of one feeder.
#include "CalcRadial.h"
#include "BrandGaps.h"
#include "SectionTable.h"

#include <algorithm>
#include <utility>

namespace {
// a reference into the row (no copy of the text), an empty text when the row is short
inline const QString &at(const QStringList &row, int j)
{
    // Static, so the returned reference stays valid after the function ends.
    static const QString empty;
    return j >= 0 && j < row.size() ? row.at(j) : empty;
}

// Makes one key for a pair of nodes whatever their order: (5, 2) and (2, 5) both put 2 in the
// upper half and 5 in the lower. The quint32 casts keep a negative number from spreading its sign
// bits into the other half.
inline quint64 pairKey(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    return (quint64(quint32(a)) << 32) | quint64(quint32(b));
}
}  // namespace

void CalcRadial::SetSectionRows(const TableRows &uchRows)
{
    SetSections(calc::SectionTable::fromRows(uchRows));
}

// Builds the table from the listed rows, in the order of the list. Indices outside uchRows are
// skipped without a message, and an index given twice brings its row in twice.
void CalcRadial::SetSectionRows(const TableRows &uchRows, const QVector<int> &centreRows)
{
    TableRows rows;
    rows.reserve(centreRows.size());
    for (int r : centreRows)
        if (r >= 0 && r < uchRows.size())
            rows.append(uchRows.at(r));
    SetSectionRows(rows);
}

// Only stores the parsed table; the current m_Sections and the lookups tied to it stay as they
// are.
void CalcRadial::GiveFeederSections(const TableRows &rows)
{
    m_GivenSections = calc::SectionTable::fromRows(rows);
}

// Makes the table current. It must not be null, and m_Npes, m_Nres and m_Nzp must already hold the
// centre, since the feeder index is built from them here. Brand and graph ids are positions in
// this very table, so the cached lookups are reset to -2, "not looked up yet"; old entries would
// point to other brands.
void CalcRadial::SetSections(std::shared_ptr<const calc::SectionTable> sections)
{
    m_Sections = std::move(sections);
    m_UchByFid = m_Sections->feedersOf(m_Npes, m_Nres, m_Nzp);
    m_BrandLin.fill(-2, m_Sections->brandCount());
    m_BrandTr.fill(-2, m_Sections->brandCount());
    m_GraphRowOf.fill(-2, m_Sections->graphCount());
}

// Finds the catalogue row of a brand once and remembers it. In the cache -2 means not asked yet, a
// negative answer means no such row, and anything from 0 up is a row of m_KatLin. An answer of -1
// given while there is no catalogue is remembered too, until SetSections resets the cache.
int CalcRadial::LineBrand(int id)
{
    int &i = m_BrandLin[id];
    if (i == -2)
        i = m_KatLin ? m_KatLin->Find(m_Sections->brandText(id)) : -1;
    return i;
}

// Works as LineBrand does, with a cache of its own, because one brand id can be asked of both
// catalogues and gets a different row in each.
int CalcRadial::TransBrand(int id)
{
    int &i = m_BrandTr[id];
    if (i == -2)
        i = m_KatTr ? m_KatTr->Find(m_Sections->brandText(id)) : -1;
    return i;
}

// The order matters: SetGraphRows reads the number from column 0 and hour h, counted from 0, from
// column h + 1.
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
    // Refilled without a size, so it keeps the length SetSections gave it; the remembered rows
    // belong to the former graph list.
    m_GraphRowOf.fill(-2);
    m_GrafByNumber.clear();
    m_GrafValues.clear();
    m_GrafValues.reserve(m_GrafRows.size());
    m_GrafSums.fill(0.0, m_GrafRows.size());
    for (int r = 0; r < m_GrafRows.size(); ++r) {
        const QStringList &row = m_GrafRows[r];
        const QString nom = at(row, 0);
        // Of several rows with the same number text, the first one wins.
        if (!m_GrafByNom.contains(nom))
            m_GrafByNom.insert(nom, r);
        // A second index by numeric value; texts that convert to the same integer share the first
        // row found.
        const int number = calc::integer(nom);
        if (!m_GrafByNumber.contains(number))
            m_GrafByNumber.insert(number, r);
        // Always 24 values, so hours can be indexed without a check; a short row yields empty
        // texts for the missing hours.
        QVector<double> values(24);
        for (int h = 0; h < 24; ++h) {
            values[h] = calc::num(at(row, h + 1));
            m_GrafSums[r] += values[h];
        }
        m_GrafValues.append(values);
    }
}

// Goes once over the feeder's rows and fills two sets of parallel arrays: m_Sec* for each row and
// m_Con* for the connected ones. Returns the number of rows, 0 for an unknown feeder or when no
// table is set. BuildBranches depends on the m_Con* arrays and on m_SumS, so it has to come after
// this.
int CalcRadial::CollectSections(const QString &nfid)
{
    using T = calc::SectionTable;
    m_nSec = 0;
    // Everything is emptied before the early return below, so a feeder without a table does not
    // inherit the sections of the one before.
    m_SecName.clear(); m_SecStart.clear(); m_SecEnd.clear(); m_SecOff.clear();
    m_SecKind.clear(); m_SecBrand.clear(); m_SecLen.clear(); m_SecLoadKind.clear();
    m_SecLoad.clear(); m_SecTg.clear(); m_SecBal.clear(); m_SecOffLV.clear(); m_SecKey.clear();
    m_SecFlags.clear(); m_SecBrandId.clear();
    m_ConName.clear(); m_ConStart.clear(); m_ConEnd.clear(); m_ConMeter.clear();
    m_ConOffLV.clear(); m_ConOwnTg.clear(); m_ConLoadKind.clear(); m_ConLoad.clear();
    m_ConTg.clear(); m_ConKind.clear(); m_ConLen.clear(); m_ConBrand.clear(); m_ConBal.clear();
    m_ConGraph.clear(); m_ConFlags.clear(); m_ConBrandId.clear();
    m_SumTransit = m_SumM1 = m_SumM2 = m_SumS = m_SumQx = 0;
    m_FeederGaps.clear();
    m_SecRows.clear();
    if (!m_Sections)
        return 0;
    const T &t = *m_Sections;
    const bool texts = m_SectionTexts;

    const QString feederGraph = QString::number(m_FidGraphNo);
    const QVector<int> rows = m_UchByFid.value(nfid);
    m_SecRows = rows;
    // With texts off these lists stay empty, and code that reads them must test m_SectionTexts
    // first.
    if (texts)
        for (QStringList *l : {&m_SecName, &m_SecOff, &m_SecKind, &m_SecBrand, &m_SecLen,
                               &m_SecLoadKind, &m_SecLoad, &m_SecTg, &m_SecBal, &m_SecOffLV,
                               &m_SecKey, &m_ConName, &m_ConMeter, &m_ConOffLV, &m_ConOwnTg,
                               &m_ConKind, &m_ConBrand, &m_ConBal})
            l->reserve(rows.size());
    // the numbers written through raw arrays sized for every row, cut to
    // what was written at the end
    const int nRows = rows.size();
    for (QVector<int> *v : {&m_SecStart, &m_SecEnd, &m_SecBrandId, &m_ConStart, &m_ConEnd,
                            &m_ConLoadKind, &m_ConGraph, &m_ConBrandId})
        v->resize(nRows);
    for (QVector<double> *v : {&m_ConLoad, &m_ConTg, &m_ConLen})
        v->resize(nRows);
    m_SecFlags.resize(nRows);
    m_ConFlags.resize(nRows);
    // The pointers are taken after the resizing above, as a resize may move the storage. Until the
    // final cut nothing in the loop may change the length of these arrays.
    int *secStart = m_SecStart.data(), *secEnd = m_SecEnd.data(), *secBrand = m_SecBrandId.data();
    quint16 *secFlags = m_SecFlags.data(), *conFlags = m_ConFlags.data();
    int *conStart = m_ConStart.data(), *conEnd = m_ConEnd.data(), *conKind = m_ConLoadKind.data();
    int *conGraph = m_ConGraph.data(), *conBrand = m_ConBrandId.data();
    double *conLoad = m_ConLoad.data(), *conTg = m_ConTg.data(), *conLen = m_ConLen.data();
    int nCon = 0;
    for (int r : rows) {
        const quint16 f = t.flags(r);
        const int start = t.start(r);
        const int end = t.end(r);
        secStart[m_nSec] = start;
        secEnd[m_nSec] = end;
        secFlags[m_nSec] = f;
        secBrand[m_nSec] = t.brand(r);
        // the balance flag as the box shows it: "1" the consumer's, else "0"
        const QString bal = f & T::Consumer ? QStringLiteral("1") : QStringLiteral("0");
        if (texts) {
            m_SecName.append(t.text(r, T::TName));
            m_SecOff.append(t.text(r, T::TOff));
            m_SecKind.append(t.text(r, T::TKind));
            m_SecBrand.append(t.brandText(t.brand(r)));
            m_SecLen.append(t.text(r, T::TLen));
            m_SecLoadKind.append(t.text(r, T::TLoadKind));
            m_SecLoad.append(t.text(r, T::TLoad));
            m_SecTg.append(t.text(r, T::TTg));
            m_SecBal.append(bal);
            m_SecOffLV.append(t.text(r, T::TOffLV));
            m_SecKey.append(t.text(r, T::TKey));
        }
        if (f & T::Connected) {
            conStart[nCon] = start;
            conEnd[nCon] = end;
            conKind[nCon] = t.loadKind(r);
            conLoad[nCon] = t.load(r);
            conTg[nCon] = t.tg(r);
            conLen[nCon] = t.len(r);
            conFlags[nCon] = f;
            conBrand[nCon] = t.brand(r);
            // last() is the text just appended for this same row, which holds because both blocks
            // depend on the same texts flag.
            if (texts) {
                m_ConName.append(m_SecName.last());
                m_ConMeter.append(t.text(r, T::TMeter));
                m_ConOffLV.append(m_SecOffLV.last());
                m_ConOwnTg.append(t.text(r, T::TOwnTg));
                m_ConKind.append(m_SecKind.last());
                m_ConBrand.append(m_SecBrand.last());
                m_ConBal.append(bal);
            }
            int graph = 0;
            if (m_GraphVariant) {
                if (f & T::OwnGraph) {
                    // Each graph id is searched once per table and graph list. A number with no
                    // row falls back to row 0, and that answer is remembered as well.
                    int &g = m_GraphRowOf[t.graph(r)];
                    if (g == -2)
                        g = m_GrafByNom.value(t.graphText(t.graph(r)), 0);
                    graph = g;
                } else {
                    graph = m_GrafByNom.value(feederGraph, 0);
                }
            }
            conGraph[nCon++] = graph;
        }
        // a brand the books lack: a transformer counts (and takes its load) as
        // one of 1000 kVA, a connected line has no impedance
        const bool tr = f & T::Transformer;
        // A transformer is looked up whether connected or not, because its power goes into m_SumS.
        // A switched-off line gets 0 here, which keeps it out of the gaps list.
        const int i = tr ? TransBrand(t.brand(r)) : (f & T::Connected) ? LineBrand(t.brand(r)) : 0;
        if (tr)
            m_SumS += i >= 0 ? m_KatTr->S[i] : calc::kDefaultTransformerKva;
        if (i < 0)
            m_FeederGaps.append({tr, t.text(r, T::TName), start, end, t.brandText(t.brand(r))});
        ++m_nSec;
    }
    // BuildBranches takes its count from the size of m_ConStart; without this cut the unused tail
    // would turn into branches between nodes 0 and 0.
    for (QVector<int> *v : {&m_ConStart, &m_ConEnd, &m_ConLoadKind, &m_ConGraph, &m_ConBrandId})
        v->resize(nCon);
    for (QVector<double> *v : {&m_ConLoad, &m_ConTg, &m_ConLen})
        v->resize(nCon);
    m_ConFlags.resize(nCon);
    return m_nSec;
}

// Turns the connected sections into branches and loads. Each transformer gives one branch and one
// load, while a line whose node pair is already joined is merged into the earlier branch, so m_nBr
// can be smaller than the number of sections. It also changes m_ConTg and, for transit outlets,
// m_FidP or m_FidW, so a second call needs those set afresh.
void CalcRadial::BuildBranches()
{
    const int n = m_ConStart.size();
    m_nTr = m_nNodes = m_nBr = 0;

    m_BrStart.clear(); m_BrEnd.clear(); m_BrLabel.clear(); m_BrIsTr.clear(); m_BrR.clear();
    m_BrX.clear(); m_BrB.clear(); m_BrRatio.clear(); m_BrS.clear(); m_BrCable.clear();
    m_BrIz.clear(); m_BrCircuits.clear(); m_BrBal.clear(); m_BrCompany.clear();
    m_BrUsed.clear(); m_BrSection.clear();
    m_LdNode.clear(); m_LdP.clear(); m_LdKind.clear(); m_LdTg.clear(); m_LdPx.clear();
    m_LdQx.clear(); m_LdNotOwn.clear(); m_LdMeter.clear(); m_LdNotOwnFlag.clear();
    m_LdMeterFlag.clear(); m_LdGraph.clear(); m_LdSection.clear();
    // the numbers written through raw arrays sized for every section, cut
    // to the branches and loads made at the end
    for (QVector<double> *v : {&m_BrR, &m_BrX, &m_BrB, &m_BrRatio, &m_BrS, &m_BrIz, &m_LdP,
                               &m_LdTg, &m_LdPx, &m_LdQx})
        v->resize(n);
    for (QVector<int> *v : {&m_BrStart, &m_BrEnd, &m_BrCable, &m_BrCircuits, &m_BrSection,
                            &m_LdNode, &m_LdKind, &m_LdGraph, &m_LdSection})
        v->resize(n);
    for (QVector<char> *v : {&m_BrCompany, &m_LdNotOwnFlag, &m_LdMeterFlag})
        v->resize(n);
    m_BrIsTr.resize(n);
    int *brStart = m_BrStart.data(), *brEnd = m_BrEnd.data(), *brCable = m_BrCable.data();
    int *brCircuits = m_BrCircuits.data(), *brSection = m_BrSection.data();
    double *brR = m_BrR.data(), *brX = m_BrX.data(), *brB = m_BrB.data();
    double *brRatio = m_BrRatio.data(), *brS = m_BrS.data(), *brIz = m_BrIz.data();
    bool *brIsTr = m_BrIsTr.data();
    char *brCompany = m_BrCompany.data();
    int *ldNode = m_LdNode.data(), *ldKind = m_LdKind.data(), *ldGraph = m_LdGraph.data();
    int *ldSection = m_LdSection.data();
    double *ldP = m_LdP.data(), *ldTg = m_LdTg.data(), *ldPx = m_LdPx.data(), *ldQx = m_LdQx.data();
    char *ldNotOwn = m_LdNotOwnFlag.data(), *ldMeter = m_LdMeterFlag.data();
    const bool texts = m_SectionTexts;

    m_NodeMap.assign(m_ConStart, m_ConEnd);
    m_nNodes = m_NodeMap.size();

    // Voltage-class factors of line reactance and susceptance
    const double u = m_ZpUnom;
    const double fx = u < 9 ? 0.85 : 1.0;
    // At 6 the factors are 0.85 for reactance and 0.7 for cable susceptance, at 10 both are 1.0,
    // at 35 they are 1.0 and 1.25. The bounds 9 and 12 themselves fall into the middle class.
    const double fbCable = u < 9 ? 0.7 : (u > 12 ? 1.25 : 1.0);

    // With the graph variant, brand faults are still logged but do not raise m_ErrCount.
    const bool counted = !m_GraphVariant;
    const double days = m_FidDays;
    // node pair -> first branch joining it: open addressing over the pairs
    // of node numbers, at most half full
    int slots = 16;
    // Has to stay a power of two, as the probing masks with slots - 1. For n = 20 it grows 16, 32,
    // 64. With no more than n pairs stored there is a free slot left, which is what ends the
    // search for an unknown pair.
    while (slots < 2 * n)
        slots *= 2;
    // Old keys may remain here: a slot counts as taken by its m_PairBranch entry, which is tested
    // first.
    m_PairKeys.resize(slots);
    m_PairBranch.fill(-1, slots);  // -1: a free slot
    quint64 *pairKeys = m_PairKeys.data();
    int *pairBranch = m_PairBranch.data();
    // Returns the slot holding the key or, if the pair is new, the free slot where it belongs.
    // Collisions step to the next slot and wrap round at the end.
    auto pairSlot = [&](quint64 key) {
        quint32 h = quint32((key * 0x9E3779B97F4A7C15ull) >> 32) & quint32(slots - 1);
        while (pairBranch[h] >= 0 && pairKeys[h] != key)
            h = (h + 1) & quint32(slots - 1);
        return h;
    };

    for (int k = 0; k < n; ++k) {
        const int s = m_ConStart[k];
        const int e = m_ConEnd[k];
        using T = calc::SectionTable;
        const quint16 flags = m_ConFlags[k];
        const int brandId = m_ConBrandId[k];
        auto label = [&]() { return QString::number(s) + " -" + QString::number(e); };
        // With pr_Bal equal to 1 the consumer flag is ignored and each branch counts as the
        // company's.
        const bool consumer = pr_Bal != 1 && (flags & T::Consumer);
        // branch m_nBr of section k, one circuit
        auto addBranch = [&](bool isTr, double R, double X, double B, double ratio, double S,
                             int cable, double iz) {
            // Writes at index m_nBr without advancing it; the loop does that at its end, once the
            // pair table has taken the same index.
            brStart[m_nBr] = s;
            brEnd[m_nBr] = e;
            if (texts)
                m_BrLabel.append(label());
            brIsTr[m_nBr] = isTr;
            brR[m_nBr] = R;
            brX[m_nBr] = X;
            brB[m_nBr] = B;
            brRatio[m_nBr] = ratio;
            brS[m_nBr] = S;
            brCable[m_nBr] = cable;
            brIz[m_nBr] = iz;
            brCircuits[m_nBr] = 1;
            if (texts)
                m_BrBal.append(consumer ? QStringLiteral("1") : QStringLiteral("0"));
            brCompany[m_nBr] = !consumer;
            brSection[m_nBr] = k;
        };
        const quint64 key = pairKey(s, e);
        // Stays valid for the whole pass, since nothing is inserted before the entry is written
        // near the end of the loop.
        const quint32 slot = pairSlot(key);

        if (flags & T::Transformer) {
            const int i = TransBrand(brandId);
            // Values for a brand the catalogue lacks. The 1000 must agree with what
            // CollectSections added to m_SumS, or the shares of kind 3 loads would be off.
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
                m_Log.append("*** задана неверная марка " + m_Sections->brandText(brandId)
                             + " в ветви " + label());
                if (counted)
                    ++m_ErrCount;
            }
            const double tg = flags & T::FeederTg ? m_FidTg : m_ConTg[k];
            // Written back so that later readers of m_ConTg see the value in force, be it the
            // feeder's or the section's own.
            m_ConTg[k] = tg;
            bool notOwn = consumer;
            const double nagr = m_ConLoad[k];
            // A load kind below 1 is treated as kind 3, a share of the feeder's power.
            const int kind = m_ConLoadKind[k] < 1 ? 3 : m_ConLoadKind[k];
            const bool meter = kind == 1 && (flags & T::Meter);

            double load = 0;
            if (kind == 2) {
                // Rated power times load factor, divided by 1000: S 400, m_FidKz 0.5 and nagr 1
                // give 0.2.
                load = S * m_FidKz * nagr * 0.001;
            } else if (kind == 3) {
                // The graph variant derives the average power from energy: m_FidW 7200 over 30
                // days is 7200 / 30 / 24 = 10. Zero days give 0 instead of a division by zero.
                const double p = m_GraphVariant ? (days > 0 ? m_FidW / days / 24 : 0) : m_FidP;
                // The share follows rated power: with m_SumS 1000 and p 10, a transformer of 400
                // takes 4. If the sum is zero, the whole of p is taken.
                load = m_SumS > 0 ? S / m_SumS * p : p;
            } else {
                // The given energy is spread evenly over the hours of the period, then scaled by
                // pk_Nagr.
                load = days > 0 ? nagr / days / 24 * pk_Nagr : 0;
            }
            // A catalogue row with zero power and zero resistance marks the outlet. An unknown
            // brand cannot get here, because its S is 1000.
            if (kind != 3 && S == 0 && R == 0) {
                // transit outlet
                if (p_tranz == 1) {
                    const double c = m_TransitC;
                    if (m_GraphVariant) {
                        const double p = days > 0 ? m_FidW / days / 24 : 0;
                        // The same reduction as in the branch below, done on average power and
                        // turned back into energy for the period.
                        m_FidW = ((p - load) - (2 * p - load) * c * load) * days * 24;
                    } else {
                        const double p = m_FidP;
                        // Takes off the outlet's load and the loss it caused, c * (p² - (p -
                        // load)²), written as a product. With p 10, load 2 and c 0.001: 8 - 18 *
                        // 0.001 * 2 = 7.964. The member itself changes, so kind 3 loads of later
                        // sections share the reduced power.
                        m_FidP = (p - load) - (2 * p - load) * c * load;
                    }
                    // The load has already been taken off the feeder's supply; keeping it on the
                    // node would count it twice.
                    load = 0;
                } else {
                    // Otherwise the load stays in the flow, its energy is summed as transit and it
                    // is marked as not own.
                    m_SumTransit += nagr * pk_Nagr;
                    notOwn = true;
                }
            }
            // Placed after the transit step, which needs the real load. The branch and its px and
            // qx remain; just the load disappears.
            if (flags & T::OffLV)
                load = 0;

            // The load sits at the end node of the section, so a transformer's direction matters.
            ldNode[m_nTr] = e;
            ldP[m_nTr] = load;
            ldKind[m_nTr] = kind;
            ldTg[m_nTr] = tg;
            ldPx[m_nTr] = px;
            ldQx[m_nTr] = qx;
            ldNotOwn[m_nTr] = notOwn;
            ldMeter[m_nTr] = meter;
            if (texts) {
                m_LdNotOwn.append(notOwn ? QStringLiteral("1") : QStringLiteral("0"));
                // the stored text of a load of kind 1 ("1" is what counts)
                m_LdMeter.append(kind == 1 ? m_ConMeter[k] : QStringLiteral("0"));
            }
            ldGraph[m_nTr] = m_ConGraph.value(k, 0);
            ldSection[m_nTr] = k;
            ++m_nTr;

            // Parallel transformers are not merged: each keeps its own branch, matching its own
            // load.
            addBranch(true, R, X, 0, ratio, S, 0, 0);
        } else {
            const int i = LineBrand(brandId);
            double S = 0, R = 0, X = 0, B = 0, iz = 0;
            int cable = 0;
            if (i >= 0) {
                const double len = m_ConLen[k];
                cable = m_KatLin->KL[i];
                S = m_KatLin->S[i];
                R = len * m_KatLin->R[i] * m_Kt;
                X = len * m_KatLin->X[i] * fx;
                B = len * m_KatLin->B[i] * (cable == 1 ? fbCable : 1.0);
                // Left at zero in the graph variant, for anything but a cable, and when p_Iz is
                // not 1.
                if (!m_GraphVariant && p_Iz == 1 && cable == 1)
                    iz = len * m_KatLin->IzFor(i, m_ZpUnom);
            } else {
                m_Log.append("*** задана неверная марка " + m_Sections->brandText(brandId)
                             + " в ветви " + label());
                if (counted)
                    ++m_ErrCount;
            }
            const int j = pairBranch[slot];
            if (j >= 0) {
                // parallel to an earlier branch: merged into it
                const double rs = brR[j] + R;
                // Two resistances in parallel: 6 and 3 give 6 * 3 / 9 = 2. The sum is taken
                // beforehand because brR[j] is overwritten here, and a zero sum gives 0 instead of
                // a division by zero. A third line combines with this result in the same way.
                brR[j] = rs > 0 ? brR[j] * R / rs : 0.0;
                const double xs = brX[j] + X;
                brX[j] = xs > 0 ? brX[j] * X / xs : 0.0;
                ++brCircuits[j];
                brIz[j] += iz;
                // Skips the increment of m_nBr, as no new branch was made.
                continue;
            }
            addBranch(false, R, X, B, 0, S, cable, iz);
        }
        // The first branch of a pair stays registered; a later parallel transformer does not
        // replace it, so lines merge into the earliest one.
        if (pairBranch[slot] < 0) {
            pairKeys[slot] = key;
            pairBranch[slot] = m_nBr;
        }
        ++m_nBr;
    }

    // Cuts the arrays to the branches and loads really made, so their sizes agree with m_nBr and
    // m_nTr.
    for (QVector<double> *v : {&m_BrR, &m_BrX, &m_BrB, &m_BrRatio, &m_BrS, &m_BrIz})
        v->resize(m_nBr);
    for (QVector<int> *v : {&m_BrStart, &m_BrEnd, &m_BrCable, &m_BrCircuits, &m_BrSection})
        v->resize(m_nBr);
    m_BrCompany.resize(m_nBr);
    m_BrIsTr.resize(m_nBr);
    for (QVector<double> *v : {&m_LdP, &m_LdTg, &m_LdPx, &m_LdQx})
        v->resize(m_nTr);
    for (QVector<int> *v : {&m_LdNode, &m_LdKind, &m_LdGraph, &m_LdSection})
        v->resize(m_nTr);
    m_LdNotOwnFlag.resize(m_nTr);
    m_LdMeterFlag.resize(m_nTr);

    // a switched-off section makes no branch, but a brand the books lack
    // (renamed or deleted there) is named as well
    for (int k = 0; k < m_nSec; ++k) {
        const quint16 flags = m_SecFlags[k];
        // Connected sections had their brand checked in the main loop; going on here would log and
        // count them twice.
        if (flags & calc::SectionTable::Connected)
            continue;
        const int id = m_SecBrandId[k];
        if ((flags & calc::SectionTable::Transformer ? TransBrand(id) : LineBrand(id)) >= 0)
            continue;
        m_Log.append("*** задана неверная марка " + m_Sections->brandText(id)
                     + " в отключенном участке "
                     + QString::number(m_SecStart[k]) + " -" + QString::number(m_SecEnd[k]));
        if (counted)
            ++m_ErrCount;
    }
}
