// The engine's results, field by field, on the demo and on a generated model
// of many centres and feeders with every kind of section, flag and fault:
// both loss methods and the short circuits, in a session and without, every
// mode, and the fider cells written back. The results are compared with the
// recorded ones in tests/calc/data (every number to its last bit), so a
// change of how the engine stores or walks its data cannot change a result.
//
// LORVA_EQUIV_RECORD=<folder> writes the results there instead of comparing.
#include "CalcRadial.h"
#include "CalcSession.h"
#include "CentreRun.h"
#include "FeederCase.h"
#include "TestEnv.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>
#include <memory>

namespace {

// Seventeen significant digits tell any two different doubles apart, so comparing the text
// compares the values exactly: 0.1 is written as 0.10000000000000001.
QString n17(double v)
{
    return QString::number(v, 'g', 17);
}

// An empty vector gives an empty string, so the caller's label still takes up a line and the later
// lines keep their places.
QString numbers(const QVector<double> &v)
{
    QStringList s;
    s.reserve(v.size());
    for (double x : v)
        s << n17(x);
    return s.join(' ');
}

QString ints(const QVector<int> &v)
{
    QStringList s;
    for (int x : v)
        s << QString::number(x);
    return s.join(' ');
}

// Everything a caller reads from a calculation object.
void dumpResults(QStringList &out, const CalcRadial &c)
{
    // Each item must stay on one line: check splits the recorded file at line breaks, so a name or
    // log entry containing one would never match its record.
    out << "name " + c.m_ZpName;
    out << "errors " + QString::number(c.m_ErrCount);
    out << "keys " + c.m_FidKeys.join('|');
    out << "names " + c.m_FidNames.join('|');
    out << "sost " + ints(c.m_FidSost);
    for (const LossVector &v : c.m_FidResults)
        out << "vector " + numbers(v);
    out << "totals " + numbers(c.m_ZpTotals);
    for (const QStringList &r : c.m_Rows04)
        out << "row04 " + r.join('|');
    for (const QString &l : c.m_Log)
        out << "log " + l;
}

void dumpSections(QStringList &out, const CalcRadial &c)
{
    out << "nodes " + ints(c.m_NodeNumbers);
    out << "nodenames " + QStringList(c.m_NodeNames.toList()).join('|');
    out << "uchkeys " + QStringList(c.m_UchKeys.toList()).join('|');
    // All 24 arrays are written under the same label, so only their order here tells them apart.
    // Changing the order makes the recorded files useless.
    const QVector<const QVector<double> *> arrays{
        &c.m_Umax, &c.m_Uavg, &c.m_dUmax, &c.m_dUavg, &c.m_Imax, &c.m_Iavg, &c.m_Kzmax,
        &c.m_Kzavg, &c.m_Pmax, &c.m_Qmax, &c.m_Pavg, &c.m_Qavg, &c.m_dPmax, &c.m_dQmax,
        &c.m_dPavg, &c.m_dQavg, &c.m_dPxx, &c.m_dQxx, &c.m_Wp, &c.m_Wq, &c.m_dWp, &c.m_dWq,
        &c.m_dWpxx, &c.m_dWqxx};
    for (const QVector<double> *a : arrays)
        out << "regime " + numbers(*a);
}

// Reads the table back from disk, so the dump shows what a run wrote there and not what the
// calculation object holds.
void dumpFider(QStringList &out)
{
    for (const QStringList &r : ReadShablonXML("fider", attrFid, "FIDER"))
        out << "fider " + r.join('|');
}

// Every run of the engine over the model in the working directory.
QStringList runAll()
{
    QStringList out;
    const TableRows zentr = ReadShablonXML("zentr", attrZP, "ZP");
    const TableRows fider = ReadShablonXML("fider", attrFid, "FIDER");
    // Taken before the first run, because a mean-load run writes cells back to fider.xml. Without
    // putting these bytes back, a later run would start from the results of an earlier one.
    const QByteArray fiderBytes = [] {
        QFile f(Lorva_PATH + "fider.xml");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    auto restoreFider = [&] {
        QFile f(Lorva_PATH + "fider.xml");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(fiderBytes);
    };
    // Works for zentr and fider rows alike, since both begin with npes, nres and nzp.
    auto centre = [&](const QStringList &z) {
        NPES = z[0];
        NRES = z[1];
        NZP = z[2];
    };

    // every centre by one method, in a session (the enterprise run) or not
    // (the centre window)
    auto everyCentre = [&](bool inSession, bool graphs) {
        // A null pointer means no session. Otherwise the session spans all centres and ends with
        // this lambda, before the caller reads the fider table back.
        std::unique_ptr<CalcSession> session(inSession ? new CalcSession : nullptr);
        for (const QStringList &z : zentr) {
            centre(z);
            CalcRadial c;
            if (graphs)
                c.CalcGraf(QString(), 0, 0, 0, 0);
            else
                c.CalcUR(QString(), 0, 0, 0, 0);
            dumpResults(out, c);
        }
    };
    // The headings mark the parts of the record. The runs with and without a session are each
    // compared with their own part, not with each other.
    out << "== session mean load";
    everyCentre(true, false);
    dumpFider(out);
    restoreFider();

    out << "== centres mean load";
    everyCentre(false, false);
    dumpFider(out);
    restoreFider();

    // The fider table is not dumped after this run, only put back.
    out << "== session daily graphs";
    everyCentre(true, true);
    restoreFider();

    // one feeder of each centre: its section results by both methods
    out << "== feeders";
    QSet<QString> done;
    for (const QStringList &f : fider) {
        // The first three cells identify the centre, for example 1,2,3, so the first fider row of
        // each centre is the one calculated.
        const QString centreKey = f.mid(0, 3).join(',');
        if (done.contains(centreKey))
            continue;
        done.insert(centreKey);
        centre(f);
        // The table is put back after both modes, not between them. Anything one of these runs
        // writes is input to the next, so their order is part of the recorded result.
        for (int mode : {1, 2}) {
            CalcRadial c;
            c.CalcUR(f[3], mode, 0, 0, 0);
            dumpResults(out, c);
            dumpSections(out, c);
            out << "steps";
            CalcRadial g;
            g.CalcGraf(f[3], mode, 0, 0, 0);
            dumpResults(out, g);
            dumpSections(out, g);
            out << "hours " + numbers(g.m_StepPh) + " / " + numbers(g.m_StepPload) + " / "
                       + numbers(g.m_StepLoss) + " / " + numbers(g.m_StepU);
        }
        restoreFider();
    }

    // short circuits of every centre
    out << "== short circuits";
    for (const QStringList &z : zentr) {
        centre(z);
        CalcRadial c;
        c.CalcTKZ(300);
        out << "tkz " + c.m_FidNames.join('|');
        out << "tkz " + numbers(c.m_TkzSumR) + " / " + numbers(c.m_TkzSumX) + " / "
                   + numbers(c.m_TkzRt) + " / " + numbers(c.m_TkzXt) + " / " + ints(c.m_TkzIk);
        for (const QString &l : c.m_Log)
            out << "log " + l;
    }
    return out;
}

// A model of several districts made like a real one, with every kind of
// section and feeder the engine treats apart, from a fixed seed.
void writeGeneratedModel()
{
    // The recorded files depend on the exact sequence of draws. One more pick or real, or two of
    // them swapped, changes everything generated after it, and the results then have to be
    // recorded again.
    QRandomGenerator rnd(20250101);
    // Gives 0 to n - 1, so n must be at least 1.
    auto pick = [&](int n) { return int(rnd.bounded(n)); };
    // Returns the number as text. The draw itself stays below hi, but rounding to the given
    // decimals can reach it.
    auto real = [&](double lo, double hi, int decimals) {
        return QString::number(lo + rnd.generateDouble() * (hi - lo), 'f', decimals);
    };
    const TableRows lin{
        {"АС-35", "35", "0", "0.773", "0.403", "2.5", "1", "175"},
        {"АС-50", "50", "0", "0.592", "0.392", "2.6", "1", "210"},
        {"АС-70", "70", "0", "0.42", "0.382", "2.7", "1", "265"},
        {"ААБ-95", "95", "1", "0.326", "0.083", "80", "1", "240"},
        {"ААБ-120", "120", "1", "0.258", "0.081", "90", "1", "270"},
        {"АС-0", "0", "0", "0", "0", "0", "1", "0"},
    };
    // The rows must keep the order of trBrands, because the feeder loop uses one index for both:
    // the brand name from trBrands and the rating from tr. Rows 0 to 3 are for 10 kV, 4 for 6 kV,
    // 5 for 20 kV, and the last two have zero ratings for transit outlets.
    const TableRows tr{
        {"ТМ-160", "160", "16.6", "44", "0.51", "4.2", "10", "0.4", "", ""},
        {"ТМ-250", "250", "10.2", "28", "0.74", "5.9", "10", "0.4", "", ""},
        {"ТМ-400", "400", "5.9", "17.6", "0.95", "8.4", "10", "0.4", "", ""},
        {"ТМ-630", "630", "3.4", "13.6", "1.31", "12.6", "10", "0.4", "", ""},
        {"ТМ6-400", "400", "2.2", "6.5", "0.95", "8.4", "6", "0.4", "", ""},
        {"ТМ20-630", "630", "12", "40", "1.3", "12", "20", "0.4", "", ""},
        {"ТР-0", "0", "0", "0", "0", "0", "10", "0.4", "", ""},
        {"ТР6-0", "0", "0", "0", "0", "0", "6", "0.4", "", ""},
    };
    const QStringList lineBrands{"АС-35", "АС-50", "АС-70", "ААБ-95", "ААБ-120", "АС-0"};
    const QStringList trBrands{"ТМ-160", "ТМ-250", "ТМ-400", "ТМ-630", "ТМ6-400",
                               "ТМ20-630", "ТР-0", "ТР6-0"};
    TableRows pes{{"1", "Предприятие"}}, res, zentr, fider, uch, f04, graf;
    // Three graphs of 24 hourly values between 40 and 100. Graph 1 starts with 40 + 60 * |sin 0.3|
    // = 57.7. The nom_graf of a centre is 1 + z % 3, so it always names one of them.
    for (int g = 1; g <= 3; ++g) {
        QStringList r{QString::number(g)};
        for (int h = 0; h < 24; ++h)
            r << QString::number(40 + 60 * std::abs(std::sin((h + g) * 0.3)), 'f', 1);
        graf << r;
    }
    const int districts = 2, centresPerDistrict = 4, feedersPerCentre = 6;
    for (int d = 1; d <= districts; ++d) {
        const QString nres = QString::number(d);
        res << fx::row(attrRES, {{"npes", "1"}, {"nres", nres}, {"name", "РЭС " + nres}});
        for (int z = 1; z <= centresPerDistrict; ++z) {
            const QString nzp = QString::number(z);
            // District 1 gets the classes 0, 1, 2, 3 and district 2 gets 4, 0, 1, 2, so all five
            // occur. Centre 1-1 is thus a 6 kV one, and centre 2-1 is the one with 20 kV.
            const int cls = (d * 4 + z) % 5;  // voltage class and load model of the centre
            const QString unom = cls == 0 ? "6" : (cls == 4 ? "20" : "10");
            const double u = unom.toDouble();
            // The draws inside the braces are made in the order written, as the language requires
            // of a braced list; as plain function arguments their order would be left to the
            // compiler. Class 3 takes a k_zapol of 1.5, above the drawn range, and makes no draw
            // for it.
            zentr << fx::row(attrZP, {{"npes", "1"}, {"nres", nres}, {"nzp", nzp},
                                      {"name", "ПС " + nres + "-" + nzp}, {"unom", unom},
                                      {"umin", QString::number(u * 1.0, 'f', 1)},
                                      {"umax", QString::number(u * 1.05, 'f', 2)},
                                      {"tg_zp", real(0.2, 0.6, 2)},
                                      {"k_zapol", cls == 3 ? "1.5" : real(0.3, 0.8, 2)},
                                      {"k_for", real(1.0, 1.3, 2)},
                                      {"tip_ras", cls == 1 ? "2" : (cls == 2 ? "0" : "1")},
                                      {"nom_graf", QString::number(1 + z % 3)},
                                      {"ener_stor", QString::number(z * 10)}});
            for (int k = 1; k <= feedersPerCentre; ++k) {
                const QString nfid = QString::number(k);
                const QMap<QString, QString> keys{
                    {"npes", "1"}, {"nres", nres}, {"nzp", nzp}, {"nfid", nfid}};
                // the kind of feeder: 0..4 plain, 5 a ring, 6 an unreached node,
                // 7 no head section, 8 one section, 9 parallel lines and transit
                const int kind = (d * 7 + z * 3 + k) % 10;
                // A feeder has 8 to 67 lines, apart from the kind with a single section. Line i
                // creates node i + 1, so line nodes stay below 100, clear of the 900 and 5000
                // numbers used further down.
                const int nLines = kind == 8 ? 1 : 8 + pick(60);
                double rated = 0;
                // v is a copy, so the caller can go on changing its own map between calls. podkt
                // and kbal are drawn only when the caller has not set them; an empty kbal comes up
                // in 7/8 * 1/5 = 17.5 % of the draws.
                auto section = [&](int s, int e, bool tr, QMap<QString, QString> v) {
                    for (auto it = keys.begin(); it != keys.end(); ++it)
                        v[it.key()] = it.value();
                    v["nyzln"] = QString::number(s);
                    v["nyzlk"] = QString::number(e);
                    v["tip_el"] = tr ? "2" : "1";
                    if (!v.contains("podkt"))
                        v["podkt"] = pick(40) == 0 ? "1" : "0";
                    if (!v.contains("kbal"))
                        v["kbal"] = pick(8) == 0 ? "1" : (pick(5) == 0 ? "" : "0");
                    v["name"] = (tr ? "ТП " : "уч ") + QString::number(s) + "-"
                                + QString::number(e);
                    // Section 2-5003 gets the key 25003. A parallel circuit given in the same
                    // direction repeats the key of the first, while one given the other way round
                    // gets its own.
                    v["key"] = QString::number(s * 10000 + e);
                    uch << fx::row(attrUchFid, v);
                };
                const int head = kind == 7 ? 1 : 0;
                for (int i = 1; i <= nLines; ++i) {
                    // Line i starts at one of the nodes 2 to i, which earlier lines have created,
                    // so the lines form a connected tree. For i = 3 the parent is 2 or 3 and the
                    // new node is 4. The first line runs from the head to node 2; with head 1 no
                    // section touches node 0.
                    const int parent = i == 1 ? head : 2 + pick(i - 1);
                    QMap<QString, QString> v;
                    // About one line in 60 names a brand that is not in the catalogue. The other
                    // draw leaves out the last brand, whose parameters are zero.
                    v["kod_el"] = pick(60) == 0 ? "АС-нет" : lineBrands[pick(lineBrands.size() - 1)];
                    v["dl"] = real(0.02, 0.6, 3);
                    section(parent, i + 1, false, v);
                    // For i = 3 this makes three circuits and for i = 10 two. The added ones share
                    // a brand drawn anew, while the length stays that of the first circuit.
                    if (kind == 9 && i % 7 == 3) {
                        // a second and third circuit, one given the other way round
                        v["kod_el"] = lineBrands[pick(5)];
                        section(i + 1, parent, false, v);
                        if (i % 2)
                            section(parent, i + 1, false, v);
                    }
                }
                // Node nLines already hangs below node 2, so this section gives it a second path.
                // podkt is fixed to keep the draw from setting it to 1 here.
                if (kind == 5 && nLines > 3)
                    section(2, nLines, false, {{"kod_el", "АС-50"}, {"dl", "0.5"}, {"podkt", "0"}});
                // No other section has node 900 or 901, so this one cannot be reached from the
                // head.
                if (kind == 6)
                    section(900, 901, false, {{"kod_el", "АС-50"}, {"dl", "0.5"}, {"podkt", "0"}});
                const int nTr = kind == 8 ? 0 : 2 + nLines / 2 + pick(10);
                for (int i = 0; i < nTr; ++i) {
                    QMap<QString, QString> v;
                    // The brand follows the voltage of the centre. In a transit feeder the outlets
                    // with i = 1, 6, 11 and so on then get a brand of zero rating instead.
                    int b = u < 8 ? 4 : (u > 15 ? 5 : pick(4));
                    if (kind == 9 && i % 5 == 1)
                        b = u < 8 ? 7 : 6;  // transit outlet
                    QString brand = trBrands[b];
                    if (pick(50) == 0)
                        brand = "ТМ-нет";
                    // The rating of the drawn brand counts even when its name was replaced by the
                    // unknown one, so the energy below does not depend on that replacement.
                    // Transit outlets add nothing.
                    rated += tr[b][1].toDouble();
                    v["kod_el"] = brand;
                    // Out of ten outlets on average three get type 1 with a load of 5 to 90, two
                    // get type 2 with 0.2 to 0.9, four get type 3 and one gets type 0, the last
                    // two with a zero load.
                    const int load = pick(10);
                    v["tip_nagr"] = load < 3 ? "1" : (load < 5 ? "2" : (load < 9 ? "3" : "0"));
                    v["nagr"] = load < 3 ? real(5, 90, 3) : (load < 5 ? real(0.2, 0.9, 2) : "0");
                    v["uchet_top"] = pick(6) == 0 ? "1" : "0";
                    v["podkn"] = pick(15) == 0 ? "1" : "0";
                    v["ind_tg"] = pick(3) == 0 ? "1" : (pick(6) == 0 ? "" : "0");
                    v["tg_tp"] = real(0.1, 0.9, 2);
                    v["ind_graf"] = pick(3) == 0 ? "1" : "0";
                    v["tip_graf"] = QString::number(pick(4));
                    section(2 + pick(nLines), 5000 + i, true, v);
                }
                // The energy is 5 to 35 % of the summed rating over the 744 hours of a 31-day
                // month: a sum of 2000 and a share of 0.2 give 2 * 0.2 * 744 = 297.6. A feeder
                // with a single section has no transformer and so gets zero.
                const double enerp = rated * 0.001 * (0.05 + rnd.generateDouble() * 0.3) * 24 * 31;
                QMap<QString, QString> v = keys;
                v["name"] = "Ф " + nres + "-" + nzp + "-" + nfid;
                v["podkl"] = k == 6 && z == 2 ? "40" : (pick(6) == 0 ? real(1, 10, 1) : "0");
                // no energy; an overload that collapses the voltage
                v["enerp"] = kind == 4 && z == 3
                                 ? "0"
                                 : QString::number(kind == 3 && z == 1 ? enerp * 40 : enerp, 'f', 3);
                v["ener04"] = real(0, enerp * 0.5, 3);
                v["ras_doli"] = QString::number(1 + pick(4));
                v["dola04"] = real(20, 70, 1);
                v["dola04r"] = "0";
                v["tg_fid"] = real(0.2, 0.7, 2);
                v["ind_tg"] = pick(3) == 0 ? "1" : "0";
                v["ind_graf"] = pick(4) == 0 ? "1" : "0";
                v["k_zapol"] = real(0.3, 0.9, 2);
                v["k_for"] = real(1.0, 1.4, 2);
                v["sost"] = pick(10) == 0 ? "1" : "0";
                fider << fx::row(attrFid, v);
                // Up to five 0.4 kV lines, often none. The draws take in edge values on purpose of
                // coverage: zero kol_vo, f_faz and k_zap, a d_n of 1, d_rasp above 1 and a
                // negative wp.
                const int nLines04 = pick(6);
                for (int l = 0; l < nLines04; ++l) {
                    QMap<QString, QString> w = keys;
                    w["nlin"] = QString::number(l + 1);
                    w["nazv"] = "Л" + QString::number(l + 1);
                    w["tip_lin"] = QString::number(1 + pick(4));
                    w["kol_vo"] = QString::number(pick(4));
                    w["dlina"] = real(0, 1.5, 3);
                    w["dlina3f"] = real(0, 0.5, 3);
                    w["dlina1f"] = real(0, 0.3, 3);
                    w["f_faz"] = QString::number(pick(3) == 0 ? 0 : 25 + pick(100));
                    w["d_n"] = pick(8) == 0 ? "1" : real(0, 0.4, 2);
                    w["d_rasp"] = real(0, 1.2, 2);
                    w["k_zap"] = pick(10) == 0 ? "0" : real(0.2, 0.8, 2);
                    w["tg"] = real(0.1, 1.8, 2);
                    w["wp"] = pick(4) == 0 ? real(-5, 30, 2) : "0";
                    f04 << fx::row(attrFid04, w);
                }
            }
        }
    }
    // The calls are chained, so the first table that cannot be saved stops the rest and fails the
    // test.
    QVERIFY(saveShablonXML("pes", attrPES, "PES", "net10_pes", pes)
            && saveShablonXML("res", attrRES, "RES", "net10_res", res)
            && saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", zentr)
            && saveShablonXML("fider", attrFid, "FIDER", "net10_fider", fider)
            && saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", uch)
            && saveShablonXML("fider04", attrFid04, "FID04", "net10_fider04", f04)
            && saveShablonXML("kat_lin", attrL, "Wire", "net10_WireInfo", lin)
            && saveShablonXML("kat_tr", attrTR, "Trans", "net10_TransInfo", tr)
            && saveShablonXML("grafiki", CalcRadial::GraphColumns(), "nomgr", "net10_grafiki",
                              graf));
}

// Compares the results with the recorded file name (or records them).
void check(const QStringList &results, const QString &name)
{
    const QString record = qEnvironmentVariable("LORVA_EQUIV_RECORD");
    // The folder must exist, since opening a file does not create it. A recording run compares
    // nothing, so its passing says nothing about the results.
    if (!record.isEmpty()) {
        QFile f(record + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(results.join('\n').toUtf8() + '\n');
        return;
    }
    // LORVA_SOURCE_DIR must point to the root of the source tree; if it is unset, the message
    // shows the wrong path that was tried.
    QFile f(qEnvironmentVariable("LORVA_SOURCE_DIR") + "/tests/calc/data/" + name);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    QStringList expected = QString::fromUtf8(f.readAll()).split('\n');
    // The record ends with a line break, which split turns into one empty last element.
    if (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();
    // The common part is compared before the sizes, so a failure names the first line that differs
    // and not just a different count. Lines are cut to 2000 characters in the message because a
    // vector can be very long.
    for (int i = 0; i < qMin(expected.size(), results.size()); ++i)
        if (expected[i] != results[i])
            QFAIL(qPrintable(QString("line %1 differs:\nexpected %2\nactual   %3")
                                 .arg(i + 1)
                                 .arg(expected[i].left(2000), results[i].left(2000))));
    QCOMPARE(results.size(), expected.size());
}

QByteArray fiderFile()
{
    QFile f(Lorva_PATH + "fider.xml");
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Takes the parts separately because the serial run has them in a CalcRadial and the threaded one
// in a CentreResult; one format lets the two be compared as text.
void dumpCentre(QStringList &out, const QString &name, const QStringList &keys,
                const QStringList &names, const QVector<LossVector> &results,
                const LossVector &totals, const TableRows &rows04, const QStringList &log)
{
    out << "name " + name << "keys " + keys.join('|') << "names " + names.join('|');
    for (const LossVector &v : results)
        out << "vector " + numbers(v);
    out << "totals " + numbers(totals);
    for (const QStringList &r : rows04)
        out << "row04 " + r.join('|');
    for (const QString &l : log)
        out << "log " + l;
}

}  // namespace

class TstCalcEquiv : public QObject
{
    Q_OBJECT
private slots:
    void demo();
    void generated_data();
    void generated();
    void threadedCentres_data();
    void threadedCentres();
};

void TstCalcEquiv::demo()
{
    TestEnv env;
    fc::demoRun(env);
    if (!QFileInfo::exists(env.path("uch_fid.xml")))
        QSKIP("no demo working directory");
    check(runAll(), "equiv_demo.txt");
}

void TstCalcEquiv::generated_data()
{
    QTest::addColumn<int>("tranz");
    QTest::addColumn<int>("bal");
    QTest::addColumn<int>("iz");
    QTest::addColumn<double>("kNagr");
    QTest::newRow("plain") << 0 << 0 << 1 << 1.0;
    QTest::newRow("transit ignored, company balance") << 1 << 1 << 0 << 1.1;
}

void TstCalcEquiv::generated()
{
    QFETCH(int, tranz);
    QFETCH(int, bal);
    QFETCH(int, iz);
    QFETCH(double, kNagr);
    TestEnv env;
    QDir(env.path()).mkpath("html");
    TmRas = 31;
    pk_Nagr = kNagr;
    pT_RES = -5;
    p_Iz = iz;
    pr_Bal = bal;
    p_tranz = tranz;
    NamePeriod = "Январь 2025";
    writeGeneratedModel();
    // The file name holds only tranz and bal, giving equiv_generated_00.txt and
    // equiv_generated_11.txt. A new data row with one of these pairs would be compared with the
    // same file.
    check(runAll(), QString("equiv_generated_%1%2.txt").arg(tranz).arg(bal));
}

void TstCalcEquiv::threadedCentres_data()
{
    QTest::addColumn<bool>("demo");
    QTest::newRow("demo") << true;
    QTest::newRow("generated") << false;
}

// The centres of a session on threads give what one centre after another
// gives with the current-object globals: every result, log line and 0.4 kV
// row, the order they are handed over in, and the fider rows written back.
// Each district has a temperature of its own.
void TstCalcEquiv::threadedCentres()
{
    QFETCH(bool, demo);
    TestEnv env;
    if (demo) {
        fc::demoRun(env);
        if (!QFileInfo::exists(env.path("uch_fid.xml")))
            QSKIP("no demo working directory");
    } else {
        QDir(env.path()).mkpath("html");
        TmRas = 31;
        pk_Nagr = 1;
        p_Iz = 1;
        pr_Bal = 0;
        p_tranz = 0;
        NamePeriod = "Январь 2025";
        writeGeneratedModel();
    }
    const TableRows zentr = ReadShablonXML("zentr", attrZP, "ZP");
    QVector<CentreJob> jobs;
    for (const QStringList &z : zentr)
        jobs.append(CentreJob{z[0], z[1], z[2], -7.5 + 4 * z[1].toInt()});
    QVERIFY(jobs.size() >= 3);
    const QByteArray original = fiderFile();

    QStringList serial;
    {
        CalcSession session;
        for (const CentreJob &j : qAsConst(jobs)) {
            NPES = j.npes;
            NRES = j.nres;
            NZP = j.nzp;
            pT_RES = j.tRes;
            CalcRadial c;
            c.CalcUR(QString(), 0, 0, 0, 0);
            dumpCentre(serial, c.m_ZpName, c.m_FidKeys, c.m_FidNames, c.m_FidResults,
                       c.m_ZpTotals, c.m_Rows04, c.m_Log);
        }
    }
    const TableRows serialFider = ReadShablonXML("fider", attrFid, "FIDER");
    // Without a change in the file, the comparison of the fider rows at the end would prove
    // nothing.
    QVERIFY(fiderFile() != original);  // the run wrote ener04/dola04r back
    QFile f(Lorva_PATH + "fider.xml");
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(original);
    // Closing flushes the buffered bytes; f lives to the end of the function, so otherwise the
    // threads could read an incomplete table.
    f.close();

    pT_RES = 99;  // the threads take each centre's own temperature
    QStringList threaded;
    int expected = 0;
    {
        CalcSession session;
        // The callback must be called with 0, 1, 2 and so on, and by one thread at a time, since
        // it changes threaded and expected without a lock. A wrong index adds a line, which makes
        // the sizes differ below.
        calc::runCentresMeanLoad(jobs, [&](int i, CentreResult &r) {
            if (i != expected++)
                threaded << "out of order " + QString::number(i);
            dumpCentre(threaded, r.name, r.fidKeys, r.fidNames, r.fidResults, r.totals,
                       r.rows04, r.log);
            return true;
        });
    }
    // expected has counted the calls, so this checks that every centre was handed over once.
    QCOMPARE(expected, jobs.size());
    QCOMPARE(threaded.size(), serial.size());
    for (int i = 0; i < serial.size(); ++i)
        QCOMPARE(threaded[i], serial[i]);
    QCOMPARE(ReadShablonXML("fider", attrFid, "FIDER"), serialFider);
}

QTEST_GUILESS_MAIN(TstCalcEquiv)
#include "tst_calcequiv.moc"
