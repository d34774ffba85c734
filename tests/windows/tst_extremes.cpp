// Extreme numbers in the model (1e308, 4.9e-324, -1e308): no page, no result
// file and no table written back may show "inf" or "nan"; a feeder whose
// results are no numbers is reported as not calculated.
#include "ArxivFile.h"
#include "CDlgPES.h"
#include "CDlgFID.h"
#include "CDlgRES.h"
#include "CalcRadial.h"
#include "HtmlReport.h"
#include "LevelWindowHost.h"
#include "ParamReports.h"
#include "TableXml.h"
#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

namespace {

class FakeTree : public QWidget, public LevelWindowHost
{
public:
    void Refresh(bool) override {}
    void levelWindowDestroyed(int, QWidget *) override {}
};

struct Table {
    const char *base;
    const QStringList *attrs;
    const char *row;
    const char *root;
};

const QStringList &graphAttrs()
{
    static const QStringList attrs = [] {
        QStringList a{"nom"};
        for (int h = 1; h <= 24; ++h)
            a << "t" + QString::number(h);
        return a;
    }();
    return attrs;
}

Table table(const QString &base)
{
    static const Table tables[] = {
        {"zentr", &attrZP, "ZP", "net10_ZP"},
        {"fider", &attrFid, "FIDER", "net10_fider"},
        {"uch_fid", &attrUchFid, "UCH_FID", "net10_uch_fid"},
        {"fider04", &attrFid04, "FID04", "net10_Fid04"},
        {"kat_lin", &attrL, "Wire", "net10_WireInfo"},
        {"kat_tr", &attrTR, "Trans", "net10_TransInfo"},
        {"grafiki", &graphAttrs(), "nomgr", "grafiki"},
    };
    for (const Table &t : tables)
        if (base == t.base)
            return t;
    return tables[0];
}

// Sets column = value in every row of the table (and the extra settings).
void setEverywhere(const QString &base, const QString &column, const QString &value,
                   const QStringList &extra = {})
{
    const Table t = table(base);
    TableRows rows = ReadShablonXML(t.base, *t.attrs, t.row);
    const int c = t.attrs->indexOf(column);
    QVERIFY2(c >= 0, qPrintable(column));
    for (QStringList &r : rows) {
        r[c] = value;
        for (const QString &e : extra) {
            const QStringList kv = e.split('=');
            r[t.attrs->indexOf(kv[0])] = kv[1];
        }
    }
    QVERIFY(saveShablonXML(t.base, *t.attrs, t.row, t.root, rows));
}

// "inf" or "nan" standing as a word (a number printed from no number).
const QRegularExpression &nonNumber()
{
    static const QRegularExpression re("(?<![\\w])-?(inf|nan)(?![\\w])",
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// A number of sixteen or more integer digits: beyond 1e15 unless it is 1e15.
const QRegularExpression &hugeNumber()
{
    static const QRegularExpression re("(?<![\\w.])-?\\d{16,}(\\.\\d+)?(?![\\w])");
    return re;
}

void checkText(const QString &what, const QString &text)
{
    const QRegularExpressionMatch m = nonNumber().match(text);
    QVERIFY2(!m.hasMatch(), qPrintable(what + ": " + text.mid(qMax(0, m.capturedStart() - 80), 160)));
    // and no result beyond the bound of results
    QRegularExpressionMatchIterator it = hugeNumber().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch h = it.next();
        QVERIFY2(std::abs(h.captured(0).toDouble()) <= 1e15,
                 qPrintable(what + ": " + text.mid(qMax(0, h.capturedStart() - 80), 160)));
    }
}

// Every page, log and result file of the working directory.
void checkWrittenFiles(const TestEnv &env)
{
    QDirIterator it(env.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(".html") || file.endsWith(".log") || file.endsWith("poteri.xml")
            || file.endsWith("arxiv10.xml") || file.endsWith("fider.xml"))
            checkText(QFileInfo(file).fileName(), QString::fromUtf8(env.readFile(
                                                      QDir(env.path()).relativeFilePath(file))));
    }
}

void setJanuary2025()
{
    pMec = "1";
    pYear = "2025";
    TmRas = 31;
    NamePeriod = "Январь 2025 г.";
    pT_sr = pT_RES = -8.5;
    pk_Nagr = 1.0;
    pr_Bal = 0;
    p_tranz = 0;
    p_Iz = 1;
}

} // namespace

class TestExtremes : public QObject
{
    Q_OBJECT
private slots:
    void extremeValue_data();
    void extremeValue();
    void totals_data();
    void totals();
    void centreTotals();
    void parameterSums();
};

