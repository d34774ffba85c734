// Network parameter statistics on a small model counted by hand.
#include "CalcFixture.h"
#include "ParamU.h"
#include "TestEnv.h"

#include <QFile>
#include <QtTest>

using fx::line;
using fx::trans;

namespace {

using Row = QVector<double>;

// The expected numbers in this file are counted from these rows, so changing a value here means
// recounting them. In the wire rows the second value is the cross-section, the third the cable
// flag and the seventh the metal: M-70.6 with 2 is the copper one, and ПС-25 with 3 is counted in
// columns of its own. ТМ-0 has power 0 but still has losses, 0.5 and 2.
void writeBooks()
{
    TableRows lin{
        {"AC-35", "35", "0", "0.8", "0.4", "0", "1", "0"},
        {"AC-70", "70", "0", "0.42", "0.4", "0", "1", "0"},
        {"AAB-95", "95", "1", "0.33", "0.08", "0", "1", "0"},
        {"ПС-25", "25", "0", "6", "0.4", "0", "3", "0"},
        {"M-70.6", "70.6", "0", "0.3", "0.4", "0", "2", "0"},
    };
    saveShablonXML("kat_lin", attrL, "Wire", "net10_WireInfo", lin);
    TableRows tr{
        {"ТМ-400", "400", "3.4", "11", "1.05", "8", "10", "0.4", "", ""},
        {"ТМ-630", "630", "1.9", "7", "1.3", "12", "10", "0.4", "", ""},
        {"ТМ-0", "0", "0", "0", "0.5", "2", "10", "0.4", "", ""},
        {"ТМ6-400", "400.7", "5", "15", "0.8", "6", "6", "0.4", "", ""},
    };
    saveShablonXML("kat_tr", attrTR, "Trans", "net10_TransInfo", tr);
}

// Moves a finished row to another feeder or supply centre. The row is a copy, and its cells are
// found by column name, so the helper does not depend on the column order.
QStringList onFeeder(QStringList r, const QString &nfid, const QString &nzp = "1")
{
    r[attrUchFid.indexOf("nfid")] = nfid;
    r[attrUchFid.indexOf("nzp")] = nzp;
    return r;
}

const QMap<QString, QString> offBal{{"kbal", "1"}};

// Each odd row tests one rule: a line of length 0, a transformer of power 0, a type absent from
// the book (ТМ-НЕТ), a section with podkt 1, and a 7 km line of the same feeder number under
// centre 2 that must not reach the lengths of centre 1.
TableRows model()
{
    return {
        line(0, 1, "AC-70", 2),
        line(1, 2, "AAB-95", 1.5),
        line(2, 3, "AC-35", 1, offBal),
        line(3, 4, "ПС-25", 0.5),
        line(4, 5, "AC-70", 0),
        trans(1, 10, "ТМ-400"),
        trans(2, 11, "ТМ-630", {{"podkt", "1"}}),
        trans(3, 12, "ТМ-400", offBal),
        trans(3, 13, "ТМ-НЕТ", offBal),
        trans(4, 14, "ТМ-0"),
        onFeeder(line(0, 1, "AAB-95", 3, offBal), "2"),
        onFeeder(line(0, 1, "AC-70", 7), "1", "2"),  // another centre
    };
}

Row values(std::initializer_list<double> v) { return Row(v); }

// Rows equal up to rounding of the sums.
bool same(const Row &a, const Row &b)
{
    // The size goes first: it keeps the loop inside b and makes a totals row of 18 values differ
    // from a feeder row of 19.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 1e-9 * std::max(1.0, std::abs(b[i])))
            return false;
    return true;
}

QString show(const Row &r)
{
    QStringList t;
    for (double v : r)
        t << QString::number(v, 'g', 10);
    return t.join(' ');
}
// A macro rather than a function, because QVERIFY2 returns from the function it stands in. Inside
// a helper it would end only the helper, and the reported line would not be that of the failing
// row.
#define QROW(a, b) QVERIFY2(same((a), (b)), qPrintable(show(a) + " != " + show(b)))

}  // namespace

class TstParamU : public QObject
{
    Q_OBJECT
private slots:
    void feederRows();
    void classRows();
    void classKeysAndMissingWire();
    void emptySectionTable();
    void emptyFeederList();
    void demoCentres();
    void emptyBalanceFlag();
};

