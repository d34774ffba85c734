// Short-circuit currents: values worked by hand, report rows, messages, log.
#include "CalcFixture.h"
#include "CalcSession.h"
#include "HtmlReport.h"
#include "TestEnv.h"

#include <QFile>
#include <QtTest>

using fx::line;
using fx::row;
using fx::trans;

namespace {

// L21: overhead, R 2, X 1 Ohm/km; K1: cable, R 1, X 0.5 Ohm/km; the
// fixture's transformers (ТМ-400: R 3.4, X 11, ratio 0.4 / 10 = 0.04).
void writeBooks()
{
    fx::writeCatalogues();
    TableRows lin{
        {"L21", "50", "0", "2", "1", "0", "1", "0"},
        {"K1", "95", "1", "1", "0.5", "0", "1", "0"},
    };
    saveShablonXML("kat_lin", attrL, "Wire", "net10_WireInfo", lin);
    TableRows tr = ReadShablonXML("kat_tr", attrTR, "Trans");
    tr << QStringList{"ТМ-ИД", "100", "0", "0", "0", "0", "10", "0.4", "", ""};  // ideal
    saveShablonXML("kat_tr", attrTR, "Trans", "net10_TransInfo", tr);
}

QStringList feeder(const QString &nfid, const QString &name)
{
    return row(attrFid, {{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"nfid", nfid},
                         {"name", name}});
}

QStringList onFeeder(QStringList r, const QString &nfid)
{
    r[attrUchFid.indexOf("nfid")] = nfid;
    return r;
}

struct Env {
    TestEnv env;
    explicit Env(const QString &unom = "10")
    {
        QDir().mkpath(env.path("html"));
        writeBooks();
        fx::writeCentre(unom, unom, unom);
        NPES = NRES = NZP = "1";
        pT_RES = 20;
        NamePeriod = "Январь 2026";
    }
    void model(const TableRows &feeders, const TableRows &sections)
    {
        saveShablonXML("fider", attrFid, "FIDER", "net10_fider", feeders, true);
        saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", sections, true);
    }
};

// The cells of the report row of a section: the entries after its row tag,
// up to the row end, without the cell markup.
QStringList rowCells(const CalcRadial &c, const QString &sectionName)
{
    const QStringList &r = c.m_SecHeader;
    const QString first = "<td align='center'>" + sectionName.toHtmlEscaped() + "</td>";
    for (int i = 1; i < r.size(); ++i) {
        if (r[i] != first || !r[i - 1].startsWith("<tr"))
            continue;
        QStringList cells;
        for (int j = i; j < r.size() && r[j] != "</tr>\n"; ++j) {
            QString t = r[j];
            t.remove("<td align='center'>");
            t.remove("</td>");
            cells << t;
        }
        return cells;
    }
    return {};
}

QString pageText(const QString &title)
{
    QFile f(reportPagePath(title));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

}  // namespace

class TstCalcTkz : public QObject
{
    Q_OBJECT
private slots:
    void singleLine();
    void lineAndTransformer();
    void lowVoltageSide();
    void parallelPairThenSection();
    void temperature();
    void sixKvClass();
    void missingBrands();
    void ring();
    void disconnectedAndUnreached();
    void zeroNominalVoltage();
    void noFeeders();
    void escapedNames();
    void sessionRun();
    void demoCentre();
    void pageOfTheCentre();
};

void TstCalcTkz::singleLine()
{
    Env e;
    e.model({feeder("1", "Ф-1")}, {line(0, 1, "L21", 1)});
    CalcRadial c;
    QCOMPARE(c.CalcTKZ(1000), 0);
    // Rs = 600 * 10 / 1000 = 6, Xs = 8; node 1: 8 + j9, Ik = 10 / sqrt(145) * 1000
    const int n1 = c.NodeIndex(1);
    QCOMPARE(c.m_TkzRt[n1], 8.0);
    QCOMPARE(c.m_TkzXt[n1], 9.0);
    QCOMPARE(c.m_TkzIk[n1], 830);
    QCOMPARE(rowCells(c, "уч 0-1"),
             (QStringList{"уч 0-1", "0", "1", "L21", "1", "2.00", "1.00", "8.00", "9.00", "830"}));
    QCOMPARE(c.m_FidNames, QStringList{"Ф-1"});
    QVERIFY(c.m_FidKeys.isEmpty());
    // the page is shown, no log when nothing went wrong
    QVERIFY(e.env.ui.has("viewer", tkzPageTitle("ПС Южная")));
    QVERIFY(!e.env.ui.has("viewer", "TKZ.log"));
    const QString page = pageText(tkzPageTitle("ПС Южная"));
    QVERIFY(page.contains("Ток КЗ, А"));
    QVERIFY(page.contains("<td align='center' style='white-space:nowrap'>830</td>"));
}

void TstCalcTkz::lineAndTransformer()
{
    Env e;
    e.model({feeder("1", "Ф-1")},
            {line(0, 1, "L21", 1), trans(1, 2, "ТМ-400"), trans(1, 0, "ТМ-400", {{"name", "обратный"}})});
    CalcRadial c;
    c.CalcTKZ(1000);
    // Transformers 1-2 and 1-0 (reversed): 1-0 is parallel to the line 0-1.
    // Line and transformer in parallel: R 2*3.4/5.4, X 1*11/12.
    const double r01 = 2 * 3.4 / 5.4, x01 = 11.0 / 12;
    const int n1 = c.NodeIndex(1), n2 = c.NodeIndex(2);
    QVERIFY(qAbs(c.m_TkzRt[n1] - (6 + r01)) < 1e-12);
    QVERIFY(qAbs(c.m_TkzXt[n1] - (8 + x01)) < 1e-12);
    // node 2 behind the transformer: its current is seen from the 0.4 kV side
    const double rt = 6 + r01 + 3.4, xt = 8 + x01 + 11;
    QCOMPARE(c.m_TkzIk[n2], int(10 / std::sqrt(rt * rt + xt * xt) * 1000 / 0.04));
    QCOMPARE(rowCells(c, "уч 1-2").mid(4, 3), (QStringList{"0.040", "3.40", "11.00"}));
    QVERIFY(c.m_SecHeader.contains("<tr BGCOLOR = '#EEEEEE'>"));

    // a section of another kind is a line: its length, the line colour
    Env e2;
    e2.model({feeder("1", "Ф-1")}, {fx::sec(0, 1, "", "L21", {{"dl", "1.5"}})});
    CalcRadial c2;
    c2.CalcTKZ(1000);
    QCOMPARE(rowCells(c2, "уч 0-1").mid(4, 3), (QStringList{"1.5", "3.00", "1.50"}));
    QVERIFY(c2.m_SecHeader.contains("<tr BGCOLOR = '#DDFFDD'>"));
    QVERIFY(!c2.m_SecHeader.contains("<tr BGCOLOR = '#EEEEEE'>"));
}

void TstCalcTkz::lowVoltageSide()
{
    Env e;
    e.model({feeder("1", "Ф-1")}, {line(0, 1, "L21", 1), trans(1, 2, "ТМ-ИД")});
    CalcRadial c;
    c.CalcTKZ(1000);
    // behind an ideal transformer of ratio 0.04: Rt 8, Xt 9, 830.45 / 0.04
    const int n2 = c.NodeIndex(2);
    QCOMPARE(c.m_TkzRt[n2], 8.0);
    QCOMPARE(c.m_TkzXt[n2], 9.0);
    QCOMPARE(c.m_TkzIk[n2], 20761);
    QCOMPARE(rowCells(c, "уч 1-2").mid(4), (QStringList{"0.040", "0.00", "0.00", "8.00", "9.00", "20761"}));
}

void TstCalcTkz::parallelPairThenSection()
{
    Env e;
    // two lines 0-1 (one entered reversed) and a section behind them
    e.model({feeder("1", "Ф-1")},
            {line(0, 1, "L21", 1), line(1, 0, "L21", 1), line(1, 2, "L21", 1)});
    CalcRadial c;
    c.CalcTKZ(1000);
    QCOMPARE(c.m_nBr, 2);
    // node 1: 6 + 1, 8 + 0.5 -> 908; node 2: 6 + 3, 8 + 1.5 -> 764
    QCOMPARE(c.m_TkzIk[c.NodeIndex(1)], 908);
    QCOMPARE(c.m_TkzIk[c.NodeIndex(2)], 764);
    // each row shows the branch that carries it: both parallel rows the
    // merged branch, the row after them its own
    QCOMPARE(rowCells(c, "уч 0-1").mid(5), (QStringList{"1.00", "0.50", "7.00", "8.50", "908"}));
    // it ends at the lowest node, which keeps zeros
    QCOMPARE(rowCells(c, "уч 1-0").mid(5), (QStringList{"1.00", "0.50", "0.00", "0.00", "0"}));
    QCOMPARE(rowCells(c, "уч 1-2").mid(5), (QStringList{"2.00", "1.00", "9.00", "9.50", "764"}));
}

void TstCalcTkz::temperature()
{
    Env e;
    e.model({feeder("1", "Ф-1")}, {line(0, 1, "L21", 1)});
    pT_RES = -5;  // Kt = 0.9: R 1.8
    CalcRadial c;
    c.CalcTKZ(1000);
    QCOMPARE(rowCells(c, "уч 0-1").mid(5), (QStringList{"1.80", "1.00", "7.80", "9.00", "839"}));
}

void TstCalcTkz::sixKvClass()
{
    Env e("6");
    e.model({feeder("1", "Ф-1")}, {line(0, 1, "K1", 1)});
    CalcRadial c;
    c.CalcTKZ(600);
    // c = 6 / 600: Rs 6, Xs 8; a 6 kV cable has X * 0.85 = 0.425
    const int n1 = c.NodeIndex(1);
    QVERIFY(qAbs(c.m_BrX[0] - 0.425) < 1e-12);
    QCOMPARE(c.m_TkzRt[n1], 7.0);
    QVERIFY(qAbs(c.m_TkzXt[n1] - 8.425) < 1e-12);
    QCOMPARE(c.m_TkzIk[n1], 547);
    // a 10 kV transformer type is not in the 6 kV catalogue
    Env e2("6");
    e2.model({feeder("1", "Ф-1")}, {trans(0, 1, "ТМ-400")});
    CalcRadial c2;
    c2.CalcTKZ(600);
    QVERIFY(c2.m_Log.contains("*** задана неверная марка ТМ-400 в ветви 0 -1"));
}

void TstCalcTkz::missingBrands()
{
    Env e;
    e.model({feeder("1", "Ф-1")},
            {line(0, 1, "НЕТ", 1), trans(1, 2, "ТМ-НЕТ"), trans(1, 3, "ТМ-НЕТ")});
    CalcRadial c;
    c.CalcTKZ(1000);
    QCOMPARE(c.m_Log.count("*** задана неверная марка НЕТ в ветви 0 -1"), 1);
    QCOMPARE(c.m_Log.count("*** задана неверная марка ТМ-НЕТ в ветви 1 -2"), 1);
    QCOMPARE(c.m_Log.count("*** задана неверная марка ТМ-НЕТ в ветви 1 -3"), 1);
    QCOMPARE(c.m_ErrCount, 3);
    // zero impedance: node 1 gets the bus current, the transformers' nodes
    // that current over the default ratio 0.4 / 10
    QCOMPARE(c.m_TkzIk[c.NodeIndex(1)], 1000);
    QCOMPARE(c.m_TkzIk[c.NodeIndex(2)], 25000);
    QCOMPARE(rowCells(c, "уч 1-2").mid(4), (QStringList{"0.040", "0.00", "0.00", "6.00", "8.00", "25000"}));
    // an error was counted: the log is written and shown
    QVERIFY(e.env.ui.has("viewer", "Ошибки при расчете TKZ.log"));
    QVERIFY(QString::fromUtf8(e.env.readFile("Ошибки при расчете TKZ.log")).contains("ТМ-НЕТ"));
}

void TstCalcTkz::ring()
{
    Env e;
    e.model({feeder("1", "Ф-1"), feeder("2", "Ф-2")},
            {line(0, 1, "L21", 1), line(1, 2, "L21", 1), line(2, 0, "L21", 1),
             onFeeder(line(0, 1, "L21", 1), "2")});
    CalcRadial c;
    c.CalcTKZ(1000);
    QVERIFY(c.m_Log.contains("*** Ветвь 1 -2 образует кольцо"));
    QVERIFY(c.m_Log.contains("**** Дана неверная информация об участках фидера"));
    QCOMPARE(c.m_ErrCount, 1);
    QCOMPARE(c.m_FidNames, (QStringList{"Ф-1<br>Неверная информация об участках", "Ф-2"}));
    const int at = c.m_SecHeader.indexOf("<td align='center'>Ф-1- Неверная информация об участках фидера</td>");
    QVERIFY(at > 0);
    QCOMPARE(c.m_SecHeader[at - 1], QString("<tr>\n"));
    QCOMPARE(c.m_SecHeader[at + 1], QString("</tr>\n"));
    QVERIFY(rowCells(c, "Ф-1").isEmpty());  // no feeder row, no section rows
    // the next feeder is calculated; the page carries the last feeder's name
    QCOMPARE(c.m_TkzIk[c.NodeIndex(1)], 830);
    QVERIFY(!pageText(tkzPageTitle("ПС Южная")).isEmpty());
    QVERIFY(e.env.ui.has("viewer", "Ошибки при расчете TKZ.log"));
}

void TstCalcTkz::disconnectedAndUnreached()
{
    Env e;
    e.model({feeder("1", "Ф-1")},
            {line(0, 1, "L21", 1), line(1, 2, "L21", 1, {{"podkt", "1"}}),
             line(5, 6, "L21", 1)});
    CalcRadial c;
    c.CalcTKZ(1000);
    QCOMPARE(rowCells(c, "уч 1-2"),
             (QStringList{"уч 1-2", "1", "2", "L21", "Отключен", "", "", "", "", ""}));
    QVERIFY(c.m_Log.contains("*** Узел 5 не связан с питающим узлом "));
    QVERIFY(c.m_Log.contains("*** Узел 6 не связан с питающим узлом "));
    QCOMPARE(c.m_ErrCount, 2);
    // an unreached node shows its section's impedance but no current
    QCOMPARE(rowCells(c, "уч 5-6").mid(4), (QStringList{"1", "2.00", "1.00", "", "", ""}));
    QCOMPARE(rowCells(c, "уч 0-1").last(), QString("830"));
}

void TstCalcTkz::zeroNominalVoltage()
{
    Env e("0");
    e.model({feeder("1", "Ф-1")}, {line(0, 1, "L21", 1), trans(1, 2, "ТМ-400")});
    CalcRadial c;
    c.CalcTKZ(1000);
    QVERIFY(c.m_Log.contains("**** Не задано номинальное напряжение ЦП: токи КЗ не рассчитываются"));
    const QString page = pageText(tkzPageTitle("ПС Южная"));
    QVERIFY(!page.isEmpty());
    QVERIFY(!page.contains(">nan<", Qt::CaseInsensitive));
    QVERIFY(!page.contains(">-nan<", Qt::CaseInsensitive));
    QVERIFY(!page.contains(">inf<", Qt::CaseInsensitive));
    QCOMPARE(rowCells(c, "уч 0-1").mid(7), (QStringList{"", "", ""}));
    QVERIFY(e.env.ui.has("viewer", "Ошибки при расчете TKZ.log"));
}

void TstCalcTkz::noFeeders()
{
    {
        // a feeder without sections: its row, nothing else, no message
        Env e;
        e.model({feeder("1", "Ф-1")}, {});
        CalcRadial c;
        const int lines = c.m_Log.size();
        c.CalcTKZ(1000);
        QCOMPARE(c.m_Log.size(), lines + 1);  // the feeder's header line
        QCOMPARE(rowCells(c, "Ф-1"), (QStringList{"Ф-1", "", "", "", "", "", "", "", "", ""}));
        QCOMPARE(c.m_SecHeader.size(), 11 + 12);
        QVERIFY(!e.env.ui.has("viewer", "TKZ.log"));
    }
    Env e;
    e.model({row(attrFid, {{"npes", "1"}, {"nres", "1"}, {"nzp", "2"}, {"nfid", "1"}, {"name", "чужой"}})},
            {});
    CalcRadial c;
    QCOMPARE(c.CalcTKZ(1000), 0);
    QCOMPARE(c.m_SecHeader.size(), 11);  // the header cells and their row end
    QVERIFY(c.m_Log.contains("Для ЦП ПС Южная не заведены фидера"));
    QVERIFY(e.env.ui.has("viewer", "Ошибки при расчете TKZ.log"));
    QVERIFY(!pageText(tkzPageTitle("ПС Южная")).isEmpty());
}

void TstCalcTkz::escapedNames()
{
    Env e;
    e.model({feeder("1", "Ф<1>&")}, {line(0, 1, "L21", 1, {{"name", "<b>уч</b>"}})});
    CalcRadial c;
    c.CalcTKZ(1000);
    const QString page = pageText(tkzPageTitle("ПС Южная"));
    QVERIFY(page.contains("Ф&lt;1&gt;&amp;"));
    QVERIFY(page.contains("&lt;b&gt;уч&lt;/b&gt;"));
    QVERIFY(!page.contains("<b>уч</b>"));
}

void TstCalcTkz::sessionRun()
{
    Env e;
    e.model({feeder("1", "Ф-1"), row(attrFid, {{"npes", "1"}, {"nres", "1"}, {"nzp", "2"},
                                               {"nfid", "1"}, {"name", "Ф-9"}})},
            {line(0, 1, "L21", 1), trans(1, 2, "ТМ-400")});
    CalcSession session;
    CalcRadial c;
    c.CalcTKZ(1000);
    QCOMPARE(c.m_FidNames, QStringList{"Ф-1"});
    QCOMPARE(c.m_TkzIk[c.NodeIndex(1)], 830);
    QCOMPARE(c.m_TkzIk[c.NodeIndex(2)], int(10 / std::sqrt(11.4 * 11.4 + 20 * 20) * 1000 / 0.04));
}

void TstCalcTkz::demoCentre()
{
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("uch_fid.xml")))
        QSKIP("no demo");
    QDir().mkpath(env.path("html"));
    NPES = "1";
    NRES = "2";
    NZP = "1";
    pT_RES = -11;
    NamePeriod = "Январь 2026";
    CalcRadial c;
    QVERIFY(c.m_ZpName.contains("Заречная"));
    QCOMPARE(c.CalcTKZ(6400), 0);
    QVERIFY(!c.m_FidNames.isEmpty());
    for (const QString &name : c.m_FidNames)
        QVERIFY(!name.contains("<br>"));
    QVERIFY(!c.m_Log.join('\n').contains("кольцо"));
    QVERIFY(!c.m_Log.join('\n').contains("неверная марка"));
    // last feeder: along the lines the current falls away from the bus
    int checked = 0;
    for (int i = 1; i < c.m_nNodes; ++i) {
        QVERIFY(c.m_NodeLevel[i] >= 0);
        QVERIFY(c.m_TkzIk[i] > 0);
        const int b = c.m_NodeFeedBr[i], p = c.m_NodeParent[i];
        if (c.m_BrIsTr[b]) {
            // referred to the low-voltage side: the ratio of the transformer
            const double rt = c.m_TkzRt[i], xt = c.m_TkzXt[i];
            QCOMPARE(c.m_TkzIk[i], int(10 / std::sqrt(rt * rt + xt * xt) * 1000 / c.m_BrRatio[b]));
            continue;
        }
        const int parentIk = c.m_NodeLevel[p] == 0 ? 6400 : c.m_TkzIk[p];
        const bool parentOnLines = c.m_NodeLevel[p] == 0 || !c.m_BrIsTr[c.m_NodeFeedBr[p]];
        if (parentOnLines) {
            QVERIFY(c.m_TkzIk[i] <= parentIk);
            ++checked;
        }
    }
    QVERIFY(checked > 0);
    const QString page = QString::fromUtf8(env.readFile("html/" + reportPageName(tkzPageTitle(c.m_ZpName)) + ".html"));
    QVERIFY(page.contains("Ток КЗ, А"));
    QVERIFY(!env.ui.has("viewer", "TKZ.log"));
}

