// The enterprise and district windows open their archive window.
#include "ArxivFixture.h"
#include "CDlgPES.h"
#include "CDlgRES.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtTest>

using namespace fx;

namespace {

// Describes enterprise 1 with district 2 under it, joined by npes. The codes "1" and "1,2" passed
// to the windows below name these two entries.
void writeModel(const TestEnv &env)
{
    env.writeFile("pes.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<net10_PES>\n"
                             "  <PES npes=\"1\" name=\"Энергосеть\"/>\n</net10_PES>\n");
    env.writeFile("res.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<net10_RES>\n"
                             "  <RES npes=\"1\" nres=\"2\" name=\"Южный РЭС\" dnres=\"\" "
                             "ind_t=\"0\" temp=\"20.0\"/>\n</net10_RES>\n");
}

// No event loop runs between the statements of a test, so a window that is to be deleted later
// would still exist at the next check. Delivering the deferred deletions here lets the checks
// after close() see it gone.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The enterprise's record (nres 0) lies in January and the district's in February, so the one
// month that can be ticked tells which level a window has read.
QVector<ResPoter> archive()
{
    const TableRows rows{row("SUM", "Всего")};
    return {block("2024", "1", "1", "0", "000", rows), block("2024", "2", "1", "2", "000", rows)};
}

} // namespace

class TestArxivOpen : public QObject
{
    Q_OBJECT
private slots:
    void districtWindowKeepsOneArchiveWindow();
    void enterpriseWindowOpensItsLevel();
    void openerDeletesArchiveWindow();
};

void TestArxivOpen::districtWindowKeepsOneArchiveWindow()
{
    TestEnv env;
    writeModel(env);
    writeArchive(env, archive());
    pYear = "2024";
    NPES = "1";
    NRES = "2";
    QWidget tree;
    auto *w = new CDlgRES("1,2", &tree);
    QVERIFY(w->ArxivRES->isEnabled());
    QVERIFY(!w->m_pArxiv);
    w->ArxivRES->click();
    QPointer<CDlgArxiv> first = w->m_pArxiv;
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QCOMPARE(first->parentWidget(), static_cast<QWidget *>(w));
    QCOMPARE(first->m_iPES, 0);
    QCOMPARE(first->objectNres(), QString("2"));
    QCOMPARE(tickableRows(first), QList<int>{2});

    w->ArxivRES->click();
    QCOMPARE(w->m_pArxiv.data(), first.data());

    // the level global changes while the window lives: its closing still
    // clears the right pointer
    UROV = 0;
    first->close();
    flushDeletes();
    QVERIFY(!first);
    QVERIFY(!w->m_pArxiv);

    // a new window reads the archive again
    writeArchive(env, {block("2024", "5", "1", "2", "000", {row("SUM", "Всего")})});
    w->ArxivRES->click();
    QVERIFY(w->m_pArxiv);
    QCOMPARE(tickableRows(w->m_pArxiv), QList<int>{5});
    delete w;
}

void TestArxivOpen::enterpriseWindowOpensItsLevel()
{
    TestEnv env;
    writeModel(env);
    writeArchive(env, archive());
    pYear = "2024";
    NPES = "1";
    // A district is left selected on purpose: opening the enterprise's archive must put NRES back
    // to "0".
    NRES = "2";
    QWidget tree;
    auto *w = new CDlgPES("1", &tree);
    QVERIFY(w->ArxivPES->isEnabled());
    w->ArxivPES->click();
    QVERIFY(w->m_pArxiv);
    QCOMPARE(w->m_pArxiv->m_iPES, 1);
    QCOMPARE(NRES, QString("0"));
    QCOMPARE(tickableRows(w->m_pArxiv), QList<int>{1});
    // A second guarded pointer is taken because the opener's own one is cleared on closing: this
    // one turns null only when the window is really deleted.
    QPointer<CDlgArxiv> arxiv = w->m_pArxiv;
    UROV = 1;
    arxiv->close();
    flushDeletes();
    QVERIFY(!arxiv);
    QVERIFY(!w->m_pArxiv);
    delete w;
}

void TestArxivOpen::openerDeletesArchiveWindow()
{
    TestEnv env;
    writeModel(env);
    writeArchive(env, archive());
    NPES = "1";
    NRES = "2";
    QWidget tree;
    auto *w = new CDlgRES("1,2", &tree);
    w->ArxivRES->click();
    QPointer<CDlgArxiv> arxiv = w->m_pArxiv;
    QVERIFY(arxiv);
    // The archive window is a child of the opener, so it dies within this delete and no deferred
    // deletion has to be delivered first.
    delete w;
    QVERIFY(!arxiv);
}

QTEST_MAIN(TestArxivOpen)
#include "tst_arxivopen.moc"
