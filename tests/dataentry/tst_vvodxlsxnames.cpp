// Names holding line ends and tabs (from another program's tables) through
// the district workbooks: exported into a new workbook and into the existing
// one, read back as they are, imported without a change.
#include "CDlgVvodRES.h"
#include "ReportFiles.h"
#include "TableTestUtil.h"
#include "Xlsx.h"

#include <QtTest>

namespace {

// A table as another program writes it: line ends and tabs in attribute
// values as character references.
void writeTable(TestEnv &env, const QString &base, const QString &root, const QString &elem,
                const QStringList &attrs, const QList<QStringList> &rows)
{
    QByteArray body;
    for (const QStringList &r : rows)
        body += xmlRow(elem, attrs, r);
    body.replace("\r", "&#13;").replace("\t", "&#9;");
    body.replace("\n", "&#10;").replace("/>&#10;", "/>\n");
    env.writeFile(base + ".xml", xmlTable(root, body));
}

// (the table reader trims values: line ends and tabs inside names)
const QStringList kFeeders{"Ф-1\rВосток", "Ф-2\r\nЗапад", "Ф-3\nЮг", "Ф-4\tСевер",
                           "Ф-5 _x000D_ как текст", "Ф-6\r\r\t7"};
const QStringList kTransformers{"ТП-1\r1", "ТП-2\r\n2", "ТП-3\t3"};

void writeDistrict(TestEnv &env)
{
    writeTable(env, "res", "net10_RES", "RES", attrRES, {{"1", "2", "Северный РЭС", "", "0", ""}});
    writeTable(env, "zentr", "net10_ZP", "ZP", attrZP,
               {rowOf(attrZP, {{"npes", "1"}, {"nres", "2"}, {"nzp", "1"}, {"name", "ПС\r1"}})});
    QList<QStringList> feeders, sections;
    for (int i = 0; i < kFeeders.size(); ++i) {
        const QString nfid = QString::number(i + 1);
        feeders << rowOf(attrFid, {{"npes", "1"}, {"nres", "2"}, {"nzp", "1"}, {"nfid", nfid},
                                   {"name", kFeeders[i]}, {"enerp", "100"}, {"tg_fid", "0.4"}});
        if (i < kTransformers.size())
            sections << rowOf(attrUchFid,
                              {{"npes", "1"}, {"nres", "2"}, {"nzp", "1"}, {"nfid", nfid},
                               {"name", kTransformers[i]}, {"nyzln", "0"}, {"nyzlk", "1"},
                               {"tip_el", "2"}, {"kod_el", "ТМ-250/10"}, {"tip_nagr", "1"},
                               {"nagr", "150"}});
    }
    writeTable(env, "fider", "net10_fider", "FIDER", attrFid, feeders);
    writeTable(env, "uch_fid", "net10_uch_fid", "UCH_FID", attrUchFid, sections);
    NPES = "1";
    NRES = "2";
}

// Column 5 (the names) of rows 2… of the workbook's first sheet, as read.
QStringList namesIn(const QString &path)
{
    xlsx::Workbook wb;
    if (xlsx::Workbook::load(path, &wb) != xlsx::ReadStatus::Ok)
        return {"unreadable"};
    QStringList names;
    for (int r = 2; r <= wb.lastRow(0); ++r)
        names << wb.cellText(0, r, 5);
    return names;
}

} // namespace

class TstVvodXlsxNames : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void namesWithLineEndsRoundTrip();
};

void TstVvodXlsxNames::namesWithLineEndsRoundTrip()
{
    TestEnv env;
    writeDistrict(env);
    QCOMPARE(storedRows("fider", attrFid, "FIDER").value(1).value(attrFid.indexOf("name")), kFeeders[1]);
    CDlgVvodRES dlg(nullptr);
    for (const QString round : {"a new workbook", "the workbook written in place"}) {
        env.ui.clear();
        env.ui.answers = {false, false};
        dlg.ExportFid->click();
        dlg.ExportTP->click();
        QVERIFY2(!env.ui.has("notice", "Невозможно"), qPrintable(env.ui.texts("notice").join("\n")));
        QCOMPARE(env.ui.texts("notice").filter("Данные сохранены в файл").size(), 2);
        QCOMPARE(namesIn(dlg.fidXlsxPath()), kFeeders);
        QCOMPARE(namesIn(dlg.tpXlsxPath()), kTransformers);
        // the district import reads the names as they are (inner line ends kept)
        const XlsxRows rows = ReadXlsxRows(dlg.fidXlsxPath(), 10);
        QCOMPARE(rows.status, XlsxRows::Ok);
        QCOMPARE(rows.rows.size(), kFeeders.size());
        for (int i = 0; i < kFeeders.size(); ++i)
            QCOMPARE(rows.rows[i][4], kFeeders[i]);
        // and importing them changes nothing
        env.ui.clear();
        env.ui.answers = {false, false};
        dlg.ImportFid->click();
        dlg.ImportTP->click();
        QVERIFY2(!dlg.m_bChangedFid && !dlg.m_bChangedTR, qPrintable(round));
        QVERIFY(env.ui.has("notice", "изменено значений: 0"));
        QCOMPARE(env.ui.count("ask"), 2);
    }
}

QTEST_MAIN(TstVvodXlsxNames)
#include "tst_vvodxlsxnames.moc"
