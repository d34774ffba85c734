// "Загрузить архив" of the main window while a district's archive window is
// open, then a deletion in that window: through the real windows, with the
// archive read back.
#include "ArxivFixture.h"
#include "CDlgRES.h"
#include "CFileDlg.h"
#include "CTreeLorva10.h"
#include "Lorva10.h"
#include "ui_Lorva10.h"

#include <QListWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

using namespace fx;

namespace {

ResPoter month(const QString &period, const QString &lenerp)
{
    return block("2025", period, "1", "1", "000",
                 {row("1,1,1,1", "ф.10-01", {{"lenerp", lenerp}}),
                  row("SUM", "Всего по РЭС", {{"lenerp", lenerp}})});
}

QStringList lenerps(const QVector<ResPoter> &blocks)
{
    QStringList out;
    for (const ResPoter &b : blocks)
        out << b.period + ":" + b.rows.value(0).value(attrArx.indexOf("lenerp"));
    return out;
}

} // namespace

class TestArxivLoad : public QObject
{
    Q_OBJECT
private slots:
    void loadWithWindowOpen();
};

void TestArxivLoad::loadWithWindowOpen()
{
    TestEnv env;
    env.copyDemo();
    // the archive now: January and March; the one saved: January (other
    // figures) and February
    writeArchive(env, {month("1", "100.000"), month("3", "300.000")});
    env.writeFile("arxives/другой.xml", arxivXmlBytes({month("1", "111.000"), month("2", "222.000")}));

    Lorva10 main;
    delete main.m_pAbout;
    CTreeLorva10 *tree = main.m_pTree;
    QVERIFY(tree->selectCode("1,1"));  // Приозерный РЭС
    tree->VxodButton->click();
    auto *district = qobject_cast<CDlgRES *>(tree->levelWindow(1));
    QVERIFY(district);
    district->ArxivRES->click();
    CDlgArxiv *window = district->m_pArxiv;
    QVERIFY(window);
    QCOMPARE(window->m_Year, QString("2025"));
    QCOMPARE(tickableRows(window), (QList<int>{1, 3}));
    tick(window, {1});

    // the archive is replaced: the window shows the new one
    env.ui.clear();
    env.ui.answers = {false};
    main.ui->Model_Load_A->click();
    CFileDlg *chooser = main.m_pFileDlg;
    chooser->FileList->setCurrentItem(chooser->FileList->findItems("другой.xml", Qt::MatchExactly).value(0));
    chooser->OKButt->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Загружен новый архив"});
    QCOMPARE(lenerps(readArchive(env)), (QStringList{"1:111.000", "2:222.000"}));
    QCOMPARE(tickableRows(window), (QList<int>{1, 2}));
    QCOMPARE(tickedCount(window), 0);

    // a deletion deletes what the window shows now
    tick(window, {1});
    env.ui.clear();
    env.ui.answers = {false};
    window->DelButton->click();
    QCOMPARE(env.ui.texts("ask").value(0).left(24), QString("Удалить данные за месяц?"));
    QCOMPARE(lenerps(readArchive(env)), QStringList{"2:222.000"});
    QCOMPARE(tickableRows(window), QList<int>{2});

    // the file changed behind the window (February written anew): the
    // deletion of February deletes nothing, and the window shows the file
    tick(window, {2});
    writeArchive(env, {month("2", "999.000"), month("4", "444.000")});
    const QByteArray before = env.readFile("arxiv10.xml");
    env.ui.clear();
    env.ui.answers = {false};
    window->DelButton->click();
    QCOMPARE(env.ui.count("ask"), 0);
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(env.ui.texts("notice").first().startsWith("Архив потерь изменился после того"));
    QCOMPARE(env.readFile("arxiv10.xml"), before);
    QCOMPARE(tickableRows(window), (QList<int>{2, 4}));
    QCOMPARE(tickedCount(window), 0);
    // ticked again, it goes
    tick(window, {2});
    env.ui.answers = {false};
    window->DelButton->click();
    QCOMPARE(lenerps(readArchive(env)), QStringList{"4:444.000"});

    district->close();
}

QTEST_MAIN(TestArxivLoad)
#include "tst_arxivload.moc"
