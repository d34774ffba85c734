// Chooser of the shown values.
#include "CparamShow.h"
#include "RegimRules.h"
#include "TestEnv.h"

#include <QPixmap>
#include <QSet>

#include <QSignalSpy>
#include <QtTest>

class TstParamShow : public QObject
{
    Q_OBJECT
private slots:
    void start();
    void choices_data();
    void choices();
    void legendColours();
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

void TstParamShow::legendColours()
{
    // each row of the legend in the colour the rules draw its class with,
    // and no two classes in one colour (80 % of the voltage and 20 % of a
    // branch's value once were both cyan)
    TestEnv env;
    CparamShow w;
    auto swatch = [](QLabel *l) {
        const QImage img = l->pixmap(Qt::ReturnByValue).toImage();
        return QColor(img.pixel(img.width() / 2, img.height() / 2));
    };
    const QVector<QPair<QLabel *, QColor>> rows{
        {w.ui.label_15, regim::nodeColor(10, 7.9)},                  // "Напряжение ниже 80% от номинала"
        {w.ui.label_18, regim::nodeColor(10, 8.5)},                  // "Напряжение ниже 90% от номинала"
        {w.ui.label_13, regim::lineColor(0, 1, 0.5, 0, 0)},          // "Отключено"
        {w.ui.label_16, regim::lineColor(1, 0, 0, 1.5, 0)},          // "Показатель не определен"
        {w.ui.label_14, regim::lineColor(0, 0, 0.5, 0, 0)},          // "Показатель в норме"
        {w.ui.label_17, regim::lineColor(0, 0, 0.1, 0, 0)},          // "Показатель ниже 20% от номинала"
        {w.ui.label_19, regim::lineColor(0, 0, 0.8, 0, 0)},          // "Показатель выше 70% от номинала"
        {w.ui.label_20, regim::lineColor(0, 0, 1.2, 0, 0)}};         // "Показатель выше 100% от номинала"
    QSet<QRgb> seen;
    for (const auto &row : rows) {
        QVERIFY2(!row.first->pixmap(Qt::ReturnByValue).isNull(), qPrintable(row.first->objectName()));
        QVERIFY2(swatch(row.first) == row.second, qPrintable(row.first->objectName() + " " + swatch(row.first).name() + " " + row.second.name()));
        seen.insert(row.second.rgb());
    }
    QCOMPARE(seen.size(), rows.size());
    QCOMPARE(w.ui.label_10->text(), QString("Напряжение ниже 80% от номинала"));
    QCOMPARE(w.ui.label_2->text(), QString("Показатель ниже 20% от номинала"));
}

QTEST_MAIN(TstParamShow)
#include "tst_paramshow.moc"
