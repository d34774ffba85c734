#include "CSplashScreen.h"

#include <QCoreApplication>

CSplashScreen::CSplashScreen(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    setParent(parent);
    setWindowFlags(Qt::WindowStaysOnTopHint);
    move(500, 220);
    m_pLabel->setText(QString());
    m_pProgress->hide();
    show();
    QCoreApplication::processEvents();
}

CSplashScreen::~CSplashScreen() = default;

void CSplashScreen::setTotal(int total)
{
    m_pProgress->setRange(0, total > 0 ? total : 1);
    m_pProgress->setValue(0);
    m_pProgress->setVisible(total > 0);
}

void CSplashScreen::stepDone(int k, const QString &zpName)
{
    m_pLabel->setText("Расчет " + zpName);
    m_pProgress->setValue(k);
    show();
    QCoreApplication::processEvents();
}
