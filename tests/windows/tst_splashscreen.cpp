#include "CSplashScreen.h"
#include "TestEnv.h"

#include <QtTest>

class TestSplashScreen : public QObject
{
    Q_OBJECT
private slots:
    void showsProgress();
    void closedWindowComesBack();
};

void TestSplashScreen::showsProgress()
{
    CSplashScreen s(nullptr);
    QVERIFY(s.isVisible());
    QVERIFY(s.isWindow());
    QVERIFY(s.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(s.pos(), QPoint(500, 220));
    QCOMPARE(s.windowTitle(), QString("Ожидание...."));
    QCOMPARE(s.m_pLabel->text(), QString());  // nothing calculated yet
    QVERIFY(!s.m_pProgress->isVisible());

    s.setTotal(3);
    QVERIFY(s.m_pProgress->isVisible());
    QCOMPARE(s.m_pProgress->value(), 0);
    s.stepDone(1, "ПС Южная");
    QCOMPARE(s.m_pLabel->text(), QString("Расчет ПС Южная"));
    QCOMPARE(s.m_pProgress->value(), 1);
    QCOMPARE(s.m_pProgress->text(), QString("1 из 3"));
    s.stepDone(3, "ПС Северная");
    QCOMPARE(s.m_pProgress->text(), QString("3 из 3"));

    s.setTotal(0);  // a run without centres
    QVERIFY(!s.m_pProgress->isVisible());
}

void TestSplashScreen::closedWindowComesBack()
{
    CSplashScreen s(nullptr);
    s.setTotal(2);
    s.close();
    QVERIFY(!s.isVisible());
    s.stepDone(1, "А");
    QVERIFY(s.isVisible());
}

QTEST_MAIN(TestSplashScreen)
#include "tst_splashscreen.moc"
