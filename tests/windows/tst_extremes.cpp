// Extreme numbers in the model (1e308, 4.9e-324, -1e308): no page, no result
// file and no table written back may show "inf" or "nan"; a feeder whose
// results are no numbers is reported as not calculated.
#include "ArxivFile.h"
#include "CDlgRES.h"
#include "CalcRadial.h"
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

void checkText(const QString &what, const QString &text)
{
    const QRegularExpressionMatch m = nonNumber().match(text);
    QVERIFY2(!m.hasMatch(), qPrintable(what + ": " + text.mid(qMax(0, m.capturedStart() - 80), 160)));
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
        QCOMPARE(nonFiniteValue(p), QString());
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
    NZP.clear();
    NFID.clear();
    checkText("parameter report", resParamLines("1", "1", "РЭС").join("\n"));

    // nothing written shows a number that is none
    QDirIterator it(env.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(".html") || file.endsWith(".log") || file.endsWith("poteri.xml")
            || file.endsWith("arxiv10.xml") || file.endsWith("fider.xml"))
            checkText(QFileInfo(file).fileName(), QString::fromUtf8(env.readFile(
                                                      QDir(env.path()).relativeFilePath(file))));
    }
}

QTEST_MAIN(TestExtremes)
#include "tst_extremes.moc"
