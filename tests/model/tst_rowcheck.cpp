// The checks of rows from another model: a row checked as its attributes
// stand in the file gives the problems of the row as the reader decodes it.
#include "RowCheck.h"
#include "TableFile.h"
#include "TestEnv.h"

#include <QtTest>

class TestRowCheck : public QObject
{
    Q_OBJECT
private slots:
    void rawRowsAsDecoded();
};

void TestRowCheck::rawRowsAsDecoded()
{
    // values as they stand between the quotes
    const QList<QByteArray> values{
        "", " 1 ", "1", "01", "-0", "1.", ".5", "1e3", "1E-3", "+2", "abc", "nan", "inf",
        "1e309", "999999", "999999.0001", "-999999", "0x10", "1,5", "&#49;", "1&amp;", "12.5",
        "-12.5", "99.99", "99.991", "100", "123456789", "1234567890", "2", "0", "1 2",
        "\xd9\xa1\xd9\xa2", "3.", "0.000", "-", "--1", "1-", "00000000000000000000000000000000000000000001"};
    const QStringList attrs = attrUchFid;
    const QString base = "uch_fid";
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<net10_uch_fid>\n";
    int rows = 0;
    // each value in every column, the others plain; and rows of missing columns
    for (int c = 0; c < attrs.size(); ++c)
        for (const QByteArray &v : values) {
            doc += "  <UCH_FID";
            for (int j = 0; j < attrs.size(); ++j)
                doc += " " + attrs[j].toUtf8() + "=\"" + (j == c ? v : QByteArray("1")) + "\"";
            doc += "/>\n";
            ++rows;
        }
    for (int c = 0; c < attrs.size(); ++c) {
        doc += "  <UCH_FID";
        for (int j = attrs.size() - 1; j >= 0; --j)  // in another order, one left out
            if (j != c)
                doc += " " + attrs[j].toUtf8() + "=\"2\"";
        doc += "/>\n";
        ++rows;
    }
    doc += "</net10_uch_fid>\n";
    const TableFile f = TableFile::scan(doc, {{"UCH_FID", attrs}}).first();
    QVERIFY(f.byRange());
    QCOMPARE(f.size(), rows);
    int refused = 0;
    for (int i = 0; i < f.size(); ++i) {
        QStringList raw;
        QVERIFY(f.rowAttributes(i, [&](const RawAttr *a, int count) {
            raw = rowValueProblems(base, a, count);
        }));
        const QStringList decoded = rowValueProblems(base, f.row(i));
        QCOMPARE(raw, decoded);
        refused += decoded.isEmpty() ? 0 : 1;
    }
    QVERIFY(refused > rows / 4);
}

QTEST_GUILESS_MAIN(TestRowCheck)
#include "tst_rowcheck.moc"