void TestExtremes::extremeValue_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("extra");
    const QVector<QPair<QString, QStringList>> fields{
        {"zentr", {"ener_stor", "tg_zp", "unom", "umax", "umin", "k_zapol", "k_for", "k_min", "TKZ"}},
        {"fider", {"podkl", "enerp", "ener04", "k_zapol", "k_min", "dola04", "k_for"}},
        {"uch_fid", {"dl", "nagr", "tg_tp"}},
        {"fider04", {"kol_vo", "dlina", "dlina3f", "dlina1f", "f_faz", "d_n", "d_rasp", "k_zap", "tg", "wp"}},
        {"kat_lin", {"S", "R", "X", "B", "Imax"}},
        {"kat_tr", {"S", "R", "X", "Px", "Qx", "unom", "u_nn", "u_otv"}},
        {"grafiki", {"t12"}},
    };
    // each field with one of the values in turn (all of them cost minutes)
    const char *values[] = {"1e308", "4.9e-324", "-1e308"};
    int k = 0;
    for (const auto &f : fields)
        for (const QString &c : f.second) {
            const QString value = values[k++ % 3];
            QTest::newRow(qPrintable(f.first + "." + c + "=" + value))
                << f.first << c << QStringList{"=" + value};
        }
    QTest::newRow("fider.tg_fid own=1e308") << "fider" << "tg_fid" << QStringList{"=1e308", "ind_tg=1"};
    QTest::newRow("fider.dola04=-1e308") << "fider" << "dola04" << QStringList{"=-1e308"};
    QTest::newRow("uch_fid.dl=1e308") << "uch_fid" << "dl" << QStringList{"=1e308"};
    QTest::newRow("kat_lin.S=1e308") << "kat_lin" << "S" << QStringList{"=1e308"};
    QTest::newRow("kat_tr.Qx=1e308") << "kat_tr" << "Qx" << QStringList{"=1e308"};
    QTest::newRow("fider04.wp=1e308") << "fider04" << "wp" << QStringList{"=1e308"};
    QTest::newRow("fider.enerp=4.9e-324") << "fider" << "enerp" << QStringList{"=4.9e-324"};
    QTest::newRow("fider.dola04=4.9e-324 given share")
        << "fider" << "dola04" << QStringList{"=4.9e-324", "ras_doli=2"};
    QTest::newRow("zentr.ener_stor=4.9e-324") << "zentr" << "ener_stor" << QStringList{"=4.9e-324"};
}

void TestExtremes::extremeValue()
{
    QFETCH(QString, base);
    QFETCH(QString, column);
    QFETCH(QStringList, extra);
    TestEnv env;
    env.copyDemo();
    QDir(Lorva_PATH).mkpath("html");
    setJanuary2025();
    const QString value = extra.takeFirst().mid(1);
    setEverywhere(base, column, value, extra);
    if (QTest::currentTestFailed())
        return;

    // the district run: pages, result file, write-back of fider
    UROV = 1;
    NPES = "1";
    NRES = "1";
    FakeTree tree;
    auto *w = new CDlgRES("1,1", &tree);
    w->CalcRES->click();
    delete w;
    if (QFile::exists(env.path("poteri.xml"))) {
        const ResPoter p = parsePoteriBlock(env.readFile("poteri.xml"));
        QCOMPARE(unusableValue(p), QString());
        // the merge takes it
        env.ui.clear();
        QVERIFY(SaveArxiv());
    }

    // every centre by both methods with the section report of every feeder,
    // short circuits
    const TableRows zentr = ReadShablonXML("zentr", attrZP, "ZP");
    const TableRows fider = ReadShablonXML("fider", attrFid, "FIDER");
    for (const QStringList &z : zentr) {
        if (z[0] != "1" || z[1] != "1")
            continue;
        NZP = z[2];
        {
            CalcRadial c;
            c.CalcUR("", 0, 0, 1, 1);
            for (const LossVector &v : c.m_FidResults)
                for (double x : v)
                    QVERIFY(std::isfinite(x));
        }
        {
            CalcRadial c;
            c.CalcGraf("", 0, 0, 1, 1);
        }
        {
            CalcRadial c;
            c.CalcTKZ(5000);
        }
        for (const QStringList &f : fider) {
            if (f[0] != z[0] || f[1] != z[1] || f[2] != z[2])
                continue;
            NFID = f[3];
            CalcRadial c1;
            c1.CalcUR(f[3], 1, 0, 1, 0);
            for (const QVector<double> *a : {&c1.m_Umax, &c1.m_Uavg, &c1.m_Imax, &c1.m_Pmax})
                for (double x : *a)
                    QVERIFY(std::isfinite(x));
            CalcRadial c2;
            c2.CalcGraf(f[3], 1, 0, 1, 0);
        }
    }
    // the feeder window's run of every feeder of the first centre: its pages,
    // or the page of a feeder without results, and its log
    for (const QStringList &f : fider) {
        if (f[0] != "1" || f[1] != "1" || f[2] != "1")
            continue;
        NZP = f[2];
        NFID = f[3];
        auto *fw = new CDlgFID(QString(), &tree, &tree);
        fw->CalcFid->click();
        delete fw;
    }
    NZP.clear();
    NFID.clear();
    checkText("parameter report", resParamLines("1", "1", "РЭС").join("\n"));

    // nothing written shows a number that is none
    checkWrittenFiles(env);
}