void TstCalcTkz::pageOfTheCentre()
{
    // one page for all feeders of the centre, titled by the centre, with a
    // line under the title telling what the currents are
    Env e;
    e.model({feeder("1", "Ф-1"), feeder("2", "Ф-2")},
            {line(0, 1, "L21", 1), line(0, 1, "L21", 1, {{"nfid", "2"}, {"name", "уч2"}})});
    CalcRadial c;
    c.CalcTKZ(1000);
    QCOMPARE(tkzPageTitle("ПС 110/10 кВ"), QString("Расчет ТКЗ по участкам фидеров ЦП ПС 110/10 кВ"));
    QCOMPARE(e.env.ui.texts("viewer"), QStringList{reportPageName(tkzPageTitle("ПС Южная"))});
    const QString page = pageText(tkzPageTitle("ПС Южная"));
    const int title = page.indexOf("<h2 align = 'center'>Расчет ТКЗ по участкам фидеров ЦП ПС Южная (");
    const int note = page.indexOf("<caption><h3 align = 'left'>" + tkzPageNote() + "</h3></caption>");
    const int table = page.indexOf("<table ");
    QVERIFY(title > 0);
    QVERIFY(note > title && table > note);
    QVERIFY(tkzPageNote().contains("Uном/|Z|") && tkzPageNote().contains("√3")
            && tkzPageNote().contains("0,4 кВ"));
    QCOMPARE(page.count("<table "), 1);
    QVERIFY(page.indexOf(">Ф-1</td>") > table && page.indexOf(">Ф-2</td>") > table);
    QVERIFY(page.mid(table).startsWith(pageTableStart() + "<td align='center'><span"));
}

QTEST_GUILESS_MAIN(TstCalcTkz)
#include "tst_calctkz.moc"
