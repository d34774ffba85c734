/*
 * Checks how loss vectors of 24 numbers become formatted result rows, and how those rows are
 * stored in poteri.xml. The first tests cover the parts: voltage class, number format and type
 * code. The next ones build whole district and enterprise runs and compare the order of ids, the
 * subtotals and the voltage loss column. The last ones write the rows to a file, read them back,
 * and require the earlier file to survive a failed write.
 */
#include "ArxivFile.h"
#include "LossRows.h"
#include "TestEnv.h"

#include <QFile>
#include <QtTest>

namespace {

// A vector whose lenerp is given and whose other values are base + position.
LossVector vec(double lenerp, double base = 0.0, double du = 0.0)
{
    // With a base b, ener_stor (position 0) is b, w_storf (position 2) is b + 2 and dpsall
    // (position 23) is b + 23. The expected sums below rest on this.
    LossVector v(24, 0.0);
    for (int j = 0; j < 24; ++j)
        v[j] = base + j;
    // Set after the fill, as these two positions would otherwise keep base + position.
    v[1] = lenerp;
    v[kLossDu] = du;
    return v;
}

// Lookup by name keeps the expectations independent of the column order in attrArx.
int col(const char *name) { return attrArx.indexOf(name); }

QStringList ids(const TableRows &rows)
{
    QStringList out;
    for (const QStringList &r : rows)
        out << r[0];
    return out;
}

// The pointer refers into the caller's list, so it holds only while that list lives unchanged;
// nullptr means that no row has the id.
const QStringList *rowById(const TableRows &rows, const QString &id)
{
    for (const QStringList &r : rows)
        if (r[0] == id)
            return &r;
    return nullptr;
}

} // namespace

class TestLossRows : public QObject
{
    Q_OBJECT
private slots:
    void voltageClassOf_data();
    void voltageClassOf();
    void rowFormats();
    void typeCode_data();
    void typeCode();
    void districtRowsAndOrder();
    void enterpriseRowsAndOrder();
    void classRowDroppedWithoutEnergy_data();
    void classRowDroppedWithoutEnergy();
    void emptyRuns();
    void poteriWrittenAndReadBack();
    void poteriWriteFailureKeepsFile();
    void poteriNeverHoldsNonFinite();
};

void TestLossRows::voltageClassOf_data()
{
    // The class changes between 6.99 and 7 and again between 12 and 12.5. Text that is no number,
    // such as an empty string or "10кВ", is read as 0 and so lands in the lowest class.
    QTest::addColumn<QString>("unom");
    QTest::addColumn<int>("cls");
    QTest::newRow("6.3") << "6.3" << 0;
    QTest::newRow("6.99") << "6.99" << 0;
    QTest::newRow("7") << "7" << 1;
    QTest::newRow("10") << "10" << 1;
    QTest::newRow("12") << "12" << 1;
    QTest::newRow("12.5") << "12.5" << 2;
    QTest::newRow("20") << "20" << 2;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("not a number") << "10кВ" << 0;
}

void TestLossRows::voltageClassOf()
{
    QFETCH(QString, unom);
    QFETCH(int, cls);
    QCOMPARE(voltageClass(numberOf(unom)), cls);
}

