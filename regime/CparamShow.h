#pragma once
// Chooser of the values that the section labels of the regime display show,
// with the colour legend.
#include "ui_CparamShow.h"

#include <QStringList>
#include <QWidget>

class CparamShow : public QWidget
{
    Q_OBJECT
public:
    // Builds the form and ties "Обновить схему" to Param_OK.
    explicit CparamShow(QWidget *parent = nullptr);

    Ui_CparamShow ui;

signals:
    // The chosen codes, always in the order PTK, DP, ITK, DU.
    void signalCheckParamButton(QStringList param);

private slots:
    void Param_OK();
};