void TestExtremes::totals_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("values");  // for the rows in table order
    // the lowest level whose totals lie beyond the bound: 1 the district,
    // 0 the enterprise, -1 none
    QTest::addColumn<int>("beyondFrom");
    // every centre within the bound, their sums beyond it
    QTest::newRow("zentr.ener_stor") << "zentr" << "ener_stor" << QStringList{"9.99e14", "9e14"}
                                     << 1;
    QTest::newRow("zentr.ener_stor, two districts")
        << "zentr" << "ener_stor" << QStringList{"9.99e14", "0", "9.99e14"} << 0;
    // feeders whose results are too large to be calculated
    QTest::newRow("fider.enerp") << "fider" << "enerp" << QStringList{"9.99e14", "5e14"} << -1;
    QTest::newRow("fider.ener04 given")
        << "fider" << "ener04" << QStringList{"9.99e14", "9.99e14", "9.99e14"} << -1;
    // tiny wholes of shares
    QTest::newRow("fider.enerp tiny") << "fider" << "enerp" << QStringList{"4.9e-324"} << -1;
    QTest::newRow("zentr.ener_stor tiny") << "zentr" << "ener_stor" << QStringList{"4.9e-324"}
                                          << -1;
}

void TestExtremes::totals()
{
    QFETCH(QString, base);
    QFETCH(QString, column);
    QFETCH(QStringList, values);
    QFETCH(int, beyondFrom);
    TestEnv env;
    env.copyDemo();
    QDir(Lorva_PATH).mkpath("html");
    setJanuary2025();
    const Table t = table(base);
    TableRows rows = ReadShablonXML(t.base, *t.attrs, t.row);
    const int c = t.attrs->indexOf(column);
    for (int i = 0; i < values.size() && i < rows.size(); ++i) {
        rows[i][c] = values[i];
        if (column == "ener04")
            rows[i][t.attrs->indexOf("ras_doli")] = "1";
    }
    QVERIFY(saveShablonXML(t.base, *t.attrs, t.row, t.root, rows));

    FakeTree tree;
    for (int level : {1, 0}) {
        UROV = level;
        NPES = "1";
        NRES = "1";
        env.ui.clear();
        QFile::remove(env.path("poteri.xml"));
        if (level == 1) {
            auto *w = new CDlgRES("1,1", &tree);
            w->CalcRES->click();
            delete w;
        } else {
            auto *w = new CDlgPES("1", &tree);
            w->CalcPES->click();
            delete w;
        }
        if (level >= 0 && level <= beyondFrom) {
            // the totals are shown as none, and not written
            QVERIFY2(env.ui.has("notice", "Результаты расчета не записаны"),
                     qPrintable(env.ui.texts("notice").join("\n")));
            QVERIFY(!QFile::exists(env.path("poteri.xml")));
        } else {
            QVERIFY2(QFile::exists(env.path("poteri.xml")),
                     qPrintable(env.ui.texts("notice").join("\n")));
            QCOMPARE(unusableValue(parsePoteriBlock(env.readFile("poteri.xml"))), QString());
        }
    }
    // the feeder pages of the first centre
    NZP = "1";
    for (const QString nfid : {"1", "2"}) {
        NFID = nfid;
        CalcRadial c1;
        c1.CalcUR(nfid, 1, 0, 1, 0);
    }
    NZP.clear();
    NFID.clear();
    checkWrittenFiles(env);
}

void TestExtremes::centreTotals()
{
    // two feeders each within the bound, the centre's sums beyond it: the
    // log says so and the page shows them as none
    TestEnv env;
    env.copyDemo();
    QDir(Lorva_PATH).mkpath("html");
    setJanuary2025();
    NPES = NRES = NZP = "1";
    CalcRadial c;
    LossVector v(kLossVectorSize, 0.0);
    for (int j = 1; j < kLossVectorSize; ++j)
        v[j] = 9e14;
    c.m_FidResults = {v, v};
    c.m_FidSost = {0, 0};
    c.m_FidNames = QStringList{"ф.1", "ф.2"};
    c.m_ReportFlag = 1;
    c.CheckCentreTotals();
    QVERIFY(c.m_Log.join("\n").contains("вне допустимых пределов"));
    c.SaveHtml("ЦП", 0, 0, QString());
    QFile file(reportPagePath("Потери в сети 3-20 кВ ЦП ЦП"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    QVERIFY(page.contains(kNoResult));
    checkText("centre page", page);
    NZP.clear();
}

void TestExtremes::parameterSums()
{
    // section lengths each within the bound, their sums per cross-section
    // and per district beyond it: the parameter pages show them as none
    TestEnv env;
    env.copyDemo();
    setEverywhere("uch_fid", "dl", "9e14");
    if (QTest::currentTestFailed())
        return;
    const QString text = resParamLines("1", "1", "РЭС").join("\n");
    checkText("parameter report", text);
    QVERIFY(text.contains(kNoResult));
}

QTEST_MAIN(TestExtremes)
#include "tst_extremes.moc"