void TestLossRows::rowFormats()
{
    // The two values of 0.0004 each print as 0.000, but their sum 0.0008 prints as 0.001, which
    // shows that ener_sum is added before rounding.
    LossVector v(24, 0.0);
    v[0] = 0.0004;     // ener_stor
    v[1] = 0.0004;     // lenerp
    v[2] = 1.23456;    // w_storf
    v[kLossDu] = 2.5;
    v[23] = -0.5;
    const QStringList r = resultRow("1,2,3,4", "Ф-1", v);
    // Id, name, the 24 values and the derived ener_sum.
    QCOMPARE(r.size(), 27);
    QCOMPARE(r[0], QString("1,2,3,4"));
    QCOMPARE(r[1], QString("Ф-1"));
    QCOMPARE(r[col("ener_stor")], QString("0.000"));
    QCOMPARE(r[col("lenerp")], QString("0.000"));
    QCOMPARE(r[col("ener_sum")], QString("0.001")); // from the unrounded values
    QCOMPARE(r[col("w_storf")], QString("1.235"));
    QCOMPARE(r[col("d_u")], QString("2.500"));
    QCOMPARE(r[col("dpsall")], QString("-0.500"));

    // The fourth argument sets the decimals of the vector's values; ener_sum keeps three
    // regardless.
    const QStringList six = resultRow("6kV", "Всего по 6 кВ и ниже", v, 2);
    QCOMPARE(six[col("w_storf")], QString("1.23"));
    QCOMPARE(six[col("lenerp")], QString("0.00"));
    QCOMPARE(six[col("ener_sum")], QString("0.001"));
    QCOMPARE(six[col("d_u")], QString("2.50"));

    // The last argument blanks d_u only, leaving the other numbers in place.
    const QStringList noDu = resultRow("B 1,2", "Всего", v, 3, true);
    QCOMPARE(noDu[col("d_u")], QString());
    QCOMPARE(noDu[col("sump")], QString("0.000"));

    // a tiny negative (a voltage rise on an unloaded cable, a difference of
    // equal sums) is a zero on every page and in poteri.xml: no "-0.000"
    LossVector z(24, 0.0);
    // 0.0004 and -0.0004 cancel in ener_sum, and the others above -0.0005 round to zero and must
    // lose their sign. -0.0006 is a real negative at three decimals and keeps it.
    z[0] = 0.0004;
    z[1] = -0.0004;
    z[2] = -1e-17;
    z[kLossDu] = -0.0004;
    z[23] = -0.0006;
    const QStringList zr = resultRow("1,2,3,4", "Ф-1", z);
    QCOMPARE(zr[col("ener_stor")], QString("0.000"));
    QCOMPARE(zr[col("lenerp")], QString("0.000"));
    QCOMPARE(zr[col("ener_sum")], QString("0.000"));
    QCOMPARE(zr[col("w_storf")], QString("0.000"));
    QCOMPARE(zr[col("d_u")], QString("0.000"));
    QCOMPARE(zr[col("dpsall")], QString("-0.001"));  // rounds away from zero
    QCOMPARE(resultRow("6kV", "Всего", z, 2)[col("d_u")], QString("0.00"));
}

void TestLossRows::typeCode_data()
{
    QTest::addColumn<int>("bal");
    QTest::addColumn<int>("tranz");
    QTest::addColumn<double>("k");
    QTest::addColumn<QString>("type");
    // The digits stand for balance, transit and a coefficient other than 1, in that order, so 1, 0
    // and 0.9 give "101".
    QTest::newRow("defaults") << 0 << 0 << 1.0 << "000";
    QTest::newRow("balance, k 0.9") << 1 << 0 << 0.9 << "101";
    QTest::newRow("transit") << 0 << 1 << 1.0 << "010";
    QTest::newRow("all") << 1 << 1 << 1.2 << "111";
}

void TestLossRows::typeCode()
{
    QFETCH(int, bal);
    QFETCH(int, tranz);
    QFETCH(double, k);
    QFETCH(QString, type);
    QCOMPARE(calcTypeCode(bal, tranz, k), type);
}

void TestLossRows::districtRowsAndOrder()
{
    // centre A 10 kV with two feeders, centre B 6 kV with one
    ResRunData d;
    d.zpNames = QStringList{"ЦП А", "ЦП Б"};
    d.zpKeys = QStringList{"1,2,1", "1,2,2"};
    d.zpUnom = {10, 6};
    // Centre A has base 1, so its w_storf is 3, while its two feeders with base 0 would add up to
    // 4. The difference shows which source the subtotal uses.
    d.zpResults = {vec(100, 1, 4.0), vec(50, 2, 7.0)};
    d.feederNames = QStringList{"А1", "А2", "Б1"};
    d.feederKeys = QStringList{"1,2,1,1", "1,2,1,2", "1,2,2,1"};
    d.feederResults = {vec(60, 0, 3.0), vec(40, 0, 4.0), vec(50, 0, 7.0)};
    // Centre i owns the feeders from entry i up to, but not including, entry i + 1: A has 0 and 1,
    // B has 2.
    d.zpFeederBounds = {0, 2, 3};
    LossSums sums;
    const TableRows rows = buildResResultRows(d, &sums);
    // Feeders come first, each group followed by its centre's subtotal, then the classes from low
    // to high, then SUM. No centre is in the 20 kV class, so that row is missing.
    QCOMPARE(ids(rows), (QStringList{"1,2,1,1", "1,2,1,2", "B 1,2,1", "1,2,2,1", "B 1,2,2", "6kV",
                                     "10kV", "SUM"}));
    QCOMPARE(rows[0][1], QString("А1"));
    QCOMPARE(rows[0][col("d_u")], QString("3.000"));   // feeder rows carry d_u
    QCOMPARE(rows[2][1], QString("Всего по ЦП А"));
    QCOMPARE(rows[2][col("d_u")], QString());          // subtotal: empty d_u
    // the subtotal is the centre's totals, not the sum of its feeder rows
    QCOMPARE(rows[2][col("w_storf")], QString("3.000"));
    QCOMPARE(rows[5][1], QString("Всего по 6 кВ и ниже"));
    QCOMPARE(rows[5][col("lenerp")], QString("50.000"));  // three decimals as its neighbours
    QCOMPARE(rows[5][col("ener_sum")], QString("52.000")); // 2 + 50
    QCOMPARE(rows[5][col("d_u")], QString());
    QCOMPARE(rows[6][1], QString("Всего по 10 кВ"));
    QCOMPARE(rows[6][col("lenerp")], QString("100.000"));
    QCOMPARE(rows[7][1], QString("Всего по РЭС"));
    QCOMPARE(rows[7][col("lenerp")], QString("150.000"));
    QCOMPARE(rows[7][col("w_storf")], QString("7.000"));   // 3 + 4
    QCOMPARE(rows[7][col("dpsall")], QString("49.000"));   // (1 + 23) + (2 + 23)
    QCOMPARE(rows[7][col("d_u")], QString());
    // The optional second argument receives the unrounded totals; position 1 is lenerp, 100 + 50.
    QCOMPARE(sums.total[1], 150.0);
}

