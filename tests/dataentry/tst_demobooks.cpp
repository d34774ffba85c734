// The shipped demo catalogues and graphs survive an open-save-reopen cycle
// through the real windows unchanged (apart from the normalised flags).
#include "CDlgKatLin.h"
#include "CDlgKatTR.h"
#include "CGrafik.h"
#include "TableTestUtil.h"

#include <QtTest>
#include <algorithm>

namespace {
// Takes a copy and orders whole rows, so that comparisons ignore the order in which a window
// writes them.
TableRows sorted(TableRows rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}
} // namespace

class TstDemoBooks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void wiresUnchanged();
    void transformersUnchanged();
    void graphsUnchanged();
};

void TstDemoBooks::wiresUnchanged()
{
    TestEnv env;
    env.copyDemo();
    TableRows before = storedRows("kat_lin", attrL, "Wire");
    if (before.isEmpty())
        QSKIP("no demo wire catalogue");
    // The expected rows get the normalised flags that saving writes. In column 2 anything but "1"
    // becomes "0". In column 6 the values 1 to 3 stay, lower ones and text that is no number
    // become 2, higher ones 0: "" gives 2, "5" gives 0.
    for (QStringList &r : before) {
        r[2] = r[2] == "1" ? "1" : "0";
        const int m = r[6].toInt();
        r[6] = QString::number(m < 1 ? 2 : (m > 3 ? 0 : m));
    }
    {
        CDlgKatLin dlg(nullptr);
        QCOMPARE(dlg.tableWgt->rowCount(), before.size());
        // A single Yes (false) is scripted; a second question would get the recorder's default,
        // No.
        env.ui.answers = {false};
        dlg.slot_saveLine();
    }
    // storedRows() returns no rows for a file that is not read completely, so a damaged save fails
    // here too.
    QCOMPARE(sorted(storedRows("kat_lin", attrL, "Wire")), sorted(before));
    QCOMPARE(env.ui.texts("notice"), QStringList({"Данные сохранены"}));
}

void TstDemoBooks::transformersUnchanged()
{
    TestEnv env;
    env.copyDemo();
    TableRows before = storedRows("kat_tr", attrTR, "Trans");
    if (before.isEmpty())
        QSKIP("no demo transformer catalogue");
    // An empty column 7 is expected back as "0.4"; other values must return as they were.
    for (QStringList &r : before)
        if (r[7].isEmpty())
            r[7] = "0.4";
    {
        CDlgKatTR dlg(nullptr);
        // The save runs with the combo's second entry current, yet the comparison below covers the
        // whole catalogue.
        dlg.UNOMcombo->setCurrentIndex(1);
        env.ui.answers = {false};
        dlg.slot_saveTrans();
    }
    QCOMPARE(sorted(storedRows("kat_tr", attrTR, "Trans")), sorted(before));
}

void TstDemoBooks::graphsUnchanged()
{
    TestEnv env;
    env.copyDemo();
    // A short-lived window supplies the attribute list, which is a member of CGrafik.
    const TableRows before = storedRows("grafiki", CGrafik(nullptr).m_attrGraf, "nomgr");
    if (before.isEmpty())
        QSKIP("no demo load graphs");
    {
        CGrafik dlg(nullptr);
        dlg.slot_saveGrafik();
        // The file is read while the window is still open, so saving alone must have written it.
        // The row count comes first because its failure message is short.
        QCOMPARE(storedRows("grafiki", dlg.m_attrGraf, "nomgr").size(), before.size());
        QCOMPARE(sorted(storedRows("grafiki", dlg.m_attrGraf, "nomgr")), sorted(before));
    }
}

QTEST_MAIN(TstDemoBooks)
#include "tst_demobooks.moc"
