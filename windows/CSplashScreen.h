#pragma once
// Waiting window shown on top while a run works through its supply centres.
#include "ui_CSplashScreen.h"

#include <QWidget>

class CSplashScreen : public QWidget, public Ui_CSplashScreen
{
    Q_OBJECT
public:
    explicit CSplashScreen(QWidget *parent = nullptr);
    ~CSplashScreen() override;

    // Number of supply centres of the run; 0 hides the progress bar.
    void setTotal(int total);
    // After centre k (1-based) is done: "Расчет " + its name and k of total;
    // shows the window again and lets pending events through once.
    void stepDone(int k, const QString &zpName);
};