void TestLossRows::enterpriseRowsAndOrder()
{
    // district 1 with one 10 kV centre, district 2 with a 6.3 kV and a 20 kV
    // centre, district 3 without centres
    PesRunData d;
    d.resNames = QStringList{"Северный", "Южный", "Пустой"};
    d.resKeys = QStringList{"1,1", "1,2", "1,3"};
    // Districts own centres by the same half-open bounds; the equal last two entries leave the
    // third district empty.
    d.resZpBounds = {0, 1, 3, 3};
    d.zpNames = QStringList{"Ц1", "Ц2", "Ц3"};
    d.zpKeys = QStringList{"1,1,1", "1,2,1", "1,2,2"};
    d.zpUnom = {10, 6.3, 20};
    d.zpResults = {vec(100, 0, 4.5), vec(30, 1, 9.25), vec(70, 2, 2.0)};
    const TableRows rows = buildPesResultRows(d);
    // The empty district still gets its subtotal row. Both 6.3 and 20 kV centres belong to
    // district 2, yet each feeds its own class row.
    QCOMPARE(ids(rows), (QStringList{"1,1,1", "B 1,1", "1,2,1", "1,2,2", "B 1,2", "B 1,3", "6kV",
                                     "10kV", "20kV", "SUM"}));
    QCOMPARE(rows[0][1], QString("Ц1"));
    QCOMPARE(rows[0][col("d_u")], QString());          // centre rows: empty d_u
    QCOMPARE(rows[1][1], QString("Всего по Северный"));
    QCOMPARE(rows[4][col("lenerp")], QString("100.000"));
    QCOMPARE(rows[4][col("w_storf")], QString("7.000")); // (1 + 2) + (2 + 2)
    QCOMPARE(rows[4][col("d_u")], QString());
    QCOMPARE(rows[5][col("lenerp")], QString("0.000"));  // district without centres
    QCOMPARE(rows[6][col("lenerp")], QString("30.000"));
    // Centre and district rows hide the voltage loss, but class and total rows show it, here from
    // the only centre of that class.
    QCOMPARE(rows[6][col("d_u")], QString("9.250"));
    QCOMPARE(rows[8][1], QString("Всего по 15 кВ и выше"));
    QCOMPARE(rows[9][1], QString("Всего по ПЭС"));
    QCOMPARE(rows[9][col("lenerp")], QString("200.000"));
    // voltage loss of class and total rows: the largest of the centres
    QCOMPARE(rows[9][col("d_u")], QString("9.250"));
    QCOMPARE(rows[7][col("d_u")], QString("4.500"));
}

void TestLossRows::classRowDroppedWithoutEnergy_data()
{
    QTest::addColumn<double>("lenerp6");
    QTest::addColumn<bool>("present");
    // A lenerp just above zero keeps the class row; zero or a negative value drops it.
    QTest::newRow("positive") << 0.001 << true;
    QTest::newRow("zero") << 0.0 << false;
    QTest::newRow("negative") << -5.0 << false;
}

void TestLossRows::classRowDroppedWithoutEnergy()
{
    QFETCH(double, lenerp6);
    QFETCH(bool, present);
    ResRunData d;
    d.zpNames = QStringList{"A", "B"};
    d.zpKeys = QStringList{"1,1,1", "1,1,2"};
    d.zpUnom = {6, 10};
    // The other values of the 6 kV centre run from 5 up, so only its lenerp can decide whether the
    // row appears.
    d.zpResults = {vec(lenerp6, 5), vec(10)}; // the 6 kV centre has other values
    // No feeders at all, but the bounds still need one entry more than there are centres.
    d.zpFeederBounds = {0, 0, 0};
    const TableRows rows = buildResResultRows(d);
    QCOMPARE(rowById(rows, "6kV") != nullptr, present);
    QVERIFY(rowById(rows, "10kV"));
    QVERIFY(!rowById(rows, "20kV"));
}

