// Chooser of the shown values.
#include "CparamShow.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QtTest>

class TstParamShow : public QObject
{
    Q_OBJECT
private slots:
    void start();
    void choices_data();
    void choices();
};

void TstParamShow::start()
{
    TestEnv env;
    CparamShow w;
    QCOMPARE(w.objectName(), QString("CparamShow"));
    QCOMPARE(w.windowTitle(), QString("Режимные параметры"));
    QVERIFY(w.ui.checkLin_P->isChecked());
    QVERIFY(!w.ui.check_DP->isChecked());
    QVERIFY(!w.ui.checkLin_I->isChecked());
    QVERIFY(!w.ui.checkLin_dU->isChecked());
    QCOMPARE(w.ui.CheckParamButton->text(), QString("Обновить схему"));
    QCOMPARE(w.ui.checkLin_I->text(), QString("Ток, А. Загрузка ветви, %"));
    QCOMPARE(w.ui.label_3->text(), QString("Показатель выше 100% от номинала"));
    // wider than the 476 the form was drawn with: its legend texts are whole
    // at the default font
    QCOMPARE(w.size(), QSize(580, 253));
    QSignalSpy spy(&w, &CparamShow::signalCheckParamButton);
    w.ui.CheckParamButton->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toStringList(), QStringList{"PTK"});
}

void TstParamShow::choices_data()
{
    QTest::addColumn<QStringList>("ticks");  // in the order of ticking
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("all, ticked backwards") << QStringList{"dU", "I", "DP", "P"}
                                           << QStringList{"PTK", "DP", "ITK", "DU"};
    QTest::newRow("none") << QStringList{} << QStringList{};
    QTest::newRow("current and drop") << QStringList{"dU", "I"} << QStringList{"ITK", "DU"};
}

void TstParamShow::choices()
{
    QFETCH(QStringList, ticks);
    QFETCH(QStringList, codes);
    TestEnv env;
    CparamShow w;
    w.ui.checkLin_P->setChecked(false);
    for (const QString &t : ticks) {
        QCheckBox *box = t == "P" ? w.ui.checkLin_P
                         : t == "DP" ? w.ui.check_DP
                         : t == "I" ? w.ui.checkLin_I
                                    : w.ui.checkLin_dU;
        box->setChecked(true);
    }
    QSignalSpy spy(&w, &CparamShow::signalCheckParamButton);
    w.ui.CheckParamButton->click();
    w.ui.CheckParamButton->click();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[0][0].toStringList(), codes);
    QCOMPARE(spy[1][0].toStringList(), codes);
}

QTEST_MAIN(TstParamShow)
#include "tst_paramshow.moc"