void TstParamU::feederRows()
{
    TestEnv env;
    writeBooks();
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", model());
    NPES = NRES = "1";
    // The list is deliberately out of order: the result rows follow the list, so index 0 is feeder
    // 2 and index 1 is feeder 1.
    ParamU_Fid p("1", {"2", "1", "3"});

    QCOMPARE(p.m_FidAll.size(), 4);
    QCOMPARE(p.m_FidBal.size(), 4);
    // feeder 2: one cable of 3 km off the balance, head 95 mm2, cable only
    QROW(p.m_FidAll[0], values({0, 0, 0, 0, 95, 3, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0}));
    QROW(p.m_FidBal[0], values({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // feeder 1 counted by hand
    QROW(p.m_FidAll[1], values({4, 1, 11430, 630, 70, 5, 3.5, 1.5, 1, 0, 2, 0, 0, 1.5, 0.5, 2.6, 3, 1, 0}));
    // On the balance are ТМ-400 and ТМ-630, 1030 kVA, and 5 - 1 = 4 km. Value 15 is a sum of
    // losses in both tables: 1.05 + 1.05 + 0.5 = 2.6 above and 8 + 8 + 2 = 18 here. The podkt
    // transformer is left out of it, while the off-balance ТМ-400 and the uncounted ТМ-0 are in.
    QROW(p.m_FidBal[1], values({2, 1, 1030, 630, 2, 4, 2.5, 1.5, 0, 0, 2, 0, 0, 1.5, 0.5, 18, 0, 0, 0}));
    // feeder 3 has no sections
    QCOMPARE(p.m_FidAll[2], Row(19, 0.0));
    QCOMPARE(p.m_FidBal[2], Row(19, 0.0));
    // totals: eighteen values, the line types summed too
    QROW(p.m_FidAll[3], values({4, 1, 11430, 630, 165, 8, 3.5, 4.5, 1, 0, 2, 0, 0, 4.5, 0.5, 2.6, 3, 2}));
    // Columns are added as they are, even the head cross-section: in the full table 95 + 70 + 0 =
    // 165, which is a sum and not a size.
    QROW(p.m_FidBal[3], values({2, 1, 1030, 630, 3, 4, 2.5, 1.5, 0, 0, 2, 0, 0, 1.5, 0.5, 18, 0, 0}));
    QCOMPARE(p.m_All, p.m_FidAll[3]);
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstParamU::classRows()
{
    TestEnv env;
    writeBooks();
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", model());
    NPES = NRES = "1";
    ParamU_Fid p("1", {"1", "2"});

    QCOMPARE(p.m_TransRows.size(), 4);
    QROW(p.m_TransRows[0], values({400, 2, 800, 0, 0, 1, 400, 0, 0}));
    QROW(p.m_TransRows[1], values({630, 1, 630, 1, 630, 1, 630, 1, 630}));
    // A type missing from the book counts as 10000 kVA, hence 400 + 630 + 400 + 10000 = 11430 in
    // the totals. ТМ-0 gets no class row.
    QROW(p.m_TransRows[2], values({10000, 1, 10000, 0, 0, 0, 0, 0, 0}));
    QROW(p.m_TransRows[3], values({11430.0 / 4, 4, 11430, 1, 630, 2, 1030, 1, 630}));

    QCOMPARE(p.m_LineRows.size(), 5);
    // After the cross-section come seven values for all lines and the same seven for those on the
    // balance: count and km in total, count and km of cable, count and km of overhead line, and km
    // of the ПС-25 metal.
    QROW(p.m_LineRows[0], values({25, 1, 0.5, 0, 0, 1, 0.5, 0.5, 1, 0.5, 0, 0, 1, 0.5, 0.5}));
    QROW(p.m_LineRows[1], values({35, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // the AC-70 of length 0 keeps its class row but is not counted
    QROW(p.m_LineRows[2], values({70, 1, 2, 0, 0, 1, 2, 0, 1, 2, 0, 0, 1, 2, 0}));
    QROW(p.m_LineRows[3], values({95, 2, 4.5, 2, 4.5, 0, 0, 0, 1, 1.5, 1, 1.5, 0, 0, 0}));
    // average cross-section weighted by the count: (25 + 35 + 70 + 2 * 95) / 5
    QROW(p.m_LineRows[4], values({64, 5, 8, 2, 4.5, 3, 3.5, 0.5, 3, 4, 1, 1.5, 2, 2.5, 0.5}));
}

void TstParamU::classKeysAndMissingWire()
{
    TestEnv env;
    writeBooks();
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid",
                   {line(0, 1, "AC-70", 1), line(1, 2, "M-70.6", 1), line(2, 3, "НЕТ", 2),
                    trans(1, 5, "ТМ-400"), trans(2, 6, "ТМ6-400")});
    NPES = NRES = "1";
    ParamU_Fid p("1", {"1"});
    // 70 and 70.6 share one row whose value 0 is the one met last; copper
    // 70.6 counts with aluminium in 40..80
    QROW(p.m_LineRows[0], values({70.6, 2, 2, 0, 0, 2, 2, 0, 2, 2, 0, 0, 2, 2, 0}));
    // a wire missing from the book: overhead aluminium of 240 mm2
    QCOMPARE(p.m_LineRows[1][0], 240.0);
    // The 2 km of the unknown wire land in the last overhead aluminium band, and the overhead
    // length is 1 + 1 + 2 = 4 km.
    QCOMPARE(p.m_FidAll[0][12], 2.0);
    QCOMPARE(p.m_FidAll[0][6], 4.0);
    // no voltage filter: the 6 kV type is known; 400 and 400.7 share a row
    QROW(p.m_TransRows[0], values({400.7, 2, 800.7, 0, 0, 2, 800.7, 0, 0}));
    QCOMPARE(p.m_FidAll[0][15], 1.05 + 0.8);
}

void TstParamU::emptySectionTable()
{
    TestEnv env;
    writeBooks();
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", {}, true);
    NPES = NRES = "1";
    ParamU_Fid p("1", {"1", "2"});
    QVERIFY(env.ui.has("notice", "Для фидера не заведены участки"));
    // one zero row per listed feeder and the totals
    QCOMPARE(p.m_FidAll, (ParamU_Fid::Rows{Row(19, 0.0), Row(19, 0.0), Row(18, 0.0)}));
    QCOMPARE(p.m_FidBal, (ParamU_Fid::Rows{Row(19, 0.0), Row(19, 0.0), Row(18, 0.0)}));
    // The class tables keep their closing row even with nothing to count, and its average is 0
    // instead of a division by a zero count.
    QCOMPARE(p.m_LineRows, (ParamU_Fid::Rows{Row(15, 0.0)}));
    QCOMPARE(p.m_TransRows, (ParamU_Fid::Rows{Row(9, 0.0)}));
}

void TstParamU::emptyFeederList()
{
    TestEnv env;
    writeBooks();
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", model());
    NPES = NRES = "1";
    ParamU_Fid p("1", {});
    QCOMPARE(p.m_FidAll, (ParamU_Fid::Rows{Row(18, 0.0)}));
    QCOMPARE(p.m_LineRows, (ParamU_Fid::Rows{Row(15, 0.0)}));
    QCOMPARE(p.m_TransRows, (ParamU_Fid::Rows{Row(9, 0.0)}));
}

void TstParamU::demoCentres()
{
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("uch_fid.xml")))
        QSKIP("no demo");
    const TableRows fider = ReadShablonXML("fider", attrFid, "FIDER");
    const TableRows uch = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
    NPES = "1";
    double transformers = 0, km = 0;
    // Each entry is "NRES,nzp". Together the three centres must cover all transformer sections of
    // the demo, since the sum over them is compared with the whole section table below.
    for (const QString &centre : {QString("1,1"), QString("1,2"), QString("2,1")}) {
        NRES = centre.section(',', 0, 0);
        const QString nzp = centre.section(',', 1, 1);
        QStringList fids;
        for (const QStringList &f : fider)
            if (f[1] == NRES && f[2] == nzp)
                fids << f[3];
        ParamU_Fid p(nzp, fids);
        QCOMPARE(p.m_FidAll.size(), fids.size() + 1);
        QCOMPARE(p.m_FidAll.last().size(), 18);
        // the class totals and the feeder totals count the same equipment
        QCOMPARE(p.m_TransRows.last()[1], p.m_FidAll.last()[0]);
        QCOMPARE(p.m_TransRows.last()[3], p.m_FidAll.last()[1]);
        // Lengths are added in a different order by class and by feeder, so they may differ in the
        // last digits.
        QVERIFY(std::abs(p.m_LineRows.last()[2] - p.m_FidAll.last()[5]) < 1e-9);
        QVERIFY(std::abs(p.m_LineRows.last()[4] - p.m_FidAll.last()[7]) < 1e-9);
        QVERIFY(std::abs(p.m_LineRows.last()[6] - p.m_FidAll.last()[6]) < 1e-9);
        QCOMPARE(p.m_TransRows.last()[5], p.m_FidBal.last()[0]);
        transformers += p.m_FidAll.last()[0];
        km += p.m_FidAll.last()[5];
    }
    // every transformer section of the demo is counted once (all types known)
    int trRows = 0;
    for (const QStringList &u : uch)
        if (u[attrUchFid.indexOf("tip_el")] == "2")
            ++trRows;
    QCOMPARE(int(transformers), trRows);
    QVERIFY(km > 0);
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstParamU::emptyBalanceFlag()
{
    // an empty kbal (the box unticked) is the company's, as "0" is
    TestEnv env;
    writeBooks();
    NPES = NRES = "1";
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", model());
    // Built before the table is overwritten below; the object keeps its own results, so it can
    // serve as the reference.
    const ParamU_Fid typed("1", {"2", "1", "3"});
    TableRows drawn = model();
    const int cBal = attrUchFid.indexOf("kbal");
    int emptied = 0;
    for (QStringList &r : drawn)
        if (r[cBal] == "0") {
            r[cBal].clear();
            ++emptied;
        }
    // Guards against an empty check: if the fixture stopped writing "0" into kbal, both runs would
    // read the same table and agree trivially. Eight rows of model() leave kbal to the fixture.
    QVERIFY(emptied >= 5);
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", drawn);
    const ParamU_Fid p("1", {"2", "1", "3"});
    QCOMPARE(p.m_FidBal, typed.m_FidBal);
    QCOMPARE(p.m_FidAll, typed.m_FidAll);
    QCOMPARE(p.m_LineRows, typed.m_LineRows);
    QCOMPARE(p.m_TransRows, typed.m_TransRows);
}

// The class with Q_OBJECT sits in this source file, so its moc output has to be included after it.
// No GUI application is created.
QTEST_GUILESS_MAIN(TstParamU)
#include "tst_paramu.moc"