void TestLossRows::emptyRuns()
{
    PesRunData pes;
    pes.resNames = QStringList{"Р1", "Р2"};
    pes.resKeys = QStringList{"4,1", "4,2"};
    pes.resZpBounds = {0, 0, 0};
    const TableRows p = buildPesResultRows(pes);
    // Districts without centres keep their subtotals, no class row appears, and SUM is present
    // even then.
    QCOMPARE(ids(p), (QStringList{"B 4,1", "B 4,2", "SUM"}));
    QCOMPARE(p[2][col("d_u")], QString("0.000"));

    ResRunData res;
    res.zpFeederBounds = {0};
    const TableRows r = buildResResultRows(res);
    QCOMPARE(ids(r), QStringList{"SUM"});
    // The district total leaves d_u empty, whereas the enterprise total above prints the maximum
    // over no centres as 0.000.
    QCOMPARE(r[0][col("d_u")], QString());
    QCOMPARE(r[0][col("ener_sum")], QString("0.000"));
}

void TestLossRows::poteriWrittenAndReadBack()
{
    TestEnv env;
    ResRunData d;
    // Quotes, ampersand and angle brackets are special in XML, so the name must be escaped on
    // writing and restored on reading.
    d.zpNames = QStringList{"ЦП \"Южный\" & <1>"};
    d.zpKeys = QStringList{"1,2,3"};
    d.zpUnom = {10};
    d.zpResults = {vec(12.5, 1)};
    d.feederNames = QStringList{"Ф-1"};
    d.feederKeys = QStringList{"1,2,3,1"};
    d.feederResults = {vec(12.5, 1)};
    d.zpFeederBounds = {0, 1};
    const TableRows rows = buildResResultRows(d);
    // currentPoteriHeader takes the period, year and type from these globals, so they must be set
    // before the call. The later tests pass their header literally and don't depend on what stays
    // here.
    pMec = "13";
    pYear = "2025";
    pr_Bal = 1;
    p_tranz = 0;
    pk_Nagr = 0.9;
    const PoteriHeader h = currentPoteriHeader("1", "2");
    QCOMPARE(h.type, QString("101"));
    QVERIFY(writePoteriFile(h, rows));
    QVERIFY(!QFile::exists(env.path("poteri.bak")));
    const QByteArray bytes = env.readFile("poteri.xml");
    QVERIFY(bytes.contains("<PoteriEn period=\"13\" year=\"2025\" npes=\"1\" nres=\"2\" type=\"101\">"));
    QVERIFY(bytes.contains("<ArxivPot created=\""));
    // Starts as Missing, so Complete can only come from the parser.
    ArxivRead status = ArxivRead::Missing;
    const ResPoter back = parsePoteriBlock(bytes, &status);
    QCOMPARE(status, ArxivRead::Complete);
    // Compares every cell as text, including the empty d_u of the subtotal and total rows.
    QCOMPARE(back.rows, rows);
    QCOMPARE(back.nres, QString("2"));
}

void TestLossRows::poteriWriteFailureKeepsFile()
{
    TestEnv env;
    env.writeFile("poteri.xml", "previous");
    TableRows rows;
    // Fifty rows with 25 numbers of at least five characters each make over 6000 characters, far
    // beyond the limit of 2000 set below.
    for (int i = 0; i < 50; ++i)
        rows << resultRow(QString::number(i), "name", vec(i));
    {
        // The inner block ends the limit's lifetime before the file is read back.
        FileSizeLimit limit(2000);
        QVERIFY(!writePoteriFile({"1", "2025", "1", "0", "000"}, rows));
    }
    QCOMPARE(env.readFile("poteri.xml"), QByteArray("previous"));
}

void TestLossRows::poteriNeverHoldsNonFinite()
{
    TestEnv env;
    env.writeFile("poteri.xml", "previous");
    // The bad value sits in lenerp of the second row, so one such number must reject the whole
    // file although the first row is valid. The old content is checked in each pass, as the next
    // pass relies on it.
    for (double bad : {qInf(), -qInf(), qQNaN()}) {
        TableRows rows{resultRow("1", "a", vec(1)), resultRow("2", "b", vec(bad))};
        QVERIFY(!writePoteriFile({"1", "2025", "1", "0", "000"}, rows));
        QCOMPARE(env.readFile("poteri.xml"), QByteArray("previous"));
    }
}

// Runs without a GUI application; the moc include below is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestLossRows)
#include "tst_lossrows.moc"
